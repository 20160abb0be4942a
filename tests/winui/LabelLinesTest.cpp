// The wrapped label's lines and their step, measured with a fixed width per character: two units
// for a Chinese character or mark, one for an ASCII one.
#include "winui/LabelLines.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace tw::winui;

namespace {

// The lines of 'caption' in a box 'width' units wide, joined with '/'.
std::u16string Wrapped(std::u16string_view caption, std::size_t width) {
    // Returns 0 when even the first character is wider than the line, as a Chinese character is at
    // width 1. WrapLabel must still move on then, which the "also when none fits" case checks.
    const FitCount fit = [&](std::size_t start) {
        std::size_t used = 0;
        std::size_t count = 0;
        for (std::size_t i = start; i < caption.size(); ++i) {
            used += caption[i] < 0x80 ? 1 : 2;
            // Tested after adding, so a character that exactly fills the width still counts: three
            // Chinese characters fit in 6.
            if (used > width)
                break;
            ++count;
        }
        return count;
    };
    const std::vector<std::size_t> starts = WrapLabel(caption, fit);
    std::u16string out;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // A line runs to the next start, so starts must ascend. Otherwise the subtraction wraps
        // around and substr takes the whole rest of the caption.
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : caption.size();
        out += (i ? u"/" : u"") + std::u16string(caption.substr(starts[i], end - starts[i]));
    }
    return out;
}

// Encodes each UTF-16 unit alone without joining surrogate pairs, so text must stay within the
// Basic Multilingual Plane. U+8F66 becomes E8 BD A6.
std::string Utf8(std::u16string_view text) {
    std::string out;
    for (const char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

TEST(LabelLinesTest, WrapsAtTheWidthKeepingWordsAndClosingMarks) {
    struct Case {
        const char* What;
        const char16_t* Caption;
        std::size_t Width;
        const char16_t* Lines;
    };
    // At width 8, 车票组UR already fills the line, so the break moves back before URL. At width 6,
    // 车票车 fills it, yet the comma stays and that line is 8 units wide.
    const Case cases[] = {
        {"the keyword label, 16 units a line", u"根据车票组URL或电话的关键字排除不需要的车票，每个关键字占一行：", 16,
         u"根据车票组URL或/电话的关键字排除/不需要的车票，每/个关键字占一行："},
        {"a word that would be cut goes whole to the next line", u"车票组URL或", 8, u"车票组/URL或"},
        {"a word longer than a line is cut", u"车ABCDEFGHIJ", 6, u"车/ABCDEF/GHIJ"},
        {"a closing mark stays on the line before", u"车票车，票", 6, u"车票车，/票"},
        {"every line holds a character, also when none fits", u"车票", 1, u"车/票"},
        {"a caption that fits is one line", u"起始地", 20, u"起始地"},
        {"an empty caption has no lines", u"", 10, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(Wrapped(c.Caption, c.Width)), Utf8(c.Lines)) << c.What;
}

TEST(LabelLinesTest, LinesComeCloserOnlyAsFarAsTheBoxNeeds) {
    struct Case {
        const char* What;
        int Lines, LineHeight, GlyphHeight, BoxHeight;
        int Step;
    };
    // Four lines with step 12 put the last top at 36, and its 12-pixel glyphs end at 48, exactly
    // the box. With ten lines in 12 pixels the first glyph takes all the room, yet the step stays
    // 1.
    const Case cases[] = {
        {"12-pixel glyphs and lines, four in 48", 4, 12, 12, 48, 12},
        {"a 16-pixel line height, four in 48: 12 a line", 4, 16, 12, 48, 12},
        {"at 144 DPI: 18 a line", 4, 24, 18, 72, 18},
        {"room enough: the font's line height", 3, 16, 12, 48, 16},
        {"one line: the font's line height", 1, 16, 12, 10, 16},
        {"never below 1", 10, 16, 12, 12, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelLineStep(c.Lines, c.LineHeight, c.GlyphHeight, c.BoxHeight), c.Step) << c.What;
}
