/*
 * Opens TCP connections over non-blocking POSIX sockets and carries bytes over them. Connect fixes
 * one deadline, turns the host into addresses and hands these to ConnectToFirst, which drives the
 * PosixSockets calls; the descriptor that connects passes to a SocketStream, which closes it when
 * destroyed. Reads, writes and connection attempts share WaitReady, which cuts polling into slices
 * and lets the wait hook end the fetch by throwing.
 */
#include "net/SocketStream.hpp"

#include "net/HostLookup.hpp"
#include "net/SocketConnect.hpp"
#include "net/SocketError.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tw::net {
namespace {

using Clock = NetWait::Clock;

// Waits until 'fd' is ready for 'events' or 'timeout' has passed, in slices of the hook interval.
// Returns false on time-out.
bool WaitReady(int fd, short events, std::chrono::milliseconds timeout, NetWait& wait) {
    // The deadline is fixed once, so slices and interrupted polls use up the same time: with a 50
    // ms interval, a 120 ms timeout gives slices of about 50, 50 and 20 ms.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        wait.Tick();
        const auto slice = wait.SliceUntil(deadline);
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(slice.count()));
        // Errors and hang-ups also make poll() return a positive count, so ready does not mean
        // healthy; the caller's next socket call reports the failure.
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            throw SocketErrorFromErrno(errno);
        if (n == 0 && Clock::now() >= deadline)
            return false;
    }
}

struct ResolvedAddress {
    sockaddr_storage Storage{};
    socklen_t Length = 0;
};

// The system calls of a connection attempt (SocketConnect.hpp).
struct PosixSockets {
    using Handle = int;
    static constexpr int kNoHandle = -1;
    static constexpr int kTimedOut = ETIMEDOUT;

    static int Open(const ResolvedAddress& address, int& fd) {
        fd = ::socket(address.Storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        return fd < 0 ? errno : 0;
    }
    static Started Connect(int fd, const ResolvedAddress& address, int& error) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.Storage), address.Length) == 0)
            return Started::Connected;
        // An interrupted connect() goes on in the background, so it is awaited like one in
        // progress rather than begun again.
        if (errno == EINPROGRESS || errno == EINTR)
            return Started::Pending;
        error = errno;
        return Started::Failed;
    }
    static bool WaitConnected(int fd, std::chrono::milliseconds timeout, NetWait& wait) {
        return WaitReady(fd, POLLOUT, timeout, wait);
    }
    // Writability alone does not tell success from failure; SO_ERROR holds the outcome, and
    // reading it clears it.
    static int PendingError(int fd) {
        int soError = 0;
        socklen_t length = sizeof soError;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0)
            soError = errno;
        return soError;
    }
    static void Close(int fd) { ::close(fd); }
    static SocketError ErrorFor(int error) { return SocketErrorFromErrno(error); }
};

using FileDescriptor = OwnedSocket<PosixSockets>;

class SocketStream : public Stream {
public:
    explicit SocketStream(int fd) : fd_(fd) {}

    std::size_t Read(char* buffer, std::size_t size, std::chrono::milliseconds timeout, NetWait& wait) override {
        // Data that keeps arriving never reaches WaitReady, so without this call the hook would
        // not run during a fast download.
        wait.Tick();
        for (;;) {
            const ssize_t n = ::recv(fd_.Get(), buffer, size, 0);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                throw SocketErrorFromErrno(errno);
            // Readiness can be spurious, so the loop tries recv() again, and each new wait gets
            // the full timeout.
            if (!WaitReady(fd_.Get(), POLLIN, timeout, wait))
                throw TimedOutError();
        }
    }

    void Write(std::string_view bytes, std::chrono::milliseconds timeout, NetWait& wait) override {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; without it SIGPIPE
            // would by default end the process.
            const ssize_t n = ::send(fd_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n >= 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                throw SocketErrorFromErrno(errno);
            if (!WaitReady(fd_.Get(), POLLOUT, timeout, wait))
                throw TimedOutError();
        }
    }

    // A zero-timeout poll finds nothing on an idle, usable connection; otherwise one byte is
    // peeked, which leaves it in the queue.
    bool IsStale() override {
        pollfd p{fd_.Get(), POLLIN, 0};
        const int n = ::poll(&p, 1, 0);
        if (n == 0)
            return false;
        if (n < 0)
            return true;
        char byte;
        const ssize_t peeked = ::recv(fd_.Get(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        // 0: the peer's close; > 0: bytes that belong to no request; < 0: an error, unless spurious.
        return !(peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
    }

private:
    FileDescriptor fd_;
};

std::vector<ResolvedAddress> LookUp(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                                    NetWait& wait) {
    // The lambda copies host and port because an abandoned lookup can still be running after this
    // function has returned.
    auto found = LookUpOnHelperThread<ResolvedAddress>(
        [host, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_NUMERICSERV;
            addrinfo* list = nullptr;
            HostLookupResult<ResolvedAddress> result;
            result.Result = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
            // errno belongs to the thread, so it is read here on the helper, before another call
            // can change it.
            result.SystemError = errno;
            result.Addresses = AddressesOf<ResolvedAddress>(list);
            if (list)
                ::freeaddrinfo(list);
            return result;
        },
        deadline, wait);
    if (found.Result != 0)
        throw SocketErrorFromLookup(found.Result, found.SystemError);
    if (found.Addresses.empty())
        throw SocketErrorFromLookup(EAI_NONAME, 0);
    return std::move(found.Addresses);
}

std::vector<ResolvedAddress> Resolve(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                                     NetWait& wait) {
    // c_str() ends at the first NUL, so a name with one inside would be looked up as its shorter
    // front part.
    if (host.empty() || host.find('\0') != std::string::npos)
        throw SocketErrorFromLookup(EAI_NONAME, 0);
    ResolvedAddress a;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a.Storage);
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        a.Length = sizeof(sockaddr_in);
        return {a};
    }
    // "[::1]" yields "::1"; a bracketed text that is no IPv6 literal fails here without a lookup.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.Storage);
        const std::string literal = host.substr(1, host.size() - 2);
        if (::inet_pton(AF_INET6, literal.c_str(), &v6->sin6_addr) != 1)
            throw SocketErrorFromLookup(EAI_NONAME, 0);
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
    // Lookup and connection attempts share this limit: of 10 s, a lookup taking 4 s leaves 6 s for
    // all addresses together.
    const auto deadline = Clock::now() + timeout;
    const auto addresses = Resolve(host, port, deadline, wait);
    return std::make_unique<SocketStream>(ConnectToFirst<PosixSockets>(addresses, deadline, wait));
}

} // namespace tw::net
