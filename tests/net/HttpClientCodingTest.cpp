// The client's two page switches against a scripted server: compressed pages (gzip and both
// forms of deflate, damaged streams, bombs, codings nobody asked for) and conditional requests
// (validators sent, 304 answered with the kept page). Without the switches the request is the
// client's first one, byte for byte.
#include "net/HttpClient.hpp"

#include "CodedBodies.hpp"
#include "NetTestSupport.hpp"
#include "ScriptedServer.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

using tw::testing::Deflated;
using tw::testing::ErrorOf;
using tw::testing::Gzipped;
using tw::testing::Ok;
using tw::testing::Raw;
using tw::testing::Reply;
using tw::testing::ScriptedServer;
using tw::testing::Status;
using tw::testing::TestLimits;
using tw::testing::Wrap;
using Then = Reply::Then;

// The options are set before the client is handed out, so its first request already follows them.
// A row that needs a tighter cap passes its own limits, as CompressedPages does with MaxBodyBytes.
std::unique_ptr<HttpClient> MakeClient(ClientOptions options, ClientLimits limits = TestLimits()) {
    auto client = std::make_unique<HttpClient>(limits, nullptr, CodePage::Utf8());
    client->SetOptions(std::move(options));
    return client;
}

// Conditional stays at its default here. The "compress" row below depends on that default being
// off, since it expects no validator lines in the second request.
ClientOptions Compressed() {
    ClientOptions options;
    options.Compress = true;
    return options;
}

ClientOptions Conditional() {
    ClientOptions options;
    options.Conditional = true;
    return options;
}

// The port is read from the running server, so an expected head can only be built once that server
// exists.
std::string HostPort(const ScriptedServer& server) {
    return "127.0.0.1:" + std::to_string(server.Port());
}

std::string Head(const std::string& host, const std::string& encoding, const std::string& conditions = "") {
    return "GET /list.html HTTP/1.1\r\n"
           "Host: " +
           host +
           "\r\n"
           "Accept: text/html, */*\r\n"
           "Accept-Charset: UTF-8\r\n"
           "Accept-Encoding: " +
           encoding +
           "\r\n"
           "User-Agent: Mozilla/5.0 (Windows; U; Windows NT 5.1; zh-CN; rv:1.8.1.1) Gecko/20061204 "
           "Firefox/2.0.0.1\r\n" +
           conditions + "\r\n";
}

TEST(HttpClientSwitches, RequestHeadsWithAndWithoutTheSwitches) {
    // Holds both validators, despite the name. That is why the conditional rows expect an
    // If-None-Match line followed by an If-Modified-Since line.
    const std::string etag = "ETag: \"v1\"\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n";
    struct Row {
        const char* name;
        ClientOptions options;
        std::string encoding;
        std::string secondConditions; // what the second request for the page adds
    };
    ClientOptions both = Compressed();
    both.Conditional = true;
    const std::vector<Row> rows = {
        {"no switch", {}, "identity", ""},
        {"compress", Compressed(), "gzip, deflate", ""},
        {"conditional", Conditional(), "identity",
         "If-None-Match: \"v1\"\r\nIf-Modified-Since: Mon, 01 Jan 2024 00:00:00 GMT\r\n"},
        {"both", both, "gzip, deflate",
         "If-None-Match: \"v1\"\r\nIf-Modified-Since: Mon, 01 Jan 2024 00:00:00 GMT\r\n"},
    };
    for (const auto& row : rows) {
        // Both answers are a 200 with the full page, so the body is "page" whatever was sent, and
        // only the request bytes tell the rows apart. A new server and client per row mean that no
        // kept page carries over.
        ScriptedServer server({Ok("page", etag), Ok("page", etag)});
        auto client = MakeClient(row.options);
        EXPECT_EQ(client->Get(server.Base() + "/list.html"), "page") << row.name;
        EXPECT_EQ(client->Get(server.Base() + "/list.html"), "page") << row.name;
        const auto requests = server.Requests();
        // This has to stop the test, because the next checks index both requests.
        ASSERT_EQ(requests.size(), 2u) << row.name;
        const std::string host = "127.0.0.1:" + std::to_string(server.Port());
        // The first request carries no condition in any row, as nothing is kept yet for the
        // address.
        EXPECT_EQ(requests[0].Bytes, Head(host, row.encoding)) << row.name;
        EXPECT_EQ(requests[1].Bytes, Head(host, row.encoding, row.secondConditions)) << row.name;
    }
}

