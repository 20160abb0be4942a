#pragma once
// Small helpers shared by the network tests.
#include "net/HttpClient.hpp"
#include "text/Error.hpp"

#include <optional>
#include <string>

namespace tw::testing {

// Limits for tests whose peer answers: generous, so that a busy machine never fails them, with
// the wait hook run often.
inline net::ClientLimits TestLimits() {
    net::ClientLimits limits;
    limits.ConnectTimeout = std::chrono::seconds(10);
    limits.ReadTimeout = std::chrono::seconds(10);
    limits.RedirectDrainTimeout = std::chrono::seconds(10);
    limits.WaitHookInterval = std::chrono::milliseconds(10);
    return limits;
}

// Short limits for tests whose peer stalls on purpose, so that the failing waits end quickly.
inline net::ClientLimits StallLimits() {
    net::ClientLimits limits = TestLimits();
    limits.ReadTimeout = std::chrono::milliseconds(300);
    limits.RedirectDrainTimeout = std::chrono::milliseconds(200);
    return limits;
}

// The message of the Error that 'f' throws, or "<no error>".
template <typename F> std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "<no error>";
}

// The request target of recorded request bytes.
inline std::string TargetOf(const std::string& request) {
    const std::size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(" HTTP/1.1\r\n") - start);
}

// The value of the request's "Cookie" line, if it has one.
inline std::optional<std::string> CookieOf(const std::string& request) {
    const std::size_t at = request.find("\r\nCookie: ");
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t start = at + 10;
    return request.substr(start, request.find("\r\n", start) - start);
}

} // namespace tw::testing
