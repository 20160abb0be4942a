// Arbitrary bytes as the small texts the client reads from sites, the profile and the environment:
// a Retry-After value, a proxy setting and a no_proxy list, cookie dates, cookie domains against
// the public-suffix list, and Set-Cookie values stored and sent back.
//
// Input: lines. Line 1 is a Retry-After value, a proxy setting, a cookie date and the host the
// cookies come from; line 2 the no_proxy list; every later line one Set-Cookie value.
#include "net/Address.hpp"
#include "net/CookieStore.hpp"
#include "net/Proxy.hpp"
#include "net/PublicSuffix.hpp"
#include "net/RetryAfter.hpp"
#include "text/Error.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tw::net;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = Lines(input);
    const std::string_view first = lines[0];
    const std::string_view noProxy = lines.size() > 1 ? lines[1] : std::string_view();

    if (const std::optional<RetryAfter> wait = ParseRetryAfter(first)) {
        for (const std::int64_t now : {std::int64_t{0}, std::int64_t{1'800'000'000}, std::int64_t{4'000'000'000}})
            Check(wait->SecondsFrom(now) >= 0);
        Check(wait->IsDate || wait->Value >= 0);
    }

    try {
        const Proxy proxy = ReadProxy(first);
        Check(!proxy.Host.empty() && proxy.Port != 0);
    } catch (const tw::Error& e) {
        Check(std::string_view(e.what()).starts_with("Invalid proxy setting: "));
    }
    (void)GoesDirect(first, noProxy);
    (void)NamesSystemProxy(first);
    const ProxyEnvironment environment{std::string(first), std::string(first), std::string(noProxy)};
    static const LeadByteTable utf8Leads = LeadBytesOf(tw::CodePage::Utf8());
    for (const char* target : {"http://a.example/p", "https://b.example:8443/"}) {
        try {
            (void)ProxyFor("system", ReadAddress(target, nullptr, utf8Leads), environment);
        } catch (const tw::Error&) {
        }
    }

    (void)ParseCookieDate(first);
    const std::string_view host = first.substr(0, 255);
    // A single label is always a public suffix.
    if (host.find('.') == std::string_view::npos)
        Check(IsPublicSuffix(host));
    const CookieTime now = CookieTime(std::chrono::sys_days(std::chrono::year(2027) / 1 / 4));
    CookieStore store;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        store.Store(lines[i], host, now, i % 2 == 0);
        (void)DomainFitsHost(lines[i].substr(0, 64), host);
    }
    Check(store.Size() <= kMaxCookies);
    // No cookie of one site goes to another: this host shares no name but a public suffix with
    // any host of the input that does not end with its own name.
    constexpr std::string_view kOther = "a.b.zz-unrelated.invalid";
    std::string lowerHost(host);
    for (char& c : lowerHost)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (!std::string_view(lowerHost).ends_with("zz-unrelated.invalid"))
        Check(store.CookieHeader(kOther, "/", now, true).empty());
    for (const bool secure : {false, true}) {
        const std::string header = store.CookieHeader(host, "/", now, secure);
        Check(header.size() + 8 <= kMaxCookieLineBytes);
        for (const char c : header)
            Check(!(static_cast<unsigned char>(c) < 0x20 && c != '\t') && c != 0x7F);
    }
    return 0;
}
