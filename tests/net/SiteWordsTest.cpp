/*
 * Checks the short text that SiteWords draws from the body of an error answer. Each row gives a
 * body and its content type, and the result must match exactly, in UTF-8. The rows cover JSON,
 * HTML, plain text, a declared charset, other content and the length limits.
 */
#include "net/SiteWords.hpp"

#include "text/CodePage.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

// An empty type leaves the kind to be told from the body. In JSON a "msg" nested under "data" is
// passed over for the outer "message". A title counts only when the HTML has no other text. In the
// cut rows, 150 letters, a blank and 49 letters make 200; with 199 letters the blank would be the
// 200th character and is dropped.
TEST(SiteWords, TheTextOfAnErrorBody) {
    const struct Row {
        const char* name;
        std::string type, body, words;
    } rows[] = {
        {"a JSON msg", "application/json", "{\"code\":403,\"msg\":\"请先访问首页\"}", "请先访问首页"},
        {"a JSON message after a nested value", "application/json;charset=utf-8",
         "{\"data\":{\"msg\":\"inner\",\"list\":[1,{\"a\":\"}\"}]},\"message\":\"Login \\u8bf7 first\\n\"}",
         "Login 请 first"},
        {"an error object", "", " {\"error\":{\"code\":1,\"message\":\"token expired\"}}", "token expired"},
        {"an error text", "text/json", "{\"error\":\"denied\"}", "denied"},
        {"a JSON without those fields", "application/json", "{\"code\":403}", ""},
        {"not an object", "application/json", "[\"msg\"]", ""},
        {"HTML", "text/html",
         "<html><head><title>403</title><style>p{}</style></head><body><!-- x --><h1>Forbidden</h1>\n"
         "<script>var a='<b>';</script><p>请先&nbsp;访问 &amp; &#x9996;&#39;页</p></body></html>",
         "Forbidden 请先 访问 & 首'页"},
        {"HTML of a title alone", "", "<html><head><title>Access denied</title></head><body></body></html>",
         "Access denied"},
        {"plain text", "text/plain", "  rate\r\n\tlimited \x01 ", "rate limited"},
        {"GBK declared", "text/plain; charset=gbk", "\xc7\xeb\xcf\xc8\xb5\xc7\xc2\xbc", "请先登录"},
        {"an image", "image/png", "\x89PNG", ""},
        {"cut to 200 characters", "text/plain", std::string(150, 'a') + " " + std::string(100, 'b'),
         std::string(150, 'a') + " " + std::string(49, 'b')},
        {"no blank at the cut", "text/plain", std::string(199, 'a') + " b", std::string(199, 'a')},
        {"200 characters of Chinese", "text/plain",
         [] {
             // The limit counts characters, not bytes: 210 of these take 630 bytes in UTF-8, and
             // the expected 200 take 600.
             std::string s;
             for (int i = 0; i < 210; ++i)
                 s += "票";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 200; ++i)
                 s += "票";
             return s;
         }()},
        {"too long a body", "text/plain", std::string(kMaxSiteWordsBodyBytes + 1, 'x'), ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SiteWords(row.body, row.type, CodePage::Utf8()), row.words) << row.name;
}

} // namespace
} // namespace tw::net
