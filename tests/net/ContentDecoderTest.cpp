// Decoding coded bodies: every form servers send, damaged and cut streams, and bodies that expand
// past the limit.
#include "net/ContentDecoder.hpp"
#include "net/Response.hpp"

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

// The decoded size a gzip stream states in its trailer is only a claim: a small page that claims
// 200 MiB takes room after its own bytes, and a true claim ends the growth at the body's size.
TEST(ContentDecoder, AStatedSizeIsNoReservation) {
    std::string noise; // compresses poorly, so that a large claim stays believable for its size
    for (unsigned seed = 1; noise.size() < 400'000;) {
        seed = seed * 1103515245 + 12345;
        noise += static_cast<char>('a' + (seed >> 16) % 26);
    }
    std::string falseClaim = Gzipped(noise);
    const std::uint32_t claim = 200u << 20;
    for (int i = 0; i < 4; ++i)
        falseClaim[falseClaim.size() - 4 + i] = static_cast<char>(claim >> (8 * i) & 0xff);
    ASSERT_LT(claim, 1032u * falseClaim.size());
    const std::string large(20u << 20, 'x');
    struct Row {
        const char* name;
        std::string encoded;
        std::string result; // the body, or the error
        std::size_t maxCapacity;
    };
    const std::vector<Row> rows = {
        {"a false claim", falseClaim, "Page body cannot be decoded (gzip): incorrect length check.", 8u << 20},
        {"a true claim", Gzipped(large), large, large.size() + 64},
    };
    for (const auto& row : rows) {
        std::string out;
        const std::string error =
            ErrorOf([&] { DecodeContent(ContentCoding::Gzip, row.encoded, out, kDefaultMaxBodyBytes); });
        EXPECT_EQ(error == "<no error>" ? out : error, row.result) << row.name;
        EXPECT_LE(out.capacity(), row.maxCapacity) << row.name;
    }
}

} // namespace
} // namespace tw::net
