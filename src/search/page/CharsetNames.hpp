#pragma once
// Whether a page that declares one character set reads correctly with another. This file's
// external interface is just ReadsDeclared.
#include <string_view>

namespace tw {

// True when a page in 'declared' reads correctly with 'readAs' (the same set, or a superset):
// names compare without letter case, "-" and "_", and two labels browsers read as one set (such
// as "gbk" and "x-gbk") are one; "auto" reads every set.
bool ReadsDeclared(std::string_view readAs, std::string_view declared);

} // namespace tw