TEST(HttpClientSwitches, CompressedPages) {
    const std::string page = "<table><tr><td>北京 上海</td></tr></table>\n";
    const std::string gzip = Gzipped(page);
    const std::string zlib = Deflated(page, Wrap::Zlib);
    std::string damaged = Gzipped(page + page + page);
    // A gzip trailer is a four-byte CRC and then a four-byte little-endian length, so size() - 4
    // is the lowest byte of the length. Flipping bit 4 puts the recorded length off by 16 while
    // data and CRC still agree, so decoding fails only at its last check.
    damaged[damaged.size() - 4] ^= 0x10; // the decoded size in its trailer
    // 1,048,576 spaces shrink to a few bytes on the wire, so this body passes a limit on received
    // bytes and has to be caught by the limit on decoded ones.
    const std::string bomb = Gzipped(std::string(1u << 20, ' '));
    struct Row {
        const char* name;
        Reply reply;
        std::string result;
        bool connected; // the connection stays for the next fetch
    };
    // The coding name matches in any letter case, as "Deflate" shows. A decoding failure does not
    // cost the connection when the body's end is known: the damaged, bomb and "br" rows are read
    // in full and the next fetch reuses the connection. The cut stream has no length and ends with
    // the server's close, so it needs a new one.
    const std::vector<Row> rows = {
        {"gzip", Ok(gzip, "Content-Encoding: gzip\r\n"), page, true},
        {"zlib-wrapped deflate", Ok(zlib, "Content-Encoding: deflate\r\n"), page, true},
        {"raw deflate", Ok(Deflated(page, Wrap::Raw), "Content-Encoding: Deflate\r\n"), page, true},
        {"gzip in chunks",
         Raw("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
             [&] {
                 std::string chunks;
                 // Seven-byte pieces split the gzip stream without regard to its structure, so the
                 // decoder must get the joined body and not treat a chunk as a unit. substr clips
                 // the last piece to what is left.
                 for (std::size_t at = 0; at < gzip.size(); at += 7) {
                     const std::string part = gzip.substr(at, 7);
                     // Chunk sizes are hexadecimal on the wire. Decimal to_string gives the same
                     // digit only because no piece is longer than 7 bytes; a step above 9 would
                     // need real hex.
                     chunks += std::to_string(part.size()) + "\r\n" + part + "\r\n";
                 }
                 return chunks + "0\r\n\r\n";
             }()),
         page, true},
        {"no coding", Ok(page), page, true},
        {"a damaged stream", Ok(damaged, "Content-Encoding: gzip\r\n"),
         "Page body cannot be decoded (gzip): incorrect length check.", true},
        {"a cut stream", Raw("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n\r\n" + zlib.substr(0, 10), Then::Close),
         "Page body cannot be decoded (deflate): the stream is cut short.", false},
        {"a bomb", Ok(bomb, "Content-Encoding: gzip\r\n"), "Response body exceeds 4000 bytes.", true},
        {"a coding not asked for", Ok("\x1b\x2a", "Content-Encoding: br\r\n"),
         "Page body cannot be decoded (br): a coding that was not asked for.", true},
    };
    ClientLimits limits = TestLimits();
    limits.MaxBodyBytes = 4000;
    // Makes sure the bomb's compressed form fits under the limit. Otherwise the same error message
    // could come from the received size, and the row would prove nothing about decoding.
    ASSERT_LT(bomb.size(), 4000u);
    for (const auto& row : rows) {
        ScriptedServer server({row.reply, Ok("next")});
        auto client = MakeClient(Compressed(), limits);
        // Starts with text in it, so a fetch that appended to the buffer instead of replacing its
        // contents would fail the comparison.
        std::string body = "kept buffer's old bytes";
        const std::string error = ErrorOf([&] { client->Get(server.Base() + "/list.html", body); });
        // ErrorOf gives "<no error>" when nothing was thrown, which lets one result column hold
        // either a body or an error message.
        EXPECT_EQ(error == "<no error>" ? body : error, row.result) << row.name;
        // Waiting until the server has closed removes a race: the next fetch then meets a
        // connection that is already closed, not one about to close.
        if (!row.connected) {
            ASSERT_TRUE(server.WaitForServerCloses(1)) << row.name;
        }
        EXPECT_EQ(client->Get(server.Base() + "/next.html"), "next") << row.name;
        // Connection numbers count from 1 in the order the server accepted them, so 1 means the
        // same connection and 2 a new one.
        EXPECT_EQ(server.Requests().back().Connection, row.connected ? 1 : 2) << row.name;
    }
}

