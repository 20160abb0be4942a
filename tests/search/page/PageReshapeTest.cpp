#include "search/page/PageReshape.hpp"

#include "search/page/CharacterReferences.hpp"
#include "search/page/TagBreaks.hpp"

#include "text/Error.hpp"
#include "text/Text.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

std::string Gbk(std::u16string_view text) {
    return CodePage::Gbk().FromUtf16(text);
}

TEST(CharacterReferences, DecodedIntoTheCodePage) {
    struct Row {
        const char* text;
        std::string utf8; // under a UTF-8 code page
        std::string gbk;  // under GBK
    } rows[] = {
        {"&lt;b&gt; &amp;amp; &quot;", "<b> &amp; \"", "<b> &amp; \""},
        {"138&nbsp;0000 &#160;&#xA0;", "138 0000   ", "138 0000   "},
        {"&#19978;&#x4e0a;&#X6D77;", "上上海", Gbk(u"上上海")},
        {"&hellip;&NotEqualTilde;", "…\u2242\u0338", Gbk(u"…") + "??"},
        // Characters whose UTF-8 holds the byte A0 (U+00E0, U+0420) are no no-break space.
        {"&agrave;&Rcy;&#xe0;", "àРà", Gbk(u"àРà")},
        // A character GBK lacks: whatever the code page makes of it elsewhere.
        {"&#x1F600;", "\U0001F600", Gbk(u"\U0001F600")},
        {"&#150;", "–", Gbk(u"–")},
        {"&#159;&#x9f;", "ŸŸ", Gbk(u"ŸŸ")},
        // No character: U+FFFD; control characters (line breaks among them) become spaces.
        {"&#0;&#xD800;&#99999999999;", "\uFFFD\uFFFD\uFFFD", "???"},
        {"a&#10;b&#13;&#x9;c", "a b  c", "a b  c"},
        // What is no reference stays as written.
        {"&copy 2024 & &; &#; &#x; &#12a; &unknown; &Amp; a&b", "&copy 2024 & &; &#; &#x; &#12a; &unknown; &Amp; a&b",
         "&copy 2024 & &; &#; &#x; &#12a; &unknown; &Amp; a&b"},
        {"&amp", "&amp", "&amp"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DecodeCharacterReferences(row.text, CodePage::Utf8()), row.utf8) << row.text;
        EXPECT_EQ(DecodeCharacterReferences(row.text, CodePage::Gbk()), row.gbk) << row.text;
    }
    // Numbers 0x80 to 0x9F name the characters of Windows-1252 (as the system's converter reads
    // that set), and the C1 control of that number where Windows-1252 has no character.
    const CodePage windows1252 = CodePage::Named("WINDOWS-1252");
    for (int n = 0x80; n <= 0x9F; ++n) {
        const std::u16string fromSet = windows1252.ToUtf16(std::string(1, static_cast<char>(n)));
        ASSERT_EQ(fromSet.size(), 1u) << n;
        const char16_t named = fromSet[0] == u'\uFFFD' || fromSet[0] == n ? static_cast<char16_t>(n) : fromSet[0];
        EXPECT_EQ(DecodeCharacterReferences("&#" + std::to_string(n) + ";", CodePage::Utf8()),
                  Utf16ToUtf8(std::u16string(1, named)))
            << n;
    }
    // GBK text around a reference is kept byte for byte.
    EXPECT_EQ(DecodeCharacterReferences(Gbk(u"北京&nbsp;上海"), CodePage::Gbk()), Gbk(u"北京 上海"));
}

// The lines of 'text', each cut again before its tags as 'breaktags' asks.
StringList TagLines(std::string_view text) {
    StringList lines;
    ForEachLine(text, [&](std::string_view line) {
        ForEachTagLine(line, [&](std::string_view piece) { lines.emplace_back(piece); });
    });
    return lines;
}

