#include "pattern/ByteSearch.hpp"

#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tw::pattern {

const void* FindBytes(const void* haystack, std::size_t n, const void* needle, std::size_t m) {
    const auto* h = static_cast<const char*>(haystack);
    const auto* k = static_cast<const char*>(needle);
    if (m == 0)
        return haystack;
    if (m > n)
        return nullptr;
    if (m == 1)
        return std::memchr(h, k[0], n);
#ifdef __SSE2__
    std::size_t i = 0;
    // Sixteen places a step: those whose first and last bytes are the needle's are compared in
    // full. Set-up is nothing, so it also pays on the short distances between two block keys.
    // Should the compares cost more than a few times the bytes passed (a needle of one repeated
    // byte in a text of it), the rest goes to the linear search.
    const __m128i first = _mm_set1_epi8(k[0]), last = _mm_set1_epi8(k[m - 1]);
    std::size_t compared = 0;
    for (; i + m + 15 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + m - 1));
        auto found =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (found) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(found));
            if (std::memcmp(h + at + 1, k + 1, m - 2) == 0)
                return h + at;
            found &= found - 1;
            compared += m;
        }
        if (compared > 4 * i + 4096)
            return FindBytesLinear(h + i + 16, n - i - 16, needle, m);
    }
    return FindBytesByScan(h + i, n - i, needle, m); // fewer than sixteen places left
#else
    return n < 256 ? FindBytesByScan(h, n, needle, m) : FindBytesLinear(h, n, needle, m);
#endif
}

} // namespace tw::pattern
