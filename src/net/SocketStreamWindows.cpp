// The real network on Windows: TCP over Windows Sockets 2, non-blocking, with every wait a select()
// of at most one wait-hook interval, as in the POSIX build.
#include "net/SocketStream.hpp"

#include "net/HostLookup.hpp"
#include "net/SocketConnect.hpp"
#include "net/SocketError.hpp"

#include <cstring>
#include <utility>
#include <vector>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace tw::net {
namespace {

using Clock = NetWait::Clock;

// Windows Sockets is started once for the life of the process.
void StartWinsock() {
    // A local static is initialised once even when threads race for it. The result is kept, so a
    // failed start is reported again on each later call. WSAStartup() returns its error number
    // directly, not through WSAGetLastError().
    static const int started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        throw SocketErrorFromSystem(started);
}

// Connect is separate from Write because select() reports a failed attempt in a different set.
enum class Ready { Read, Write, Connect };

// Waits until 's' is ready or 'timeout' has passed, in slices of the hook interval. Returns false
// on time-out. A connection attempt that fails is "ready" too: the caller reads SO_ERROR.
bool WaitReady(SOCKET s, Ready what, std::chrono::milliseconds timeout, NetWait& wait) {
    // One deadline for all slices, so that repeated short waits add up to no more than the timeout
    // allows.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        wait.Tick();
        const auto slice = wait.SliceUntil(deadline);
        // select() overwrites the sets with its result, so they are built afresh for each slice.
        fd_set readable, writable, failed;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        if (what == Ready::Read)
            FD_SET(s, &readable);
        else
            FD_SET(s, &writable);
        // Windows signals a failed attempt in the exception set and not as writable. Without this
        // a refused connection would go unnoticed until the time-out.
        if (what == Ready::Connect)
            FD_SET(s, &failed);
        // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
        timeval tv{static_cast<long>(slice.count() / 1000), static_cast<long>(slice.count() % 1000 * 1000)};
        // Windows ignores the first argument, which on other systems is the highest descriptor
        // plus one.
        const int n = ::select(0, &readable, &writable, &failed, &tv);
        if (n > 0)
            return true;
        if (n == SOCKET_ERROR)
            throw SocketErrorFromSystem(::WSAGetLastError());
        // Reached when a slice ended with nothing ready; before the deadline the loop starts the
        // next one.
        if (Clock::now() >= deadline)
            return false;
    }
}

// Room for either address family; Length tells connect() how much of Storage is in use.
struct ResolvedAddress {
    sockaddr_storage Storage{};
    int Length = 0;
};

// The system calls of a connection attempt (SocketConnect.hpp); error numbers are Windows
// Sockets numbers.
struct WindowsSockets {
    using Handle = SOCKET;
    // SOCKET is an unsigned type, so failure is recognised by comparing with this value, not by a
    // test for below zero.
    static constexpr SOCKET kNoHandle = INVALID_SOCKET;
    static constexpr int kTimedOut = WSAETIMEDOUT;

    static int Open(const ResolvedAddress& address, SOCKET& s) {
        s = ::WSASocketW(address.Storage.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET)
            return ::WSAGetLastError();
        // Must be set before connect(), which would otherwise block with no turn for the hook.
        u_long nonBlocking = 1;
        if (::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
            // Read before Close, which may itself change the thread's last error.
            const int error = ::WSAGetLastError();
            // Resets 's' as well as closing it: TryConnect recognises a failed Open by kNoHandle
            // and would otherwise go on with a closed socket.
            Close(std::exchange(s, INVALID_SOCKET));
            return error;
        }
        return 0;
    }
    static Started Connect(SOCKET s, const ResolvedAddress& address, int& error) {
        if (::connect(s, reinterpret_cast<const sockaddr*>(&address.Storage), address.Length) == 0)
            return Started::Connected;
        const int started = ::WSAGetLastError();
        // WSAEWOULDBLOCK is the normal answer of a non-blocking connect() here, where POSIX
        // systems give EINPROGRESS.
        if (started == WSAEWOULDBLOCK || started == WSAEINPROGRESS)
            return Started::Pending;
        error = started;
        return Started::Failed;
    }
    static bool WaitConnected(SOCKET s, std::chrono::milliseconds timeout, NetWait& wait) {
        return WaitReady(s, Ready::Connect, timeout, wait);
    }
    static int PendingError(SOCKET s) {
        int soError = 0;
        int length = sizeof soError;
        // A failing call supplies its own error as the outcome, so that 0 is returned just for an
        // attempt known to have succeeded.
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length) != 0)
            soError = ::WSAGetLastError();
        return soError;
    }
    // Sockets are not C runtime file descriptors, so they need closesocket() and not close().
    static void Close(SOCKET s) { ::closesocket(s); }
    static SocketError ErrorFor(int error) { return SocketErrorFromSystem(error); }
};

using Socket = OwnedSocket<WindowsSockets>;

// Owns a connected, non-blocking socket. Each wait in Read and Write gets the full timeout, so a
// transfer that keeps moving may last longer than that.
class SocketStream : public Stream {
public:
    explicit SocketStream(SOCKET s) : s_(s) {}