// A site that compresses although the request asked for "identity" has its page decoded all the
// same, and the client says so; a coding it cannot decode comes back as it came, as before.
TEST(HttpClientSwitches, WithoutCompressAGzipOrDeflateBodyIsDecodedAllTheSame) {
    const std::string page = "<p>北京</p>";
    struct Row {
        const char* name;
        Reply reply;
        std::string result;
        bool unasked;
    };
    // The flag is true wherever gzip or deflate came unasked, even if decoding then fails, as in
    // the cut row: 12 bytes are the ten-byte gzip header and two more. "br" leaves it false and
    // passes through untouched, whereas with Compress on the same answer is an error.
    const std::vector<Row> rows = {
        {"gzip", Ok(Gzipped(page), "Content-Encoding: gzip\r\n"), page, true},
        {"x-gzip", Ok(Gzipped(page), "Content-Encoding: X-Gzip\r\n"), page, true},
        {"zlib-wrapped deflate", Ok(Deflated(page, Wrap::Zlib), "Content-Encoding: deflate\r\n"), page, true},
        {"raw deflate", Ok(Deflated(page, Wrap::Raw), "Content-Encoding: deflate\r\n"), page, true},
        {"a cut stream", Ok(Gzipped(page).substr(0, 12), "Content-Encoding: gzip\r\n"),
         "Page body cannot be decoded (gzip): the stream is cut short.", true},
        {"br comes as it came", Ok("\x1b\x2a", "Content-Encoding: br\r\n"), "\x1b\x2a", false},
        {"identity", Ok(page, "Content-Encoding: identity\r\n"), page, false},
        {"no coding", Ok(page), page, false},
    };
    for (const auto& row : rows) {
        ScriptedServer server({Ok("first"), row.reply});
        auto client = MakeClient({});
        EXPECT_EQ(client->Get(server.Base() + "/a.html"), "first");
        std::string body;
        const std::string error = ErrorOf([&] { client->Get(server.Base() + "/list.html", body); });
        EXPECT_EQ(error == "<no error>" ? body : error, row.result) << row.name;
        EXPECT_EQ(client->LastCompressedUnasked(), row.unasked) << row.name;
        // The request still says "identity", so the decoding is a reaction to the answer and does
        // not change what the client asks for.
        EXPECT_EQ(server.Requests().back().Bytes, Head(HostPort(server), "identity")) << row.name;
    }
    // Asked for, a compressed page is no news.
    ScriptedServer server({Ok(Gzipped(page), "Content-Encoding: gzip\r\n")});
    auto client = MakeClient(Compressed());
    EXPECT_EQ(client->Get(server.Base() + "/list.html"), page);
    EXPECT_FALSE(client->LastCompressedUnasked());
}

TEST(HttpClientSwitches, ConditionalRequestsReuseTheKeptPage) {
    // The 304 that follows brings no Content-Type, so the "charset=gbk" value checked after the
    // second fetch can only come from the kept page.
    const std::string v1 = "ETag: \"v1\"\r\nContent-Type: text/html; charset=gbk\r\n";
    const std::string compressed = "Content-Encoding: gzip\r\nLast-Modified: Tue, 02 Jan 2024 00:00:00 GMT\r\n";
    // Replies are used up in order, one per request, so this list and the fetches below must stay
    // in step. Adding a fetch in the middle shifts the answers after it.
    ScriptedServer server({
        Ok("first page", v1),
        Status("HTTP/1.1 304 Not Modified", "ETag: \"v1\"\r\n"),
        Ok("second page", "ETag: \"v2\"\r\n"),   // a 200 after a 304 replaces the kept page
        Status("HTTP/1.1 304 Not Modified"),     // the kept second page
        Ok("other page"),                        // another address, no validators: nothing kept
        Status("HTTP/1.1 304 Not Modified"),     // nothing kept for it: an error as always
        Ok(Gzipped("decoded page"), compressed), // kept decoded
        Status("HTTP/1.1 304 Not Modified", "Connection: close\r\n"),
    });
    ClientOptions options = Conditional();
    // With both switches on, the gzip page must be kept in its decoded form, because the 304 that
    // later stands for it has neither a body nor a Content-Encoding.
    options.Compress = true;
    auto client = MakeClient(options);
    const std::string list = server.Base() + "/list.html";
    const std::string other = server.Base() + "/other.html";
    std::string body;
    client->Get(list, body);
    EXPECT_EQ(body, "first page");
    client->Get(list, body);
    EXPECT_EQ(body, "first page");
    EXPECT_EQ(client->LastContentType(), "text/html; charset=gbk");
    client->Get(list, body);
    EXPECT_EQ(body, "second page");
    client->Get(list, body);
    EXPECT_EQ(body, "second page");
    EXPECT_EQ(client->Get(other), "other page");
    EXPECT_EQ(ErrorOf([&] { client->Get(other); }), "HTTP/1.1 304 Not Modified");
    const std::string page = server.Base() + "/gz.html";
    EXPECT_EQ(client->Get(page), "decoded page");
    EXPECT_EQ(client->Get(page), "decoded page");
    // "Connection: close" counts on a 304 too, even though the page itself comes from the client's
    // own store.
    EXPECT_FALSE(client->IsConnected());

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 8u);
    // Cuts out the condition lines, which stand last in the head. at points to the CRLF before the
    // first "If-"; the length drops that CRLF (2) and the closing "\r\n\r\n" (4), hence size() -
    // at - 6. Two conditions would come back joined by their CRLF.
    const auto conditions = [&](std::size_t i) {
        const std::string& bytes = requests[i].Bytes;
        const std::size_t at = bytes.find("\r\nIf-");
        return at == std::string::npos ? std::string() : bytes.substr(at + 2, bytes.size() - at - 6);
    };
    EXPECT_EQ(conditions(0), "");
    EXPECT_EQ(conditions(1), "If-None-Match: \"v1\"");
    EXPECT_EQ(conditions(2), "If-None-Match: \"v1\"");
    EXPECT_EQ(conditions(3), "If-None-Match: \"v2\"");
    EXPECT_EQ(conditions(4), "");
    EXPECT_EQ(conditions(5), "");
    EXPECT_EQ(conditions(7), "If-Modified-Since: Tue, 02 Jan 2024 00:00:00 GMT");
    // The list page and the gzip page are kept; the other page came without a validator and takes
    // no place.
    EXPECT_EQ(client->KeptPages().Count(), 2u);
}

