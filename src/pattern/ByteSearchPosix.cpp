#include "pattern/ByteSearch.hpp"

#include <string.h>
#include <string_view>

namespace tw::pattern {

const void* FindBytes(const void* haystack, std::size_t n, const void* needle, std::size_t m) {
    // On a short text (a block line, a column) memmem spends more on setting up its tables than
    // on the search: a scan for the first byte with a compare behind it is faster there.
    if (n < 256) {
        const std::string_view text(static_cast<const char*>(haystack), n);
        const std::size_t at = text.find(std::string_view(static_cast<const char*>(needle), m));
        return at == std::string_view::npos ? nullptr : text.data() + at;
    }
    return ::memmem(haystack, n, needle, m);
}

const void* FindLastByte(const void* s, int c, std::size_t n) {
    return ::memrchr(s, c, n);
}

} // namespace tw::pattern