    // Hands back whatever has arrived, up to 'size' bytes; with a nonzero 'size', 0 stands for the
    // peer's close.
    std::size_t Read(char* buffer, std::size_t size, std::chrono::milliseconds timeout, NetWait& wait) override {
        wait.Tick();
        // recv() takes an int length, so larger sizes are capped at 1 << 30 (1073741824). The
        // caller merely gets fewer bytes than it asked for.
        const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
        for (;;) {
            const int n = ::recv(s_.Get(), buffer, chunk, 0);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            const int error = ::WSAGetLastError();
            // "Would block" is the one error that leads to a wait; after it recv() is tried again,
            // as readiness is no promise of data.
            if (error != WSAEWOULDBLOCK)
                throw SocketErrorFromSystem(error);
            if (!WaitReady(s_.Get(), Ready::Read, timeout, wait))
                throw TimedOutError();
        }
    }

    void Write(std::string_view bytes, std::chrono::milliseconds timeout, NetWait& wait) override {
        while (!bytes.empty()) {
            // The same cap as in Read. The loop sends the rest: 2.5 GiB takes at least three
            // calls.
            const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
            const int n = ::send(s_.Get(), bytes.data(), chunk, 0);
            if (n >= 0) {
                // Drops what the system has taken, so that the next send() starts at the first
                // unsent byte.
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            const int error = ::WSAGetLastError();
            if (error != WSAEWOULDBLOCK)
                throw SocketErrorFromSystem(error);
            if (!WaitReady(s_.Get(), Ready::Write, timeout, wait))
                throw TimedOutError();
        }
    }

    // Checks an idle connection between requests. Nothing to read means it can still be used; a
    // readable socket is looked at more closely below.
    bool IsStale() override {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s_.Get(), &readable);
        // A zero time makes select() return at once, whereas a null pointer would make it wait
        // without limit.
        timeval none{0, 0};
        const int n = ::select(0, &readable, nullptr, nullptr, &none);
        if (n == 0)
            return false;
        if (n == SOCKET_ERROR)
            return true;
        char byte;
        // Peeking takes nothing from the queue, and the socket's non-blocking mode keeps the call
        // from waiting.
        const int peeked = ::recv(s_.Get(), &byte, 1, MSG_PEEK);
        // 0: the peer's close; > 0: bytes that belong to no request; < 0: an error, unless spurious.
        return !(peeked == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK);
    }

private:
    Socket s_;
};

std::vector<ResolvedAddress> LookUp(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                                    NetWait& wait) {
    // The lambda holds its own copies of host and port, as it may still be running after this call
    // has given up.
    auto found = LookUpOnHelperThread<ResolvedAddress>(
        [host, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* list = nullptr;
            HostLookupResult<ResolvedAddress> result;
            // The host name is the address's bytes in the ANSI code page, as getaddrinfo() takes it.
            result.Result = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
            result.Addresses = AddressesOf<ResolvedAddress>(list);
            if (list)
                ::freeaddrinfo(list);
            return result;
        },
        deadline, wait);
    // On Windows getaddrinfo() returns a Windows Sockets number itself, so no separate system
    // error is carried over from the helper thread.
    if (found.Result != 0)
        throw SocketErrorFromSystem(found.Result);
    // Treated as an unknown host, because ConnectToFirst would answer an empty list with a
    // time-out.
    if (found.Addresses.empty())
        throw SocketErrorFromCode(kWsaHostNotFound, "");
    return std::move(found.Addresses);
}

std::vector<ResolvedAddress> Resolve(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                                     NetWait& wait) {
    // c_str() would end at an embedded NUL and name another host, so such a name is refused as not
    // found.
    if (host.empty() || host.find('\0') != std::string::npos)
        throw SocketErrorFromCode(kWsaHostNotFound, "");
    ResolvedAddress a;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a.Storage);
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        // The port is stored in network byte order: 80 (0x0050) becomes the bytes 00 50.
        v4->sin_port = htons(port);
        a.Length = sizeof(sockaddr_in);
        return {a};
    }
    // At least one character must stand between the brackets; "[]" goes to the lookup as a name.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.Storage);
        const std::string literal = host.substr(1, host.size() - 2);
        // Text in brackets is either an IPv6 address or an error, and never a name to look up.
        if (::inet_pton(AF_INET6, literal.c_str(), &v6->sin6_addr) != 1)
            throw SocketErrorFromCode(kWsaHostNotFound, "");
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        a.Length = sizeof(sockaddr_in6);
        return {a};
    }
    return LookUp(host, port, deadline, wait);
}

} // namespace

std::unique_ptr<Stream> SocketConnector::Connect(const std::string& host, std::uint16_t port,
                                                 std::chrono::milliseconds timeout, NetWait& wait) {
    // Has to come before Resolve, since the lookup and socket calls fail until Windows Sockets is
    // started. The time it takes does not count against the deadline set next.
    StartWinsock();
    const auto deadline = Clock::now() + timeout;
    const auto addresses = Resolve(host, port, deadline, wait);
    // From here the stream owns the socket and closes it when destroyed.
    return std::make_unique<SocketStream>(ConnectToFirst<WindowsSockets>(addresses, deadline, wait));
}

} // namespace tw::net
