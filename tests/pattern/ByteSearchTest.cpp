// The plain byte search: the same answer as std::string_view::find wherever the needle stands
// against the sixteen-byte steps, for needles that share their first and last bytes with much
// of the text, and for a text that sends the search to its linear fallback.
#include "pattern/ByteSearch.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tw::pattern {
namespace {

std::ptrdiff_t Found(std::string_view text, std::string_view needle) {
    const void* p = FindBytes(text.data(), text.size(), needle.data(), needle.size());
    return p ? static_cast<const char*>(p) - text.data() : -1;
}

std::ptrdiff_t Expected(std::string_view text, std::string_view needle) {
    const std::size_t at = text.find(needle);
    return at == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(at);
}

TEST(FindBytes, AgreesWithFindAtEveryPlace) {
    const char* needles[] = {"", "x", "xy", "x<y", "<div>", "<!-- /ticket -->", "<<<<<<<<<<<<<<<<<<<<y"};
    for (std::string_view needle : needles) {
        for (std::size_t size = 0; size <= 70; ++size) {
            // '<' and 'y' all over the text: many places pass the first-and-last-byte filter.
            std::string text(size, '<');
            for (std::size_t i = 0; i < size; i += 3)
                text[i] = 'y';
            EXPECT_EQ(Found(text, needle), Expected(text, needle)) << needle << " in " << text;
            for (std::size_t at = 0; at + needle.size() <= size; ++at) {
                std::string with = text;
                with.replace(at, needle.size(), needle);
                EXPECT_EQ(Found(with, needle), Expected(with, needle)) << needle << " at " << at << " of " << size;
            }
        }
    }
}

TEST(FindBytes, ARepeatedByteTextFallsBackToTheLinearSearch) {
    // Every place passes the filter; the compares would grow with the needle's length.
    std::string text(1 << 20, 'a');
    const std::string needle = std::string(300, 'a') + "b";
    EXPECT_EQ(Found(text, needle), -1);
    text.replace(text.size() - needle.size() - 5, needle.size(), needle);
    EXPECT_EQ(Found(text, needle), Expected(text, needle));
}

} // namespace
} // namespace tw::pattern
