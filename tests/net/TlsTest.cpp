// https against a real web server: nginx serving TLS with certificates from a test authority,
// which the client trusts through SSL_CERT_FILE. Valid and broken certificates, redirects between
// the schemes, connection reuse, secure cookies, the profile's User-Agent, and the client without
// the https switch.
#include "net/HttpClient.hpp"

#include "NetTestSupport.hpp"
#include "NginxFixture.hpp"
#include "ScriptedServer.hpp"
#include "TestCertificates.hpp"
#include "net/Request.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tw::net {
namespace {

using tw::testing::ErrorOf;
using tw::testing::NginxServer;
using tw::testing::TestCertificates;

const std::string kPage = "<html><body><li>北京 → 上海 G1</li></body></html>\n";

class TlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (NginxServer::Available() && TestCertificates::Available()) {
            certificates_ = new TestCertificates;
            ::setenv("SSL_CERT_FILE", certificates_->CaFile().c_str(), 1);
            ::setenv("SSL_CERT_DIR", "/nonexistent", 1); // the test authority alone is trusted
        }
    }
    static void TearDownTestSuite() {
        delete certificates_;
        certificates_ = nullptr;
        ::unsetenv("SSL_CERT_FILE");
        ::unsetenv("SSL_CERT_DIR");
    }

    void SetUp() override {
        if (!certificates_)
            GTEST_SKIP() << "nginx or openssl is missing (scripts/install-deps.sh installs them)";
        std::vector<NginxServer::Certificate> served;
        for (const char* name : {"valid", "selfsigned", "wronghost", "expired"})
            served.push_back({certificates_->CertFile(name), certificates_->KeyFile(name)});
        server_ = std::make_unique<NginxServer>(
            std::map<std::string, std::string>{{"index.html", kPage}, {"new/page.html", "the new page\n"}},
            "        location = /to-https { return 302 https://localhost:@TLSPORT@/index.html; }\n"
            "        location = /to-http { return 302 http://localhost:@PORT@/new/page.html; }\n"
            "        location = /set { add_header Set-Cookie \"s=1; Secure\"; add_header Set-Cookie p=2; "
            "return 204; }\n",
            served);
        client_.SetOptions({.Https = true, .UserAgent = ""});
    }

    std::string Https(const std::string& host, std::size_t certificate, const std::string& path) const {
        return "https://" + host + ":" + std::to_string(server_->TlsPort(certificate)) + path;
    }

    static inline TestCertificates* certificates_ = nullptr;
    std::unique_ptr<NginxServer> server_;
    HttpClient client_{tw::testing::TestLimits(), nullptr, CodePage::Utf8()};
};

TEST_F(TlsTest, ValidChainGivesThePageByNameAndByAddress) {
    EXPECT_EQ(client_.Get(Https("localhost", 0, "/index.html")), kPage);
    EXPECT_EQ(client_.Get(Https("127.0.0.1", 0, "/index.html")), kPage);
    const auto log = server_->WaitForLog(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Host, "localhost:" + std::to_string(server_->TlsPort()));
    EXPECT_EQ(log[0].UserAgent, kUserAgentValue);
}

TEST_F(TlsTest, BrokenCertificatesFailWithOpenSslsReason) {
    struct Row {
        std::size_t certificate;
        std::string host;
        std::string message;
    } rows[] = {
        {1, "localhost", "TLS handshake with localhost failed: certificate verify failed (self-signed certificate)"},
        {2, "localhost", "TLS handshake with localhost failed: certificate verify failed (hostname mismatch)"},
        {3, "localhost", "TLS handshake with localhost failed: certificate verify failed (certificate has expired)"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ErrorOf([&] { client_.Get(Https(row.host, row.certificate, "/index.html")); }), row.message)
            << row.certificate;
        EXPECT_FALSE(client_.IsConnected());
    }
    // Plain http on the TLS port and TLS on the plain port.
    EXPECT_EQ(ErrorOf([&] { client_.Get("https://localhost:" + std::to_string(server_->Port()) + "/"); }),
              "TLS handshake with localhost failed: wrong version number");
    EXPECT_EQ(ErrorOf([&] { client_.Get("http://localhost:" + std::to_string(server_->TlsPort()) + "/"); }),
              "HTTP/1.1 400 Bad Request");
    // No page was served: the broken handshakes never got to a request (nginx logs the two
    // mismatched connections as 400 answers, the TLS one only when it closes).
    for (const auto& line : server_->WaitForLog(1))
        EXPECT_EQ(line.Status, 400) << line.Request;
}

