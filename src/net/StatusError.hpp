#pragma once
// The error of an answer whose status is neither a page nor a redirect: its message is the status
// line as received, as the user has always been told it, followed, where the client was asked for
// them, by a second line with the site's own words (SiteWords.hpp). Raised by HttpClient; it tells
// the status code, so that a run can tell a site's answer from a network failure.
#include "net/Response.hpp"
#include "text/Error.hpp"

#include <string>
#include <string_view>

namespace tw::net {

class StatusError : public Error {
public:
    // The error of 'head'; 'words', when not empty, on the message's second line.
    explicit StatusError(const ResponseHead& head, std::string_view words = {});
    // An error status without the answer's headers (a page fetched from elsewhere).
    StatusError(const std::string& statusLine, int status) : Error(statusLine), status_(status) {}
    // The numeric code; -1 when the status line held none.
    int Status() const { return status_; }

private:
    int status_;
};

} // namespace tw::net
