// Pushes on the wire: each service shape from the profile's templates against a recording server
// (plain, and over TLS through nginx), and a push service that is down, slow or failing.
#include "alerts/PushSender.hpp"

#include "net/NetTestSupport.hpp"
#include "net/NginxFixture.hpp"
#include "net/ScriptedServer.hpp"
#include "net/TestCertificates.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tw {
namespace {

using tw::testing::Reply;
using tw::testing::ScriptedServer;

// Hits whose lines hold Chinese text, "&", "#", quotes and a line break.
const PushMessage kMessage{"票", 2, "有2张新票\n北京-上海 2-5 \"硬卧\" & #3车\nhttp://site/p?id=1&x=#a"};

// The parts of a request that the tests compare, used both for what was parsed and for what is
// expected. An empty Type means that no Content-Type header was there.
struct Recorded {
    std::string Method, Target, Type, Body;
};

// Expects one whole request: the request line, the headers, a blank line, then the body, which is
// everything after that blank line.
Recorded Parse(const std::string& bytes) {
    Recorded r;
    const std::size_t space = bytes.find(' ');
    r.Method = bytes.substr(0, space);
    // In "GET /topic HTTP/1.1" the spaces stand at 3 and 10, so the target is the 10 - 3 - 1 = 6
    // characters from 4 on, "/topic".
    r.Target = bytes.substr(space + 1, bytes.find(' ', space + 1) - space - 1); // HTTP/1.1, or 1.0 from nginx
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    r.Body = bytes.substr(headEnd + 4);
    const std::size_t type = bytes.find("\r\nContent-Type: ");
    // The header has to begin before the blank line, so that the same words inside a body are not
    // taken for it. The 16 skipped below is the length of the searched text, its leading line
    // break included.
    if (type != std::string::npos && type < headEnd)
        r.Type = bytes.substr(type + 16, bytes.find("\r\n", type + 16) - type - 16);
    return r;
}

struct Shape {
    const char* name;
    PushTemplate pushTemplate; // "{}" in the address stands for the server's base
    Recorded expected;
};

// The cases differ in where the placeholders stand, since that decides how the text must be
// escaped. A template with an empty body is expected as a GET, one with a body as a POST, and a
// body without a content type as a form.
std::vector<Shape> Shapes() {
    // The text of kMessage percent-encoded byte by byte from UTF-8: a line break is %0A, a space
    // %20 rather than a plus sign, and "-" stays as it is. Query, path and form all expect this
    // same string.
    const std::string text =
        "%E6%9C%892%E5%BC%A0%E6%96%B0%E7%A5%A8%0A%E5%8C%97%E4%BA%AC-%E4%B8%8A%E6%B5%B7%202-5%20"
        "%22%E7%A1%AC%E5%8D%A7%22%20%26%20%233%E8%BD%A6%0Ahttp%3A%2F%2Fsite%2Fp%3Fid%3D1%26x%3D%23a";
    return {
        {"query string (GET)",
         {"{}/KEY.send?title=[TITLE]&desp=[TEXT]", "", ""},
         {"GET", "/KEY.send?title=%E7%A5%A8&desp=" + text, "", ""}},
        {"path segments (GET)", {"{}/KEY/[TITLE]/[TEXT]", "", ""}, {"GET", "/KEY/%E7%A5%A8/" + text, "", ""}},
        {"form POST",
         {"{}/send", "title=[TITLE]&count=[COUNT]&desp=[TEXT]", ""},
         {"POST", "/send", "application/x-www-form-urlencoded", "title=%E7%A5%A8&count=2&desp=" + text}},
        {"JSON POST",
         {"{}/robot/send?access_token=KEY", "{\"msgtype\":\"text\",\"text\":{\"content\":\"[TEXT]\"}}",
          "application/json"},
         {"POST", "/robot/send?access_token=KEY", "application/json",
          "{\"msgtype\":\"text\",\"text\":{\"content\":\"有2张新票\\n北京-上海 2-5 \\\"硬卧\\\" & "
          "#3车\\nhttp://site/p?id=1&x=#a\"}}"}},
        {"text/plain POST", {"{}/topic", "[TEXT]", "text/plain"}, {"POST", "/topic", "text/plain", kMessage.Text}},
    };
}

// Takes the template by value, so the table's own entry keeps its "{}" for the next use. The
// address must contain "{}": without it find gives npos and replace throws std::out_of_range.
PushTemplate At(PushTemplate t, const std::string& base) {
    t.Url.replace(t.Url.find("{}"), 2, base);
    return t;
}

// One request a shape, in order, each with the shape's method, target, content type and body.
void ExpectArrivedAsShaped(const std::vector<tw::testing::RecordedRequest>& requests,
                           const std::vector<Shape>& shapes) {
    // A fatal check, because the loop indexes the requests by the number of shapes. It leaves only
    // this helper; the calling test goes on.
    ASSERT_EQ(requests.size(), shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Recorded got = Parse(requests[i].Bytes);
        EXPECT_EQ(got.Method, shapes[i].expected.Method) << shapes[i].name;
        EXPECT_EQ(got.Target, shapes[i].expected.Target) << shapes[i].name;
        EXPECT_EQ(got.Type, shapes[i].expected.Type) << shapes[i].name;
        EXPECT_EQ(got.Body, shapes[i].expected.Body) << shapes[i].name;
    }
}

TEST(PushSender, EachShapeArrivesAsTheServiceExpects) {
    const auto shapes = Shapes();
    // One scripted reply for each shape; the pushes run one after another, so the requests are
    // recorded in table order.
    ScriptedServer server(std::vector<Reply>(shapes.size(), tw::testing::Ok("{\"code\":0}")));
    net::HttpClient client(tw::testing::TestLimits(), nullptr, CodePage::Utf8());
    for (const auto& shape : shapes) {
        const PushOutcome outcome = SendPush(client, {}, BuildPush(At(shape.pushTemplate, server.Base()), kMessage));
        EXPECT_EQ(outcome.Outcome, PushOutcome::Result::Sent) << shape.name << ": " << outcome.Failure;
    }
    ExpectArrivedAsShaped(server.Requests(), shapes);
}

TEST(PushSender, OverTlsWithTheHttpsSwitch) {
    if (!tw::testing::NginxServer::Available() || !tw::testing::TestCertificates::Available())
        GTEST_SKIP() << "nginx or openssl is missing (scripts/install-deps.sh installs them)";
    // OpenSSL takes its default trust from the two variables set below. They name the test
    // authority's file and a folder that should not exist, and are set before the client is made.
    const tw::testing::TestCertificates certificates;
    ::setenv("SSL_CERT_FILE", certificates.CaFile().c_str(), 1);
    ::setenv("SSL_CERT_DIR", "/nonexistent", 1);
    const auto shapes = Shapes();
    ScriptedServer recorder(std::vector<Reply>(shapes.size(), tw::testing::Ok("ok")));
    // nginx ends TLS and hands each request, body and all, to the recording server.
    tw::testing::NginxServer tls({}, "        location / { proxy_pass " + recorder.Base() + "; }\n",
                                 {{certificates.CertFile("valid"), certificates.KeyFile("valid")}});
    net::HttpClient client(tw::testing::TestLimits(), nullptr, CodePage::Utf8());
    const std::string base = "https://localhost:" + std::to_string(tls.TlsPort());
    for (const auto& shape : shapes) {
        const PushOutcome outcome =
            SendPush(client, {.Https = true, .UserAgent = ""}, BuildPush(At(shape.pushTemplate, base), kMessage));
        EXPECT_EQ(outcome.Outcome, PushOutcome::Result::Sent) << shape.name << ": " << outcome.Failure;
    }
    // Without the switch an https push fails as an https page does.
    const PushOutcome refused = SendPush(client, {}, BuildPush(At(shapes[0].pushTemplate, base), kMessage));
    // The failure names the host without its port.
    EXPECT_EQ(refused.Failure, "localhost: IOHandler value is not valid");
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
    // The helper also compares the number of requests, so this shows that the refused push never
    // reached the recorder.
    ExpectArrivedAsShaped(recorder.Requests(), shapes);
}

TEST(PushSender, FailuresComeBackAsMessagesNamingTheHostAlone) {
    // The two replies are used up in row order: the first row gets the 500, the second a server
    // that stays silent. Swapping those rows would break their expected texts.
    ScriptedServer failing({tw::testing::Status("HTTP/1.1 500 Internal Server Error", "", "oops"),
                            tw::testing::Raw("", Reply::Then::Stall)});
    const std::string refused = "http://127.0.0.1:" + std::to_string(tw::testing::UnusedPort());
    net::HttpClient client(tw::testing::StallLimits(), nullptr, CodePage::Utf8());
    const PushTemplate secret{"{}/SECRETKEY.send?t=[TITLE]", "", ""};
    const struct {
        const char* name;
        std::string base;
        std::string failure;
    } rows[] = {
        {"answering 500", failing.Base(), "127.0.0.1: HTTP/1.1 500 Internal Server Error"},
        {"slow", failing.Base(), "127.0.0.1: Socket Error # 10060\r\nConnection timed out."},
        {"down, with user information", "http://SECRETKEY@" + refused.substr(7),
         "127.0.0.1: Socket Error # 10061\r\nConnection refused."},
    };
    for (const auto& row : rows) {
        const PushOutcome outcome = SendPush(client, {}, BuildPush(At(secret, row.base), kMessage));
        EXPECT_EQ(outcome.Outcome, PushOutcome::Result::Failed) << row.name;
        EXPECT_EQ(outcome.Failure, row.failure) << row.name;
        // The exact comparison above implies this already; stated by itself, the rule still holds
        // if the expected texts are changed.
        EXPECT_EQ(outcome.Failure.find("SECRETKEY"), std::string::npos) << row.name;
    }
    // A stop request while the push waits is no failure.
    ScriptedServer stalled({tw::testing::Raw("", Reply::Then::Stall)});
    // The callback answers true on calls 1 and 2 and false on call 3, so the push is let go on
    // twice before it is stopped. The result must then be Stopped, not Failed.
    int calls = 0;
    EXPECT_EQ(
        SendPush(client, {}, BuildPush(At(secret, stalled.Base()), kMessage), [&] { return ++calls < 3; }).Outcome,
        PushOutcome::Result::Stopped);
}

} // namespace
} // namespace tw
