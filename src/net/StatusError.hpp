#pragma once
// The error of an answer whose status is neither a page nor a redirect: its message is the status
// line as received, as the user has always been told it. A refusal that asks the client to wait
// (429 or 503 with Retry-After) carries that wish. Raised by HttpClient.
#include "net/Response.hpp"
#include "net/RetryAfter.hpp"
#include "text/Error.hpp"

#include <optional>
#include <string>

namespace tw::net {

class StatusError : public Error {
public:
    explicit StatusError(const ResponseHead& head);
    // An error status without the answer's headers (a page fetched from elsewhere): no wish to wait.
    StatusError(const std::string& statusLine, int status) : Error(statusLine), status_(status) {}
    int Status() const { return status_; }
    // The site's wish to wait, on a 429 or 503 answer with a Retry-After it could be read from.
    const std::optional<RetryAfter>& Wait() const { return wait_; }

private:
    int status_;
    std::optional<RetryAfter> wait_;
};

} // namespace tw::net
