// https against a real web server: nginx serving TLS with certificates from a test authority,
// which the client trusts through SSL_CERT_FILE. Valid and broken certificates, redirects between
// the schemes, connection reuse, secure cookies, the profile's User-Agent, and the client without
// the https switch.
#include "net/HttpClient.hpp"

#include "NetTestSupport.hpp"
#include "NginxFixture.hpp"
#include "ScriptedServer.hpp"
#include "TestCertificates.hpp"
#include "TunnelProxy.hpp"
#include "net/Request.hpp"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tw::net {
namespace {

using tw::testing::ErrorOf;
using tw::testing::NginxServer;
using tw::testing::TestCertificates;

// A TLS server for tests on 127.0.0.1 (OpenSSL's server side, one thread): each connection reads
// one request and is answered with the records of its turn in the script, sent together in one
// write, so that the client receives them in one segment. 'maxVersion' limits what it offers; at
// 0 it offers what OpenSSL has. Handshake failures end the connection.
class TlsScriptedServer {
public:
    TlsScriptedServer(const TestCertificates& certificates, std::vector<std::vector<std::string>> script,
                      int maxVersion = 0)
        : script_(std::move(script)) {
        context_ = SSL_CTX_new(TLS_server_method());
        if (maxVersion != 0) {
            // Old protocols need the lowest security level on today's systems.
            SSL_CTX_set_security_level(context_, 0);
            SSL_CTX_set_cipher_list(context_, "ALL:@SECLEVEL=0");
            SSL_CTX_set_min_proto_version(context_, TLS1_VERSION);
            SSL_CTX_set_max_proto_version(context_, maxVersion);
        }
        if (SSL_CTX_use_certificate_chain_file(context_, certificates.CertFile("valid").c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context_, certificates.KeyFile("valid").c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("the test certificate cannot be used");
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listen_, 8) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the test server cannot listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~TlsScriptedServer() {
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
        SSL_CTX_free(context_);
    }
    TlsScriptedServer(const TlsScriptedServer&) = delete;
    TlsScriptedServer& operator=(const TlsScriptedServer&) = delete;

    std::uint16_t Port() const { return port_; }
    std::string Address(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    int Accepted() const { return accepted_.load(); }
    // The first line of each request read, in order.
    std::vector<std::string> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void Run() {
        std::vector<int> open; // answered connections stay open until the end: the client sees no close
        for (const auto& records : script_) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0)
                break;
            ++accepted_;
            if (Serve(fd, records))
                open.push_back(fd);
            else
                ::close(fd);
        }
        for (const int fd : open)
            ::close(fd);
    }

    // Returns false when no request came through TLS.
    bool Serve(int fd, const std::vector<std::string>& records) {
        SSL* ssl = SSL_new(context_);
        // Writes gather in a buffer until the flush: the handshake flushes its own, the replies
        // go out together.
        BIO* out = BIO_push(BIO_new(BIO_f_buffer()), BIO_new_socket(fd, BIO_NOCLOSE));
        SSL_set_bio(ssl, BIO_new_socket(fd, BIO_NOCLOSE), out);
        std::string request;
        char chunk[4096];
        if (SSL_accept(ssl) == 1) {
            std::size_t got = 0;
            while (request.find("\r\n\r\n") == std::string::npos && SSL_read_ex(ssl, chunk, sizeof chunk, &got) == 1)
                request.append(chunk, got);
        }
        const bool answered = request.find("\r\n\r\n") != std::string::npos;
        if (answered) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request.substr(0, request.find("\r\n")));
            }
            std::size_t written = 0;
            for (const std::string& record : records)
                SSL_write_ex(ssl, record.data(), record.size(), &written);
            BIO_flush(out);
        }
        ERR_clear_error();
        SSL_free(ssl);
        return answered;
    }

    std::vector<std::vector<std::string>> script_;
    SSL_CTX* context_ = nullptr;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> accepted_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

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
// Through a proxy's tunnel the TLS checks are those of a direct connection: the site's own
// certificate is checked against the site's name, and one fetch's tunnel carries the next.
TEST_F(TlsTest, HttpsGoesThroughTheProxysTunnelWithTheSameChecks) {
    tw::testing::TunnelProxy proxy;
    client_.SetProxy("http://user:pw@127.0.0.1:" + std::to_string(proxy.Port()));
    EXPECT_EQ(client_.Get(Https("localhost", 0, "/index.html")), kPage);
    EXPECT_EQ(client_.Get(Https("localhost", 0, "/new/page.html")), "the new page\n");
    EXPECT_EQ(ErrorOf([&] { client_.Get(Https("localhost", 2, "/index.html")); }),
              "TLS handshake with localhost failed: certificate verify failed (hostname mismatch)");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string site = "localhost:" + std::to_string(server_->TlsPort());
    EXPECT_EQ(requests[0],
              "CONNECT " + site + " HTTP/1.1\r\nHost: " + site + "\r\nProxy-Authorization: Basic dXNlcjpwdw==\r\n\r\n");
}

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

