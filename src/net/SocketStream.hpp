#pragma once
// The real network: TCP over the system's sockets (SocketStreamLinux.cpp, SocketStreamWindows.cpp).
// Sockets are non-blocking; every wait is a poll() or select() of at most one wait-hook interval,
// so the window stays responsive and a stop request ends the wait.
#include "net/Stream.hpp"

namespace tw::net {

// Opens TCP connections. A dotted IPv4 address or a bracketed IPv6 literal is used directly; any
// other host name is looked up on a helper thread (getaddrinfo cannot be interrupted), and every
// address found is tried in turn until one connects. A lookup that outlives its time limit or a
// stop request is abandoned and finishes on its own.
class SocketConnector : public Connector {
public:
    std::unique_ptr<Stream> Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout,
                                    NetWait& wait) override;
};

} // namespace tw::net
