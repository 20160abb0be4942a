#pragma once
// A label's caption broken into lines that fit its width, and the step between the lines that
// fits them into its height: the wrapped label (Label5) keeps every line in sight whatever the
// font's line height. Nothing here draws; the measuring comes from the caller. Tested by
// tests/winui/LabelLinesTest.cpp.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace tw::winui {

// How many characters of the caption from 'start' on fit in the width (0 when not even one does).
using FitCount = std::function<std::size_t(std::size_t start)>;

// The offsets where the lines begin (none for an empty caption). A line ends where the width
// does, but a run of ASCII letters and digits (a word such as "URL") goes whole to the next line
// unless it fills a line by itself, and a closing punctuation mark (，。：… ) stays at the end of
// the line before rather than begin one. Every line holds at least one character.
std::vector<std::size_t> WrapLabel(std::u16string_view caption, const FitCount& fit);

// The distance in pixels from one line's top to the next one's: the font's own line height, or
// less when 'lines' lines of glyphs 'glyphHeight' high would not fit 'boxHeight' with it, but never
// less than 1.
int LabelLineStep(int lines, int lineHeight, int glyphHeight, int boxHeight);

} // namespace tw::winui
