/*
 * Checks how cookies are parsed, kept and sent back. A response's cookie text enters through Store
 * together with the host it came from, and CookieHeader gives the line for a later request to a
 * host and path. DomainFitsHost and ParseCookieDate are also tested directly with tables of
 * inputs. Every time is passed in, counted from one fixed instant, so the results do not depend on
 * the clock. The store keeps state between calls, so the order of the Store calls within a test is
 * part of what it checks.
 */
#include "net/CookieStore.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

using namespace std::chrono_literals;

// Midnight at the start of 1 May 2024. The Expires date in the Expiry test is 30 seconds after it,
// so the two must change together.
const CookieTime kNow = CookieTime(std::chrono::sys_days(std::chrono::year(2024) / 5 / 1));

TEST(DomainFitsHost, LabelBoundariesOnly) {
    struct Row {
        const char* domain;
        const char* host;
        bool fits;
    };
    // A domain fits itself, or a host that ends in it right after a dot; a domain written with a
    // leading dot fits subdomains but not the bare name. A single label such as "com" fits no
    // longer host, and a tail of an IP address fits nothing. Case is compared as it stands, so
    // both arguments must already be in the same case.
    const Row rows[] = {
        {"example.com", "example.com", true},
        {"example.com", "www.example.com", true},
        {"example.com", "badexample.com", false},
        {"ample.com", "www.example.com", false},
        {".example.com", "www.example.com", true},
        {".example.com", "example.com", false},
        {"com", "www.example.com", false},
        {".com", "example.com", false},
        {"localhost", "localhost", true},
        {"host", "myhost", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"0.0.1", "127.0.0.1", false},
        {".0.0.1", "127.0.0.1", false},
        {"Example.com", "www.example.com", false},
        {"example.com", "www.Example.com", false},
        {"www.example.com", "example.com", false},
        {"", "example.com", false},
        {"[::1]", "[::1]", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DomainFitsHost(row.domain, row.host), row.fits) << row.domain << " / " << row.host;
}

// A cookie's domain is never a public suffix: each row stores one cookie from 'from' and names the
// hosts it then goes to.
TEST(CookieStore, PublicSuffixesAreNobodysDomain) {
    struct Row {
        const char* header;
        const char* from;
        std::vector<const char*> sentTo;
        std::vector<const char*> notSentTo;
    };
    const std::vector<Row> rows = {
        {"a=1; Domain=com.cn", "shop.com.cn", {}, {"shop.com.cn", "other.com.cn"}},
        {"a=1; Domain=.com.cn", "shop.com.cn", {}, {"shop.com.cn", "other.com.cn"}},
        {"a=1; Domain=shop.com.cn", "www.shop.com.cn", {"www.shop.com.cn", "m.shop.com.cn"}, {"other.com.cn"}},
        {"a=1; Domain=github.io", "someone.github.io", {}, {"someone.github.io", "other.github.io"}},
        {"a=1; Domain=github.io", "github.io", {"github.io"}, {"someone.github.io"}}, // the host's own
        {"a=1; Domain=foo.ck", "www.foo.ck", {}, {"www.foo.ck", "other.foo.ck"}},     // *.ck
        {"a=1; Domain=www.ck", "shop.www.ck", {"shop.www.ck", "m.www.ck"}, {}},       // !www.ck
        {"a=1; Domain=xn--55qx5d.cn", "shop.xn--55qx5d.cn", {}, {"shop.xn--55qx5d.cn"}},
        {"a=1", "com.cn", {"com.cn"}, {"shop.com.cn"}}, // without a Domain: the host's own, as always
    };
    for (const auto& row : rows) {
        // A new store for each row, since every row uses a=1 and a cookie left from an earlier row
        // could answer for this one.
        CookieStore store;
        store.Store(row.header, row.from, kNow);
        for (const char* host : row.sentTo)
            EXPECT_EQ(store.CookieHeader(host, "/", kNow), "a=1")
                << row.header << " from " << row.from << " to " << host;
        for (const char* host : row.notSentTo)
            EXPECT_EQ(store.CookieHeader(host, "/", kNow), "") << row.header << " from " << row.from << " to " << host;
    }
}

TEST(ParseCookieDate, Forms) {
    const CookieTime expected = CookieTime(std::chrono::sys_days(std::chrono::year(1994) / 11 / 6)) + 8h + 49min + 37s;
    // Weekday, dashes, time zone and leading zeros are optional, the order of the parts may vary,
    // and the two-digit year 94 means 1994.
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                             "Sun Nov  6 08:49:37 1994", "Sun, 06-Nov-1994 08:49:37 GMT", "6 nov 1994 8:49:37"}) {
        const auto parsed = ParseCookieDate(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
    // A date fails as a whole when a part is missing (no day, no time), when the calendar has no
    // such day (31 February), or when the hour or the year is out of range.
    for (const char* text : {"", "someday", "Sun, 31 Feb 2020 00:00:00 GMT", "06 Nov 1994 25:00:00 GMT",
                             "Nov 1994 08:49:37", "06 Nov 1994", "06 Nov 1500 00:00:00"})
        EXPECT_FALSE(ParseCookieDate(text)) << text;
    // A far future date must still parse; the value it yields is not checked.
    EXPECT_TRUE(ParseCookieDate("Fri, 31 Dec 9999 23:59:59 GMT"));
}

TEST(CookieStore, NewestDomainFirstThenStoringOrder) {
    CookieStore store;
    store.Store("p=1; Domain=example.com", "www.example.com", kNow);
    store.Store("q=2", "www.example.com", kNow);
    store.Store("r=3; domain=example.com", "www.example.com", kNow);
    store.Store("P=4; DOMAIN=EXAMPLE.com", "www.EXAMPLE.com", kNow); // same group, same name
    EXPECT_EQ(store.CookieHeader("www.example.com", "/", kNow), "q=2; P=4; r=3");
    EXPECT_EQ(store.CookieHeader("other.example.com", "/", kNow), "P=4; r=3");
    EXPECT_EQ(store.CookieHeader("example.org", "/", kNow), "");
}

TEST(CookieStore, ValuesAndPaths) {
    CookieStore store;
    store.Store(" a = \"quoted value\" ; Path=/shop ; HttpOnly", "h.example", kNow);
    store.Store("flag", "h.example", kNow);
    store.Store("s=1; secure", "h.example", kNow, /*secureResponse=*/true);
    EXPECT_EQ(store.CookieHeader("h.example", "/", kNow), "");
    EXPECT_EQ(store.CookieHeader("h.example", "/shop/", kNow), "a=\"quoted value\"");
    EXPECT_EQ(store.CookieHeader("h.example", "/shopping/", kNow), "a=\"quoted value\"");
    // All three are kept, though the lines above show just one: flag has no value to send, and s
    // is held back because these lookups are not for a TLS request.
    EXPECT_EQ(store.Size(), 3u);
}

TEST(CookieStore, ResponsesWithoutTlsNeitherSetNorReplaceSecureCookies) {
    CookieStore store;
    store.Store("t=0; Secure", "www.h.example", kNow); // refused
    store.Store("s=1; Secure; Path=/shop", "www.h.example", kNow, /*secureResponse=*/true);
    // The first two rows aim at the Secure cookie's own domain, where another path does not make
    // it a separate cookie. The other two come from a parent domain and a subdomain, with paths
    // inside /shop, and would be sent beside it.
    const struct {
        const char* cookie;
        const char* host;
    } refused[] = {
        {"s=2", "www.h.example"},
        {"S=2; Path=/", "www.h.example"},
        {"s=2; Domain=h.example; Path=/shop/list", "www.h.example"},
        {"s=2; Path=/shop", "a.www.h.example"},
    };
    for (const auto& row : refused)
        store.Store(row.cookie, row.host, kNow);
    EXPECT_EQ(store.CookieHeader("www.h.example", "/shop/", kNow, true), "s=1") << "nothing replaced it";
    EXPECT_EQ(store.CookieHeader("www.h.example", "/shop/", kNow, false), "") << "nothing shadows it";
    EXPECT_EQ(store.Size(), 1u);
    store.Store("s=3; Path=/", "h.example", kNow); // another domain, outside the Secure cookie's path
    store.Store("s=4; Path=/shop", "other.example", kNow);
    // Over TLS the replacement is allowed. The new cookie has no Secure attribute, so the plain
    // request below gets it too; s=3 leads because its domain is the newer one.
    store.Store("s=5; Path=/shop", "www.h.example", kNow, /*secureResponse=*/true);
    EXPECT_EQ(store.CookieHeader("www.h.example", "/shop/", kNow, true), "s=3; s=5");
    EXPECT_EQ(store.CookieHeader("www.h.example", "/shop/", kNow, false), "s=3; s=5");
}

TEST(CookieStore, Expiry) {
    CookieStore store;
    store.Store("m=1; Max-Age=10", "h", kNow);
    store.Store("n=1; Max-Age=-5", "h", kNow);                                       // ignored: a session cookie
    store.Store("e=1; Max-Age=0; Expires=Wed, 01 May 2024 00:00:30 GMT", "h", kNow); // EXPIRES counts
    store.Store("x=1; Max-Age=abc", "h", kNow);
    EXPECT_EQ(store.CookieHeader("h", "/", kNow + 5s), "m=1; n=1; e=1; x=1");
    // Max-Age=10 has run out at exactly ten seconds, while e lives until second 30.
    EXPECT_EQ(store.CookieHeader("h", "/", kNow + 10s), "n=1; e=1; x=1");
    EXPECT_EQ(store.CookieHeader("h", "/", kNow + 1h), "n=1; x=1");
    // The expired m and e have left the store, not just the line.
    EXPECT_EQ(store.Size(), 2u);
}

TEST(CookieStore, ControlBytesAreRefused) {
    CookieStore store;
    for (const char* header : {"a=1\rX-Injected: yes", "b=1\nX-Injected: yes", "c\rx=1", "d=1\x01x", "e=1\x7Fx"})
        store.Store(header, "h", kNow);
    // The explicit length of 5 keeps the zero byte and the x after it; without it the string would
    // end at f=1 and be a valid cookie.
    store.Store(std::string("f=1\0x", 5), "h", kNow);
    store.Store("t=a\tb", "h", kNow);          // a tab is allowed
    store.Store("p=1; Path=/a\rb", "h", kNow); // attributes are never sent
    EXPECT_EQ(store.CookieHeader("h", "/", kNow), "t=a\tb");
    // These are t and p; p is missing from the line above because its path does not cover "/".
    EXPECT_EQ(store.Size(), 2u);
}

TEST(CookieStore, SizeLimits) {
    CookieStore store;
    // The name, the equals sign and the value count together: 4 + (limit - 4) is exactly the
    // limit, which is still accepted.
    store.Store("big=" + std::string(kMaxCookieBytes - 4, 'x'), "h", kNow);
    store.Store("huge=" + std::string(kMaxCookieBytes - 4, 'x'), "h", kNow); // one byte too long
    EXPECT_EQ(store.Size(), 1u);

    // Per domain: the oldest go first; a replaced cookie keeps its age.
    CookieStore domain;
    for (int i = 0; i < 60; ++i) {
        domain.Store("c" + std::to_string(i) + "=1", "d.example", kNow);
        if (i == 5)
            domain.Store("c0=2", "d.example", kNow);
    }
    EXPECT_EQ(domain.Size(), kMaxCookiesPerDomain);
    // Sixty names against a limit of 50 push out c0 to c9, and c0 goes with them although its
    // value was replaced after c5.
    EXPECT_TRUE(domain.CookieHeader("d.example", "/", kNow).starts_with("c10=1; c11=1;"));

    // In all: 61 domains of 50 cookies; the first domain's cookies are the oldest.
    CookieStore all;
    for (int d = 0; d <= 60; ++d)
        for (int i = 0; i < 50; ++i)
            all.Store("c" + std::to_string(i) + "=1", "h" + std::to_string(d) + ".example", kNow);
    // 61 * 50 = 3050 cookies are 50 over the total limit, which is exactly the share of h0; h1
    // therefore still begins with its c0.
    EXPECT_EQ(all.Size(), kMaxCookies);
    EXPECT_EQ(all.CookieHeader("h0.example", "/", kNow), "");
    EXPECT_TRUE(all.CookieHeader("h1.example", "/", kNow).starts_with("c0=1; "));
}

TEST(CookieStore, CookieLineStaysWithinItsLimit) {
    CookieStore store;
    const std::string value(3000, 'v');
    store.Store("old=" + value, "h", kNow);
    store.Store("mid=" + value, "h", kNow);
    store.Store("new=" + value, "h", kNow);
    store.Store("old=" + value + "x", "h", kNow); // replaced: still the oldest
    // Two of these cookies fit into the line and three do not, so the oldest is left out. Had the
    // replacement made old the newest, mid would be missing instead.
    EXPECT_EQ(store.CookieHeader("h", "/", kNow), "mid=" + value + "; new=" + value);
    CookieStore fits;
    // Taken off the limit are "Cookie: " (8), "a=" (2), "; " (2) and "b=" (2), so the two values
    // together fill the line to its last byte.
    const std::string exact(kMaxCookieLineBytes - 8 - 2 - 2 - 2, 'v'); // "Cookie: a=..; b=.."
    fits.Store("a=" + exact.substr(0, exact.size() / 2), "h", kNow);
    fits.Store("b=" + exact.substr(exact.size() / 2), "h", kNow);
    EXPECT_EQ(8 + fits.CookieHeader("h", "/", kNow).size(), kMaxCookieLineBytes);
    // Another "; c=1" would need 5 more bytes, so a, the oldest, gives way.
    fits.Store("c=1", "h", kNow);
    EXPECT_TRUE(fits.CookieHeader("h", "/", kNow).starts_with("b="));
}

} // namespace
} // namespace tw::net
