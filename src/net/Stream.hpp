#pragma once
// The client's only view of the network: a connected byte stream and the connector that opens one.
// Everything above it (request writing, response reading, body framing) works on these interfaces
// alone, so tests and fuzzers run the HTTP code over memory without a socket.
//
// Every blocking wait is cut into slices no longer than the wait hook's interval; between slices
// NetWait::Tick lets the window's events through and carries its request to stop.
#include "text/Error.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tw::net {

// Called while a fetch waits on the network. Returns false when the fetch must stop.
using WaitHook = std::function<bool()>;

// Raised out of a fetch that the wait hook asked to stop. The connection has been closed. A stop
// is no failure: it is not an Error nor a std::exception, so no handler of errors reports or
// swallows it by mistake.
class FetchStopped final {
public:
    const char* what() const noexcept { return "The page request was stopped."; }
};

// Paces the wait hook over one fetch. It keeps its own copy of 'hook' (which may be empty).
class NetWait {
public:
    using Clock = std::chrono::steady_clock;

    NetWait(WaitHook hook, std::chrono::milliseconds interval);

    // The longest single blocking wait, so that the hook runs on time.
    std::chrono::milliseconds Interval() const { return interval_; }
    // Calls the hook when 'interval' has passed since it last ran (or since the fetch began).
    // Throws FetchStopped when the hook answers false.
    void Tick();
    // The next blocking wait: at most Interval(), and never past 'deadline' (0 when it has passed).
    std::chrono::milliseconds SliceUntil(Clock::time_point deadline) const;

private:
    WaitHook hook_;
    std::chrono::milliseconds interval_;
    Clock::time_point lastCall_;
};

// One connected byte stream. Implementations report network failures as SocketError and an
// expired time limit as SocketError 10060; a wait may throw FetchStopped through NetWait::Tick.
class Stream {
public:
    virtual ~Stream() = default;
    // Reads 1..size bytes into 'buffer', waiting at most 'timeout' for the first of them.
    // Returns 0 when the peer has closed the connection.
    virtual std::size_t Read(char* buffer, std::size_t size, std::chrono::milliseconds timeout, NetWait& wait) = 0;
    // Writes all of 'bytes'; each wait for room is limited by 'timeout'.
    virtual void Write(std::string_view bytes, std::chrono::milliseconds timeout, NetWait& wait) = 0;
    // Without waiting: true when the connection can no longer carry a new request because the
    // peer's close, an error or bytes nobody asked for have arrived.
    virtual bool IsStale() = 0;
};

// Opens streams. 'host' is the host as written in the address (an IPv6 literal keeps its
// brackets); 'timeout' limits the name lookup and the connection attempt together.
class Connector {
public:
    virtual ~Connector() = default;
    virtual std::unique_ptr<Stream> Connect(const std::string& host, std::uint16_t port,
                                            std::chrono::milliseconds timeout, NetWait& wait) = 0;
};

} // namespace tw::net
