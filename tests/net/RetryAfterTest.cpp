// The site's wish to wait: the Retry-After forms a site may send, and the wait counted from a clock.
#include "net/RetryAfter.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

// 1994-11-06 08:49:37 UTC, the date of the examples every HTTP text gives.
constexpr std::int64_t kExampleDate = 784111777;

TEST(RetryAfter, SecondsAndTheThreeDateForms) {
    struct Row {
        const char* value;
        std::optional<RetryAfter> expected;
    };
    const Row rows[] = {
        {"120", RetryAfter{false, 120}},
        {"  0 ", RetryAfter{false, 0}},
        {"99999999999999999999", RetryAfter{false, 1'000'000'000}}, // held within reach of the sums
        {"Sun, 06 Nov 1994 08:49:37 GMT", RetryAfter{true, kExampleDate}},
        {"Sunday, 06-Nov-94 08:49:37 GMT", RetryAfter{true, kExampleDate}},
        {"Sun Nov  6 08:49:37 1994", RetryAfter{true, kExampleDate}},
        {"sun, 06 nov 1994 08:49:37 gmt", RetryAfter{true, kExampleDate}},
        {"Thu, 01 Jan 1970 00:00:00 GMT", RetryAfter{true, 0}},
        {"Wed, 29 Feb 2040 23:59:59 GMT", RetryAfter{true, 2214172799}},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
        {"Sun, 06 Xyz 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 GMT", std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<RetryAfter> got = ParseRetryAfter(row.value);
        ASSERT_EQ(got.has_value(), row.expected.has_value()) << row.value;
        if (got) {
            EXPECT_EQ(got->IsDate, row.expected->IsDate) << row.value;
            EXPECT_EQ(got->Value, row.expected->Value) << row.value;
        }
    }
}

TEST(RetryAfter, TheWaitCountsFromTheCallersClock) {
    EXPECT_EQ((RetryAfter{false, 120}).SecondsFrom(kExampleDate), 120);
    EXPECT_EQ((RetryAfter{true, kExampleDate}).SecondsFrom(kExampleDate - 90), 90);
    EXPECT_EQ((RetryAfter{true, kExampleDate}).SecondsFrom(kExampleDate + 90), 0); // a date gone by: no wait
}

} // namespace
} // namespace tw::net
