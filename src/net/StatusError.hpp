#pragma once
// The error of an answer whose status is neither a page nor a redirect: its message is the status
// line as received, as the user has always been told it, followed, where the client was asked for
// them, by a second line with the site's own words (SiteWords.hpp). A refusal that asks the client
// to wait (429 or 503 with Retry-After) carries that wish. Raised by HttpClient; it tells the status
// code, so that a run can tell a site's answer from a network failure.
#include "net/Response.hpp"
#include "net/RetryAfter.hpp"
#include "text/Error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tw::net {

class StatusError : public Error {
public:
    // The error of 'head'; 'words', when not empty, on the message's second line.
    explicit StatusError(const ResponseHead& head, std::string_view words = {});
    // An error status without the answer's headers (a page fetched from elsewhere): no wish to wait.
    StatusError(const std::string& statusLine, int status) : Error(statusLine), status_(status) {}
    // The numeric code; -1 when the status line held none.
    int Status() const { return status_; }
    // The site's wish to wait, on a 429 or 503 answer with a Retry-After it could be read from.
    const std::optional<RetryAfter>& Wait() const { return wait_; }

private:
    int status_;
    std::optional<RetryAfter> wait_;
};

} // namespace tw::net