StringList PageLines(std::string_view text) {
    StringList lines;
    ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

// The lines are those of the page with a line break put before every tag not at a line start.
TEST(ForEachTagLine, EveryTagNotAtALineStartGetsALineBreak) {
    struct Row {
        std::string text, broken;
    } rows[] = {
        {"<ul><li>a</li></ul>", "<ul>\n<li>a\n</li>\n</ul>"},
        {"x\n<a>\r<b>\r\n<c>y<d>", "x\n<a>\r<b>\r\n<c>y\n<d>"},
        {"<<", "<\n<"},
        {"", ""},
        {"no tags", "no tags"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TagLines(row.text), PageLines(row.broken)) << row.text;
}

std::string Lines(std::string_view page, std::string_view path, std::string_view start = {},
                  const CodePage& codePage = CodePage::Utf8()) {
    PageFacts facts;
    std::string lines = JsonPageLines(page, path, start, codePage, facts);
    EXPECT_EQ(facts.NoListings, "") << page;
    return lines;
}

TEST(JsonPageLines, EachElementIsABlockOfKeyValueLines) {
    const std::string page = R"({"code":0,"data":{"items":[
        {"title":"北京-上海\n12-25 \u4e0a\"x\"","price":12.50,"n":-3,"big":18446744073709551615,
         "ok":true,"no":false,"gone":null,"seller":{"tel":"138","tags":["a",{"k":"v"}]},"e":[],"o":{}},
        "plain", 7],"items2":[{"x":1}]}})";
    EXPECT_EQ(Lines(page, "data.items"), "{\n"
                                         "title=北京-上海 12-25 上\"x\"\n"
                                         "price=12.50\n"
                                         "n=-3\n"
                                         "big=18446744073709551615\n"
                                         "ok=true\n"
                                         "no=false\n"
                                         "gone=null\n"
                                         "seller.tel=138\n"
                                         "seller.tags[0]=a\n"
                                         "seller.tags[1].k=v\n"
                                         "e=[]\n"
                                         "o={}\n"
                                         "}\n"
                                         "{\nplain\n}\n"
                                         "{\n7\n}\n");
    // The top value; CR LF in a string is one space; a NUL written as an escape is a space too.
    EXPECT_EQ(Lines(R"( [{"a":"x\r\ny\u0000z"}] )", ""), "{\na=x y z\n}\n");
    EXPECT_EQ(Lines("[]", ""), "");
    // Strings go into the code page.
    EXPECT_EQ(Lines(Gbk(u"[{\"标题\":\"北京\\u4e0a海\"}]"), "", {}, CodePage::Gbk()), Gbk(u"{\n标题=北京上海\n}\n"));
    // Only the first array at the path gives listings.
    EXPECT_EQ(Lines(R"({"l":[{"a":1}],"l":[{"a":2}]})", "l"), "{\na=1\n}\n");
}

TEST(JsonPageLines, AStartTextAndPagesWithoutListings) {
    const std::string page = "<script>var x = 1; window.__DATA__ = {\"list\":[{\"a\":1}]};</script>\n<p>{</p>";
    EXPECT_EQ(Lines(page, "list", "window.__DATA__ ="), "{\na=1\n}\n");
    struct Row {
        std::string page, path, start, why;
    } rows[] = {
        {page, "list", "__NEXT__ =", "holds no text '__NEXT__ =' where its JSON begins"},
        {R"({"data":{"other":[]}})", "data.items", "", "holds no JSON value at 'data.items'"},
        {R"({"data":{"items":{"a":1}}})", "data.items", "", "holds no JSON array at 'data.items'"},
        {R"({"data":[{"items":[1]}]})", "data.items", "", "holds no JSON value at 'data.items'"},
    };
    for (const auto& row : rows) {
        PageFacts facts;
        EXPECT_EQ(JsonPageLines(row.page, row.path, row.start, CodePage::Utf8(), facts), "") << row.page;
        EXPECT_EQ(facts.NoListings, row.why) << row.page;
    }
}

TEST(JsonPageLines, InvalidJsonNamesTheByteOffsetInThePage) {
    struct Row {
        std::string page, start;
        const CodePage codePage;
        std::string message;
    } rows[] = {
        {R"({"list":[{"a":1,}]})", "", CodePage::Utf8(),
         "Invalid JSON at byte offset 16 of the page: expected a string as the key of an object member"},
        // Without a start text the whole page must be the value.
        {"[1] x", "", CodePage::Utf8(), "Invalid JSON at byte offset 4 of the page: text after the JSON value"},
        // The offset counts the page's bytes, in its code page.
        {"上海=[1, tru]", "上海=", CodePage::Utf8(),
         "Invalid JSON at byte offset 14 of the page: not a value (true, false and null are the only words)"},
        {Gbk(u"上海=[\"上\", tru]"), Gbk(u"上海="), CodePage::Gbk(),
         "Invalid JSON at byte offset 15 of the page: not a value (true, false and null are the only words)"},
        {"{\"a\":", "", CodePage::Utf8(),
         "Invalid JSON at byte offset 5 of the page: the text ends where a value should begin"},
        {std::string(100000, '['), "", CodePage::Utf8(),
         "The JSON is nested deeper than 512 levels at byte offset 512 of the page"},
    };
    for (const auto& row : rows) {
        PageFacts facts;
        try {
            JsonPageLines(row.page, "", row.start, row.codePage, facts);
            ADD_FAILURE() << "no error: " << row.page.substr(0, 40);
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), row.message) << row.page.substr(0, 40);
        }
    }
    // Keys nested long: each leaf repeats them, so the lines are capped.
    std::string longKeys = "[{\"" + std::string(1000, 'k') + "\":{";
    for (int i = 0; i < 2000; ++i)
        longKeys += (i ? ",\"" : "\"") + std::to_string(i) + "\":1";
    longKeys += "}}]";
    PageFacts facts;
    EXPECT_THROW(JsonPageLines(longKeys, "", "", CodePage::Utf8(), facts), Error);
}

