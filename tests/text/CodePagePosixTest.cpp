#include "text/CodePage.hpp"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(CodePage, PlainAsciiLocaleMeansUtf8) {
    // The tests run under the C locale unless the caller set one.
    if (std::string(setlocale(LC_CTYPE, nullptr)) == "C") {
        EXPECT_TRUE(CodePage::FromLocale().IsUtf8());
    }
}

} // namespace
} // namespace tw
