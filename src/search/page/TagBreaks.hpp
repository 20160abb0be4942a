#pragma once
// The profile's 'breaktags' switch: every tag begins a page line of its own. The page is not
// rewritten: the block gatherer cuts its lines again where a line break would have been put, so
// a minified page costs no second copy of itself. This file's external interface is just
// ForEachTagLine.
#include <cstddef>
#include <string_view>

namespace tw {

// Calls onLine(piece) for each piece of 'line' (one line of the page, holding no line break): a
// new piece begins at every "<" that is not the line's first byte. The pieces are the lines the
// page would have if a line break (LF) were put before every "<" that is not the first byte of a
// line.
template <typename F> void ForEachTagLine(std::string_view line, F&& onLine) {
    std::size_t start = 0;
    for (std::size_t tag = line.find('<', 1); tag != std::string_view::npos; tag = line.find('<', tag + 1)) {
        onLine(line.substr(start, tag - start));
        start = tag;
    }
    onLine(line.substr(start));
}

} // namespace tw