SiteProfile WithOptions(int breakTags, std::optional<std::string> json, int entities,
                        std::string pageCharset = "utf-8") {
    SiteProfile profile;
    profile.Options.BreakTags = breakTags;
    profile.Options.Json = std::move(json);
    profile.Options.Entities = entities;
    profile.Options.PageCharset = std::move(pageCharset);
    return profile;
}

// A JSON error names its place in the page as the site sent it, whatever set the page is read in
// and whatever the program's code page: the decoded text's offset counted back into the page.
TEST(PageReshaper, AJsonErrorNamesItsByteOffsetInThePageAsSent) {
    const std::u16string json = u"{\"list\":[{\"t\":\"北京-上海\"},x]}";
    struct Row {
        const char* name;
        std::string page;
        std::string charset;
        CodePage codePage;
    } rows[] = {
        {"UTF-8, UTF-8 code page", Utf16ToUtf8(json), "utf-8", CodePage::Utf8()},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + Utf16ToUtf8(json), "auto", CodePage::Utf8()},
        {"UTF-8 read into GBK", Utf16ToUtf8(json), "utf-8", CodePage::Gbk()},
        {"GBK read into UTF-8", Gbk(json), "gbk", CodePage::Utf8()},
        {"GBK read into GBK", Gbk(json), "gbk", CodePage::Gbk()},
    };
    for (const Row& row : rows) {
        std::string page = row.page;
        SiteProfile profile = WithOptions(0, "list", 0, row.charset);
        try {
            PageReshaper(profile, row.codePage).Reshape(page, "");
            ADD_FAILURE() << row.name << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid JSON at byte offset " + std::to_string(row.page.find('x')) +
                                                 " of the page: expected a value")
                << row.name;
        }
    }
}

TEST(PageReshaper, StepsInTheirOrderAndOnlyWhenAsked) {
    const std::string page = "<li>&lt;b&gt;x&amp;y</li>";
    struct Row {
        const char* name;
        SiteProfile profile;
        std::string page, text;
    } rows[] = {
        {"no switch: the decoded body", WithOptions(0, {}, 0), page + "\xff", page + "\uFFFD"},
        // (The gatherer breaks the tags and decodes the references in block lines:
        // ReferencesInBlocksTest.cpp, the gathering table of SearchRunTest.cpp.)
        {"tags and character references left as written", WithOptions(1, {}, 1), page, page},
        {"JSON lines", WithOptions(1, "", 1), R"([{"t":"<i>a&amp;b</i>"}])", "{\nt=<i>a&amp;b</i>\n}\n"},
        {"the character set", WithOptions(0, {}, 1, "gbk"), Gbk(u"上&#x6d77;"), "上&#x6d77;"},
    };
    for (const auto& row : rows) {
        std::string text = row.page;
        PageReshaper(row.profile, CodePage::Utf8()).Reshape(text, "");
        EXPECT_EQ(text, row.text) << row.name;
    }
}

TEST(PageReshaper, TellsWhenThePageDeclaresAnotherCharacterSet) {
    struct Row {
        const char* readAs;
        const char* contentType;
        const char* head;
        std::string declared;
        bool differs;
    } rows[] = {
        {"utf-8", "text/html; charset=GBK", "", "gbk", true},
        {"utf-8", "", "<meta charset=\"gb2312\">", "gb2312", true},
        {"auto", "text/html; charset=GBK", "", "gbk", false},
        {"gbk", "", "<meta charset=\"gb2312\">", "gb2312", false},
        {"GB18030", "text/html; charset=gbk", "", "gbk", false},
        {"gb18030", "", "<meta charset=\"gb2312\">", "gb2312", false},
        {"gbk", "text/html; charset=x-gbk", "", "x-gbk", false},
        {"gb18030", "", "<meta charset=\"chinese\">", "chinese", false},
        {"utf-8", "", "<meta charset=\"unicode-1-1-utf-8\">", "unicode-1-1-utf-8", false},
        {"big5", "", "<meta charset=\"x-gbk\">", "x-gbk", true},
        {"gbk", "", "<meta charset=\"gb18030\">", "gb18030", true},
        {"gbk", "text/html; charset=utf-8", "", "utf-8", true},
        {"UTF8", "text/html; charset=utf-8", "", "utf-8", false},
        {"utf-8", "text/html", "", "", false},
    };
    for (const auto& row : rows) {
        std::string page = row.head;
        const PageFacts facts =
            PageReshaper(WithOptions(0, {}, 0, row.readAs), CodePage::Utf8()).Reshape(page, row.contentType);
        EXPECT_EQ(facts.DeclaredCharset, row.declared) << row.readAs << " " << row.contentType << row.head;
        EXPECT_EQ(facts.CharsetDiffers, row.differs) << row.readAs << " " << row.contentType << row.head;
    }
}

} // namespace
} // namespace tw