TEST_F(TlsTest, RedirectsBetweenTheSchemesAreFollowed) {
    EXPECT_EQ(client_.Get("http://localhost:" + std::to_string(server_->Port()) + "/to-https"), kPage);
    EXPECT_EQ(client_.Get(Https("localhost", 0, "/to-http")), "the new page\n");
    const auto log = server_->WaitForLog(4);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].Status, 302);
    EXPECT_EQ(log[1].Request, "GET /index.html HTTP/1.1");
    EXPECT_EQ(log[1].Host, "localhost:" + std::to_string(server_->TlsPort()));
    EXPECT_EQ(log[2].Request, "GET /to-http HTTP/1.1");
    EXPECT_EQ(log[2].Connection, log[1].Connection); // the TLS connection of the first redirect
    EXPECT_EQ(log[3].Request, "GET /new/page.html HTTP/1.1");
}

TEST_F(TlsTest, TwoFetchesShareOneTlsConnection) {
    EXPECT_EQ(client_.Get(Https("localhost", 0, "/index.html")), kPage);
    EXPECT_TRUE(client_.IsConnected());
    EXPECT_EQ(client_.Get(Https("localhost", 0, "/new/page.html")), "the new page\n");
    const auto log = server_->WaitForLog(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].Connection, log[0].Connection);
    EXPECT_EQ(log[1].RequestOnConnection, 2);
}

TEST_F(TlsTest, SecureCookieGoesOverHttpsOnly) {
    client_.Get(Https("localhost", 0, "/set"));
    client_.Get("http://localhost:" + std::to_string(server_->Port()) + "/index.html");
    client_.Get(Https("localhost", 0, "/index.html"));
    const auto log = server_->WaitForLog(3);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].Cookie, "p=2");
    EXPECT_EQ(log[2].Cookie, "s=1; p=2");
}

TEST_F(TlsTest, ProfileUserAgentIsSent) {
    client_.SetOptions({.Https = true, .UserAgent = "Mozilla/5.0 (X11; Linux x86_64) Test/1.0"});
    client_.Get(Https("localhost", 0, "/index.html"));
    client_.Get(server_->Base() + "/index.html");
    const auto log = server_->WaitForLog(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].UserAgent, "Mozilla/5.0 (X11; Linux x86_64) Test/1.0");
    EXPECT_EQ(log[1].UserAgent, "Mozilla/5.0 (X11; Linux x86_64) Test/1.0");
}

TEST_F(TlsTest, WithoutTheSwitchHttpsAddressesFailAsBefore) {
    HttpClient plain(tw::testing::TestLimits(), nullptr, CodePage::Utf8());
    EXPECT_EQ(ErrorOf([&] { plain.Get(Https("localhost", 0, "/index.html")); }), "IOHandler value is not valid");
    EXPECT_EQ(ErrorOf([&] { plain.Get("http://localhost:" + std::to_string(server_->Port()) + "/to-https"); }),
              "IOHandler value is not valid");
    const auto log = server_->WaitForLog(1);
    ASSERT_EQ(log.size(), 1u); // the redirect only; nothing went to the TLS port
    EXPECT_EQ(log[0].Status, 302);
}

// The handshake waits like any other: the wait hook runs during it, a stop request ends it and a
// silent server runs into the time limit.
TEST(TlsHandshake, WaitsHonourTheHookTheStopRequestAndTheTimeLimit) {
    using tw::testing::Reply;
    tw::testing::ScriptedServer server({Reply{"", Reply::Then::Stall}, Reply{"", Reply::Then::Stall}});
    const std::string address = "https://127.0.0.1:" + std::to_string(server.Port()) + "/";
    HttpClient client(tw::testing::StallLimits(), nullptr, CodePage::Utf8());
    client.SetOptions({.Https = true, .UserAgent = ""});
    int calls = 0;
    EXPECT_THROW(client.Get(address, [&] { return ++calls < 3; }), FetchStopped);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(ErrorOf([&] { client.Get(address); }), "Socket Error # 10060\r\nConnection timed out.");
    EXPECT_FALSE(client.IsConnected());
}

} // namespace
} // namespace tw::net
