#include "net/CookieStore.hpp"

#include "net/InetAddress.hpp"
#include "net/PublicSuffix.hpp"
#include "text/Text.hpp"

#include <algorithm>
#include <array>

namespace tw::net {
namespace {

// A max age beyond this many seconds (about 300 years) is held there.
constexpr long long kMaxAgeSeconds = 10'000'000'000LL;

// Folds A to Z only, whatever the locale; bytes of other letters have to match exactly.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsIpLiteral(std::string_view host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return true;
    // inet_pton needs a terminated string, which a string_view does not promise, hence the copy.
    in_addr address{};
    return ::inet_pton(AF_INET, std::string(host).c_str(), &address) == 1;
}

// Looks for a dot that is neither the first nor the last character: ".com" is searched as "co" and
// fails, ".example.com" as "example.co" and passes.
bool HasInnerDot(std::string_view domain) {
    return domain.size() > 2 && domain.substr(1, domain.size() - 2).find('.') != std::string_view::npos;
}

// ---- dates --------------------------------------------------------------------------------------

bool IsDateDelimiter(unsigned char c) {
    // The colon (0x3A) falls between two of these ranges, so 08:49:37 stays one token, while the
    // hyphen (0x2D) splits 06-Nov-94 into three.
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// Reads 'minDigits'..'maxDigits' digits at the start of 'token', which must be followed by a
// non-digit or the end. Nothing when it does not fit.
std::optional<int> LeadingNumber(std::string_view token, std::size_t minDigits, std::size_t maxDigits) {
    // All leading digits are counted before the range is checked, so 1994 tried as a day of one or
    // two digits is refused, not cut to 19.
    std::size_t n = 0;
    while (n < token.size() && IsDigit(token[n]))
        ++n;
    if (n < minDigits || n > maxDigits)
        return std::nullopt;
    // The callers allow at most four digits, so the int cannot overflow.
    int value = 0;
    for (std::size_t i = 0; i < n; ++i)
        value = value * 10 + (token[i] - '0');
    return value;
}

// hh:mm:ss, each one or two digits, possibly followed by a non-digit.
bool ReadTime(std::string_view token, int& hour, int& minute, int& second) {
    int* parts[3] = {&hour, &minute, &second};
    std::size_t i = 0;
    for (int p = 0; p < 3; ++p) {
        std::size_t start = i;
        // Takes up to one digit more than is allowed, so that the length check below can see it:
        // 008:49:37 is refused at its first part.
        while (i < token.size() && IsDigit(token[i]) && i - start < 3)
            ++i;
        if (i == start || i - start > 2)
            return false;
        *parts[p] = std::stoi(std::string(token.substr(start, i - start)));
        if (p < 2) {
            if (i >= token.size() || token[i] != ':')
                return false;
            ++i;
        }
    }
    return i == token.size() || !IsDigit(token[i]);
}

// Gives 1 to 12, or 0 for no month, which the caller tests as false. Only the first three letters
// count: "Nov" and "November" both give 11.
int MonthOf(std::string_view token) {
    static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3)
        return 0;
    for (std::size_t m = 0; m < kMonths.size(); ++m)
        if (EqualsIgnoringCase(token.substr(0, 3), kMonths[m]))
            return static_cast<int>(m) + 1;
    return 0;
}

// ---- cookie text --------------------------------------------------------------------------------

std::pair<std::string_view, std::string_view> SplitAtEquals(std::string_view item) {
    // Only the first equals sign splits, so "id=a=b" has the value "a=b". An item without one is
    // all name, which suits a bare "Secure".
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos)
        return {TrimView(item), {}};
    return {TrimView(item.substr(0, eq)), TrimView(item.substr(eq + 1))};
}

// Gives nothing for an empty text, a lone minus or any character that is no digit, a leading plus
// included.
std::optional<long long> ReadMaxAge(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit))
        return std::nullopt;
    // The cap is applied after every digit, so value * 10 never passes 10^11 and a text of any
    // length cannot overflow.
    long long value = 0;
    for (char c : text)
        value = std::min(value * 10 + (c - '0'), kMaxAgeSeconds);
    return negative ? -value : value;
}

// Bytes no header may carry: controls other than tab, and DEL.
bool HasControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // As unsigned, bytes from 0x80 up pass; a signed char would make them negative and so
        // below 0x20.
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b == 0x7F;
    });
}

} // namespace

