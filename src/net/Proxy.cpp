#include "net/Proxy.hpp"

#include "text/Error.hpp"
#include "text/Text.hpp"

#include <cstdlib>

namespace tw::net {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
}

std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {kDigits[n >> 18], kDigits[n >> 12 & 63], kDigits[n >> 6 & 63], kDigits[n & 63]};
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kDigits[n >> 18];
        out += kDigits[n >> 12 & 63];
        out += rest == 2 ? kDigits[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

bool IsLocalHost(std::string_view host) {
    const std::string lower = Lower(host);
    return lower == "localhost" || lower.ends_with(".localhost") || lower.starts_with("127.") || lower == "[::1]";
}

std::string Variable(const char* lower, const char* upper) {
    const char* value = std::getenv(lower);
    if (!value || !*value)
        value = std::getenv(upper);
    return value ? value : "";
}

} // namespace

std::string Proxy::Name() const {
    return Host + ":" + std::to_string(Port);
}

Proxy ReadProxy(std::string_view text) {
    const std::string_view written = TrimView(text);
    std::string_view rest = written;
    const std::size_t at = rest.rfind('@');
    // The message shows the setting without its credentials.
    const auto invalid = [&] {
        if (at == std::string_view::npos)
            return Error("Invalid proxy setting: " + std::string(written));
        const std::size_t schemeEnd = written.find("://");
        const std::string_view scheme = schemeEnd < at ? written.substr(0, schemeEnd + 3) : std::string_view();
        return Error("Invalid proxy setting: " + std::string(scheme) + std::string(written.substr(at + 1)));
    };
    constexpr std::string_view kScheme = "http://";
    if (rest.size() < kScheme.size() || Lower(rest.substr(0, kScheme.size())) != kScheme)
        throw invalid();
    rest.remove_prefix(kScheme.size());
    rest = rest.substr(0, rest.find_first_of("/?#"));
    Proxy proxy;
    if (const std::size_t userEnd = rest.rfind('@'); userEnd != std::string_view::npos) {
        proxy.Authorization = "Basic " + Base64(rest.substr(0, userEnd));
        rest.remove_prefix(userEnd + 1);
    }
    std::string_view port;
    const std::size_t bracket = rest.rfind(']');
    const std::size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        port = rest.substr(colon + 1);
        rest = rest.substr(0, colon);
    }
    if (rest.empty())
        throw invalid();
    for (char c : rest)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            throw invalid();
    proxy.Host = std::string(rest);
    proxy.Port = kDefaultHttpPort;
    if (!port.empty()) {
        unsigned value = 0;
        for (char c : port) {
            if (c < '0' || c > '9' || value > 65535)
                throw invalid();
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535)
            throw invalid();
        proxy.Port = static_cast<std::uint16_t>(value);
    }
    return proxy;
}

ProxyEnvironment ReadProxyVariables() {
    return {Variable("https_proxy", "HTTPS_PROXY"), Variable("http_proxy", "HTTP_PROXY"),
            Variable("no_proxy", "NO_PROXY")};
}

bool GoesDirect(std::string_view host, std::string_view noProxy) {
    if (IsLocalHost(host))
        return true;
    const std::string name = Lower(host);
    for (;;) {
        const std::size_t comma = noProxy.find(',');
        std::string entry = Lower(TrimView(noProxy.substr(0, comma)));
        if (const std::size_t colon = entry.rfind(':');
            colon != std::string::npos && entry.find(']') == std::string::npos && entry.find(':') == colon)
            entry.resize(colon); // a port
        if (entry.starts_with("*."))
            entry.erase(0, 1);
        if (!entry.empty() && entry.front() == '.')
            entry.erase(0, 1);
        if (entry == "<local>" && name.find('.') == std::string::npos)
            return true;
        if (entry == "*" || (!entry.empty() && (name == entry || name.ends_with("." + entry))))
            return true;
        if (comma == std::string_view::npos)
            return false;
        noProxy.remove_prefix(comma + 1);
    }
}

bool NamesSystemProxy(std::string_view setting) {
    return Lower(TrimView(setting)) == kSystemProxy;
}

std::optional<Proxy> ProxyFor(std::string_view setting, const Address& target, const ProxyEnvironment& environment) {
    setting = TrimView(setting);
    if (setting.empty())
        return std::nullopt;
    if (!NamesSystemProxy(setting))
        return ReadProxy(setting);
    if (GoesDirect(target.Host, environment.NoProxy))
        return std::nullopt;
    const std::string& value = target.IsHttps() ? environment.HttpsProxy : environment.HttpProxy;
    if (value.empty())
        return std::nullopt;
    return ReadProxy(value);
}

} // namespace tw::net
