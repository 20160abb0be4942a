#include "text/CodePage.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tw {
namespace {

const std::string kBeijingUtf8 = "\xE5\x8C\x97\xE4\xBA\xAC"; // 北京
const std::string kBeijingGbk = "\xB1\xB1\xBE\xA9";
const std::string kFffdUtf8 = "\xEF\xBF\xBD";

TEST(CodePage, RoundTripsChineseUnderUtf8AndGbk) {
    const CodePage utf8 = CodePage::Utf8(), gbk = CodePage::Gbk();
    EXPECT_EQ(utf8.ToUtf16(kBeijingUtf8), u"北京");
    EXPECT_EQ(gbk.ToUtf16(kBeijingGbk), u"北京");
    EXPECT_EQ(gbk.FromUtf16(u"北京"), kBeijingGbk);
    EXPECT_EQ(utf8.FromUtf16(u"北京"), kBeijingUtf8);
}

TEST(CodePage, ReplacesWhatItCannotConvert) {
    const CodePage gbk = CodePage::Gbk();
    // An emoji has no GBK form: it becomes a substitute, never a lost or cut text.
    const std::string out = gbk.FromUtf16(u"a\U0001F600b");
    EXPECT_EQ(out.front(), 'a');
    EXPECT_EQ(out.back(), 'b');
    EXPECT_GT(out.size(), 2u);
    // A lone GBK lead byte, and a byte that starts no GBK character, read as U+FFFD.
    EXPECT_EQ(gbk.ToUtf16("a\xB1"), u"a\uFFFD");
    EXPECT_EQ(gbk.ToUtf16("\xFF\xB1 \xB1\xB1"), u"\uFFFD\uFFFD 北");
    EXPECT_EQ(CodePage::Utf8().FromUtf16(std::u16string(1, char16_t(0xD800))), kFffdUtf8);
}

// A page in a set it does not hold (a UTF-8 page read as GBK) is mostly bytes the set cannot read:
// each becomes U+FFFD at a cost that does not grow with the text's length, so a large page is read
// in about the time of one pass over it, not in hours.
TEST(CodePage, ATextOfUnreadableBytesReadsInOnePass) {
#ifdef NDEBUG
    constexpr std::size_t kBytes = 8u << 20;
#else
    constexpr std::size_t kBytes = 2u << 20; // the unoptimised sanitizer build
#endif
    const CodePage gbk = CodePage::Gbk();
    const std::string unreadable(kBytes, '\xFF');
    EXPECT_EQ(gbk.ToUtf16(unreadable), std::u16string(kBytes, u'\uFFFD'));
    const std::string utf8 = gbk.ToUtf8(unreadable);
    EXPECT_EQ(utf8.size(), 3 * kBytes);
    EXPECT_EQ(utf8.substr(utf8.size() - 3), kFffdUtf8);
}

// Every length of UTF-8 form, its edges, surrogate pairs and lone surrogates.
TEST(CodePage, Utf16ToUtf8AtTheEdgesOfEachLength) {
    const struct {
        std::u16string text;
        std::string utf8;
    } rows[] = {
        {u"\u007F\u0080", "\x7F\xC2\x80"},
        {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        {u"\uFFFFa", "\xEF\xBF\xBF"
                     "a"},
        {u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {std::u16string{char16_t(0xDC00), char16_t(0xD800), u'a'}, kFffdUtf8 + kFffdUtf8 + "a"},
        {std::u16string{char16_t(0xD800)}, kFffdUtf8},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Utf16ToUtf8(row.text), row.utf8) << row.utf8;
}

// Straight into UTF-8, bytes the set cannot read replaced as through UTF-16.
TEST(CodePage, ToUtf8AsThroughUtf16) {
    const std::string bytes[] = {kBeijingGbk, "a\xB1", "\xFF\xB1 \xB1\xB1\x81", "", "\x81\x30\x81\x30x"};
    for (const char* name : {"GBK", "GB18030", "BIG5"}) {
        const CodePage set = CodePage::Named(name);
        for (const std::string& text : bytes)
            EXPECT_EQ(set.ToUtf8(text), Utf16ToUtf8(set.ToUtf16(text))) << name << " " << text;
    }
    EXPECT_EQ(CodePage::Gbk().ToUtf8(kBeijingGbk + "\xFF"), kBeijingUtf8 + kFffdUtf8);
    EXPECT_EQ(CodePage::Utf8().ToUtf8("a\xFF"), "a" + kFffdUtf8);
}

TEST(DecodeUtf8Body, KeepsThePageAroundBadBytes) {
    struct Row {
        std::string body;
        std::string utf8;
    } rows[] = {
        {"plain", "plain"},
        {kBeijingUtf8, kBeijingUtf8},
        {"a\xF0\x9F\x98\x80z", "a\xF0\x9F\x98\x80z"}, // four-byte sequence decodes
        {"a\x80z", "a" + kFffdUtf8 + "z"},            // stray continuation byte
        {"a\xE5\x8Cz", "a" + kFffdUtf8 + "z"},        // cut sequence: one maximal ill-formed part
        {"a\xE5\x8C", "a" + kFffdUtf8},               // cut by the end of the body
        {"a\xE5\x8C\xE5", "a" + kFffdUtf8 + kFffdUtf8},
        {"\xC3\xA9\xC3", "\xC3\xA9" + kFffdUtf8},
        {"\xEF\xBF\xBD\xEE\x80\x80\xE1\x80\x80", "\xEF\xBF\xBD\xEE\x80\x80\xE1\x80\x80"}, // U+FFFD, U+E000, U+1000 pass
        {"\xFF", kFffdUtf8},
        {std::string("a\0b", 3), std::string("a\0b", 3)}, // NUL passes; the line split stops there
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DecodeUtf8Body(row.body, CodePage::Utf8()), row.utf8) << ::testing::PrintToString(row.body);
        // Under GBK the same page reads as the same characters.
        const CodePage gbk = CodePage::Gbk();
        EXPECT_EQ(DecodeUtf8Body(row.body, gbk), gbk.FromUtf16(CodePage::Utf8().ToUtf16(row.utf8)))
            << ::testing::PrintToString(row.body);
    }
    EXPECT_EQ(DecodeUtf8Body(kBeijingUtf8 + "\xFF", CodePage::Gbk()), kBeijingGbk + "?");
    // Bad bytes behind ASCII runs of every length around the eight-byte steps of the scan.
    for (std::size_t k = 0; k < 20; ++k) {
        const std::string ascii(k, 'a');
        EXPECT_EQ(DecodeUtf8Body(ascii + "\x80" + ascii, CodePage::Utf8()), ascii + kFffdUtf8 + ascii) << k;
        EXPECT_FALSE(IsWellFormedUtf8(ascii + "\xC0" + ascii)) << k;
        EXPECT_TRUE(IsWellFormedUtf8(ascii + kBeijingUtf8 + ascii)) << k;
    }
}

// The Unicode standard's well-formed sequences: overlong forms, surrogates and sequences past
// U+10FFFF are ill-formed, and each maximal ill-formed part becomes one U+FFFD.
TEST(DecodeUtf8Body, IllFormedSequencesAsTheUnicodeStandardDefinesThem) {
    const std::string r = kFffdUtf8;
    const std::pair<std::string, std::string> rows[] = {
        {"\xC0\x80", r + r},                                           // overlong NUL
        {"\xC1\xBF", r + r},                                           // overlong
        {"\xE0\x80\xAF", r + r + r},                                   // overlong "/"
        {"\xF0\x80\x80\xAF", r + r + r + r},                           // overlong "/"
        {"\xED\xA0\x80", r + r + r},                                   // surrogate U+D800
        {"\xED\xBF\xBF", r + r + r},                                   // surrogate U+DFFF
        {"\xF4\x90\x80\x80", r + r + r + r},                           // U+110000
        {"\xF5\x80\x80\x80", r + r + r + r},                           // no such lead byte
        {"\xF1\x80\x80z", r + "z"},                                    // a cut four-byte sequence is one part
        {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", r + r + r + r + "A"}, // the standard's own example
        {"\xED\x9F\xBF", "\xED\x9F\xBF"},                              // U+D7FF
        {"\xEE\x80\x80", "\xEE\x80\x80"},                              // U+E000
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},                      // U+10FFFF
        {"\xE0\xA0\x80", "\xE0\xA0\x80"},                              // U+0800
        {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},                      // U+10000
        {kFffdUtf8, kFffdUtf8},                                        // a real U+FFFD stays one
    };
    const CodePage gbk = CodePage::Gbk();
    for (const auto& [bytes, utf8] : rows) {
        const std::string body = "x" + bytes + "y";
        EXPECT_EQ(DecodeUtf8Body(body, CodePage::Utf8()), "x" + utf8 + "y") << ::testing::PrintToString(bytes);
        EXPECT_EQ(Utf8ToUtf16(body), u"x" + Utf8ToUtf16(utf8) + u"y") << ::testing::PrintToString(bytes);
        EXPECT_EQ(IsWellFormedUtf8(body), bytes == utf8) << ::testing::PrintToString(bytes);
        // Under GBK nothing turns into NUL or "/", so the page goes on after the bad bytes.
        const std::string local = DecodeUtf8Body(body, gbk);
        EXPECT_EQ(local.find('\0'), std::string::npos) << ::testing::PrintToString(bytes);
        EXPECT_EQ(local.find('/'), std::string::npos) << ::testing::PrintToString(bytes);
        EXPECT_EQ(local.back(), 'y') << ::testing::PrintToString(bytes);
    }
}

// Bad and good sequences at every offset of the 16- and 64-byte ASCII steps, inside the page and at
// its end (a sequence cut by the end of the body), read as the character-by-character decoder reads
// them.
TEST(DecodeUtf8Body, AtEveryOffsetOfTheAsciiSteps) {
    const std::string sequences[] = {"\xE4\xB8\xAD", "\xE4\xB8",         "\xC2",     "\xC2\xA9",    "\x80",
                                     "\xED\xA0\x80", "\xF0\x9F\x98\x80", "\xF0\x9F", "\xE0\x80\xAF"};
    for (const std::string& sequence : sequences) {
        for (std::size_t offset = 0; offset < 150; ++offset) {
            for (const std::string& tail : {std::string(), std::string(70, 'z'), std::string("\xE4\xB8\xAD")}) {
                const std::string body = std::string(offset, 'a') + sequence + tail;
                const std::string expected = Utf16ToUtf8(Utf8ToUtf16(body));
                ASSERT_EQ(DecodeUtf8Body(body, CodePage::Utf8()), expected)
                    << ::testing::PrintToString(sequence) << " at " << offset << " + " << tail.size();
                ASSERT_EQ(IsWellFormedUtf8(body), expected == body)
                    << ::testing::PrintToString(sequence) << " at " << offset << " + " << tail.size();
            }
        }
    }
}

// Pages that mix short ASCII runs with characters of every length, well-formed or not, with the
// bad sequence at every offset of the 16-byte blocks a well-formed run is checked in and behind
// runs of every kind of character, read as the character-by-character decoder reads them.
TEST(DecodeUtf8Body, MixedRunsAsTheCharacterByCharacterDecoderReadsThem) {
    const std::vector<std::string> good = {"a",
                                           "<p>",
                                           " 12-5 ",
                                           "\xC2\xA9",
                                           "\xDF\xBF",
                                           "\xE4\xB8\xAD",
                                           "\xE0\xA0\x80",
                                           "\xED\x9F\xBF",
                                           "\xEE\x80\x80",
                                           kFffdUtf8,
                                           "\xF0\x90\x80\x80",
                                           "\xF0\x9F\x98\x80",
                                           "\xF4\x8F\xBF\xBF"};
    const std::vector<std::string> bad = {"\x80",
                                          "\xBF",
                                          "\xC0\x80",
                                          "\xC1\xBF",
                                          "\xC2",
                                          "\xC2z",
                                          "\xE0\x80\xAF",
                                          "\xE0\x9F\xBF",
                                          "\xED\xA0\x80",
                                          "\xE4\xB8",
                                          "\xE4\xB8\xAD\xAD",
                                          "\xF0\x8F\xBF\xBF",
                                          "\xF4\x90\x80\x80",
                                          "\xF0\x9F",
                                          "\xF0\x9F\x98",
                                          "\xF5\x80\x80\x80",
                                          "\xFF",
                                          "\xC2\xA9\x80\x80"};
    const auto check = [](const std::string& body) {
        const std::string expected = Utf16ToUtf8(Utf8ToUtf16(body));
        ASSERT_EQ(DecodeUtf8Body(body, CodePage::Utf8()), expected) << ::testing::PrintToString(body);
        ASSERT_EQ(IsWellFormedUtf8(body), expected == body) << ::testing::PrintToString(body);
    };
    // Behind "a" and a run of one kind of character, the bad sequence (or none) at every offset.
    for (const std::string& run : good) {
        for (std::size_t count = 0; count < 20; ++count) {
            std::string prefix = "a";
            for (std::size_t k = 0; k < count; ++k)
                prefix += run;
            check(prefix);
            for (const std::string& sequence : bad)
                for (const std::string& tail :
                     {std::string(), std::string("\xE4\xB8\xAD b \xE4\xB8\xAD"), std::string(20, 'z')})
                    check(prefix + sequence + tail);
        }
    }
    // Random pages of good pieces with now and then a bad one.
    std::mt19937 random(38);
    for (int page = 0; page < 3000; ++page) {
        std::string body;
        const std::size_t pieces = random() % 60;
        for (std::size_t k = 0; k < pieces; ++k)
            body += random() % 25 == 0 ? bad[random() % bad.size()] : good[random() % good.size()];
        check(body);
    }
}

TEST(CodePage, PlainAsciiLocaleMeansUtf8) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows code page is the system's, not the locale's";
#else
    const std::string saved = setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "POSIX"}) {
        ASSERT_NE(setlocale(LC_ALL, locale), nullptr) << locale;
        EXPECT_TRUE(CodePage::FromLocale().IsUtf8()) << locale;
    }
    setlocale(LC_ALL, saved.c_str());
