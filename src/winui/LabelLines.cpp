/*
 * Finds where a label's lines begin and how far apart they stand; the caller measures and draws,
 * and passes the number of starts on as 'lines'.
 */
#include "winui/LabelLines.hpp"

#include <algorithm>

namespace tw::winui {

namespace {

bool IsWordCharacter(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsClosingMark(char16_t c) {
    return std::u16string_view(u"，。：；、！？）」』,.:;!?)").find(c) != std::u16string_view::npos;
}

} // namespace

std::vector<std::size_t> WrapLabel(std::u16string_view caption, const FitCount& fit) {
    std::vector<std::size_t> starts;
    std::size_t start = 0;
    while (start < caption.size()) {
        starts.push_back(start);
        // At least one character is taken even when fit answers 0, or the loop would never end.
        std::size_t end = start + std::clamp<std::size_t>(fit(start), 1, caption.size() - start);
        if (end < caption.size()) {
            if (IsWordCharacter(caption[end]) && IsWordCharacter(caption[end - 1])) {
                std::size_t word = end - 1;
                while (word > start && IsWordCharacter(caption[word - 1]))
                    --word;
                // With "买票URL" and a fit of 4 the cut moves back from 4 to 2; a word that begins
                // the line is cut at the width.
                if (word > start)
                    end = word;
            }
            // These marks may run past the width.
            while (end < caption.size() && IsClosingMark(caption[end]))
                ++end;
        }
        start = end;
    }
    return starts;
}

int LabelLineStep(int lines, int lineHeight, int glyphHeight, int boxHeight) {
    if (lines <= 1)
        return std::max(lineHeight, 1);
    // Three lines of 16 with glyphs of 12 in a box of 36 get (36 - 12) / 2 = 12; one line returned
    // above, so the divisor is never 0.
    return std::max(std::min(lineHeight, (boxHeight - glyphHeight) / (lines - 1)), 1);
}

} // namespace tw::winui
