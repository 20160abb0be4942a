// A guarded listing API: it answers 403 with its own words unless the request carries the cookie
// its home page sets and an X-Requested-With header, and one kind of it is asked with a form or a
// JSON body. What `search`, `blocks` and `watch` find there with the profile's request details and
// without them, and what the server saw.
#include "CliRunner.hpp"
#include "net/ScriptedServer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <optional>

namespace tw {
namespace {

using testing::RunCli;

const std::string kListings = "{\"list\":["
                              "{\"title\":\"北京-上海 12-25 G1\",\"url\":\"http://piao/1\",\"tel\":\"13800000001\"},"
                              "{\"title\":\"北京-上海 12-25 G2\",\"url\":\"http://piao/2\",\"tel\":\"13800000002\"}]}";

bool Has(const std::string& request, const std::string& text) {
    return request.find(text) != std::string::npos;
}

// The site: "/" sets the session cookie (a new session at each visit); the API answers the
// listings only with the newest session's cookie, the header, and (for a POST) a body that names
// the destination. With 'sessionUses' above 0, a session ends after that many answers.
class GuardedSite {
public:
    explicit GuardedSite(int sessionUses = 0)
        : state_(std::make_shared<State>()), server_([state = state_, sessionUses](const std::string& request) {
              if (request.rfind("GET / ", 0) == 0) {
                  const int session = ++state->session;
                  state->uses = 0;
                  return std::optional(
                      testing::Ok("<html>首页</html>", "Set-Cookie: sid=s" + std::to_string(session) + "; Path=/\r\n"));
              }
              const bool post = request.rfind("POST ", 0) == 0;
              const bool named = !post || Has(request, "\r\n\r\nto=%E4%B8%8A%E6%B5%B7&page=1") ||
                                 Has(request, "\r\n\r\n{\"to\":\"上海\",\"page\":1}");
              const bool fresh = sessionUses == 0 || state->uses < sessionUses;
              if (Has(request, "\r\nCookie: sid=s" + std::to_string(state->session.load()) + "\r\n") && fresh &&
                  Has(request, "\r\nX-Requested-With: XMLHttpRequest\r\n") && named) {
                  ++state->uses;
                  return std::optional(testing::Ok(kListings, "Content-Type: application/json\r\n"));
              }
              return std::optional(testing::Status("HTTP/1.1 403 Forbidden", "Content-Type: application/json\r\n",
                                                   "{\"code\":403,\"msg\":\"请先访问首页\"}"));
          }) {}

