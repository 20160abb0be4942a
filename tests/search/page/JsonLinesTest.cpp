#include "search/page/JsonLines.hpp"

#include "search/page/LibraryJsonLines.hpp"
#include "text/Error.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tw {
namespace {

// The lines, or the error's message.
std::string LinesOrError(std::string_view page, std::string_view path = "", std::string_view start = {},
                         const CodePage& codePage = CodePage::Utf8()) {
    PageFacts facts;
    try {
        return JsonPageLines(page, path, start, codePage, facts);
    } catch (const Error& e) {
        return std::string("error: ") + e.what();
    }
}

std::string Nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

std::string Repeated(std::string_view text, std::size_t times) {
    std::string repeated;
    while (times-- > 0)
        repeated += text;
    return repeated;
}

TEST(JsonPageLines, HandMadeEdgeCases) {
    struct Row {
        const char* name;
        std::string page, start, lines;
    } rows[] = {
        {"numbers as written", R"([-0, -0.0, 1e999, -1E+999, 0.5e-3, 18446744073709551616])", "",
         "{\n-0\n}\n{\n-0.0\n}\n{\n1e999\n}\n{\n-1E+999\n}\n{\n0.5e-3\n}\n{\n18446744073709551616\n}\n"},
        {"a surrogate pair", R"(["\ud83d\ude00"])", "", "{\n\U0001F600\n}\n"},
        {"a lone surrogate escape is U+FFFD", R"([{"a":"x\ud800y","b":"\udc00","c":"\ud800\u0041","d":"\ud83d"}])", "",
         "{\na=x\uFFFDy\nb=\uFFFD\nc=\uFFFDA\nd=\uFFFD\n}\n"},
        {"the other escapes", R"(["\/\\\"\b\f\t\n\r\u00e9"])", "", "{\n/\\\"     \u00e9\n}\n"},
        {"CR LF written as escapes is one space, in keys too", R"([{"k\r\nx":"a\r\nb\n\rc"}])", "",
         "{\nk x=a b  c\n}\n"},
        {"blanks of JSON everywhere", " \t\r\n[ \t\r\n{ \"a\" \n: 1 \r, \"b\":[ ] } \t] \n", "", "{\na=1\nb=[]\n}\n"},
        {"a byte-order mark before the value", "\xEF\xBB\xBF[1]", "", "{\n1\n}\n"},
        {"a byte-order mark after the start text", "x=\xEF\xBB\xBF[1];", "x=", "{\n1\n}\n"},
        {"with a start text the rest of the page is not read", "x=[1]}{ garbage", "x=", "{\n1\n}\n"},
        {"512 levels are read", Nested(512), "", "{\n" + Repeated("[0]", 510) + "=[]\n}\n"},
        {"513 are not, with the offset", Nested(513), "",
         "error: The JSON is nested deeper than 512 levels at byte offset 512 of the page"},
        {"the nesting offset counts from the page's start", "var d = " + Nested(600),
         "var d =", "error: The JSON is nested deeper than 512 levels at byte offset 520 of the page"},
        {"text after the value", "[1] x", "",
         "error: Invalid JSON at byte offset 4 of the page: text after the JSON value"},
        {"nothing", "", "",
         "error: Invalid JSON at byte offset 0 of the page: the text ends where a value should begin"},
        {"only blanks", " \n", "",
         "error: Invalid JSON at byte offset 2 of the page: the text ends where a value should begin"},
        {"a leading zero", "[01]", "",
         "error: Invalid JSON at byte offset 2 of the page: expected ',' or ']' after an array element"},
        {"no digit after the point", "[1.]", "",
         "error: Invalid JSON at byte offset 3 of the page: expected a digit after the number's decimal point"},
        {"no digit in the exponent", "[1e+]", "",
         "error: Invalid JSON at byte offset 4 of the page: expected a digit in the number's exponent"},
        {"a lone minus", "[-]", "", "error: Invalid JSON at byte offset 2 of the page: expected a digit in the number"},
        {"a plus sign", "[+1]", "", "error: Invalid JSON at byte offset 1 of the page: expected a value"},
        {"a word that is no literal", "[nul]", "",
         "error: Invalid JSON at byte offset 4 of the page: not a value (true, false and null are the only words)"},
        {"a raw control character in a string", "[\"a\tb\"]", "",
         "error: Invalid JSON at byte offset 3 of the page: a control character inside a string (it must be written "
         "as an escape)"},
        {"an unknown escape", R"(["a\x"])", "",
         "error: Invalid JSON at byte offset 4 of the page: not an escape of JSON"},
        {"a short \\u escape", R"(["\u12G4"])", "",
         "error: Invalid JSON at byte offset 6 of the page: expected four hex digits after \\u"},
        {"the page ends inside a string", "[\"abc", "",
         "error: Invalid JSON at byte offset 5 of the page: the text ends "
         "inside a string"},
        {"a missing colon", R"({"a" 1})", "",
         "error: Invalid JSON at byte offset 5 of the page: expected ':' after the "
         "member's key"},
        {"a trailing comma", R"({"a":1,})", "",
         "error: Invalid JSON at byte offset 7 of the page: expected a string as the key of an object member"},
        {"single quotes", "['a']", "", "error: Invalid JSON at byte offset 1 of the page: expected a value"},
        // Lines that outgrow the JSON read so far (written over the page, they catch up with the byte
        // being read): at once, and after a listing whose lines are shorter than its JSON.
        {"lines longer than the JSON from the start", "[0,\"a\",[1,2]]", "", "{\n0\n}\n{\na\n}\n{\n[0]=1\n[1]=2\n}\n"},
        {"the offset of an error after the lines caught up", "[0,0,0,0,0,0,x]", "",
         "error: Invalid JSON at byte offset 13 of the page: expected a value"},
        {"lines that catch up within a listing",
         "x= [{\"padding padding padding\" : \"b\"}, {\"k\":[1,2,3,4,5,6,7,8,9,10],\"s\":\"q\\\"r\"}]", "x=",
         "{\npadding padding padding=b\n}\n{\nk[0]=1\nk[1]=2\nk[2]=3\nk[3]=4\nk[4]=5\nk[5]=6\nk[6]=7\nk[7]=8\nk[8]=9\n"
         "k[9]=10\ns=q\"r\n}\n"},
        {"an error after they caught up within a listing", "x= [{\"padding padding\" : 1}, {\"k\":[1,2,3,4,5,6,tru]}]",
         "x=",
         "error: Invalid JSON at byte offset 50 of the page: not a value (true, false and null are the only words)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LinesOrError(row.page, "", row.start), row.lines) << row.name;
}

TEST(JsonPageLines, APageOfListingsBecomesItsLinesInItsOwnBuffer) {
    // A listing's lines are shorter than its JSON, so a page of listings needs no second buffer of
    // its size: the lines are written over it.
    std::string page = "{\"data\":{\"items\":[";
    for (int i = 0; i < 5000; ++i)
        page += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) +
                R"(,"title":"北京-上海 2-5 G1","seller":{"tel":"138"},"tags":["a","b"],"n":null})";
    page += "]}}";
    const std::string expected = *reference::LibraryJsonLines(page, "data.items", CodePage::Utf8());
    const char* const buffer = page.data();
    const std::size_t capacity = page.capacity();
    PageFacts facts;
    MakeJsonLines(page, "data.items", "", CodePage::Utf8(), facts);
    EXPECT_EQ(page, expected);
    EXPECT_EQ(page.data(), buffer);
    EXPECT_EQ(page.capacity(), capacity);
}

// Documents made at random (a fixed seed): listings under "data.items" among other values, with
// keys and strings of every kind of character and escape, numbers of every form, blanks of every
// kind. With 'forMutation' they hold no surrogate escape, no negative number and no large exponent, so
// that a changed byte cannot make a lone surrogate, -0 or a number past the double range, which the library reads
// otherwise than the program.
class DocumentMaker {
public:
    explicit DocumentMaker(unsigned seed) : random_(seed) {}

