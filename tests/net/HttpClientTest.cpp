// The client against a scripted server on 127.0.0.1: exact request bytes, cookies, redirects, body
// framing, connection reuse, time limits and the wait hook.
#include "net/HttpClient.hpp"

#include "CodedBodies.hpp"
#include "NetTestSupport.hpp"
#include "ScriptedServer.hpp"
#include "net/SocketError.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

using namespace std::chrono_literals;
using tw::testing::CookieOf;
using tw::testing::ErrorOf;
using tw::testing::Raw;
using tw::testing::Redirect;
using tw::testing::Reply;
using tw::testing::ScriptedServer;
using tw::testing::Status;
using tw::testing::TargetOf;
using tw::testing::TestLimits;
using Then = Reply::Then;

std::string HostPort(const ScriptedServer& server) {
    return "127.0.0.1:" + std::to_string(server.Port());
}

// No SetOptions call here, so these tests run with the compression and conditional switches at
// their defaults. The client is returned by value and built directly in the caller's variable.
HttpClient MakeClient(ClientLimits limits = TestLimits()) {
    return HttpClient(limits, nullptr, CodePage::Utf8());
}

// The complete request of a client that holds no cookies, with the target put in as it stands.
// Tests whose server sets cookies cannot use it for later requests, since a Cookie line would be
// added.
std::string FullRequest(const std::string& target, const std::string& host) {
    return "GET " + target +
           " HTTP/1.1\r\n"
           "Host: " +
           host +
           "\r\n"
           "Accept: text/html, */*\r\n"
           "Accept-Charset: UTF-8\r\n"
           "Accept-Encoding: identity\r\n"
           "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; zh-CN; rv:1.8.1.1) Gecko/20061204 Firefox/2.0.0.1\r\n"
           "\r\n";
}

TEST(HttpClientWire, RequestBytesFollowTheAddress) {
    // Written as raw bytes, so the row shows that GBK and UTF-8 text in one query both go out as
    // given, without being converted to a common encoding.
    const std::string gbkCity = "\xB1\xB1\xBE\xA9"; // 北京 in GBK
    struct Row {
        const char* name;
        std::string afterScheme; // "{}" stands for 127.0.0.1:port
        std::string target;
    };
    // Targets are altered only where the request line needs it: a path is supplied when missing
    // ("{}?a=1" gives "/?a=1"), the fragment is cut, and CR and LF become %0D and %0A. A space or
    // a lone "%" is left as it is. The user information is missing from the Host line as well,
    // because the whole request is compared.
    const std::vector<Row> rows = {
        {"plain path", "{}/list.html", "/list.html"},
        {"nothing after the authority", "{}", "/"},
        {"GBK and UTF-8 city names in the query", "{}/q?from=" + gbkCity + "&to=上海",
         "/q?from=" + gbkCity + "&to=上海"},
        {"percent escape and space go out unchanged", "{}/q?c=%E5%8C%97 x&d=%", "/q?c=%E5%8C%97 x&d=%"},
        {"fragment never sent", "{}/p.html?a=1#top", "/p.html?a=1"},
        {"backslashes become slashes", "{}\\dir\\p.html", "/dir/p.html"},
        {"query right after the authority", "{}?a=1", "/?a=1"},
        {"user information dropped", "user:secret@{}/private.html", "/private.html"},
        {"line breaks cannot split the request", "{}/a\r\nX-Injected: 1", "/a%0D%0AX-Injected: 1"},
    };
    // One reply per row: a single client and a single server go through the whole table, which is
    // what lets the last check demand one connection for all the rows.
    ScriptedServer server(std::vector<Reply>(rows.size(), tw::testing::Ok("body")));
    HttpClient client = MakeClient();
    for (const auto& row : rows) {
        std::string address = "http://" + row.afterScheme;
        // Replaces the two characters "{}" with the real address. Each row must contain them,
        // since replace throws when find returns npos.
        address.replace(address.find("{}"), 2, HostPort(server));
        EXPECT_EQ(client.Get(address), "body") << row.name;
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(requests[i].Bytes, FullRequest(rows[i].target, HostPort(server))) << rows[i].name;
        EXPECT_EQ(requests[i].Connection, 1) << rows[i].name;
    }
}

