/*
 * Builds the error for a response head and, for status 429 or 503 only, parses its Retry-After
 * value into the wait.
 */
#include "net/StatusError.hpp"

namespace tw::net {

StatusError::StatusError(const ResponseHead& head, std::string_view words)
    : Error(words.empty() ? head.StatusLine : head.StatusLine + "\r\n" + std::string(words)), status_(head.Status) {
    if (status_ != 429 && status_ != 503)
        return;
    if (const std::string* value = head.Find("Retry-After"))
        wait_ = ParseRetryAfter(*value);
}

} // namespace tw::net
