#pragma once
// The Retry-After header of a refusal (429 Too Many Requests, 503 Service Unavailable): how long
// the site asks a client to wait before its next request, as a number of seconds or as an HTTP
// date (the preferred IMF-fixdate, and the obsolete RFC 850 and asctime forms a recipient must
// also read). A date stays a date here: the caller turns it into a wait with its own clock.
// Tested by RetryAfterTest.cpp.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tw::net {

struct RetryAfter {
    bool IsDate = false;
    std::int64_t Value = 0; // seconds to wait, or the date in unix seconds

    // The wait in seconds counted from 'now' (unix seconds); never negative.
    std::int64_t SecondsFrom(std::int64_t now) const;
};

// The header's value read, or none when it is neither form.
std::optional<RetryAfter> ParseRetryAfter(std::string_view value);

} // namespace tw::net
