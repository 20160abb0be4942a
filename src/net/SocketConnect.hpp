#pragma once
// Opening a TCP connection, the same in both builds: every address in turn until one connects or
// the time limit has passed. The system calls come from 'Sockets', the platform's layer in
// SocketStreamLinux.cpp or SocketStreamWindows.cpp:
//
//   Sockets::Handle, Sockets::kNoHandle    a socket, and none
//   Sockets::kTimedOut                     the system's number for a connection that timed out
//   int Open(address, Handle&)             a new non-blocking socket for the address's family, or
//                                          kNoHandle and the system's error number
//   Started Connect(handle, address, int&) starts connecting; the error number when it failed
//   bool WaitConnected(handle, timeout, wait)  false when the time ran out first
//   int PendingError(handle)               the outcome of the attempt (0: connected)
//   void Close(handle)
//   SocketError ErrorFor(int)              the error the user sees for a system error number
#include "net/SocketError.hpp"
#include "net/Stream.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace tw::net {

// How a non-blocking connect() began.
enum class Started { Connected, Pending, Failed };

// A socket closed at the end unless released.
template <class Sockets> class OwnedSocket {
public:
    using Handle = typename Sockets::Handle;
    explicit OwnedSocket(Handle handle) : handle_(handle) {}
    OwnedSocket(const OwnedSocket&) = delete;
    OwnedSocket& operator=(const OwnedSocket&) = delete;
    ~OwnedSocket() {
        if (handle_ != Sockets::kNoHandle)
            Sockets::Close(handle_);
    }
    Handle Get() const { return handle_; }
    Handle Release() { return std::exchange(handle_, Sockets::kNoHandle); }

private:
    Handle handle_;
};

// Connects one socket to 'address' by 'deadline'. Returns the socket, or Sockets::kNoHandle with
// 'error' set to the system's error number.
template <class Sockets, class Address>
typename Sockets::Handle TryConnect(const Address& address, NetWait::Clock::time_point deadline, NetWait& wait,
                                    int& error) {
    typename Sockets::Handle opened = Sockets::kNoHandle;
    const int failed = Sockets::Open(address, opened);
    if (opened == Sockets::kNoHandle) {
        error = failed;
        return Sockets::kNoHandle;
    }
    OwnedSocket<Sockets> owned(opened);
    switch (Sockets::Connect(owned.Get(), address, error)) {
    case Started::Connected:
        return owned.Release();
    case Started::Failed:
        return Sockets::kNoHandle;
    case Started::Pending:
        break;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - NetWait::Clock::now());
    if (!Sockets::WaitConnected(owned.Get(), std::max(left, std::chrono::milliseconds(0)), wait)) {
        error = Sockets::kTimedOut;
        return Sockets::kNoHandle;
    }
    if (const int outcome = Sockets::PendingError(owned.Get()); outcome != 0) {
        error = outcome;
        return Sockets::kNoHandle;
    }
    return owned.Release();
}

// The first of 'addresses' that connects by 'deadline'. A time-out ends the attempts; any other
// failure moves on to the next address, and the last failure is the error thrown.
template <class Sockets, class Address>
typename Sockets::Handle ConnectToFirst(const std::vector<Address>& addresses, NetWait::Clock::time_point deadline,
                                        NetWait& wait) {
    int error = Sockets::kTimedOut;
    for (const auto& address : addresses) {
        const auto handle = TryConnect<Sockets>(address, deadline, wait, error);
        if (handle != Sockets::kNoHandle)
            return handle;
        if (error == Sockets::kTimedOut)
            break;
    }
    throw Sockets::ErrorFor(error);
}

} // namespace tw::net
