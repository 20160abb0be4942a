// Response reading over memory streams: status codes, chunk sizes, and heads and bodies read
// exactly to their end whatever pieces the bytes arrive in.
#include "net/Response.hpp"

#include "MemoryStream.hpp"
#include "NetTestSupport.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tw::net {
namespace {

using tw::testing::ErrorOf;

// Blanks before the code may repeat and the protocol name is not checked, as "ICY" shows. The code
// must be digits alone: a sign, a trailing letter or a number too large for the result gives -1
// rather than a partial value.
TEST(StatusCodeOf, Table) {
    const std::pair<const char*, int> rows[] = {
        {"HTTP/1.1 200 OK", 200},
        {"HTTP/1.1  404  Not Found", 404},
        {"HTTP/1.0 302", 302},
        {"HTTP/1.1 abc Odd", -1},
        {"HTTP/1.1", -1},
        {"", -1},
        {"HTTP/1.1 20x OK", -1},
        {"HTTP/1.1 +200 OK", -1},
        {"HTTP/1.1 9999999999 Big", -1},
        {"ICY 200 OK", 200},
    };
    for (const auto& [line, code] : rows)
        EXPECT_EQ(StatusCodeOf(line), code) << line;
}

// The size is hexadecimal and ends at a blank, a tab or ";", so "1a ; ext" is 1 * 16 + 10 = 26.
// Anything that does not start with a hex digit gives 0, even a leading blank. Sixteen digits "f"
// still fit 64 bits; the seventeen-digit value gives 0 instead of wrapping around.
TEST(ChunkSizeOf, Table) {
    const std::pair<const char*, std::uint64_t> rows[] = {
        {"5", 5},
        {"a", 10},
        {"FF", 255},
        {"00010", 16},
        {"1a;ext=1", 26},
        {"1a ; ext", 26},
        {"1a\t;e", 26},
        {"10 extra", 16},
        {"", 0},
        {"0x10", 0},
        {"-1", 0},
        {"g", 0},
        {" 5", 0},
        {"ffffffffffffffff", UINT64_MAX},
        {"10000000000000000", 0},
    };
    for (const auto& [line, size] : rows)
        EXPECT_EQ(ChunkSizeOf(line), size) << line;
}

// Names match in any letter case. Find gives the first of several equal headers, FindAll gives
// them all in the order they came. Folded lines join the value before them with one blank each,
// and a line without a colon yields no header.
TEST(ResponseHead, HeaderRules) {
    auto script = std::make_shared<tw::testing::MemoryScript>();
    script->Bytes = "HTTP/1.1 200 OK\r\n"
                    "content-type: text/html\r\n"
                    "Content-Type: text/plain\r\n"
                    "X-Folded: one\r\n"
                    " two\r\n"
                    "\tthree\r\n"
                    "no colon here\r\n"
                    "Set-Cookie: a=1\r\n"
                    "SET-COOKIE: b=2\r\n"
                    "Connection:  Close \r\n"
                    "\r\n";
    Connection connection(std::make_unique<tw::testing::MemoryStream>(script), "h", 80, 16384);
    WaitHook none;
    NetWait wait(none, std::chrono::milliseconds(10));
    const ResponseHead head = ReadResponseHead(connection, 100, std::chrono::milliseconds(100), wait);
    EXPECT_EQ(head.StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(head.Status, 200);
    // This check must stop the test on null, as the next line dereferences the result.
    ASSERT_NE(head.Find("CONTENT-TYPE"), nullptr);
    EXPECT_EQ(*head.Find("CONTENT-TYPE"), "text/html");
    EXPECT_EQ(*head.Find("x-folded"), "one two three");
    EXPECT_EQ(head.FindAll("set-cookie"), (std::vector<std::string_view>{"a=1", "b=2"}));
    // The value arrives as "  Close " in mixed case, so it has to be trimmed and compared without
    // regard to case.
    EXPECT_TRUE(head.ClosesConnection());
    EXPECT_EQ(head.Find("no colon here"), nullptr);
}

// Each row is read in pieces of 1, 2, 7 and 4096 bytes; "NEXT" follows every response, so that a
// body read one byte too far or too short shows. The body string starts empty, or holding bytes of
// an earlier body (shorter and longer than this one), which must all be replaced.
TEST(ResponseBody, ReadExactlyToItsEndInAnyPieces) {
    struct Row {
        const char* name;
        std::string response;
        std::string result; // body or error
        bool followedByNext;
    };
    // In the first chunked row, size A is 10: the blank and nine digits. In "chunk cut short", 10
    // means 16 bytes but only three come, which is an error. A Content-Length body cut short is
    // instead returned as far as it came. The 204 row announces 5 bytes that must not be read, or
    // they would be taken from "NEXT".
    const Row rows[] = {
        {"Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", "hello world", true},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;a=b\r\nhello\r\nA\r\n 123456789\r\n0\r\n\r\n",
         "hello 123456789", true},
        {"chunked with trailer lines",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nT1: x\r\nT2: y\r\n\r\n", "abc", true},
        {"chunked with bare line feeds", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n3\nabc\n0\n\n", "abc", true},
        {"chunk cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc",
         "Connection Closed Gracefully.", false},
        {"trailer cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n",
         "Connection Closed Gracefully.", false},
        {"head cut short", "HTTP/1.1 200 OK\r\nContent-Le", "Connection Closed Gracefully.", false},
        {"to the close", "HTTP/1.0 200 OK\r\n\r\nall\r\nof it", "all\r\nof it", false},
        {"Content-Length beyond the close", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\nshort", "short", false},
        {"no body for 204", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", "", true},
    };
    const std::string earlierBodies[] = {"", "ZZZZ", std::string(5000, 'Z')};
    // Pieces of one byte split each CR LF and each chunk size between reads. 4096 is larger than
    // any response here, so one piece can also hold the bytes that follow the body, and these must
    // stay available to the next read.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
        for (const auto& row : rows) {
            for (const std::string& earlier : earlierBodies) {
                auto script = std::make_shared<tw::testing::MemoryScript>();
                script->Bytes = row.response + (row.followedByNext ? "NEXT\r\n" : "");
                script->Piece = piece;
                Connection connection(std::make_unique<tw::testing::MemoryStream>(script), "h", 80, 16384);
                WaitHook none;
                NetWait wait(none, std::chrono::milliseconds(10));
                std::string body = earlier;
                // The head is read inside the guarded call too, because the "head cut short" row
                // already fails there.
                const std::string error = ErrorOf([&] {
                    const ResponseHead head = ReadResponseHead(connection, 100, std::chrono::milliseconds(100), wait);
                    ReadBody(connection, head, &body, 100, std::chrono::milliseconds(100), wait);
                });
                // ErrorOf gives "<no error>" when nothing was thrown. Only then is the body
                // compared; otherwise the message is, so a row expecting an error also fails if
                // the read succeeds.
                EXPECT_EQ(error == "<no error>" ? body : error, row.result)
                    << row.name << ", pieces of " << piece << ", earlier body of " << earlier.size();
                // The rows without "NEXT" end by the connection closing, so nothing could follow
                // them.
                if (row.followedByNext) {
                    EXPECT_EQ(connection.ReadLine(std::chrono::milliseconds(100), wait), "NEXT")
                        << row.name << ", pieces of " << piece;
                }
            }
        }
    }
}

// A server that never ends its body: bytes as long as they are asked for.
class EndlessStream : public Stream {
public:
    explicit EndlessStream(std::string head) : head_(std::move(head)) {}
    // Serves the head first, in as many calls as it takes, then fills the whole buffer each time.
    // It does not report an end, so only the reader's own limit can stop a body read.
    std::size_t Read(char* buffer, std::size_t size, std::chrono::milliseconds, NetWait&) override {
        if (offset_ < head_.size()) {
            const std::size_t n = std::min(size, head_.size() - offset_);
            std::copy_n(head_.data() + offset_, n, buffer);
            offset_ += n;
            return n;
        }
        std::fill_n(buffer, size, 'x');
        served_ += size;
        return size;
    }
    void Write(std::string_view, std::chrono::milliseconds, NetWait&) override {}
    bool IsStale() override { return false; }
    // Counts the filler bytes alone, not the head. The test reads it to see how much was taken
    // from the stream before the reader gave up.
    std::uint64_t served_ = 0;

private:
    std::string head_;
    std::size_t offset_ = 0;
};

// The limit has to hold for each way a body can end: at the close, by declared length and by
// chunks.
TEST(ResponseBody, IsBoundedWhateverTheServerSends) {
    constexpr std::uint64_t kLimit = 1u << 20;
    // Hexadecimal 10000 is 65536 bytes, so 16 chunks make exactly 1 MiB and the seventeenth goes
    // past it. Each chunk alone is well below the limit, so the sum has to be checked.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
    std::string manyChunks;
    for (int i = 0; i < 17; ++i)
        manyChunks += chunk;
    // The single chunk announces hexadecimal 100001, or 1048577 bytes: one more than the limit.
    const std::pair<const char*, std::string> rows[] = {
        {"endless close-delimited", "HTTP/1.0 200 OK\r\n\r\n"},
        {"endless declared length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999\r\n\r\n"},
        {"one chunk past the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n"},
        {"chunks past the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + manyChunks},
    };
    for (const auto& [name, head] : rows) {
        // With a null body pointer the bytes are read but not kept; the limit must stop that read
        // as well.
        for (const bool keep : {true, false}) {
            auto stream = std::make_unique<EndlessStream>(head);
            // The reference is taken before the pointer is moved into the connection. Moving a
            // unique_ptr leaves the object in place, so the reference holds for as long as the
            // connection does.
            EndlessStream& endless = *stream;
            Connection connection(std::move(stream), "h", 80, 16384);
            NetWait wait({}, std::chrono::milliseconds(10));
            std::string body;
            const std::string error = ErrorOf([&] {
                const ResponseHead h = ReadResponseHead(connection, 100, std::chrono::milliseconds(100), wait);
                ReadBody(connection, h, keep ? &body : nullptr, 100, std::chrono::milliseconds(100), wait, kLimit);
            });
            EXPECT_EQ(error, "Response body exceeds 1 MiB.") << name;
            // Bytes arrive in steps and through a read buffer, so the reader may overshoot the
            // limit by one of each, but no more.
            EXPECT_LE(endless.served_, kLimit + kBodyStepBytes + kReadBufferBytes) << name;
            // Room for the kept body may be up to twice the limit, as a growing string can reserve
            // more than it holds.
            EXPECT_LE(body.capacity(), 2 * kLimit + kBodyStepBytes) << name;
        }
    }
    // 1000 is not a whole number of MiB, so that message is in bytes.
    EXPECT_EQ(BodyTooLargeMessage(kDefaultMaxBodyBytes), "Response body exceeds 256 MiB.");
    EXPECT_EQ(BodyTooLargeMessage(1000), "Response body exceeds 1000 bytes.");
}

// The server announces 200,000,000 bytes and sends five. Memory must follow what arrives rather
// than what is announced, or a single header could make the client reserve any amount.
TEST(ResponseBody, AnnouncedLengthReservesOnlyAFirstStep) {
    auto script = std::make_shared<tw::testing::MemoryScript>();
    script->Bytes = "HTTP/1.1 200 OK\r\nContent-Length: 200000000\r\n\r\nshort";
    Connection connection(std::make_unique<tw::testing::MemoryStream>(script), "h", 80, 16384);
    NetWait wait({}, std::chrono::milliseconds(10));
    const ResponseHead head = ReadResponseHead(connection, 100, std::chrono::milliseconds(100), wait);
    std::string body;
    ReadBody(connection, head, &body, 100, std::chrono::milliseconds(100), wait);
    EXPECT_EQ(body, "short");
    EXPECT_LE(body.capacity(), kMaxBodyReserveBytes + kBodyStepBytes);
}

// A body above the size whose room is touched by threads while the stream fills it arrives whole,
// into a fresh buffer and into one kept from a smaller page.
TEST(ResponseBody, ALargeAnnouncedBodyArrivesWhole) {
    std::string page(12u << 20, '\0');
    // Adding i / 65536 breaks the 26-letter cycle at each 64 KiB boundary. Without it, data
    // shifted by 26 bytes would look almost the same as the right data.
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<char>('a' + (i * 7 + i / 65536) % 26);
    for (const std::size_t kept : {std::size_t{0}, std::size_t{5u << 20}}) {
        auto script = std::make_shared<tw::testing::MemoryScript>();
        script->Bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page;
        script->Piece = 100'000;
        Connection connection(std::make_unique<tw::testing::MemoryStream>(script), "h", 80, 16384);
        NetWait wait({}, std::chrono::milliseconds(10));
        const ResponseHead head = ReadResponseHead(connection, 100, std::chrono::milliseconds(100), wait);
        std::string body(kept, 'k');
        ReadBody(connection, head, &body, 100, std::chrono::milliseconds(100), wait);
        // A plain comparison inside EXPECT_TRUE keeps two texts of 12 MiB out of the failure
        // message.
        EXPECT_TRUE(body == page) << kept;
    }
}

// "chunked" must be recognised in any letter case, as the last of several codings, and with blanks
// or a parameter around it. If it were missed, the chunk sizes would end up in the body. The
// "gzip" row gets its bytes back as sent, without being unpacked.
TEST(ResponseBody, TransferCodingsIgnoreLetterCase) {
    for (const char* coding : {"chunked", "Chunked", "CHUNKED", "gzip, Chunked", " chunked ;q=1"}) {
        auto script = std::make_shared<tw::testing::MemoryScript>();
        script->Bytes =
            std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: ") + coding + "\r\n\r\n3\r\nabc\r\n0\r\n\r\nNEXT\r\n";
        Connection connection(std::make_unique<tw::testing::MemoryStream>(script), "h", 80, 16384);
        NetWait wait({}, std::chrono::milliseconds(10));
        const ResponseHead head = ReadResponseHead(connection, 100, std::chrono::milliseconds(100), wait);
        std::string body;
        ReadBody(connection, head, &body, 100, std::chrono::milliseconds(100), wait);
        EXPECT_EQ(body, "abc") << coding;
        EXPECT_EQ(connection.ReadLine(std::chrono::milliseconds(100), wait), "NEXT") << coding;
    }
}

TEST(NetWait, KeepsItsOwnCopyOfTheHook) {
    int calls = 0;
    // The hook returns true on its first call (1 < 2) and false on its second (2 < 2), which asks
    // for a stop.
    NetWait wait([&] { return ++calls < 2; }, std::chrono::milliseconds(1)); // the hook is a temporary
    // Longer than the 1 ms interval, so that the next Tick is due and does call the hook.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    wait.Tick();
    EXPECT_EQ(calls, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    // The second call returns false, which Tick turns into FetchStopped.
    EXPECT_THROW(wait.Tick(), FetchStopped);
}

} // namespace
} // namespace tw::net
