// Decoding coded bodies: every form servers send, damaged and cut streams, and bodies that expand
// past the limit.
#include "net/ContentDecoder.hpp"

#include "CodedBodies.hpp"
#include "NetTestSupport.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

using tw::testing::Deflated;
using tw::testing::ErrorOf;
using tw::testing::Gzipped;
using tw::testing::Wrap;

// About 77 KB of similar rows: well under the 1 MiB limit the tests use, yet long enough when
// packed to be cut at 200 bytes or damaged in the middle.
const std::string kPage = [] {
    std::string page;
    for (int i = 0; i < 2000; ++i)
        page += "<tr><td>北京 - 上海 " + std::to_string(i) + "</td></tr>\n";
    return page;
}();

// Letter case and outer blanks do not matter, and no name at all means an uncoded body. A list of
// codings is Other, even when each of them is known alone.
TEST(ContentDecoder, CodingNames) {
    EXPECT_EQ(ContentCodingOf(""), ContentCoding::Identity);
    EXPECT_EQ(ContentCodingOf(" Identity "), ContentCoding::Identity);
    EXPECT_EQ(ContentCodingOf("GZIP"), ContentCoding::Gzip);
    EXPECT_EQ(ContentCodingOf("x-gzip"), ContentCoding::Gzip);
    EXPECT_EQ(ContentCodingOf("Deflate"), ContentCoding::Deflate);
    EXPECT_EQ(ContentCodingOf("br"), ContentCoding::Other);
    EXPECT_EQ(ContentCodingOf("gzip, gzip"), ContentCoding::Other);
}

// Servers send "deflate" both with and without the zlib wrapper, so one coding has to take both
// forms. Gzip members that follow each other are joined, and an empty body decodes to nothing
// instead of failing as cut short.
TEST(ContentDecoder, EveryFormDecodesIntoAKeptBuffer) {
    struct Row {
        const char* name;
        ContentCoding coding;
        std::string encoded;
        std::string decoded;
    };
    const std::vector<Row> rows = {
        {"gzip", ContentCoding::Gzip, Gzipped(kPage), kPage},
        {"zlib-wrapped deflate", ContentCoding::Deflate, Deflated(kPage, Wrap::Zlib), kPage},
        {"raw deflate", ContentCoding::Deflate, Deflated(kPage, Wrap::Raw), kPage},
        {"two gzip members", ContentCoding::Gzip, Gzipped("first ") + Gzipped("second"), "first second"},
        {"a short page after a long one", ContentCoding::Gzip, Gzipped("short"), "short"},
        {"no body", ContentCoding::Gzip, "", ""},
    };
    // One buffer serves all rows, so each result must replace the bytes of the row before, whether
    // it is longer or shorter.
    std::string out = "old bytes that must not show";
    for (const auto& row : rows) {
        DecodeContent(row.coding, row.encoded, out, 1u << 20);
        EXPECT_EQ(out, row.decoded) << row.name;
    }
}

TEST(ContentDecoder, DamagedAndCutStreamsFailWithTheirCoding) {
    std::string damaged = Gzipped(kPage);
    damaged[damaged.size() / 2] ^= 0x55;
    std::string badCheck = Gzipped(kPage);
    // A gzip stream ends with 4 bytes of CRC and 4 bytes of length, so the sixth byte from the end
    // lies in the CRC. The data itself decodes without fault, and only the final check can notice.
    badCheck[badCheck.size() - 6] ^= 0x01; // the CRC of the decoded bytes
    const std::string cut = Gzipped(kPage).substr(0, 200);
    const std::string cutDeflate = Deflated(kPage, Wrap::Zlib).substr(0, 200);
    std::string out;
    // Only the start of the message is compared, because zlib's own words depend on where the
    // flipped bits first make no sense.
    EXPECT_EQ(ErrorOf([&] {
                  DecodeContent(ContentCoding::Gzip, damaged, out, 1u << 20);
              }).rfind("Page body cannot be decoded (gzip): ", 0),
              0u);
    EXPECT_EQ(ErrorOf([&] { DecodeContent(ContentCoding::Gzip, badCheck, out, 1u << 20); }),
              "Page body cannot be decoded (gzip): incorrect data check.");
    EXPECT_EQ(ErrorOf([&] { DecodeContent(ContentCoding::Gzip, cut, out, 1u << 20); }),
              "Page body cannot be decoded (gzip): the stream is cut short.");
    EXPECT_EQ(ErrorOf([&] { DecodeContent(ContentCoding::Deflate, cutDeflate, out, 1u << 20); }),
              "Page body cannot be decoded (deflate): the stream is cut short.");
    EXPECT_EQ(ErrorOf([&] { DecodeContent(ContentCoding::Gzip, "plain text, not gzip", out, 1u << 20); }),
              "Page body cannot be decoded (gzip): incorrect header check.");
}

TEST(ContentDecoder, TheLimitCountsDecodedBytesAndBoundsMemory) {
    const std::string bomb = Gzipped(std::string(16u << 20, '\0')); // about 16 KB
    ASSERT_LT(bomb.size(), 20'000u);
    std::string out;
    EXPECT_EQ(ErrorOf([&] { DecodeContent(ContentCoding::Gzip, bomb, out, 1u << 20); }),
              "Response body exceeds 1 MiB.");
    // The 16 MiB must not be decoded first and measured afterwards: the buffer may grow only a few
    // bytes past the limit.
    EXPECT_LE(out.capacity(), (1u << 20) + 64u);
    // A body of exactly the limit is whole; one byte more fails, into a buffer with room for it.
    const std::string exact(1000, 'x');
    DecodeContent(ContentCoding::Deflate, Deflated(exact, Wrap::Raw), out, 1000);
    EXPECT_EQ(out, exact);
    // The limit has to be checked against the number given, not the buffer's capacity. The message
    // names whole MiB as such and other limits in bytes.
    EXPECT_EQ(ErrorOf([&] { DecodeContent(ContentCoding::Deflate, Deflated(exact, Wrap::Raw), out, 999); }),
              "Response body exceeds 999 bytes.");
}

} // namespace
} // namespace tw::net