// Each token fills the first empty field it fits, tried in the order time, day, month, year;
// weekday and zone names fit none and are passed over. In "Sunday, 06-Nov-94 08:49:37 GMT" the 06
// becomes the day, so 94 finds that field taken and becomes the year.
std::optional<CookieTime> ParseCookieDate(std::string_view text) {
    bool haveTime = false, haveDay = false, haveMonth = false, haveYear = false;
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsDateDelimiter(static_cast<unsigned char>(text[i])))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsDateDelimiter(static_cast<unsigned char>(text[i])))
            ++i;
        const std::string_view token = text.substr(start, i - start);
        // Only delimiters at the very end of the text leave an empty token, and the loop then
        // ends.
        if (token.empty())
            continue;
        // ReadTime may fill some of these before it fails, so they are copied to the real fields
        // only on success.
        int h, mi, s;
        if (!haveTime && ReadTime(token, h, mi, s)) {
            haveTime = true;
            hour = h, minute = mi, second = s;
        } else if (auto d = LeadingNumber(token, 1, 2); !haveDay && d) {
            haveDay = true;
            day = *d;
        } else if (int m = MonthOf(token); !haveMonth && m) {
            haveMonth = true;
            month = m;
        } else if (auto y = LeadingNumber(token, 2, 4); !haveYear && y) {
            haveYear = true;
            year = *y;
        }
    }
    if (!haveTime || !haveDay || !haveMonth || !haveYear)
        return std::nullopt;
    // Two-digit years: 94 becomes 1994 and 25 becomes 2025. A three-digit year stays as it is and
    // fails the 1601 limit below.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    if (year < 1601 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // Catches what the token forms let through, such as day 0, day 45 or 30 February.
    if (!date.ok())
        return std::nullopt;
    return CookieTime(sys_days(date)) + hours(hour) + minutes(minute) + seconds(second);
}

bool DomainFitsHost(std::string_view domain, std::string_view host) {
    if (domain.empty())
        return false;
    if (domain == host)
        return true;
    // From here on the domain has to be a true suffix. The size test also makes sure that a
    // character stands before it in the host, which the index in the last line needs.
    if (IsIpLiteral(host) || !HasInnerDot(domain) || host.size() <= domain.size())
        return false;
    if (!host.ends_with(domain))
        return false;
    // A label boundary: the domain begins with a dot, or a dot stands before it in the host.
    return domain.front() == '.' || host[host.size() - domain.size() - 1] == '.';
}

void CookieStore::Store(std::string_view headerValue, std::string_view host, CookieTime now, bool secureResponse) {
    if (headerValue.size() > kMaxCookieBytes)
        return;
    std::vector<std::string_view> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semicolon = headerValue.find(';', start);
        items.push_back(TrimView(headerValue.substr(start, semicolon - start)));
        if (semicolon == std::string_view::npos)
            break;
        start = semicolon + 1;
    }

    Cookie cookie;
    const auto [name, value] = SplitAtEquals(items.front());
    if (HasControlByte(name) || HasControlByte(value))
        return;
    cookie.Name = std::string(name);
    cookie.Value = std::string(value);
    std::string domain(host);
    bool domainGiven = false;
    std::optional<CookieTime> expires;
    bool haveExpires = false;
    std::optional<long long> maxAge;
    for (std::size_t k = 1; k < items.size(); ++k) {
        const auto [attribute, text] = SplitAtEquals(items[k]);
        if (EqualsIgnoringCase(attribute, "path")) {
            std::string_view path = text;
            if (!path.empty() && path.front() == '"')
                path.remove_prefix(1);
            if (!path.empty() && path.back() == '"')
                path.remove_suffix(1);
            cookie.Path = std::string(path);
        } else if (EqualsIgnoringCase(attribute, "domain")) {
            if (!text.empty()) {
                domain = std::string(text);
                domainGiven = true;
            }
        } else if (EqualsIgnoringCase(attribute, "expires")) {
            haveExpires = true;
            // A text that is no date counts as an expiry that has passed.
            expires = ParseCookieDate(text).value_or(CookieTime::min());
        } else if (EqualsIgnoringCase(attribute, "max-age")) {
            if (auto seconds = ReadMaxAge(text); seconds && *seconds >= 0)
                maxAge = seconds;
        } else if (EqualsIgnoringCase(attribute, "secure")) {
            cookie.Secure = true;
        }
    }
    if (haveExpires)
        cookie.Expiry = expires;
    else if (maxAge)
        cookie.Expiry = now + std::chrono::seconds(*maxAge);

    if (domainGiven && !IsIpLiteral(host)) {
        // A public suffix is nobody's domain: the host that is one keeps the cookie to itself,
        // and no host below it may set one for all its neighbours.
        std::string_view bare = domain;
        if (bare.front() == '.')
            bare.remove_prefix(1);
        if (IsPublicSuffix(bare)) {
            if (!EqualsIgnoringCase(bare, host))
                return;
            domain = std::string(host);
        }
    }
    if (!DomainFitsHost(domain, host))
        return;
    if (!secureResponse && (cookie.Secure || ShadowsSecure(cookie, domain)))
        return;
    auto group = std::find_if(groups_.begin(), groups_.end(),
                              [&](const DomainGroup& g) { return EqualsIgnoringCase(g.Domain, domain); });
    if (group == groups_.end()) {
        groups_.push_back({domain, {}, IsPublicSuffix(domain.starts_with('.') ? domain.substr(1) : domain)});
        group = std::prev(groups_.end());
    }
    auto same = std::find_if(group->Cookies.begin(), group->Cookies.end(),
                             [&](const Cookie& c) { return EqualsIgnoringCase(c.Name, cookie.Name); });
    if (same != group->Cookies.end()) {
        cookie.Created = same->Created;
        *same = std::move(cookie);
        return;
    }
    cookie.Created = nextCreated_++;
    if (group->Cookies.size() >= kMaxCookiesPerDomain)
        group->Cookies.erase(group->Cookies.begin()); // a group is kept in the order first stored
    group->Cookies.push_back(std::move(cookie));
    while (Size() > kMaxCookies)
        DropOldest();
}

