#pragma once
// The failure of a fetch whose final answer had an error status: its message is the status line as
// received ("HTTP/1.1 404 Not Found"), followed, when the answer's body held a short text, by a
// second line with the site's own words (SiteWords.hpp), and it tells the status code, so that a
// run can tell a site's answer from a network failure.
#include "text/Error.hpp"

#include <string>

namespace tw::net {

class StatusError : public Error {
public:
    StatusError(const std::string& message, int status) : Error(message), status_(status) {}
    // The numeric code; -1 when the status line held none.
    int Status() const { return status_; }

private:
    int status_;
};

} // namespace tw::net
