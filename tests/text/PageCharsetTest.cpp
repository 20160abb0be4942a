// Which charset a page declares, and the decoding of pages in a named set into the code page.
#include "text/PageCharset.hpp"

#include "text/Error.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(DeclaredCharset, HeaderThenFirstMetaTagWithinTheFirst4096Bytes) {
    const std::string padding(4096, ' ');
    struct Row {
        std::string contentType;
        std::string body;
        std::string expected;
    } rows[] = {
        {"text/html; charset=GBK", "<meta charset=\"big5\">", "gbk"},
        {"text/html;charset=\"gb2312\"", "", "gb2312"},
        {"text/html", "<META Charset='gb18030'>", "gb18030"},
        {"", "<meta charset=big5><meta charset=\"gbk\">", "big5"},
        {"", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">", "gbk"},
        {"", "<meta name=\"x\"><p>charset=gbk</p><meta charset=\"big5\">", "big5"},
        {"", "<p>charset=gbk</p>", ""},
        {"", padding + "<meta charset=\"gbk\">", ""},
        {"text/html; charset=", "<meta charset=\"gbk\">", "gbk"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DeclaredCharset(row.contentType, row.body), row.expected) << row.contentType << " | " << row.body;
}

// The look browsers make for a page's <meta> charset: comments, attributes and their quoting read
// as a browser reads them, an unknown label passed over, the first 4096 bytes only.
TEST(DeclaredCharset, MetaTagsAsBrowsersFindThem) {
    const auto padded = [](std::size_t tagEnd, const std::string& tag) {
        return std::string(tagEnd - tag.size(), ' ') + tag;
    };
    struct Row {
        const char* what;
        std::string body;
        std::string expected;
    } rows[] = {
        {"comment", "<!-- <meta charset=\"gbk\"> -->", ""},
        {"comment, then a tag", "<!-- <meta charset=\"gbk\"> --><meta charset=\"big5\">", "big5"},
        {"comment <!-->", "<!--><meta charset=\"gbk\">", "gbk"},
        {"comment <!--->", "<!---><meta charset=\"gbk\">", "gbk"},
        {"comment holding --", "<!-- a -- b <meta charset=gbk> --><meta charset=big5>", "big5"},
        {"comment not closed", "<!-- <meta charset=\"gbk\">", ""},
        {"description", "<meta name=\"description\" content=\"车票 charset=gbk\">", ""},
        {"content without http-equiv", "<meta content=\"text/html; charset=gbk\">", ""},
        {"other http-equiv", "<meta http-equiv=\"refresh\" content=\"5; charset=gbk\">", ""},
        {"http-equiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">", "gbk"},
        {"http-equiv after content", "<meta content=\"text/html; charset=gbk\" http-equiv=\"content-type\">", "gbk"},
        {"http-equiv unquoted", "<meta http-equiv=content-type content=text/html;charset=gbk>", "gbk"},
        {"other meta, then a tag", "<meta name=\"x\" content=\"charset=gbk\"><meta charset=\"big5\">", "big5"},
        {"in another attribute's name", "<meta name=\"charset=gbk\" charset=\"big5\">", "big5"},
        {"in a value", "<meta data-x=\"charset=gbk\">", ""},
        {"a tag in a value", "<div title=\"<meta charset=gbk>\"></div><meta charset=big5>", "big5"},
        {"in the text", "<p>charset=gbk</p>", ""},
        {"in a script", "<script>var charset=\"gbk\";</script>", ""},
        {"img", "<img alt=\"\" charset=\"gbk\">", ""},
        {"metadata", "<metadata charset=\"gbk\">", ""},
        {"<meta>", "<meta><p charset=gbk>", ""},
        {"spaces in the quotes", "<meta charset=\" gbk \">", "gbk"},
        {"single quotes", "<meta charset='gbk'>", "gbk"},
        {"unquoted", "<meta charset=gbk>", "gbk"},
        {"spaces around =", "<meta charset = \"gbk\" >", "gbk"},
        {"/ before the attribute", "<meta/charset=gbk>", "gbk"},
        {"letter case", "<META CHARSET=\"GBK\">", "gbk"},
        {"quoted in content", "<meta http-equiv=\"Content-Type\" content='text/html; charset=\"gbk\"'>", "gbk"},
        {"open quote in content", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset='gbk\">", ""},
        {"spaces in content", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset = gbk ; x\">", "gbk"},
        {"quote not closed", "<meta charset=\"gbk", ""},
        {"the first of two", "<meta charset=\"gbk\" charset=\"big5\">", "gbk"},
        {"unknown label", "<meta charset=\"no-such-set\"><meta charset=\"gbk\">", "gbk"},
        {"utf-32 is no label", "<meta charset=\"utf-32\"><meta charset=\"gbk\">", "gbk"},
        {"unknown in content", "<meta http-equiv=\"content-type\" content=\"charset=bogus\"><meta charset=big5>",
         "big5"},
        {"unknown charset before content",
         "<meta charset=\"foo\" http-equiv=\"content-type\" content=\"charset=gbk\"><meta charset=big5>", "big5"},
        {"utf-16", "<meta charset=\"utf-16le\">", "utf-8"},
        {"x-user-defined", "<meta charset=\"x-user-defined\">", "windows-1252"},
        {"ends at byte 4096", padded(4096, "<meta charset=\"gbk\">"), "gbk"},
        {"ends at byte 4097", padded(4097, "<meta charset=\"gbk\">"), ""},
        {"comment past byte 4096", "<!--" + std::string(4096, ' ') + "--><meta charset=gbk>", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DeclaredCharset("", row.body), row.expected) << row.what << ": " << row.body;
    // A UTF-8 page with a tag of GBK left in a comment reads as UTF-8.
    EXPECT_EQ(PageDecoder("auto", CodePage::Utf8()).Decode("<!-- <meta charset=\"gbk\"> -->北京", ""),
              "<!-- <meta charset=\"gbk\"> -->北京");
}

TEST(PageDecoder, NamedSetsConvertThroughUnicodeWithReplacement) {
    const std::string gbk = "\xB1\xB1\xBE\xA9"; // 北京
    // "\x81" cut short at the end and "\xFF" are no GBK characters.
    EXPECT_EQ(PageDecoder("gbk", CodePage::Utf8()).Decode(gbk + "\xFF-" + gbk + "\x81", ""),
              "北京\xEF\xBF\xBD-北京\xEF\xBF\xBD");
    EXPECT_EQ(PageDecoder("GBK", CodePage::Gbk()).Decode(gbk + "\xFF", ""), gbk + "?");
    EXPECT_EQ(PageDecoder("big5", CodePage::Utf8()).Decode("\xA5\x5F\xA8\xCA", ""), "北京");
    // UTF-8 pages under a GBK code page, whatever the page says.
    EXPECT_EQ(PageDecoder("utf-8", CodePage::Gbk()).Decode("北京", "text/html; charset=big5"), gbk);
}

// A page of many pieces reads as the page converted whole: bad bytes and characters on every side
// of the piece boundaries, a line longer than a piece, a page without a line break, into both
// code pages.
TEST(PageDecoder, LargePagesReadAsConvertedWhole) {
    std::string lines;
    for (int i = 0; lines.size() < 300000; ++i) {
        lines += "<h3>\xB1\xB1\xBE\xA9 " + std::to_string(i) + (i % 97 == 0 ? "\xFF\x81" : "") + "</h3>";
        lines += i % 5000 == 0 ? std::string(70000, 'x') + "\xB1\xB1" : "";
        lines += i % 3 == 0 ? "\r\n" : "\n";
    }
    std::string oneLine = "a"; // two-byte characters across every even offset
    while (oneLine.size() < 200000)
        oneLine += "\xBE\xA9";
    std::string shortLines; // and a line break now and then
    for (std::size_t i = 0; i < 20000; ++i)
        shortLines += i % 7 == 0 ? "\n\xB1\xB1" : "\xBE\xA9\xBE";
    const std::string pages[] = {lines, oneLine, shortLines, lines + "\xB1",
                                 "\n" + lines.substr(0, 65535) + "\xB1\xB1\n"};
    for (const CodePage& codePage : {CodePage::Utf8(), CodePage::Gbk()}) {
        for (const char* set : {"gbk", "gb18030", "big5"}) {
            const CodePage named = CodePage::Named(set);
            for (const std::string& page : pages)
                EXPECT_TRUE(PageDecoder(set, codePage).Decode(page, "") == codePage.FromUtf16(named.ToUtf16(page)))
                    << set << " into " << codePage.Name() << ", " << page.size() << " bytes";
        }
    }
}

TEST(PageDecoder, AutoFollowsTheDeclarationAndReadsGbkAsGb18030) {
    const PageDecoder decoder("AUTO", CodePage::Utf8());
    // "\x81\x30\x81\x30" is a four-byte GB18030 character (U+0080) that GBK lacks.
    EXPECT_EQ(decoder.Decode("\xB1\xB1\x81\x30\x81\x30", "text/html; charset=gbk"), "北\xC2\x80");
    // 镕 ("\xE9\x46") is in GBK but not in GB2312.
    EXPECT_EQ(decoder.Decode("<meta charset=gb2312>\xB1\xB1\xE9\x46", ""), "<meta charset=gb2312>北镕");
    EXPECT_EQ(decoder.Decode("\xB1\xB1", ""), "\xEF\xBF\xBD\xEF\xBF\xBD"); // nothing declared: UTF-8
    EXPECT_EQ(decoder.Decode("北", "text/html; charset=no-such-set"), "北");
}

// A byte-order mark wins over the header and the <meta> tag; a <meta> tag that names UTF-16 or
// UTF-32 was read as bytes, so the page is UTF-8.
TEST(PageDecoder, AutoDecidesAsBrowsersDo) {
    const auto utf16 = [](const std::u16string& text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    const struct {
        std::string body, contentType, expected;
    } rows[] = {
        {"\xEF\xBB\xBF北", "text/html; charset=gbk", "北"},
        {utf16(u"<meta charset=gbk>北京", false), "text/html; charset=gbk", "<meta charset=gbk>北京"},
        {utf16(u"<meta charset=gbk>北京", true), "", "<meta charset=gbk>北京"},
        {utf16(u"北", false) + "\x41", "", "北\xEF\xBF\xBD"}, // an odd last byte
        {"<meta charset=utf-16>北", "", "<meta charset=utf-16>北"},
        {"<meta charset=\"UTF-16LE\">北", "", "<meta charset=\"UTF-16LE\">北"},
        {"<meta http-equiv=content-type content=\"text/html; charset=utf-32\">北", "",
         "<meta http-equiv=content-type content=\"text/html; charset=utf-32\">北"},
    };
    const PageDecoder decoder("auto", CodePage::Utf8());
    for (const auto& row : rows)
        EXPECT_EQ(decoder.Decode(row.body, row.contentType), row.expected) << row.body;
    // Into a GBK code page as well.
    EXPECT_EQ(PageDecoder("auto", CodePage::Gbk()).Decode(utf16(u"北", true), ""), "\xB1\xB1");
}

TEST(PageDecoder, UnknownNameFailsNamingTheValue) {
    try {
        PageDecoder("no-such-set", CodePage::Utf8());
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Unknown page character set: 'no-such-set'");
    }
}

} // namespace
} // namespace tw