bool CookieStore::ShadowsSecure(const Cookie& cookie, std::string_view domain) const {
    // Both domains without a leading dot and in small letters.
    const auto bare = [](std::string_view d) {
        // Without its dot ".example.com" equals "example.com"; with it, DomainFitsHost would not
        // match the two.
        std::string text(d.starts_with('.') ? d.substr(1) : d);
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    };
    const std::string mine = bare(domain);
    for (const auto& group : groups_) {
        const std::string theirs = bare(group.Domain);
        if (mine != theirs && !DomainFitsHost(mine, theirs) && !DomainFitsHost(theirs, mine))
            continue;
        for (const auto& stored : group.Cookies)
            if (stored.Secure && EqualsIgnoringCase(stored.Name, cookie.Name) &&
                (mine == theirs || cookie.Path.starts_with(stored.Path))) // one domain keeps one cookie a name
                return true;
    }
    return false;
}

void CookieStore::DropOldest() {
    DomainGroup* oldest = nullptr;
    // The front of each group is its oldest cookie, so comparing the fronts finds the oldest of
    // the store.
    for (auto& group : groups_)
        if (!group.Cookies.empty() && (!oldest || group.Cookies.front().Created < oldest->Cookies.front().Created))
            oldest = &group;
    if (!oldest)
        return;
    oldest->Cookies.erase(oldest->Cookies.begin());
    // An emptied group is removed, so a later cookie of that domain starts a new group at the end
    // of groups_.
    if (oldest->Cookies.empty())
        std::erase_if(groups_, [](const DomainGroup& g) { return g.Cookies.empty(); });
}

std::string CookieStore::CookieHeader(std::string_view host, std::string_view directoryPath, CookieTime now,
                                      bool secureRequest) {
    for (auto& group : groups_)
        std::erase_if(group.Cookies, [&](const Cookie& c) { return c.Expiry && *c.Expiry <= now; });
    std::erase_if(groups_, [](const DomainGroup& g) { return g.Cookies.empty(); });

    std::vector<const Cookie*> sent;
    for (auto group = groups_.rbegin(); group != groups_.rend(); ++group) {
        if (!DomainFitsHost(group->Domain, host) || (group->PublicSuffix && !EqualsIgnoringCase(group->Domain, host)))
            continue;
        for (const auto& cookie : group->Cookies)
            if ((!cookie.Secure || secureRequest) && !cookie.Value.empty() && directoryPath.starts_with(cookie.Path))
                sent.push_back(&cookie);
    }
    // "Cookie: " plus "name=value" pairs joined by "; ".
    const auto pairBytes = [](const Cookie* c) { return c->Name.size() + 1 + c->Value.size(); };
    std::size_t lineBytes = 8;
    for (const Cookie* c : sent)
        lineBytes += pairBytes(c) + 2;
    if (!sent.empty())
        lineBytes -= 2;
    if (lineBytes > kMaxCookieLineBytes) {
        std::vector<const Cookie*> byAge = sent;
        std::sort(byAge.begin(), byAge.end(), [](const Cookie* a, const Cookie* b) { return a->Created < b->Created; });
        std::size_t dropped = 0;
        while (lineBytes > kMaxCookieLineBytes && dropped < byAge.size()) {
            lineBytes -= pairBytes(byAge[dropped]) + 2;
            ++dropped;
        }
        std::erase_if(sent, [&](const Cookie* c) {
            return std::find(byAge.begin(), byAge.begin() + static_cast<std::ptrdiff_t>(dropped), c) !=
                   byAge.begin() + static_cast<std::ptrdiff_t>(dropped);
        });
    }
    std::string header;
    for (const Cookie* cookie : sent) {
        if (!header.empty())
            header += "; ";
        header += cookie->Name;
        header += '=';
        header += cookie->Value;
    }
    return header;
}

std::size_t CookieStore::Size() const {
    std::size_t n = 0;
    for (const auto& group : groups_)
        n += group.Cookies.size();
    return n;
}

} // namespace tw::net
