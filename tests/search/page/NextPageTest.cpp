#include "search/page/NextPage.hpp"
#include "search/page/PageAddress.hpp"
#include "text/Error.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

// The examples of RFC 3986, section 5.4, against its base, and the forms a "next" link takes.
TEST(ResolveReference, AsRfc3986ResolvesThem) {
    const std::string base = "http://a/b/c/d;p?q";
    const std::pair<const char*, const char*> rows[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {";x", "http://a/b/c/;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
        {"https://b.cn/list?cursor=c2&amp;x", "https://b.cn/list?cursor=c2&amp;x"},
    };
    for (const auto& [reference, resolved] : rows)
        EXPECT_EQ(ResolveReference(base, reference), resolved) << reference;
    EXPECT_EQ(ResolveReference("http://a", "p?x=1"), "http://a/p?x=1"); // a base without a path
}

TEST(JsonNextToken, TheValueAtTheDottedPath) {
    const struct Row {
        const char* page;
        const char* path;
        std::optional<std::string> token;
    } rows[] = {
        {R"({"items":[{"t":"a"}],"next":"c2"})", "next", "c2"},
        {R"({"data":{"items":[],"next_cursor":"Zm9v=="}})", "data.next_cursor", "Zm9v=="},
        {R"({"data":{"next":7}})", "data.next", "7"},
        {R"({"next":"\u4e0a\/p2"})", "next", "上/p2"},                     // unescaped as the reader does
        {R"({"items":[{"next":"x"}],"nextx":"y"})", "next", std::nullopt}, // only the path itself
        {R"({"next":null})", "next", std::nullopt},
        {R"({"next":""})", "next", std::nullopt},
        {R"({"items":[]})", "next", std::nullopt},
        {R"({"next":"c2")", "next", std::nullopt},          // not well-formed: the page's reading says so
        {R"({"next":"c2"},{"x":1})", "next", std::nullopt}, // two values are no JSON page
        {R"({"x":1} , {"next":"c2"})", "next", std::nullopt},
        {R"({"next":"c,2","x":[1,{"y":2}]})", "next", "c,2"}, // commas within the one value
        {R"({"next":"c\"},{\"2"})", "next", R"(c"},{"2)"},    // and in its texts
    };
    for (const auto& row : rows)
        EXPECT_EQ(JsonNextToken(row.page, row.path, CodePage::Utf8()), row.token) << row.page;
    // A GBK page whose string holds a character with a backslash as its second byte ("\x81\x5C").
    EXPECT_EQ(JsonNextToken("{\"a\":\"\x81\x5C\",\"b\":\"}, \",\"next\":\"c2\"}", "next", CodePage::Gbk()), "c2");
}

TEST(NextPagePattern, GroupOneWithItsReferencesDecoded) {
    NextPagePattern next(R"p(<a class="next" href="([^"]*)")p", CodePage::Utf8());
    EXPECT_EQ(next.Find(R"(<a class="next" href="/list?p=2&amp;to=%E4%B8%8A">)"), "/list?p=2&to=%E4%B8%8A");
    EXPECT_EQ(next.Find(R"(<a class="next" href="">)"), std::nullopt);
    EXPECT_EQ(next.Find("<span>no next page</span>"), std::nullopt);
    NextPagePattern broken("(", CodePage::Utf8());
    EXPECT_THROW(broken.Find("x"), Error);
}

} // namespace
} // namespace tw
