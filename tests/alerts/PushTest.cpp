/*
 * Checks how a push template and a message become one HTTP request, and how text is cut and
 * escaped on the way. The table test sends the same message through BuildPush with different
 * templates and compares the four request fields, so a row shows the whole effect of its URL, body
 * and type. The two later tests call the helpers at their limits: text longer than
 * kMaxPushTextBytes, and control bytes in JSON.
 */
#include "alerts/Push.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

const PushMessage kMessage{"票", 2, "有2张新票\r\n上海-广州 2-5 \"硬卧\" & #1\r\nhttp://a/?x=1"};

TEST(Push, EachServiceShape) {
    // An empty body template gives a request with Post false, and a filled one gives a post. The
    // placeholder's place sets the escaping: percent-encoding in the URL and in a form body, JSON
    // escapes in a JSON body, none in plain text.
    const struct {
        const char* name;
        PushTemplate pushTemplate;
        PushRequest expected;
    } rows[] = {
        {"query string",
         {"https://push.example/KEY.send?title=[TITLE]&desp=[TEXT]", "", ""},
         {false,
          "https://push.example/KEY.send?title=%E7%A5%A8&desp=%E6%9C%892%E5%BC%A0%E6%96%B0%E7%A5%A8%0D%0A%E4%B8%8A%E6%"
          "B5%B7-%E5%B9%BF%E5%B7%9E%202-5%20%22%E7%A1%AC%E5%8D%A7%22%20%26%20%231%0D%0Ahttp%3A%2F%2Fa%2F%3Fx%3D1",
          "", ""}},
        {"path segments and count",
         {"https://api.example/KEY/[TITLE]/[COUNT]", "", ""},
         {false, "https://api.example/KEY/%E7%A5%A8/2", "", ""}},
        {"plain text body",
         {"https://ntfy.example/topic", "[TEXT]", "text/plain"},
         {true, "https://ntfy.example/topic", kMessage.Text, "text/plain"}},
        {"json body",
         {"https://robot.example/send", "{\"msgtype\":\"text\",\"text\":{\"content\":\"[TEXT]\"}}", "application/json"},
         {true, "https://robot.example/send",
          "{\"msgtype\":\"text\",\"text\":{\"content\":\"有2张新票\\r\\n上海-广州 2-5 \\\"硬卧\\\" & "
          "#1\\r\\nhttp://a/?x=1\"}}",
          "application/json"}},
        {"form body by default",
         {"http://push.example/", "title=[TITLE]&n=[COUNT]", ""},
         {true, "http://push.example/", "title=%E7%A5%A8&n=2", "application/x-www-form-urlencoded"}},
        {"unknown brackets stay", {"http://p/[title][X]", "", ""}, {false, "http://p/[title][X]", "", ""}},
    };
    for (const auto& row : rows) {
        const PushRequest got = BuildPush(row.pushTemplate, kMessage);
        EXPECT_EQ(got.Post, row.expected.Post) << row.name;
        EXPECT_EQ(got.Url, row.expected.Url) << row.name;
        EXPECT_EQ(got.Body, row.expected.Body) << row.name;
        EXPECT_EQ(got.Type, row.expected.Type) << row.name;
    }
}

TEST(Push, TextIsCutOnACharacterBoundary) {
    // The first 票 would end two bytes past the limit, so it is dropped whole and the result stays
    // one byte short of kMaxPushTextBytes.
    std::string text = std::string(kMaxPushTextBytes - 1, 'a') + "票票"; // 票 is three bytes
    const PushRequest got = BuildPush({"http://p/", "[TEXT]", "text/plain"}, {"票", 1, text});
    EXPECT_EQ(got.Body, std::string(kMaxPushTextBytes - 1, 'a'));
    EXPECT_EQ(CutUtf8("票", 2), "");
    EXPECT_EQ(CutUtf8("ab", 5), "ab");
}

TEST(Push, JsonEscapesControlBytes) {
    EXPECT_EQ(JsonEscape(std::string("a\x01\t\\b", 5)), "a\\u0001\\t\\\\b");
}

} // namespace
} // namespace tw