// Each row: the replies of one server, the paths fetched one after the other, and the "Cookie"
// line each request carried (redirects add requests).
TEST(HttpClientWire, CookiesStoredAndSent) {
    using Cookies = std::vector<std::optional<std::string>>;
    // An empty optional means that the request had no Cookie line at all, which is different from
    // a line with an empty value.
    const auto none = std::nullopt;
    struct Row {
        const char* name;
        std::vector<Reply> replies;
        std::vector<std::string> paths;
        Cookies sent;
    };
    // A name matches in any case and keeps its place, but the new spelling is sent: "a=1; b=2"
    // turns into "A=3; b=2". The domain ".0.0.1" is refused although it is the tail of 127.0.0.1.
    // Quotes around a path are not part of it. In the expiry row, a readable future date outweighs
    // max-age=0, and a cookie whose date cannot be read is not sent.
    const std::vector<Row> rows = {
        {"two cookies in two lines, sent in order",
         {tw::testing::Ok("", "Set-Cookie: a=1\r\nSet-Cookie: b=2; Path=/\r\n"), tw::testing::Ok("")},
         {"/", "/"},
         {none, "a=1; b=2"}},
        {"a cookie set by a redirect goes with the next request",
         {Redirect("/b.html", "Set-Cookie: r=1\r\n"), tw::testing::Ok("")},
         {"/a.html"},
         {none, "r=1"}},
        {"the same name (any case) replaces the value in its place",
         {tw::testing::Ok("", "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n"), tw::testing::Ok("", "Set-Cookie: A=3\r\n"),
          tw::testing::Ok("")},
         {"/", "/", "/"},
         {none, "a=1; b=2", "A=3; b=2"}},
        {"MAX-AGE=0 removes the cookie",
         {tw::testing::Ok("", "Set-Cookie: a=1\r\n"), tw::testing::Ok("", "Set-Cookie: a=1; MAX-AGE=0\r\n"),
          tw::testing::Ok("")},
         {"/", "/", "/"},
         {none, "a=1", none}},
        {"a cookie for another site is refused",
         {tw::testing::Ok("", "Set-Cookie: a=1; Domain=example.com\r\nSet-Cookie: b=2; domain=.0.0.1\r\n"),
          tw::testing::Ok("")},
         {"/", "/"},
         {none, none}},
        {"secure and empty cookies are never sent",
         {tw::testing::Ok("", "Set-Cookie: s=1; Secure\r\nSet-Cookie: e=\r\nSet-Cookie: k=v\r\n"), tw::testing::Ok("")},
         {"/", "/"},
         {none, "k=v"}},
        {"a path limits where the cookie goes",
         {tw::testing::Ok("", "Set-Cookie: p=1; Path=\"/shop/\"\r\n"), tw::testing::Ok(""), tw::testing::Ok("")},
         {"/", "/shop/list.html", "/other/list.html"},
         {none, "p=1", none}},
        {"expiry dates",
         {tw::testing::Ok("", "Set-Cookie: old=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT\r\n"
                              "Set-Cookie: bad=1; expires=someday\r\n"
                              "Set-Cookie: new=1; expires=Fri, 01-Jan-2100 00:00:00 GMT; max-age=0\r\n"),
          tw::testing::Ok("")},
         {"/", "/"},
         {none, "new=1"}},
        {"a cookie with a control byte never reaches the wire",
         {tw::testing::Ok("", "Set-Cookie: a=1\rX-Injected: yes\r\nSet-Cookie: b=2\r\n"), tw::testing::Ok("")},
         {"/", "/"},
         {none, "b=2"}},
        {"cookies of an error answer are kept",
         {Status("HTTP/1.1 404 Not Found", "Set-Cookie: e=404\r\n"), tw::testing::Ok("")},
         {"/missing.html", "/"},
         {none, "e=404"}},
    };
    for (const auto& row : rows) {
        ScriptedServer server(row.replies);
        HttpClient client = MakeClient();
        // ErrorOf lets the loop go on past a fetch that throws, as the 404 row does; its cookie
        // must still reach the next request.
        for (const auto& path : row.paths)
            ErrorOf([&] { client.Get(server.Base() + path); });
        const auto requests = server.Requests();
        // Counts requests, not paths: the redirect row fetches one path and the server sees two
        // requests.
        ASSERT_EQ(requests.size(), row.sent.size()) << row.name;
        for (std::size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(CookieOf(requests[i].Bytes), row.sent[i]) << row.name << ", request " << i;
    }
}

// Scripts a chain of count redirects to /r1, /r2 and so on, then a 200 with last. Redirects(2,
// "x") fetched from /start produces requests for /start, /r1 and /r2, and the last of them gets
// "x".
std::vector<Reply> Redirects(int count, const std::string& last) {
    std::vector<Reply> replies;
    for (int i = 1; i <= count; ++i)
        replies.push_back(Redirect("/r" + std::to_string(i)));
    replies.push_back(tw::testing::Ok(last));
    return replies;
}

TEST(HttpClientWire, Redirects) {
    struct Row {
        const char* name;
        std::vector<Reply> replies;
        std::string path;
        std::string result; // the body, or the error message
        std::vector<std::string> targets;
    };
    // Lists the 15 requests of a fetch that follows 14 redirects: /start and then /r1 to /r14. The
    // row with 15 redirects expects the same list, because the fifteenth reply points to /r15 and
    // that address must not be requested.
    std::vector<std::string> fifteen = {"/start"};
    for (int i = 1; i <= 14; ++i)
        fifteen.push_back("/r" + std::to_string(i));
    // Relative addresses resolve against the directory of the current path: from /a/b/c.html,
    // "../up/p.html" drops "b" and gives /a/up/p.html, while the "../" inside the query stays.
    // Past the redirect limit the result is an empty body without an error. The https redirect is
    // recognised in capitals and fails before another request goes out, so its only target is "/".
    const std::vector<Row> rows = {
        {"a Location on a 200 is followed",
         {tw::testing::Ok("first", "Location: /b.html\r\n"), tw::testing::Ok("B")},
         "/a/x.html",
         "B",
         {"/a/x.html", "/b.html"}},
        {"a bare file name stays in the directory",
         {Redirect("next.html"), tw::testing::Ok("N")},
         "/dir/sub/page.html?q=1",
         "N",
         {"/dir/sub/page.html?q=1", "/dir/sub/next.html"}},
        {"'..' removes the directory before it",
         {Redirect("../up/p.html?x=../1"), tw::testing::Ok("U")},
         "/a/b/c.html",
         "U",
         {"/a/b/c.html", "/a/up/p.html?x=../1"}},
        {"a Location on a 404 is followed",
         {Status("HTTP/1.1 404 Not Found", "Location: /found.html\r\n", "gone"), tw::testing::Ok("F")},
         "/lost.html",
         "F",
         {"/lost.html", "/found.html"}},
        {"redirect bodies are drained, chunked too",
         {Status("HTTP/1.1 301 Moved Permanently", "Location: /m.html\r\n", "<html>moved</html>"),
          Raw("HTTP/1.1 307 Temporary Redirect\r\nLocation: /c.html\r\nTransfer-Encoding: chunked\r\n\r\n"
              "3\r\nabc\r\n0\r\n\r\n"),
          tw::testing::Ok("M")},
         "/",
         "M",
         {"/", "/m.html", "/c.html"}},
        {"fourteen redirects are followed", Redirects(14, "end"), "/start", "end", fifteen},
        {"the fifteenth redirect ends the fetch with nothing", Redirects(15, "never"), "/start", "", fifteen},
        {"a redirect to https fails",
         {Redirect("HTTPS://127.0.0.1/secure.html")},
         "/",
         "IOHandler value is not valid",
         {"/"}},
    };
    for (const auto& row : rows) {
        ScriptedServer server(row.replies);
        HttpClient client = MakeClient();
        std::string result;
        const std::string error = ErrorOf([&] { result = client.Get(server.Base() + row.path); });
        // result stays empty if the lambda throws, so the error text has to be preferred whenever
        // there is one.
        EXPECT_EQ(error == "<no error>" ? result : error, row.result) << row.name;
        std::vector<std::string> targets;
        for (const auto& request : server.Requests()) {
            targets.push_back(TargetOf(request.Bytes));
            // This holds only if each redirect's body was read to its end; bytes left over would
            // be taken for the start of the next response.
            EXPECT_EQ(request.Connection, 1) << row.name << ": the connection is reused across redirects";
        }
        EXPECT_EQ(targets, row.targets) << row.name;
    }
}

TEST(HttpClientWire, PostSendsItsBodyAndRedirectsKeepItOnlyFor307And308) {
    struct Row {
        const char* name;
        Reply redirect;
        std::string secondMethod;
        std::string secondBody;
    };
    // Already percent-encoded, and sent as it is. It is 26 bytes long, a number written out in the
    // Content-Length check below, so a change here needs one there.
    const std::string body = "title=%E7%A5%A8&desp=a%26b";
    const Row rows[] = {
        {"303 continues with a GET", Status("HTTP/1.1 303 See Other", "Location: /done\r\n"), "GET", ""},
        {"302 continues with a GET", Redirect("/done"), "GET", ""},
        {"307 repeats the POST", Status("HTTP/1.1 307 Temporary Redirect", "Location: /done\r\n"), "POST", body},
        {"308 repeats the POST", Status("HTTP/1.1 308 Permanent Redirect", "Location: /done\r\n"), "POST", body},
    };
    for (const auto& row : rows) {
        // The third reply serves a plain GET after the redirect. Had a wrong Content-Length or a
        // stray body gone out before it, the server would see that request garbled.
        ScriptedServer server({row.redirect, tw::testing::Ok("ok"), tw::testing::Ok("page")});
        HttpClient client = MakeClient();
        EXPECT_EQ(client.Post(server.Base() + "/send", body, "application/x-www-form-urlencoded"), "ok") << row.name;
        EXPECT_EQ(client.Get(server.Base() + "/next"), "page") << row.name; // the connection stays in step
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 3u) << row.name;
        EXPECT_EQ(requests[0].Bytes.substr(0, 16), "POST /send HTTP/") << row.name;
        // The two content lines must stand next to each other at the end of the head, since the
        // text searched for runs on through the blank line into the body.
        EXPECT_NE(requests[0].Bytes.find("\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 26"
                                         "\r\n\r\n" +
                                         body),
                  std::string::npos)
            << row.name;
        // The 6 is the length of " /done", so the prefix is 9 characters for GET and 10 for POST.
        EXPECT_EQ(requests[1].Bytes.substr(0, row.secondMethod.size() + 6), row.secondMethod + " /done") << row.name;
        const std::string second = requests[1].Bytes;
        // Takes what follows the first blank line, so a repeated POST must carry the body
        // unchanged and the GET after a 302 or 303 must carry nothing.
        EXPECT_EQ(second.substr(second.find("\r\n\r\n") + 4), row.secondBody) << row.name;
        EXPECT_EQ(requests[2].Bytes.substr(0, 10), "GET /next ") << row.name;
        for (const auto& request : requests)
            EXPECT_EQ(request.Connection, 1) << row.name;
    }
}

