#pragma once
// One open connection and the bytes read from it but not yet used. Lines and bodies are read
// through it; a body goes straight from the stream into the caller's string, without passing
// through the line buffer.
#include "net/Stream.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tw::net {

inline constexpr std::size_t kReadBufferBytes = 64 * 1024;
// A body of announced length reserves at most this much before its bytes arrive; past it the
// buffer grows with the bytes that actually come, so a false length costs no memory.
inline constexpr std::size_t kMaxBodyReserveBytes = 4 * 1024 * 1024;
// A body is received in steps of this size: each step is cleared and then filled by the stream
// while it is still in the processor's cache.
inline constexpr std::size_t kBodyStepBytes = 256 * 1024;
// The room of a large announced body is made resident at most this far ahead of the bytes that came.
inline constexpr std::size_t kBodyTouchAheadBytes = 16 * 1024 * 1024;
// A full body buffer grows to this many times its size. Each growth copies the body into new
// memory, which the system clears as it is first touched, so a body of announced length grows once
// past its first step: to the length announced (a 50 MB page: 4 MB, then 50 MB). That room is
// address space until the bytes come, made resident by a few threads at most kBodyTouchAheadBytes
// ahead of them (text/FirstTouch.hpp), so the receiving thread does not pay the system's clearing
// of it alone; the memory written stays within the bytes received plus that, and a body of unknown
// length stays within this factor of them.
inline constexpr std::size_t kBodyGrowth = 4;

// A body being received into a string. Its bytes [0, Used) are the body so far. Bytes past Used,
// left by an earlier fetch into the same string, are room the stream overwrites as it is, without
// clearing it first: a buffer kept across fetches costs no clearing once it is large enough.
// Finish cuts the string to the body.
struct BodyBuffer {
    std::string& Bytes;
    std::size_t Used = 0;

    // Copies 'size' bytes to the end of the body.
    void Append(const char* data, std::size_t size);
    void Finish() { Bytes.resize(Used); }
};

class Connection {
public:
    // 'host' and 'port' are what the connection was opened to. 'maxLineBytes' bounds ReadLine.
    Connection(std::unique_ptr<Stream> stream, std::string host, std::uint16_t port, std::size_t maxLineBytes);

    const std::string& Host() const { return host_; }
    std::uint16_t Port() const { return port_; }

    // True when the connection cannot carry another request: the peer has closed it, or bytes that
    // belong to no request are waiting.
    bool IsStale();

    void Write(std::string_view bytes, std::chrono::milliseconds timeout, NetWait& wait);

    // One line without its line feed and without a CR before it. Throws Error "Max line length
    // exceeded." when more than maxLineBytes bytes come before the line feed, and "Connection
    // Closed Gracefully." when the peer closes first.
    std::string ReadLine(std::chrono::milliseconds timeout, NetWait& wait);

    // Reads up to 'count' bytes, adding them to the body in 'out' (or dropping them when 'out' is
    // null). Returns false when the peer closed the connection before 'count' bytes came.
    bool ReadBytes(std::uint64_t count, BodyBuffer* out, std::chrono::milliseconds timeout, NetWait& wait);
    // Reads until the peer closes the connection, or until 'limit' bytes have been read; returns
    // how many bytes were read.
    std::uint64_t ReadToClose(BodyBuffer* out, std::chrono::milliseconds timeout, NetWait& wait,
                              std::uint64_t limit = UINT64_MAX);

    bool PeerClosed() const { return peerClosed_; }
    // Gives the stream back, for another layer to run over it (TLS through a proxy's tunnel); null
    // when bytes past those read are waiting in the buffer. The connection is of no use after.
    std::unique_ptr<Stream> TakeStream();
    // How many bytes have come from the peer since the connection opened: a request whose answer
    // failed before any byte of it arrived is told by this count standing still.
    std::uint64_t BytesReceived() const { return bytesReceived_; }

private:
    // Reads more bytes into the buffer; returns false at the peer's close.
    bool Fill(std::chrono::milliseconds timeout, NetWait& wait);
    // Moves up to 'count' buffered bytes into 'out'; returns how many.
    std::size_t TakeBuffered(std::uint64_t count, BodyBuffer* out);
    // Reads from the stream straight into 'out'; at most 'limit' bytes. A full 'out' grows to hold
    // the whole 'limit' when 'announced' (the peer said that many bytes come), else geometrically.
    std::uint64_t ReadInto(BodyBuffer& out, std::uint64_t limit, bool announced, std::chrono::milliseconds timeout,
                           NetWait& wait);

    std::unique_ptr<Stream> stream_;
    std::string host_;
    std::uint16_t port_;
    std::size_t maxLineBytes_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0; // unread bytes are buffer_[begin_, end_)
    std::size_t end_ = 0;
    bool peerClosed_ = false;
    std::uint64_t bytesReceived_ = 0;
};

} // namespace tw::net
