#pragma once
// Reading a response: the status line, the header lines and the body by its framing. Tested by
// ResponseTest.cpp over memory streams and by HttpClientTest.cpp over a socket.
#include "net/Connection.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::net {

inline constexpr std::string_view kTooManyHeaderLines = "Too many response header lines.";
inline constexpr std::uint64_t kDefaultMaxBodyBytes = 256u << 20;

// "Response body exceeds 256 MiB." for a limit of 256 MiB (whole MiB are named so, else bytes).
std::string BodyTooLargeMessage(std::uint64_t maxBodyBytes);

struct ResponseHead {
    std::string StatusLine;                                   // as received, without its line end
    int Status = -1;                                          // -1 when the status line holds no numeric code
    std::vector<std::pair<std::string, std::string>> Headers; // in order, folded lines joined, values trimmed

    // The value of the first header named 'name' (letter case ignored), or null.
    const std::string* Find(std::string_view name) const;
    // Every value of the headers named 'name', in order.
    std::vector<std::string_view> FindAll(std::string_view name) const;
    // "Connection" or "Proxy-Connection" says "close" (letter case ignored), or the response is
    // HTTP/1.0 and no "Connection" header names "keep-alive".
    bool ClosesConnection() const;
    // 1xx, 204 and 304 responses end with their header; every other status has a body.
    bool HasBody() const;
};

// The status code: the second blank-separated word of the status line as a decimal number, or -1.
int StatusCodeOf(std::string_view statusLine);

// The size of a chunk from its size line: the hexadecimal number before any ";" extension and
// before the first space. A line that is not plain hexadecimal, or too large a number, gives 0.
std::uint64_t ChunkSizeOf(std::string_view sizeLine);

// Reads a status line and its header lines up to the empty line. More than 'maxHeaderLines'
// header lines fail with kTooManyHeaderLines; line errors as Connection::ReadLine.
ResponseHead ReadResponseHead(Connection& connection, std::size_t maxHeaderLines, std::chrono::milliseconds timeout,
                              NetWait& wait);

// Reads the body of 'head' by its framing into 'out', replacing its bytes (dropping the body when
// 'out' is null). The old bytes of 'out' are overwritten where they are, so a string kept across
// responses is not cleared again; on a failure 'out' holds the part of the body that came.
// The framing: chunked when "Transfer-Encoding" names the coding "chunked" (letter case ignored);
// else exactly "Content-Length" bytes, or fewer when the peer closes first; else up to the peer's
// close.
// A chunked body cut by the peer's close fails with "Connection Closed Gracefully.". A body of
// more than 'maxBodyBytes' bytes (dropped ones counted too) fails with BodyTooLargeMessage before
// the bytes past the limit are read.
void ReadBody(Connection& connection, const ResponseHead& head, std::string* out, std::size_t maxHeaderLines,
              std::chrono::milliseconds timeout, NetWait& wait, std::uint64_t maxBodyBytes = kDefaultMaxBodyBytes);

} // namespace tw::net