TEST(HttpClientWire, AbsoluteRedirectToAnotherServerMovesTheCurrentAddress) {
    // Has to be created before the first server, whose scripted Location contains this one's
    // address and port.
    ScriptedServer second({tw::testing::Ok("there"), tw::testing::Ok("next door")});
    ScriptedServer first({Redirect(second.Base() + "/dir/x.html")});
    HttpClient client = MakeClient();
    EXPECT_EQ(client.Get(first.Base() + "/"), "there");
    // A relative address resolves against the place where the redirect ended, /dir/x.html on the
    // second server, and not against the address that was asked for. It therefore becomes
    // /dir/y.html there, on the connection already open.
    EXPECT_EQ(client.Get("y.html"), "next door");
    const auto requests = second.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(TargetOf(requests[1].Bytes), "/dir/y.html");
    EXPECT_EQ(requests[1].Connection, 1);
}

// Each row: one response, what the fetch gives, and whether a following fetch reuses the
// connection (which shows the response was read exactly to its end).
TEST(HttpClientWire, BodyFramingAndStatus) {
    // "X-Long: " takes 8 bytes and the CR takes 1, so 16375 letters make exactly 16384, the
    // longest line accepted. The next string is one letter longer. The LF is added in the rows and
    // is not counted.
    const std::string line16384 = "X-Long: " + std::string(16384 - 8 - 1, 'a') + "\r"; // CR counts
    const std::string line16385 = "X-Long: " + std::string(16384 - 8, 'a') + "\r";
    struct Row {
        const char* name;
        Reply reply;
        std::string result; // body, or error message
        int nextConnection; // 1: reused, 2: a new one
    };
    // Chunk sizes are hexadecimal, so "A" announces 10 bytes and "10" announces 16. A close before
    // Content-Length is reached yields the bytes received, whereas a close inside a chunk is an
    // error. Where the answer is an error status, trouble in reading its body does not hide the
    // status line. With a length of 5 and "hello world" sent, the surplus " world" makes the
    // connection unusable.
    const std::vector<Row> rows = {
        {"Content-Length", Raw("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"), "hello", 1},
        {"chunked with an extension",
         Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=\"v;x\"\r\nhello\r\n6 ; q\r\n world\r\n"
             "0\r\n\r\n"),
         "hello world", 1},
        {"chunked with a trailer",
         Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\nA\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n"),
         "0123456789", 1},
        {"chunked in any letter case", Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: CHUNKED\r\n\r\n1\r\nx\r\n0\r\n\r\n"),
         "x", 1},
        {"chunked wins over a Content-Length before it",
         Raw("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"),
         "hello", 1},
        {"chunked wins over a Content-Length after it",
         Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 40\r\n\r\n5\r\nhello\r\n0\r\n\r\n"),
         "hello", 1},
        {"Content-Length short of the body", Raw("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello world"), "hello",
         2},
        {"Content-Length beyond a body cut by the close",
         Raw("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nhel", Then::Close), "hel", 2},
        {"read to close", Raw("HTTP/1.1 200 OK\r\n\r\nall of it", Then::Close), "all of it", 2},
        {"Content-Length that is no number reads to close",
         Raw("HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\n12345678", Then::Close), "12345678", 2},
        {"Content-Length 0", Raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), "", 1},
        {"204 has no body", Raw("HTTP/1.1 204 No Content\r\n\r\n"), "", 1},
        {"100 Continue, then the answer",
         Raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), "ok", 1},
        {"404 fails with its status line after its body",
         Status("HTTP/1.1 404 Not Found", "Content-Type: text/html\r\n", "<h1>no</h1>"), "HTTP/1.1 404 Not Found", 1},
        {"304 fails and has no body", Raw("HTTP/1.1 304 Not Modified\r\n\r\n"), "HTTP/1.1 304 Not Modified", 1},
        {"101 fails", Raw("HTTP/1.1 101 Switching Protocols\r\n\r\n"), "HTTP/1.1 101 Switching Protocols", 1},
        {"a status without a number fails with the line", Status("HTTP/1.1 abc Odd"), "HTTP/1.1 abc Odd", 1},
        {"a 500 chunked error body is read",
         Raw("HTTP/1.1 500 Internal Server Error\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nno\r\n0\r\n\r\n"),
         "HTTP/1.1 500 Internal Server Error", 1},
        {"an error body cut short still fails with the status line",
         Raw("HTTP/1.1 503 Service Unavailable\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", Then::Close),
         "HTTP/1.1 503 Service Unavailable", 2},
        {"Connection closed before the status line", Raw("", Then::Close), "Connection Closed Gracefully.", 2},
        {"Connection closed in the middle of a chunk",
         Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nonly8byt", Then::Close),
         "Connection Closed Gracefully.", 2},
        {"a 16384-byte header line is accepted",
         Raw("HTTP/1.1 200 OK\r\n" + line16384 + "\nContent-Length: 2\r\n\r\nok"), "ok", 1},
        {"a 16385-byte header line fails", Raw("HTTP/1.1 200 OK\r\n" + line16385 + "\nContent-Length: 2\r\n\r\nok"),
         "Max line length exceeded.", 2},
        {"an overlong status line fails", Raw(std::string(20000, 'H') + "\r\n\r\n"), "Max line length exceeded.", 2},
        {"folded header lines continue the header", Raw("HTTP/1.1 200 OK\r\nContent-Length:\r\n 3\r\n\r\nabc"), "abc",
         1},
    };
    for (const auto& row : rows) {
        ScriptedServer server({row.reply, tw::testing::Ok("next")});
        HttpClient client = MakeClient();
        std::string result;
        const std::string error = ErrorOf([&] { result = client.Get(server.Base() + "/page.html"); });
        EXPECT_EQ(error == "<no error>" ? result : error, row.result) << row.name;
        // Only rows in which the server closes are waited for. In the other rows that expect a
        // second connection, such as an overlong line or surplus bytes, the client gives up the
        // connection itself and there is no server close to wait for.
        if (row.reply.After == Then::Close) {
            ASSERT_TRUE(server.WaitForServerCloses(1)) << row.name;
        }
        EXPECT_EQ(client.Get(server.Base() + "/next.html"), "next") << row.name;
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u) << row.name;
        // Reuse is the sensitive part of the check: one byte read too few or too many would put
        // the following response out of step.
        EXPECT_EQ(requests[1].Connection, row.nextConnection) << row.name;
    }
}

