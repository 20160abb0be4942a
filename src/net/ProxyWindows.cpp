/*
 * Finds the proxy settings for a Windows user, first from ReadProxyVariables and, when that names
 * no proxy, from the user's Internet Settings in the registry. The registry values come as UTF-8
 * text from ReadText, ServerFor picks the part for a scheme, and WithScheme gives it a URL prefix.
 */
#include "net/Proxy.hpp"

#include "text/CodePage.hpp"

#include <windows.h>

namespace tw::net {
namespace {

constexpr wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Asks for the size in a first call and reads in a second. A missing value, one of another type or
// a failed read all give an empty string, as an empty value does.
std::string ReadText(const wchar_t* name) {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        bytes < sizeof(wchar_t))
        return {};
    std::u16string text(bytes / sizeof(wchar_t), u'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
        ERROR_SUCCESS)
        return {};
    // 'bytes' now holds the size really written, which counts the terminator.
    text.resize(bytes / sizeof(wchar_t));
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return Utf16ToUtf8(text);
}

// "host:port" for every scheme, or "http=host:port;https=host:port;..." per scheme.
std::string ServerFor(const std::string& servers, std::string_view scheme) {
    if (servers.find('=') == std::string::npos)
        return servers;
    std::string_view rest = servers;
    for (;;) {
        const std::size_t semicolon = rest.find(';');
        const std::string_view entry = rest.substr(0, semicolon);
        // The name must match whole: for "https", "http=a:1;https=b:2" passes over the first entry
        // and gives "b:2".
        if (const std::size_t equals = entry.find('=');
            equals != std::string_view::npos && entry.substr(0, equals) == scheme)
            return std::string(entry.substr(equals + 1));
        if (semicolon == std::string_view::npos)
            return {};
        rest.remove_prefix(semicolon + 1);
    }
}

std::string WithScheme(std::string server) {
    if (!server.empty() && server.find("://") == std::string::npos)
        server.insert(0, "http://");
    return server;
}

} // namespace

ProxyEnvironment ReadSystemProxy() {
    ProxyEnvironment environment = ReadProxyVariables();
    // A proxy for either scheme keeps the registry out altogether; NoProxy alone does not.
    if (!environment.HttpsProxy.empty() || !environment.HttpProxy.empty())
        return environment;
    DWORD enabled = 0;
    DWORD bytes = sizeof enabled;
    if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &enabled,
                     &bytes) != ERROR_SUCCESS ||
        enabled == 0)
        return environment;
    const std::string servers = ReadText(L"ProxyServer");
    environment.HttpProxy = WithScheme(ServerFor(servers, "http"));
    environment.HttpsProxy = WithScheme(ServerFor(servers, "https"));
    std::string overrides = ReadText(L"ProxyOverride");
    for (char& c : overrides)
        if (c == ';')
            c = ',';
    environment.NoProxy = overrides;
    return environment;
}

} // namespace tw::net
