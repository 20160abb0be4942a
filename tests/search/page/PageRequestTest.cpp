#include "search/page/PageRequest.hpp"

#include "text/CodePage.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

// The POST body takes the texts as the address takes their bytes (urlcharset, else the code page)
// and encodes them as its type needs; the rest of the body stays as written.
TEST(PageBody, PlaceholdersEncodedAsTheBodysTypeNeeds) {
    const struct Row {
        const char* name;
        std::string body, type, urlCharset, expected;
    } rows[] = {
        {"a form", "from=[FROMCITY]&to=[DESCITY]&p=[PAGE]&n=[NEXT]", "application/x-www-form-urlencoded", "",
         "from=%E5%8C%97%E4%BA%AC&to=a%2Bb%20%26c&p=2&n=c%3D2"},
        {"a form in GBK", "to=[DESCITY]", "application/x-www-form-urlencoded", "gbk", "to=%C9%CF%BA%A3"},
        {"JSON", "{\"to\":\"[DESCITY]\",\"from\":\"[FROMCITY]\",\"page\":[PAGE]}", "application/json;charset=utf-8", "",
         "{\"to\":\"a+b &c\",\"from\":\"北京\",\"page\":2}"},
        {"JSON escapes", "{\"next\":\"[NEXT]\"}", "text/JSON", "", "{\"next\":\"c=2\"}"},
    };
    for (const Row& row : rows) {
        SiteProfile profile;
        profile.Options.PostBody = row.body;
        profile.Options.PostType = row.type;
        profile.Options.UrlCharset = row.urlCharset;
        const PageAddress address(profile, CodePage::Utf8());
        const PageBody body(profile, address, CodePage::Utf8());
        const std::string destination = row.urlCharset.empty() ? "a+b &c" : "上海";
        EXPECT_EQ(body.Build("北京", destination, 2, "c=2"), row.expected) << row.name;
    }
    SiteProfile profile;
    profile.Options.PostBody = "[PAGE] [NEXT] [DATE]";
    const PageAddress address(profile, CodePage::Utf8());
    EXPECT_EQ(PageBody(profile, address, CodePage::Utf8()).Build("", "", std::nullopt), "[PAGE] [NEXT] [DATE]")
        << "without their values the placeholders stay as written";
    EXPECT_EQ(JsonEscaped("a\"b\\c\n\x01"), "a\\\"b\\\\c\\u000a\\u0001");
}

TEST(HeaderProblem, TheProgramsOwnHeadersAndMalformedOnesAreRefused) {
    SiteOptions form;
    form.PostBody = "a=1";
    const struct Row {
        std::string name, value;
        const SiteOptions& options;
        std::string problem;
    } rows[] = {
        {"X-Requested-With", "XMLHttpRequest", {}, ""},
        {"referer", "https://site/", {}, ""},
        {"Content-Type", "application/json", {}, ""},
        {"content-type", "application/json", form,
         "the program sets this header itself for the POST body (use [options] posttype)"},
        {"COOKIE",
         "a=1",
         {},
         "the program sets this header itself (the site's own cookies are sent; [options] warmup fetches the page "
         "that sets them)"},
        {"Accept-Encoding", "gzip", {}, "the program sets this header itself (use [options] compress)"},
        {"If-Modified-Since", "x", {}, "the program sets this header itself (use [options] conditional)"},
        {"Proxy-Authorization",
         "Basic x",
         {},
         "the program sets this header itself (use [options] proxy=http://USER:PASSWORD@HOST:PORT)"},
        {"Transfer-Encoding", "chunked", {}, "the program sets this header itself"},
        {"X Name", "1", {}, "'X Name' is no header name (letters, digits and !#$%&'*+-.^_`|~ only)"},
        {"X-Name", "a\rb", {}, "the value holds a control character"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HeaderProblem(row.name, row.value, row.options), row.problem) << row.name;
}

} // namespace
} // namespace tw