TEST(HttpClientConnections, CloseHeadersEndTheConnection) {
    struct Row {
        const char* header;
        int nextConnection;
    };
    // The value matches in any letter case and with a trailing blank, as in "CLOSE ". The header
    // name has to match as a whole, so "X-Connection: close" has no effect.
    const Row rows[] = {
        {"Connection: close\r\n", 2},      {"Proxy-Connection: CLOSE \r\n", 2},
        {"Connection: keep-alive\r\n", 1}, {"Connection: Keep-Alive, close\r\n", 1},
        {"X-Connection: close\r\n", 1},
    };
    for (const auto& row : rows) {
        ScriptedServer server({tw::testing::Ok("a", row.header), tw::testing::Ok("b")});
        HttpClient client = MakeClient();
        EXPECT_EQ(client.Get(server.Base() + "/a"), "a") << row.header;
        EXPECT_EQ(client.Get(server.Base() + "/b"), "b") << row.header;
        // at() throws when the second request is missing, so the check fails instead of reading
        // past the end.
        EXPECT_EQ(server.Requests().at(1).Connection, row.nextConnection) << row.header;
    }
}

// An HTTP/1.0 server closes the connection soon after its answer unless it says "keep-alive": the
// next request must not go out on it.
TEST(HttpClientConnections, Http10AnswersCloseUnlessTheyKeepAlive) {
    struct Row {
        const char* name;
        // The status line with an optional Connection header, each ending in its CRLF. The loop
        // adds Content-Length, so the body's end is known in each row and only version and header
        // decide about reuse.
        std::string head;
        int nextConnection;
    };
    // The version sets the default, close for 1.0 and keep for 1.1. For 1.0 the word "keep-alive"
    // is found in any case and also inside a list, while another option alone does not keep the
    // connection.
    const Row rows[] = {
        {"HTTP/1.0 without a Connection header", "HTTP/1.0 200 OK\r\n", 2},
        {"HTTP/1.0 with keep-alive", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\n", 1},
        {"HTTP/1.0 with keep-alive in a list", "HTTP/1.0 200 OK\r\nConnection: x-other, keep-alive\r\n", 1},
        {"HTTP/1.0 with another option", "HTTP/1.0 200 OK\r\nConnection: x-other\r\n", 2},
        {"HTTP/1.1 without a Connection header", "HTTP/1.1 200 OK\r\n", 1},
    };
    for (const auto& row : rows) {
        ScriptedServer server({Raw(row.head + "Content-Length: 1\r\n\r\na"), tw::testing::Ok("b")});
        HttpClient client = MakeClient();
        EXPECT_EQ(client.Get(server.Base() + "/a"), "a") << row.name;
        EXPECT_EQ(client.Get(server.Base() + "/b"), "b") << row.name;
        EXPECT_EQ(server.Requests().at(1).Connection, row.nextConnection) << row.name;
    }
}

// Each row: the replies of one server, the fetches (a GET, or a POST when its path begins with
// "post"), what each gives, and the connection each request the server saw came on.
TEST(HttpClientConnections, AGetLostOnAKeptConnectionIsSentOnceMore) {
    const std::string closed = "Connection Closed Gracefully.";
    struct Row {
        const char* name;
        std::vector<Reply> replies;
        std::vector<std::string> paths;
        std::vector<std::string> results; // body, or error message
        // One entry for each request that reached the server, so a request sent twice shows up as
        // two entries: {1, 1, 2} means /a on the first connection, /b lost on it, and /b again on
        // a second.
        std::vector<int> connections;
        bool stalls = false; // short time limits
    };
    // A request is repeated only if it is a GET, went out on a reused connection, and that
    // connection closed before any byte of the answer. In "only once", /b is lost on connections 1
    // and 2 and reported, and /c opens a third. Rows that forbid a repeat still script one more
    // reply, so a wrong repeat would succeed and be noticed.
    const std::vector<Row> rows = {
        {"a GET closed unanswered is sent on a new connection",
         {tw::testing::Ok("a"), Raw("", Then::Close), tw::testing::Ok("b")},
         {"/a", "/b"},
         {"a", "b"},
         {1, 1, 2}},
        {"only once",
         {tw::testing::Ok("a"), Raw("", Then::Close), Raw("", Then::Close), tw::testing::Ok("c")},
         {"/a", "/b", "/c"},
         {"a", closed, "c"},
         {1, 1, 2, 3}},
        {"a POST is never sent again",
         {tw::testing::Ok("a"), Raw("", Then::Close), tw::testing::Ok("b")},
         {"/a", "/post"},
         {"a", closed},
         {1, 1}},
        {"an answer that began is not asked for again",
         {tw::testing::Ok("a"), Raw("HTTP/1.1 200 OK\r\nContent-", Then::Close), tw::testing::Ok("b")},
         {"/a", "/b"},
         {"a", closed},
         {1, 1}},
        {"a fresh connection's failure is reported",
         {Raw("", Then::Close), tw::testing::Ok("b")},
         {"/a"},
         {closed},
         {1}},
        {"a time limit is not retried",
         {tw::testing::Ok("a"), Raw("", Then::Stall), tw::testing::Ok("b")},
         {"/a", "/b"},
         {"a", "Socket Error # 10060\r\nConnection timed out."},
         {1, 1},
         true},
    };
    for (const auto& row : rows) {
        ScriptedServer server(row.replies);
        // Only the stalling row gets the short limits; the others keep the usual ones, so a slow
        // machine does not turn a close into a time-out.
        HttpClient client = MakeClient(row.stalls ? tw::testing::StallLimits() : TestLimits());
        for (std::size_t i = 0; i < row.paths.size(); ++i) {
            std::string result;
            const std::string address = server.Base() + row.paths[i];
            const std::string error = ErrorOf([&] {
                // The path alone chooses the method, so a new row needs "/post" at the start of a
                // path to send a POST.
                result =
                    row.paths[i].starts_with("/post") ? client.Post(address, "x=1", "text/plain") : client.Get(address);
            });
            EXPECT_EQ(error == "<no error>" ? result : error, row.results[i]) << row.name << ", fetch " << i;
        }
        std::vector<int> connections;
        for (const auto& request : server.Requests())
            connections.push_back(request.Connection);
        EXPECT_EQ(connections, row.connections) << row.name;
    }
}

TEST(HttpClientConnections, ServerCloseAndHostChangeOpenNewConnections) {
    // The first answer is complete by its length and the close comes after it, so "a1" is a good
    // result and the close matters only to the next fetch.
    ScriptedServer a({Raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\na1", Then::Close), tw::testing::Ok("a2"),
                      tw::testing::Ok("a3")});
    ScriptedServer b({tw::testing::Ok("b1")});
    HttpClient client = MakeClient();
    EXPECT_EQ(client.Get(a.Base() + "/"), "a1");
    // Without this wait the second fetch might write before the close arrives, and the test would
    // then exercise the repeat of a lost GET instead of the detection of a closed connection.
    ASSERT_TRUE(a.WaitForServerCloses(1));
    EXPECT_EQ(client.Get(a.Base() + "/"), "a2"); // the server's close was seen: no error, a new connection
    // The client holds one connection at a time, so going to this server gives up the one to the
    // other server.
    EXPECT_EQ(client.Get(b.Base() + "/"), "b1");
    EXPECT_EQ(client.Get(a.Base() + "/"), "a3"); // back to the first host: another new connection
    const auto requests = a.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].Connection, 2);
    EXPECT_EQ(requests[2].Connection, 3);
}

