#pragma once
// The profile's 'breaktags' switch: every tag begins a page line of its own. This file's external
// interface is just BreakBeforeTags.
#include <string>

namespace tw {

// Every "<" that is not the first byte of a line gets a line break (LF) before it.
void BreakBeforeTags(std::string& text);

} // namespace tw
