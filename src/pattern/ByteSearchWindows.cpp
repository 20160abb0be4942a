/*
 * Standard C++ alone does both searches here, forward by the shared scan, backward by a loop.
 */
#include "pattern/ByteSearch.hpp"

namespace tw::pattern {

const void* FindBytesLinear(const void* haystack, std::size_t n, const void* needle, std::size_t m) {
    return FindBytesByScan(haystack, n, needle, m);
}

const void* FindLastByte(const void* s, int c, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(s);
    // i runs one above the byte tested, so n = 0 ends without wrapping.
    for (std::size_t i = n; i > 0; --i)
        if (bytes[i - 1] == static_cast<unsigned char>(c))
            return bytes + i - 1;
    return nullptr;
}

} // namespace tw::pattern
