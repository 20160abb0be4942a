// https through the system's TLS against nginx on the host: scripts/test-windows.sh makes a test
// authority and its certificates, makes the authority one of the system's roots for the run, serves
// the certificates on TLS ports and names the ports here (TW_TLS_TEST_PORTS: the valid,
// self-signed, wrong-host and expired certificates, and one signed by another authority).
#include "net/HttpClient.hpp"

#include "NetTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace tw::net {
namespace {

using tw::testing::ErrorOf;

class TlsSchannelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (const char* ports = std::getenv("TW_TLS_TEST_PORTS"))
            std::istringstream(ports) >> valid_ >> selfSigned_ >> wrongHost_ >> expired_ >> untrusted_;
    }

    void SetUp() override {
        if (untrusted_ == 0)
            GTEST_SKIP() << "no TLS test servers (scripts/test-windows.sh starts them)";
        client_.SetOptions({.Https = true, .UserAgent = ""});
    }

    static std::string Https(const std::string& host, int port) {
        return "https://" + host + ":" + std::to_string(port) + "/index.html";
    }

    static inline int valid_ = 0, selfSigned_ = 0, wrongHost_ = 0, expired_ = 0, untrusted_ = 0;
    HttpClient client_{tw::testing::TestLimits(), nullptr, CodePage::Utf8()};
};

TEST_F(TlsSchannelTest, TrustedCertificateGivesThePageByNameAndByAddress) {
    const std::string page = client_.Get(Https("localhost", valid_));
    EXPECT_NE(page.find("<html"), std::string::npos) << page;
    EXPECT_TRUE(client_.IsConnected());
    EXPECT_EQ(client_.Get(Https("localhost", valid_)), page);
    EXPECT_EQ(client_.Get(Https("127.0.0.1", valid_)), page);
}

TEST_F(TlsSchannelTest, BrokenCertificatesFailWithTheReason) {
    const struct {
        int port;
        std::string message;
    } rows[] = {
        {selfSigned_, "TLS handshake with localhost failed: certificate verify failed (self-signed certificate)"},
        {wrongHost_, "TLS handshake with localhost failed: certificate verify failed (hostname mismatch)"},
        {expired_, "TLS handshake with localhost failed: certificate verify failed (certificate has expired)"},
        {untrusted_,
         "TLS handshake with localhost failed: certificate verify failed (unable to get local issuer certificate)"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ErrorOf([&] { client_.Get(Https("localhost", row.port)); }), row.message) << row.port;
        EXPECT_FALSE(client_.IsConnected());
    }
    // An address is checked against the certificate's addresses.
    EXPECT_EQ(ErrorOf([&] { client_.Get(Https("127.0.0.1", wrongHost_)); }),
              "TLS handshake with 127.0.0.1 failed: certificate verify failed (hostname mismatch)");
}

} // namespace
} // namespace tw::net
