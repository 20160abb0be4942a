#pragma once
// The two byte searches the matcher's fast paths rest on: the C library's memmem and memrchr where
// it has them (ByteSearchPosix.cpp), plain standard C++ elsewhere (ByteSearchWindows.cpp).
#include <cstddef>

namespace tw::pattern {

// The first occurrence of needle[0, m) in haystack[0, n), or nullptr. An empty needle is found at
// the start.
const void* FindBytes(const void* haystack, std::size_t n, const void* needle, std::size_t m);
// The last byte c in s[0, n), or nullptr.
const void* FindLastByte(const void* s, int c, std::size_t n);

} // namespace tw::pattern
