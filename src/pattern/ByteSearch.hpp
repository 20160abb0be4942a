#pragma once
// The byte searches the matcher's fast paths and the block gatherer rest on. FindBytes filters
// sixteen places a step by the needle's first and last bytes where the processor allows
// (ByteSearch.cpp); the C library's memmem and memrchr serve where it has them
// (ByteSearchLinux.cpp), plain standard C++ elsewhere (ByteSearchWindows.cpp).
#include <cstddef>
#include <string_view>

namespace tw::pattern {

// The first occurrence of needle[0, m) in haystack[0, n), or nullptr. An empty needle is found at
// the start. Its work grows with n alone, however the texts are made.
const void* FindBytes(const void* haystack, std::size_t n, const void* needle, std::size_t m);
// FindBytes as a scan for the needle's first byte with a compare behind it: for short texts, and
// where the C library has no memmem.
inline const void* FindBytesByScan(const void* haystack, std::size_t n, const void* needle, std::size_t m) {
    const std::string_view text(static_cast<const char*>(haystack), n);
    const std::size_t at = text.find(std::string_view(static_cast<const char*>(needle), m));
    return at == std::string_view::npos ? nullptr : text.data() + at;
}
// FindBytes by the C library's memmem, whose work is linear in the worst case; FindBytesByScan
// where there is none.
const void* FindBytesLinear(const void* haystack, std::size_t n, const void* needle, std::size_t m);
// The last byte c in s[0, n), or nullptr.
const void* FindLastByte(const void* s, int c, std::size_t n);

} // namespace tw::pattern