#endif
}

} // namespace
} // namespace tw

namespace tw {
namespace {

TEST(DecodeUtf8Body, ABodyReadInPartsSideBySideReadsAsAWhole) {
    // Bodies of ASCII, Chinese and four-byte characters with ill-formed bytes among them, read in
    // parts cut before ASCII bytes (as small as a byte): the same bytes as read whole.
    const std::string pieces[] = {"a",        "<p>",  "\n",   kBeijingUtf8,   "\xF0\x9F\x98\x80",   "\x80",
                                  "\xE5\x8C", "\xFF", "\xC3", "\xEF\xBF\xBD", std::string(1, '\0'), "\xED\xA0\x80"};
    std::mt19937 random(5);
    for (int round = 0; round < 120; ++round) {
        std::string body;
        const int length = static_cast<int>(random() % 200);
        for (int i = 0; i < length; ++i)
            body += pieces[random() % (round % 3 == 0 ? 12 : 5)]; // a third of the bodies have ill-formed bytes
        const std::string whole = ReplaceIllFormedUtf8(body, 1);
        for (std::size_t parts : {2, 3, 7, 16})
            EXPECT_EQ(ReplaceIllFormedUtf8(body, parts), whole) << ::testing::PrintToString(body) << " in " << parts;
    }
    // A body as large as is read side by side.
    std::string large;
    while (large.size() < kSideBySideUtf8Bytes)
        large += "<li>" + kBeijingUtf8 + (large.size() % 7 == 0 ? "\x80" : "") + "</li>\n";
    EXPECT_EQ(DecodeUtf8Body(large, CodePage::Utf8()), ReplaceIllFormedUtf8(large, 1));
}

} // namespace
} // namespace tw