TEST(HttpClientConnections, AnotherHostOnTheSamePortOpensANewConnection) {
    ScriptedServer first({tw::testing::Ok("first"), tw::testing::Ok("again")});
    // Takes the port of the first server on another loopback address, so the two differ in host
    // alone. A client that compared only ports would send this request to the first server.
    ScriptedServer second({tw::testing::Ok("second")}, "127.0.0.2", first.Port());
    HttpClient client = MakeClient();
    EXPECT_EQ(client.Get(first.Base() + "/"), "first");
    EXPECT_EQ(client.Get(second.Base() + "/"), "second");
    EXPECT_EQ(client.Get(first.Base() + "/"), "again");
    EXPECT_EQ(second.Requests().size(), 1u);
    const auto requests = first.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second connection shows that the one left behind for the other host was not kept for a
    // later return.
    EXPECT_EQ(requests[1].Connection, 2);
}

TEST(HttpClientConnections, HostLetterCaseKeepsTheConnection) {
    ScriptedServer server({tw::testing::Ok("a"), tw::testing::Ok("b")});
    HttpClient client = MakeClient();
    const std::string port = std::to_string(server.Port());
    EXPECT_EQ(client.Get("http://localhost:" + port + "/a"), "a");
    // Host names do not depend on letter case, so the comparison that decides about reuse must
    // ignore it. The different spelling here would otherwise open a second connection.
    EXPECT_EQ(client.Get("http://LocalHost:" + port + "/b"), "b");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Connection, 1);
}

