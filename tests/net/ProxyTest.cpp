// The proxy setting read, and the system's setting: which proxy an address takes and which
// addresses go direct (ProxyClientTest.cpp has the client through a proxy).
#include "net/Proxy.hpp"

#include "NetTestSupport.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

using tw::testing::ErrorOf;

TEST(Proxy, SettingsAreRead) {
    struct Row {
        const char* text;
        std::string result; // "host port authorization", or the error
    };
    const Row rows[] = {
        {"http://127.0.0.1:3128", "127.0.0.1 3128 "},
        {" HTTP://proxy.example/ ", "proxy.example 80 "},
        {"http://user:pass@proxy.example:8080/any/path", "proxy.example 8080 Basic dXNlcjpwYXNz"},
        {"http://a@b:c@[::1]:8080", "[::1] 8080 Basic YUBiOmM="},
        {"socks5://proxy.example:1080", "Invalid proxy setting: socks5://proxy.example:1080"},
        {"proxy.example:3128", "Invalid proxy setting: proxy.example:3128"},
        {"http://user:secret@:3128", "Invalid proxy setting: http://:3128"}, // no password shown
        {"http://proxy.example:99999", "Invalid proxy setting: http://proxy.example:99999"},
        {"http://proxy.example:0", "Invalid proxy setting: http://proxy.example:0"},
        {"http://proxy.example:80x", "Invalid proxy setting: http://proxy.example:80x"},
        {"http://proxy example:80", "Invalid proxy setting: http://proxy example:80"},
    };
    for (const auto& row : rows) {
        std::string result;
        const std::string error = ErrorOf([&] {
            const Proxy proxy = ReadProxy(row.text);
            result = proxy.Host + " " + std::to_string(proxy.Port) + " " + proxy.Authorization;
        });
        EXPECT_EQ(error == "<no error>" ? result : error, row.result) << row.text;
    }
}

TEST(Proxy, TheSystemsSettingAndWhatGoesDirect) {
    const ProxyEnvironment environment{"http://tls-proxy:1", "http://plain-proxy:2",
                                       "intra.example, .corp:8080,*.lan,<local>"};
    const LeadByteTable none{};
    struct Row {
        const char* address;
        std::string proxy; // its name, or empty for none
    };
    const Row rows[] = {
        {"http://shop.example/list.html", "plain-proxy:2"},
        {"https://shop.example/list.html", "tls-proxy:1"},
        {"http://intra.example/", ""},
        {"http://www.intra.example/", ""},
        {"http://notintra.example/", "plain-proxy:2"},
        {"http://a.corp/", ""},
        {"http://printer.lan/", ""},
        {"http://intranet/", ""}, // <local>
        {"http://localhost:8080/", ""},
        {"http://127.0.0.1/", ""},
        {"http://[::1]/", ""},
    };
    for (const auto& row : rows) {
        const Address target = ReadAddress(row.address, nullptr, none, true);
        const auto proxy = ProxyFor("system", target, environment);
        EXPECT_EQ(proxy ? proxy->Name() : "", row.proxy) << row.address;
        EXPECT_EQ(ProxyFor("", target, environment), std::nullopt) << row.address;
    }
    EXPECT_FALSE(ProxyFor("system", ReadAddress("http://shop.example/", nullptr, none), {}));
    EXPECT_FALSE(ProxyFor("system", ReadAddress("http://shop.example/", nullptr, none), {"", "http://p:1", "*"}));
    // A proxy that is named goes for every address, this machine's too.
    const auto named = ProxyFor("http://p:3", ReadAddress("http://127.0.0.1/", nullptr, none), environment);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->Name(), "p:3");
}

} // namespace
} // namespace tw::net
