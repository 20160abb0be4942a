// Pages in GBK from a real web server, declared by the Content-Type header or by a meta tag only,
// give the hits of their UTF-8 twin under a UTF-8 and under a GBK code page, over http and https.
#include "../search/FakeHost.hpp"
#include "NetTestSupport.hpp"
#include "NginxFixture.hpp"
#include "TestCertificates.hpp"
#include "TestPlatform.hpp"
#include "search/SearchRun.hpp"
#include "search/page/HttpFetcher.hpp"
#include "text/Collation.hpp"
#include "text/Text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace tw::net {
namespace {

using tw::testing::NginxServer;

// A file that cannot be opened gives an empty string rather than an error. SetUp notices this for
// the page by looking for its meta tag.
std::string ReadSourceFile(const std::string& path) {
    std::ifstream in(std::string(TW_SOURCE_DIR) + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The result holds raw GBK bytes, which the server must send unchanged. UTF-16 is the middle step
// because CodePage converts from it.
std::string ToGbk(const std::string& utf8) {
    return CodePage::Gbk().FromUtf16(Utf8ToUtf16(utf8));
}

class PageCharsetLiveTest : public ::testing::Test {
protected:
    // When the test is skipped here, server_ and certificates_ stay null, but TearDown still runs.
    void SetUp() override {
        if (!NginxServer::Available() || !tw::testing::TestCertificates::Available())
            GTEST_SKIP() << "nginx or openssl is missing (scripts/install-deps.sh installs them)";
        // The certificates come before the server, which is started with their files.
        // SSL_CERT_FILE makes OpenSSL's default trust store the CA of this test, so that the https
        // rows can verify the server.
        certificates_ = std::make_unique<tw::testing::TestCertificates>();
        ::setenv("SSL_CERT_FILE", certificates_->CaFile().c_str(), 1);
        const std::string page = ReadSourceFile("examples/site/piao/上海.html");
        // The replacements below search for exactly this tag. Without it they would leave the page
        // unchanged, and the copies would no longer differ in how they declare their charset.
        ASSERT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
        const std::string bare = std::regex_replace(page, std::regex("<meta charset=\"utf-8\">"), "");
        // The header copy has no meta tag, so the Content-Type of its location is its one
        // declaration. The empty "types" block there keeps nginx from mapping .html to its usual
        // type, which would win over default_type. The equiv copy says gb2312 although it is
        // encoded as GBK.
        server_ = std::make_unique<NginxServer>(
            std::map<std::string, std::string>{
                {"utf8/page.html", page},
                {"gbk-header/page.html", ToGbk(bare)},
                {"gbk-meta/page.html", ToGbk(std::regex_replace(page, std::regex("utf-8"), "gbk"))},
                {"gbk-equiv/page.html",
                 ToGbk(std::regex_replace(page, std::regex("<meta charset=\"utf-8\">"),
                                          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"))},
            },
            "        location /gbk-header/ { types { } default_type \"text/html; charset=gbk\"; }\n",
            std::vector<NginxServer::Certificate>{{certificates_->CertFile("valid"), certificates_->KeyFile("valid")}});
    }
    void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }

    // The result list of a search run of the example profile against 'address' (one destination).
    StringList Search(const std::string& address, const std::string& pageCharset, const CodePage& codePage) {
        // The profile is edited as UTF-8 and encoded just once, when it is written. "dataurl=.*"
        // stops at the line end, so the rest of the profile stays as it was.
        std::string profileText = ReadSourceFile("examples/function.ini");
        profileText = std::regex_replace(profileText, std::regex("dataurl=.*"), "dataurl=" + address);
        profileText += "\n[options]\nhttps=1\npagecharset=" + pageCharset + "\n";
        const tw::testing::TempDir dir("tw-charset-");
        const std::filesystem::path path = dir / "function.ini";
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // LoadSiteProfile opens the file.
        std::ofstream(path, std::ios::binary) << codePage.FromUtf16(Utf8ToUtf16(profileText));
        SiteProfile profile;
        EXPECT_TRUE(LoadSiteProfile(path, codePage, profile));
        tw::testing::FakeHost host;
        // Departure and destination must be in the same code page as the profile.
        host.departure = codePage.FromUtf16(u"北京");
        HttpClient client(tw::testing::TestLimits(), nullptr, codePage);
        HttpFetcher fetcher(client, host, profile.Options);
        const Collation collation = Collation::FromLocale(codePage);
        RunSearch(profile, RunInputs{codePage.FromUtf16(u"上海"), "2-5|2-6"}, host, fetcher, codePage, collation);
        return host.results;
    }

    std::unique_ptr<tw::testing::TestCertificates> certificates_;
    // Members are destroyed in reverse order, so the server goes before the certificates it was
    // started with.
    std::unique_ptr<NginxServer> server_;
};

TEST_F(PageCharsetLiveTest, GbkPagesGiveTheHitsOfTheirUtf8Twin) {
    const std::string http = server_->Base();
    const std::string https = "https://localhost:" + std::to_string(server_->TlsPort());
    for (const CodePage& codePage : {CodePage::Utf8(), CodePage::Gbk()}) {
        // The expected hits are taken anew for each code page, because the results depend on its
        // encoding. Naming the charset as utf-8 keeps this run independent of the detection that
        // the "auto" rows test.
        const StringList expected = Search(http + "/utf8/page.html", "utf-8", codePage);
        // Without this check, runs that all found nothing would compare equal and the test would
        // pass.
        ASSERT_GE(expected.size(), 4u) << codePage.Name(); // the separator and at least one hit
        struct Row {
            std::string address;
            std::string pageCharset;
        } rows[] = {
            {http + "/gbk-header/page.html", "auto"}, {https + "/gbk-header/page.html", "auto"},
            {http + "/gbk-meta/page.html", "auto"},   {http + "/gbk-equiv/page.html", "auto"},
            {http + "/gbk-header/page.html", "gbk"},  {https + "/utf8/page.html", "auto"},
        };
        for (const auto& row : rows)
            EXPECT_EQ(Search(row.address, row.pageCharset, codePage), expected)
                << codePage.Name() << " " << row.address << " " << row.pageCharset;
    }
}

} // namespace
} // namespace tw::net