TEST(HttpClientConnections, RelativeAddressesUseTheLastOne) {
    ScriptedServer server({tw::testing::Ok("1"), tw::testing::Ok("2"), tw::testing::Ok("3")});
    HttpClient client = MakeClient();
    // There is no earlier address to resolve against, so the fetch fails without sending a
    // request; the server sees three requests in the end, not four.
    EXPECT_EQ(ErrorOf([&] { client.Get("list.html"); }), "Unknown Protocol");
    client.Get(server.Base() + "/dir/a.html");
    client.Get("b.html");
    // Resolves against /dir/b.html, which was itself given as a relative address, so each fetch
    // moves the current address on: "../c.html" leaves /dir/ and gives /c.html.
    client.Get("../c.html");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(TargetOf(requests[1].Bytes), "/dir/b.html");
    EXPECT_EQ(TargetOf(requests[2].Bytes), "/c.html");
}

TEST(HttpClientLimits, StalledServerTimesOutAndTheConnectionIsClosed) {
    struct Row {
        const char* name;
        Reply stall;
    };
    // One row for each stage of reading an answer: the status line, the header lines and a body of
    // known length. The limit must work in each and give the same error.
    const Row rows[] = {
        {"no answer at all", Raw("", Then::Stall)},
        {"inside the header", Raw("HTTP/1.1 200 OK\r\nContent-", Then::Stall)},
        {"inside the body", Raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345", Then::Stall)},
    };
    for (const auto& row : rows) {
        ScriptedServer server({row.stall, tw::testing::Ok("fresh")});
        HttpClient client = MakeClient(tw::testing::StallLimits());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ErrorOf([&] { client.Get(server.Base() + "/"); }), "Socket Error # 10060\r\nConnection timed out.")
            << row.name;
        // A generous bound that only tells the short stall limits from a wait that does not end;
        // it does not measure the limit itself.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << row.name;
        // The connection must go, because the rest of the late answer could still arrive on it and
        // be read as the reply to the next request.
        EXPECT_FALSE(client.IsConnected()) << row.name;
        EXPECT_EQ(client.Get(server.Base() + "/"), "fresh") << row.name;
        EXPECT_EQ(server.Requests().at(1).Connection, 2) << row.name;
    }
}

TEST(HttpClientLimits, StalledRedirectBodyIsAbandonedAndTheRedirectFollowed) {
    // The body announces 100 bytes and stops after 7. By then the Location is known, so failing to
    // drain the body costs only the connection: the redirect is followed on a new one.
    ScriptedServer server(
        {Raw("HTTP/1.1 302 Found\r\nLocation: /to.html\r\nContent-Length: 100\r\n\r\npartial", Then::Stall),
         tw::testing::Ok("arrived")});
    HttpClient client = MakeClient(tw::testing::StallLimits());
    EXPECT_EQ(client.Get(server.Base() + "/from.html"), "arrived");
    EXPECT_EQ(server.Requests().at(1).Connection, 2);
}