    std::string Base() const { return server_.Base(); }
    // The request lines, and a POST's body after its line.
    std::vector<std::string> Seen() const {
        std::vector<std::string> seen;
        for (const auto& request : server_.Requests()) {
            std::string line = request.Bytes.substr(0, request.Bytes.find("\r\n"));
            const std::string body = request.Bytes.substr(request.Bytes.find("\r\n\r\n") + 4);
            seen.push_back(body.empty() ? line : line + " " + body);
        }
        return seen;
    }
    std::vector<testing::RecordedRequest> Requests() const { return server_.Requests(); }

private:
    struct State {
        std::atomic<int> session{0};
        std::atomic<int> uses{0};
    };
    std::shared_ptr<State> state_;
    testing::ScriptedServer server_;
};

std::string WriteProfile(const testing::TempDir& dir, const std::string& base, const std::string& path,
                         const std::string& options, const std::string& sections = "") {
    const std::string file = (dir / "function.ini").string();
    std::ofstream(file, std::ios::binary) << "[datevalidcol]\nvalidtitlecol=0\nexcludeurlcol=1\nexcludetelephonecol=2\n"
                                          << "[blockset]\nstartkey={\nendkey=}\ndataurl=" << base << path << "\n"
                                          << "[columsrules]\nruleformat=^(\\d+|\\*)\\|([^|]*)\\|(.*)$\nrulsnum=3\n"
                                          << "0=*|$1|^title=(.*)\n1=*|$1|^url=(.*)\n2=*|$1|^tel=(.*)\n"
                                          << "[colsvaluereplace]\nrulsnum=0\n[dataexclude]\nrulsnum=0\n"
                                          << "[options]\njson=list\nanyline=1\n"
                                          << options << sections;
    return file;
}

std::vector<std::string> Search(const std::string& profile) {
    return {"search", "--profile", profile, "--from", "北京", "--to", "上海", "--date", "12-25"};
}

// The hits a search or a watcher printed: each has its listing's address.
int Hits(const std::string& out) {
    int hits = 0;
    for (auto at = out.find("http://piao/"); at != std::string::npos; at = out.find("http://piao/", at + 1))
        ++hits;
    return hits;
}

TEST(GuardedSite, FoundWithTheRequestDetailsAndRefusedInTheSitesWordsWithout) {
    const std::string headers = "[headers]\nX-Requested-With=XMLHttpRequest\nReferer=http://site/\n";
    const std::string refused = "HTTP/1.1 403 Forbidden\r\n请先访问首页\n";
    const struct Row {
        const char* name;
        std::string path, options, sections;
        int hits;
        std::string err; // the first line(s) of the error report; empty: none
        std::vector<std::string> seen;
    } rows[] = {
        // without the switches: refused, told as always, with the status line alone
        {"none", "/api/list?to=[DESCITY]", "", "", 0, "HTTP/1.1 403 Forbidden\n", {"GET /api/list?to=上海 HTTP/1.1"}},
        {"the header alone", "/api/list?to=[DESCITY]", "", headers, 0, refused, {"GET /api/list?to=上海 HTTP/1.1"}},
        // the warm-up came just before the page: a refusal is not asked again
        {"the warm-up alone",
         "/api/list?to=[DESCITY]",
         "warmup=[BASE]/\n",
         "",
         0,
         refused,
         {"GET / HTTP/1.1", "GET /api/list?to=上海 HTTP/1.1"}},
        {"both",
         "/api/list?to=[DESCITY]",
         "warmup=[BASE]/\n",
         headers,
         2,
         "",
         {"GET / HTTP/1.1", "GET /api/list?to=上海 HTTP/1.1"}},
        {"a form",
         "/api/search",
         "warmup=[BASE]/\npostbody=to=[DESCITY]&page=[PAGE]\npages=1\n",
         headers,
         2,
         "",
         {"GET / HTTP/1.1", "POST /api/search HTTP/1.1 to=%E4%B8%8A%E6%B5%B7&page=1"}},
        {"a JSON body",
         "/api/search",
         "warmup=[BASE]/\npostbody={\"to\":\"[DESCITY]\",\"page\":[PAGE]}\nposttype=application/json\npages=1\n",
         headers,
         2,
         "",
         {"GET / HTTP/1.1", "POST /api/search HTTP/1.1 {\"to\":\"上海\",\"page\":1}"}},
    };
    const testing::TempDir dir("tw-guarded-");
    for (const Row& row : rows) {
        GuardedSite site;
        std::string options = row.options;
        if (const auto at = options.find("[BASE]"); at != std::string::npos)
            options.replace(at, 6, site.Base());
        const auto r = RunCli(Search(WriteProfile(dir, site.Base(), row.path, options, row.sections)));
        EXPECT_EQ(r.status, row.err.empty() ? 0 : 1) << row.name << r.err;
        EXPECT_EQ(Hits(r.out), row.hits) << row.name;
        EXPECT_EQ(r.err.substr(0, row.err.size()), row.err) << row.name;
        EXPECT_EQ(site.Seen(), row.seen) << row.name;
    }
}

// The profile's headers follow the fixed ones as the file writes them, with the page request and
// the warm-up alike; `blocks` asks as `search` does.
TEST(GuardedSite, TheServerSeesTheProfilesHeadersAsWritten) {
    GuardedSite site;
    const testing::TempDir dir("tw-guarded-");
    const std::string profile =
        WriteProfile(dir, site.Base(), "/api/list?to=[DESCITY]", "warmup=" + site.Base() + "/\n",
                     "[headers]\nX-Requested-With=XMLHttpRequest\nx-lower=as written\nAccept=application/json\n");
    const auto r = RunCli({"blocks", "--profile", profile, "--from", "北京", "--to", "上海", "--date", "12-25"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2 blocks, 2 hits\n"), std::string::npos) << r.out;
    const auto requests = site.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        const std::string& bytes = request.Bytes;
        EXPECT_TRUE(Has(bytes, "\r\nAccept: application/json\r\nAccept-Charset: UTF-8\r\n")) << bytes;
        EXPECT_FALSE(Has(bytes, "text/html, */*")) << bytes;
        const auto fixedEnd = bytes.find("\r\nUser-Agent: ");
        EXPECT_LT(fixedEnd, bytes.find("\r\nX-Requested-With: XMLHttpRequest\r\nx-lower: as written\r\n\r\n")) << bytes;
    }
    EXPECT_TRUE(Has(requests[1].Bytes, "\r\nCookie: sid=s1\r\nX-Requested-With:")) << requests[1].Bytes;
}

// A header the program sets itself is refused before anything is sent, naming it.
TEST(GuardedSite, AHeaderTheProgramSetsItselfIsRefused) {
    GuardedSite site;
    const testing::TempDir dir("tw-guarded-");
    const std::string profile =
        WriteProfile(dir, site.Base(), "/api/list?to=[DESCITY]", "", "[headers]\nX-Requested-With=1\nuser-agent=me\n");
    const auto r = RunCli(Search(profile));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "[headers] user-agent: the program sets this header itself (use [options] useragent)");
    EXPECT_TRUE(site.Requests().empty());
}

// A watcher fetches the warm-up page before its first run only; when its session ends and a page
// is refused, it fetches the warm-up page again and asks once more.
TEST(GuardedSite, AWatcherWarmsUpOnceAndAgainWhenRefused) {
    GuardedSite site(/*sessionUses=*/2);
    const testing::TempDir dir("tw-guarded-");
    const std::string profile =
        WriteProfile(dir, site.Base(), "/api/list?to=[DESCITY]", "warmup=" + site.Base() + "/\n",
                     "[headers]\nX-Requested-With=XMLHttpRequest\n");
    const auto r = RunCli({"watch", "--profile", profile, "--from", "北京", "--to", "上海", "--date", "12-25",
                           "--every", "1", "--runs", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Hits(r.out), 6) << r.out; // three runs of two hits
    const std::string page = "GET /api/list?to=上海 HTTP/1.1";
    EXPECT_EQ(site.Seen(), (std::vector<std::string>{"GET / HTTP/1.1", page, page, page, "GET / HTTP/1.1", page}));
}

} // namespace
} // namespace tw