// What a server sends as a validator reaches the next request only when it may go out as a header
// line; an error answer drops the kept page.
TEST(HttpClientSwitches, ValidatorsAreCheckedAndAnErrorDropsTheKeptPage) {
    struct Row {
        const char* name;
        Reply second;               // the answer after a page with ETag "v1"
        std::string thirdCondition; // the third request's condition line
    };
    // The explicit length 20 carries the string past its NUL: 15 for "Last-Modified: ", three for
    // a, NUL and b, two for CRLF. Without it the text would end at the NUL. A 200 with an unusable
    // validator leaves nothing to send, while a 304 with one leaves the earlier "v1" in force.
    const std::vector<Row> rows = {
        {"a page with a bare CR in its ETag", Ok("p2", "ETag: \"v\r2\"\r\n"), ""},
        {"a page with a NUL in its Last-Modified", Ok("p2", std::string("Last-Modified: a\0b\r\n", 20)), ""},
        {"a page with a very long ETag", Ok("p2", "ETag: \"" + std::string(2000, 'e') + "\"\r\n"), ""},
        {"a page with a fine ETag", Ok("p2", "ETag: \"v2\"\r\n"), "If-None-Match: \"v2\""},
        {"a 304 with a bare CR in its ETag", Status("HTTP/1.1 304 Not Modified", "ETag: \"v\r2\"\r\n"),
         "If-None-Match: \"v1\""},
        {"an error answer", Status("HTTP/1.1 500 Internal Server Error", "ETag: \"v2\"\r\n"), ""},
        {"a 404", Status("HTTP/1.1 404 Not Found"), ""},
    };
    for (const auto& row : rows) {
        ScriptedServer server({Ok("p1", "ETag: \"v1\"\r\n"), row.second, Ok("p3")});
        auto client = MakeClient(Conditional());
        const std::string list = server.Base() + "/list.html";
        EXPECT_EQ(client->Get(list), "p1") << row.name;
        // Some second answers are errors and some are pages. ErrorOf catches the exception and its
        // text is dropped, since only the third request matters.
        ErrorOf([&] { client->Get(list); });
        EXPECT_EQ(client->Get(list), "p3") << row.name;
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 3u) << row.name;
        const std::string& bytes = requests[2].Bytes;
        const std::size_t at = bytes.find("\r\nIf-");
        // Takes just the first condition line, from after its leading CRLF up to the next one, so
        // a second condition would not show here.
        EXPECT_EQ(at == std::string::npos ? "" : bytes.substr(at + 2, bytes.find("\r\n", at + 2) - at - 2),
                  row.thirdCondition)
            << row.name;
    }
}

TEST(HttpClientSwitches, WithoutConditionalA304StaysAnError) {
    ScriptedServer server({Ok("page", "ETag: \"v1\"\r\n"), Status("HTTP/1.1 304 Not Modified")});
    auto client = MakeClient({});
    EXPECT_EQ(client->Get(server.Base() + "/list.html"), "page");
    EXPECT_EQ(ErrorOf([&] { client->Get(server.Base() + "/list.html"); }), "HTTP/1.1 304 Not Modified");
    EXPECT_EQ(server.Requests()[1].Bytes.find("If-None-Match"), std::string::npos);
    // With the switch off a page is not stored at all, even if it has an ETag; it is not merely
    // left out of the request.
    EXPECT_EQ(client->KeptPages().Count(), 0u);
}

} // namespace
} // namespace tw::net