TEST(HttpClientLimits, HeaderLinesAreCapped) {
    ClientLimits limits = TestLimits();
    limits.MaxHeaderLines = 3;
    // Ok adds a Content-Length line of its own, so two extra headers make 3 lines, exactly the
    // limit, and three make 4, one too many.
    ScriptedServer server({tw::testing::Ok("three", "A: 1\r\nB: 2\r\n"),
                           tw::testing::Ok("four", "A: 1\r\nB: 2\r\nC: 3\r\n"), tw::testing::Ok("after")});
    HttpClient client = MakeClient(limits);
    EXPECT_EQ(client.Get(server.Base() + "/"), "three"); // Content-Length makes the third line
    EXPECT_EQ(ErrorOf([&] { client.Get(server.Base() + "/"); }), "Too many response header lines.");
    EXPECT_EQ(client.Get(server.Base() + "/"), "after");
    // The first two requests could share a connection. After the failure the rest of that answer
    // is still unread, so the third request has to use a new one.
    EXPECT_EQ(server.Requests().at(2).Connection, 2);
}

TEST(HttpClientWaitHook, RunsWhileWaitingAndCanStopTheFetch) {
    ScriptedServer server({Raw("HTTP/1.1 200 OK\r\n", Then::Stall), tw::testing::Ok("again")});
    HttpClient client = MakeClient(); // the read time limit is far off: only the hook ends this wait
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    // The hook returns true on calls 1 to 4 and false on the fifth, which ends the fetch with
    // FetchStopped and not with a socket error. A hook that has asked to stop is not called again,
    // hence exactly 5 calls below.
    EXPECT_THROW(client.Get(server.Base() + "/", [&] { return ++calls < 5; }), FetchStopped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(calls, 5);
    EXPECT_FALSE(client.IsConnected());
    // A stopped fetch leaves the client usable; the half-read answer went away with its
    // connection.
    EXPECT_EQ(client.Get(server.Base() + "/"), "again");
    EXPECT_EQ(server.Requests().at(1).Connection, 2);
}

TEST(HttpClientLimits, BodiesPastTheLimitFailAndCloseTheConnection) {
    ClientLimits limits = TestLimits();
    limits.MaxBodyBytes = 1000;
    // The limit is inclusive: 1000 bytes pass and 1001 fail. The chunk rows reuse the tails of
    // these strings, 500 and 501 bytes long.
    const std::string fits(1000, 'a'), over(1001, 'a');
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Row {
        const char* name;
        Reply reply;
        std::string result;
        int nextConnection;
    };
    // In hex, 1f4 is 500 and 1f5 is 501, so the chunk totals are 1000 and 1001: the limit counts
    // the sum and not single chunks. The read-to-close row past the limit sends 2002 bytes and
    // then stalls, so the error must come from counting and cannot wait for the end. For an error
    // status the size only costs the connection.
    const std::vector<Row> rows = {
        {"Content-Length at the limit", tw::testing::Ok(fits), fits, 1},
        {"Content-Length past the limit", tw::testing::Ok(over), "Response body exceeds 1000 bytes.", 2},
        {"read to close at the limit", Raw("HTTP/1.1 200 OK\r\n\r\n" + fits, Then::Close), fits, 2},
        {"read to close past the limit", Raw("HTTP/1.1 200 OK\r\n\r\n" + over + over, Then::Stall),
         "Response body exceeds 1000 bytes.", 2},
        {"chunks at the limit",
         Raw(chunked + "1f4\r\n" + fits.substr(500) + "\r\n1f4\r\n" + fits.substr(500) + "\r\n0\r\n\r\n"), fits, 1},
        {"chunks past the limit",
         Raw(chunked + "1f4\r\n" + fits.substr(500) + "\r\n1f5\r\n" + over.substr(500) + "\r\n0\r\n\r\n"),
         "Response body exceeds 1000 bytes.", 2},
        {"an error body past the limit still fails with its status",
         Status("HTTP/1.1 500 Internal Server Error", "", over), "HTTP/1.1 500 Internal Server Error", 2},
    };
    for (const auto& row : rows) {
        ScriptedServer server({row.reply, tw::testing::Ok("next")});
        HttpClient client = MakeClient(limits);
        std::string result;
        const std::string error = ErrorOf([&] { result = client.Get(server.Base() + "/page.html"); });
        EXPECT_EQ(error == "<no error>" ? result : error, row.result) << row.name;
        // Checked before the next fetch, so it shows that the client has dropped the connection by
        // the time the fetch returns, and not only when the next one needs it.
        EXPECT_EQ(client.IsConnected(), row.nextConnection == 1) << row.name;
        EXPECT_EQ(client.Get(server.Base() + "/next.html"), "next") << row.name;
        ASSERT_EQ(server.Requests().size(), 2u) << row.name;
        EXPECT_EQ(server.Requests()[1].Connection, row.nextConnection) << row.name;
    }
    // Pins the default of 268,435,456 bytes, which the rows above do not touch because they set
    // their own limit.
    EXPECT_EQ(ClientLimits().MaxBodyBytes, std::uint64_t{256} << 20);
}

// A watcher fetches into one buffer again and again: each body replaces the one before, whatever
// the lengths and framings; a body that fits is received into the memory the buffer has; a failure
// leaves the buffer empty and the client fetching.
TEST(HttpClientBuffer, KeptBufferHoldsExactlyEachBody) {
    const std::string large(300000, 'L'); // several receive steps
    // The order matters: large bodies come first so that the buffer has room, then shorter ones
    // with different framings, a failure and an empty body, each of which would show leftovers of
    // the page before it.
    ScriptedServer server({
        tw::testing::Ok(large),
        tw::testing::Ok(std::string(large.size(), 'M')),
        Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nsmall\r\n0\r\n\r\n"),
        Status("HTTP/1.1 404 Not Found", "", "<h1>no</h1>"),
        Raw("HTTP/1.1 200 OK\r\n\r\nup to the close", Then::Close),
        tw::testing::Ok(""),
        tw::testing::Ok(large + "+"),
    });
    HttpClient client = MakeClient();
    const std::string base = server.Base() + "/";
    std::string body = "an earlier page";
    client.Get(base + "1", body);
    EXPECT_EQ(body, large);
    // Taken after the first large body, when the buffer has its full room. Later comparisons with
    // this pointer show whether the client received into that memory or replaced it.
    const char* const memory = body.data();
    client.Get(base + "2", body);
    EXPECT_EQ(body, std::string(large.size(), 'M'));
    EXPECT_EQ(body.data(), memory);
    client.Get(base + "3", body);
    EXPECT_EQ(body, "small");
    EXPECT_EQ(ErrorOf([&] { client.Get(base + "4", body); }), "HTTP/1.1 404 Not Found");
    // The "small" of the fetch before must not survive the 404, or a caller could take an old page
    // for the new one.
    EXPECT_EQ(body, "");
    client.Get(base + "5", body);
    EXPECT_EQ(body, "up to the close");
    client.Get(base + "6", body);
    EXPECT_EQ(body, "");
    // Neither the shorter bodies nor the failure in between gave the memory away, so the buffer
    // grown for the first page still serves.
    EXPECT_EQ(body.data(), memory);
    // One byte longer than the largest body so far, so the buffer may have to grow. Only the
    // contents are checked and no longer the address.
    client.Get(base + "7", body);
    EXPECT_EQ(body, large + "+");
}

// After one large page the room it took is given back once a small page follows, whether the
// page came plain or compressed, and after a failure too; a page buffer within kKeptRoomBytes keeps
// its room (above).
TEST(HttpClientBuffer, RoomOfALargePageIsGivenBack) {
    // Three times the room a buffer may keep, so holding on to it after the next fetch would
    // clearly break the limit checked below.
    const std::string large(3 * kKeptRoomBytes, 'L');
    struct Row {
        const char* name;
        Reply large;
        Reply next;
    };
    // The compressed row sends few bytes but needs the same room once decoded, so the room must be
    // judged by the buffer and not by the size received.
    const std::vector<Row> rows = {
        {"plain, then a small page", tw::testing::Ok(large), tw::testing::Ok("small")},
        {"compressed, then a small page", tw::testing::Ok(tw::testing::Gzipped(large), "Content-Encoding: gzip\r\n"),
         tw::testing::Ok("small")},
        {"plain, then an error", tw::testing::Ok(large), Status("HTTP/1.1 404 Not Found")},
    };
    for (const auto& row : rows) {
        ScriptedServer server({row.large, row.next});
        HttpClient client = MakeClient();
        std::string body;
        client.Get(server.Base() + "/large", body);
        EXPECT_EQ(body.size(), large.size()) << row.name;
        // ErrorOf covers both kinds of second answer, the small page and the 404, since the room
        // must be given back in either case.
        ErrorOf([&] { client.Get(server.Base() + "/next", body); });
        // Looks at capacity, because size is small after the second fetch even if the large
        // allocation is still held.
        EXPECT_LE(body.capacity(), kKeptRoomBytes) << row.name;
    }
}

TEST(HttpClientConnections, HostNamesAreLookedUp) {
    ScriptedServer server({tw::testing::Ok("by name")});
    HttpClient client = MakeClient();
    int calls = 0;
    // The hook returns true on each call and so does not stop the fetch; the row runs the name
    // lookup with a hook in place.
    EXPECT_EQ(client.Get("http://localhost:" + std::to_string(server.Port()) + "/", [&] { return ++calls > 0; }),
              "by name");
    // The Host line carries the name as it was given, not the numeric address it was looked up to.
    EXPECT_NE(server.Requests().at(0).Bytes.find("\r\nHost: localhost:"), std::string::npos);
}

TEST(HttpClientErrors, AddressAndNetworkFailures) {
    HttpClient client = MakeClient();
    // The port has no listener, so the connect is refused at once and the test does not depend on
    // a time limit.
    const std::string refused = "http://127.0.0.1:" + std::to_string(tw::testing::UnusedPort()) + "/";
    EXPECT_EQ(ErrorOf([&] { client.Get(refused); }), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(ErrorOf([&] { client.Get("https://127.0.0.1/"); }), "IOHandler value is not valid");
    // A new client, because the one above has already been given full addresses that a relative
    // one might be resolved against.
    HttpClient fresh = MakeClient();
    EXPECT_EQ(ErrorOf([&] { fresh.Get("ftp://127.0.0.1/file"); }), "Unknown Protocol");
    EXPECT_EQ(ErrorOf([&] { fresh.Get("page.html"); }), "Unknown Protocol");
    // The port must be a number to its last character: "8o" is rejected with the text quoted, not
    // cut down to 8.
    EXPECT_EQ(ErrorOf([&] { fresh.Get("http://127.0.0.1:8o/"); }), "'8o' is not a valid integer value");
}

} // namespace
} // namespace tw::net
