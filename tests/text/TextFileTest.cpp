#include "text/TextFile.hpp"

#include "text/Error.hpp"

#include "TestPlatform.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tw {
namespace {

const std::string kBeijingUtf8 = "\xE5\x8C\x97\xE4\xBA\xAC"; // 北京
const std::string kBeijingGbk = "\xB1\xB1\xBE\xA9";
const std::string kBom = "\xEF\xBB\xBF";

std::string ErrorOf(const std::filesystem::path& path) {
    try {
        ReadFileBytes(path);
    } catch (const Error& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(ReadFileBytes, ReadsFilesAndRefusesEverythingElse) {
    const tw::testing::TempDir temp("tw-textfile-");
    const std::filesystem::path& dir = temp.Path();
    std::ofstream(dir / "f.txt", std::ios::binary) << std::string("a\0b\r\nc", 6);
    EXPECT_EQ(ReadFileBytes(dir / "f.txt"), std::string("a\0b\r\nc", 6));
    EXPECT_EQ(ReadFileBytes(dir / "f.txt", 2), std::string("a\0", 2));
    // Into a kept buffer: a longer former content is gone, a shorter one grows, an empty file empties it.
    std::string kept(100, 'x');
    ReadFileBytes(dir / "f.txt", kept);
    EXPECT_EQ(kept, std::string("a\0b\r\nc", 6));
    std::ofstream(dir / "g.txt", std::ios::binary) << std::string(70000, 'g');
    ReadFileBytes(dir / "g.txt", kept);
    EXPECT_EQ(kept, std::string(70000, 'g'));
    std::ofstream(dir / "e.txt", std::ios::binary).flush();
    ReadFileBytes(dir / "e.txt", kept);
    EXPECT_EQ(kept, "");
    EXPECT_EQ(ErrorOf(dir), "Cannot open file \"" + dir.string() + "\". Is a directory");
    EXPECT_EQ(ErrorOf(dir / "none.txt"),
              "Cannot open file \"" + (dir / "none.txt").string() + "\". No such file or directory");
}

// A page file large enough that its fresh buffer is touched by threads before the read fills it.
TEST(ReadFileBytes, ALargeFileReadsWhole) {
    const tw::testing::TempDir temp("tw-textfile-");
    std::string page(9u << 20, '\0');
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<char>('a' + (i * 7 + i / 65536) % 26);
    std::ofstream(temp.Path() / "page.html", std::ios::binary) << page;
    EXPECT_TRUE(ReadFileBytes(temp.Path() / "page.html") == page);
}

TEST(DecodeLocalText, ByteOrderMarkAndChineseWindowsFiles) {
    const CodePage utf8 = CodePage::Utf8(), gbk = CodePage::Gbk();
    const std::string emojiGb18030 = "\x94\x39\xFC\x36"; // U+1F600, four bytes in GB18030, none in GBK
    struct Row {
        const char* name;
        const CodePage& codePage;
        std::string bytes;
        std::string text;
    } rows[] = {
        {"plain UTF-8", utf8, "[a]\n" + kBeijingUtf8, "[a]\n" + kBeijingUtf8},
        {"byte-order mark removed", utf8, kBom + "[a]\nk=" + kBeijingUtf8, "[a]\nk=" + kBeijingUtf8},
        {"only the leading mark", utf8, kBom + kBom + "x", kBom + "x"},
        {"GBK file on a UTF-8 desktop", utf8, "[a]\nk=" + kBeijingGbk, "[a]\nk=" + kBeijingUtf8},
        {"neither UTF-8 nor GB18030 stays", utf8, "k=\xFF\xFF", "k=\xFF\xFF"},
        {"plain GBK", gbk, "k=" + kBeijingGbk, "k=" + kBeijingGbk},
        {"UTF-8 with a mark under GBK", gbk, kBom + "k=" + kBeijingUtf8, "k=" + kBeijingGbk},
        {"empty", utf8, "", ""},
        {"only a mark", gbk, kBom, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DecodeLocalText(row.bytes, row.codePage), row.text) << row.name;
    // GB18030 text that the code page cannot hold whole (a four-byte form, a character of the
    // user-defined area) keeps its bytes, so that reading and writing it again loses nothing; its
    // two-byte characters are GBK's anyway. Where the code page holds it all, it is converted.
    EXPECT_EQ(DecodeLocalText(kBeijingGbk + emojiGb18030 + "z", gbk), kBeijingGbk + emojiGb18030 + "z");
    EXPECT_EQ(DecodeLocalText("\xFB\xFB\r\n", gbk), "\xFB\xFB\r\n");
    EXPECT_EQ(DecodeLocalText(kBeijingGbk + emojiGb18030, utf8), kBeijingUtf8 + "\xF0\x9F\x98\x80");
}

} // namespace
} // namespace tw
