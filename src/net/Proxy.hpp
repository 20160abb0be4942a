#pragma once
// The HTTP proxy a fetch goes through, from the site profile's proxy setting: "http://HOST:PORT",
// "http://USER:PASSWORD@HOST:PORT" (sent as Basic proxy credentials), or "system" (the
// https_proxy / http_proxy / no_proxy variables of the environment). Plain requests go to the
// proxy in absolute form; https goes through a CONNECT tunnel, the TLS checks unchanged
// (HttpClient.cpp). Credentials never appear in a message: a proxy is named by host and port.
// Tested by ProxyTest.cpp.
#include "net/Address.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw::net {

// The setting that takes the system's proxy.
inline constexpr std::string_view kSystemProxy = "system";

struct Proxy {
    std::string Host; // as written; an IPv6 literal keeps its brackets
    std::uint16_t Port = 0;
    std::string Authorization; // the "Proxy-Authorization" value, or empty

    // "HOST:PORT": how messages name the proxy.
    std::string Name() const;
};

// Reads "http://[USER:PASSWORD@]HOST:PORT" (a missing port is 80; a path after the authority is
// ignored). Throws Error "Invalid proxy setting: <text>" (the password left out) for another
// scheme, an empty host or a bad port.
Proxy ReadProxy(std::string_view text);

// What the "system" setting reads; an empty text is a setting that is not made.
struct ProxyEnvironment {
    std::string HttpsProxy; // https_proxy, else HTTPS_PROXY
    std::string HttpProxy;  // http_proxy, else HTTP_PROXY
    std::string NoProxy;    // no_proxy, else NO_PROXY
};
// The environment's variables. On Windows, when neither proxy variable is set, the user's own
// proxy settings (Internet settings: ProxyEnable, ProxyServer, ProxyOverride) in the same form
// (ProxyWindows.cpp; ProxyPosix.cpp reads the variables alone).
ProxyEnvironment ReadSystemProxy();
// The environment's variables alone.
ProxyEnvironment ReadProxyVariables();

// True when 'host' is this machine (localhost, 127.x.x.x, ::1) or matches an entry of the
// comma-separated 'noProxy' list: "*", a host name (which also covers the names below it; a
// leading "." or "*." is allowed) or an address, each optionally with ":port" (ignored), or
// "<local>" for every name without a dot.
bool GoesDirect(std::string_view host, std::string_view noProxy);

// True when 'setting' is "system" (letter case and blanks around it ignored).
bool NamesSystemProxy(std::string_view setting);

// The proxy for a request to 'target' under 'setting' (empty: none; an address: that proxy for
// every target). "system" takes https_proxy for https targets and http_proxy for others, and
// nothing for a target that goes direct (GoesDirect).
std::optional<Proxy> ProxyFor(std::string_view setting, const Address& target, const ProxyEnvironment& environment);

} // namespace tw::net