// Against the scripted TLS server: what reaches the client in the TLS layer but was not asked for,
// the protocols the client refuses, and a change of scheme on the same port.
class TlsScriptedTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestCertificates::Available())
            GTEST_SKIP() << "openssl is missing (scripts/install-deps.sh installs it)";
        certificates_ = std::make_unique<TestCertificates>();
        ::setenv("SSL_CERT_FILE", certificates_->CaFile().c_str(), 1);
        ::setenv("SSL_CERT_DIR", "/nonexistent", 1);
        client_.SetOptions({.Https = true, .UserAgent = ""});
    }
    void TearDown() override {
        ::unsetenv("SSL_CERT_FILE");
        ::unsetenv("SSL_CERT_DIR");
    }

    std::unique_ptr<TestCertificates> certificates_;
    HttpClient client_{tw::testing::StallLimits(), nullptr, CodePage::Utf8()};
};

TEST_F(TlsScriptedTest, UnrequestedRecordAfterTheAnswerMakesTheConnectionStale) {
    using tw::testing::Ok;
    // The second record arrives with the first and waits, still encrypted, in the TLS layer.
    TlsScriptedServer server(*certificates_,
                             {{Ok("上海\n").Bytes, Ok("another destination\n").Bytes}, {Ok("北京\n").Bytes}});
    EXPECT_EQ(client_.Get(server.Address("/a")), "上海\n");
    EXPECT_EQ(client_.Get(server.Address("/b")), "北京\n");
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"GET /a HTTP/1.1", "GET /b HTTP/1.1"}));
}

TEST_F(TlsScriptedTest, ServersOfferingOnlyOldProtocolsAreRefused) {
    for (const int version : {TLS1_VERSION, TLS1_1_VERSION}) {
        TlsScriptedServer server(*certificates_, {{tw::testing::Ok("page\n").Bytes}}, version);
        EXPECT_EQ(ErrorOf([&] { client_.Get(server.Address("/")); }),
                  "TLS handshake with 127.0.0.1 failed: tlsv1 alert protocol version")
            << version;
        EXPECT_TRUE(server.Requests().empty());
    }
}

TEST_F(TlsScriptedTest, ChangeOfSchemeOpensANewConnection) {
    TlsScriptedServer server(*certificates_, {{tw::testing::Ok("page\n").Bytes}, {}});
    EXPECT_EQ(client_.Get(server.Address("/")), "page\n");
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    // The plain request goes to a connection of its own, where the TLS server finds no handshake.
    EXPECT_EQ(ErrorOf([&] { client_.Get(plain); }), "Socket Error # 10054\r\nConnection reset by peer.");
    EXPECT_EQ(server.Accepted(), 2);
    EXPECT_EQ(server.Requests(), std::vector<std::string>{"GET / HTTP/1.1"});
}

} // namespace
} // namespace tw::net