    std::string Make(bool forMutation) {
        forMutation_ = forMutation;
        std::string doc = Pick(4) == 0 ? "\xEF\xBB\xBF" : "";
        doc += "{" + Blank() + "\"code\":0," + Blank() + "\"data\":{\"items\":" + Listings() + "," + Blank() +
               String() + ":" + Value(1) + "}}" + Blank();
        return doc;
    }

    // Listings as the whole document: their lines soon outgrow the JSON read so far.
    std::string MakeListingsOnly() {
        forMutation_ = false;
        return Listings();
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    std::string Listings() {
        std::string listings = "[";
        for (int i = Pick(6); i > 0; --i) {
            listings += Pick(8) == 0 ? Scalar() : Object(0);
            if (i > 1)
                listings += "," + Blank();
        }
        return listings + "]";
    }

    std::string Blank() {
        static const char* kBlanks[] = {"", "", " ", "\n", "\r\n", "\t", "  \n  "};
        return kBlanks[Pick(7)];
    }

    std::string String() {
        static const char* kPieces[] = {
            "a",    "北京",       "上海 ",         "{",   "}",   "=",   "[0]",     ".",       "\\\"",    "\\\\",
            "\\/",  "\\n",        "\\r\\n",        "\\t", "\\b", "\\f", "\\u4e0a", "\\u0000", "\\u00e9", "\U0001F600",
            "\x7f", "急售{可议}", "{\\\"a\\\":1}", " ",   ""};
        std::string s = "\"";
        for (int n = Pick(6); n > 0; --n)
            s += kPieces[Pick(25)];
        if (!forMutation_ && Pick(5) == 0)
            s += "\\ud83d\\ude00";
        return s + "\"";
    }

    std::string Number() {
        static const char* kNumbers[] = {"0",
                                         "7",
                                         "12.50",
                                         "1e5",
                                         "2.5E-3",
                                         "1E+300",
                                         "18446744073709551615",
                                         "18446744073709551616",
                                         "123456789012345678901234567890",
                                         "0.0"};
        std::string n = kNumbers[Pick(10)];
        if (forMutation_ && n == "1E+300")
            n = "1E+3"; // one more digit must not take it past the double range
        if (!forMutation_ && n != "0" && n != "0.0" && Pick(3) == 0)
            n = "-" + n;
        return n;
    }

    std::string Scalar() {
        switch (Pick(6)) {
        case 0:
            return Number();
        case 1:
            return "true";
        case 2:
            return "false";
        case 3:
            return "null";
        default:
            return String();
        }
    }

    std::string Object(int depth) {
        std::string o = "{" + Blank();
        for (int n = Pick(5); n > 0; --n) {
            o += String() + Blank() + ":" + Blank() + Value(depth + 1);
            if (n > 1)
                o += "," + Blank();
        }
        return o + Blank() + "}";
    }

    std::string Array(int depth) {
        std::string a = "[";
        for (int n = Pick(4); n > 0; --n) {
            a += Blank() + Value(depth + 1);
            if (n > 1)
                a += ",";
        }
        return a + "]";
    }

    std::string Value(int depth) {
        const int kind = depth > 4 ? 2 : Pick(4);
        return kind == 0 ? Object(depth) : kind == 1 ? Array(depth) : Scalar();
    }

    std::mt19937 random_;
    bool forMutation_ = false;
};

// The offset an error message names, or SIZE_MAX.
std::size_t OffsetOf(const std::string& message) {
    const std::string marker = "byte offset ";
    const std::size_t at = message.find(marker);
    return at == std::string::npos ? SIZE_MAX : std::stoul(message.substr(at + marker.size()));
}

TEST(JsonPageLines, SameLinesAsTheJsonLibraryOnGeneratedDocuments) {
    DocumentMaker maker(20270104);
    for (int i = 0; i < 3000; ++i) {
        const std::string doc = maker.Make(false);
        for (const char* path : {"data.items", ""}) {
            const std::optional<std::string> reference = reference::LibraryJsonLines(doc, path, CodePage::Utf8());
            ASSERT_TRUE(reference) << doc;
            ASSERT_EQ(LinesOrError(doc, path), *reference) << doc;
        }
        const std::string listings = maker.MakeListingsOnly();
        const std::optional<std::string> listingsReference = reference::LibraryJsonLines(listings, "", CodePage::Utf8());
        ASSERT_TRUE(listingsReference) << listings;
        ASSERT_EQ(LinesOrError(listings), *listingsReference) << listings;
        if (i % 10 == 0) {
            // A GBK page has no UTF-8 byte-order mark (Windows' GBK has no character for it).
            const std::string_view unmarked =
                std::string_view(doc).substr(std::string_view(doc).rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
            const std::string gbkDoc = CodePage::Gbk().FromUtf16(Utf8ToUtf16(unmarked));
            const std::string readBack = Utf16ToUtf8(CodePage::Gbk().ToUtf16(gbkDoc));
            const std::optional<std::string> gbkReference =
                reference::LibraryJsonLines(readBack, "data.items", CodePage::Gbk());
            ASSERT_TRUE(gbkReference) << doc;
            ASSERT_EQ(LinesOrError(gbkDoc, "data.items", {}, CodePage::Gbk()), *gbkReference) << doc;
        }
    }
}

TEST(JsonPageLines, RejectsWhatTheJsonLibraryRejectsWhereItDoes) {
    DocumentMaker maker(38);
    std::mt19937 random(37);
    static const char kBytes[] = "{}[],:\"\\ 0a1.";
    int rejected = 0, sameOffset = 0;
    for (int i = 0; i < 6000; ++i) {
        std::string doc = maker.Make(true);
        const auto at = std::uniform_int_distribution<std::size_t>(0, doc.size() - 1)(random);
        // The page reaches the reader decoded, in well-formed UTF-8: no change splits a character.
        if (static_cast<unsigned char>(doc[at]) >= 0x80 || (at > 0 && static_cast<unsigned char>(doc[at - 1]) >= 0x80))
            continue;
        const char byte = kBytes[std::uniform_int_distribution<std::size_t>(0, sizeof kBytes - 2)(random)];
        if (random() % 2)
            doc[at] = byte;
        else
            doc.insert(doc.begin() + static_cast<std::ptrdiff_t>(at), byte);
        std::size_t libraryOffset = 0;
        const std::optional<std::string> reference =
            reference::LibraryJsonLines(doc, "data.items", CodePage::Utf8(), &libraryOffset);
        const std::string ours = LinesOrError(doc, "data.items");
        if (reference) {
            ASSERT_EQ(ours, *reference) << doc;
        } else {
            ++rejected;
            // The library names the end of a token that cannot stand there, the program its first
            // byte (where the text stops being the start of any JSON value).
            ASSERT_LE(OffsetOf(ours), libraryOffset) << doc << "\n" << ours;
            if (OffsetOf(ours) == libraryOffset)
                ++sameOffset;
        }
    }
    EXPECT_GT(rejected, 3000);           // most changes break the document
    EXPECT_GT(sameOffset, rejected / 2); // and most faults are one byte long
}

} // namespace
} // namespace tw
