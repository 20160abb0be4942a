/*
 * Forwards both searches to the C library's non-standard extensions, keeping no state.
 */
#include "pattern/ByteSearch.hpp"

#include <string.h>

namespace tw::pattern {

const void* FindBytesLinear(const void* haystack, std::size_t n, const void* needle, std::size_t m) {
    return ::memmem(haystack, n, needle, m);
}

const void* FindLastByte(const void* s, int c, std::size_t n) {
    // Only c's low byte counts: -1 finds 0xFF.
    return ::memrchr(s, c, n);
}

} // namespace tw::pattern
