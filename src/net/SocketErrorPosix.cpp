#include "net/SocketError.hpp"

#include <cerrno>
#include <cstring>
#include <netdb.h>

namespace tw::net {
namespace {

struct WsaText {
    int Code;
    const char* Reason;
};

// errno -> Windows Sockets number and text.
struct ErrnoRow {
    int Errno;
    WsaText Wsa;
};

constexpr ErrnoRow kErrnoTable[] = {
    {EINTR, {10004, "Interrupted system call."}},
    {EBADF, {10009, "Bad file number."}},
    {EACCES, {10013, "Access denied."}},
    {EPERM, {10013, "Access denied."}},
    {EFAULT, {10014, "Bad address."}},
    {EINVAL, {10022, "Invalid argument."}},
    {EMFILE, {10024, "Too many open files."}},
    {ENFILE, {10024, "Too many open files."}},
    {EWOULDBLOCK, {10035, "Operation would block."}},
    {EINPROGRESS, {10036, "Operation now in progress."}},
    {EALREADY, {10037, "Operation already in progress."}},
    {ENOTSOCK, {10038, "Socket operation on non-socket."}},
    {EDESTADDRREQ, {10039, "Destination address required."}},
    {EMSGSIZE, {10040, "Message too long."}},
    {EPROTOTYPE, {10041, "Protocol wrong type for socket."}},
    {ENOPROTOOPT, {10042, "Bad protocol option."}},
    {EPROTONOSUPPORT, {10043, "Protocol not supported."}},
    {ESOCKTNOSUPPORT, {10044, "Socket type not supported."}},
    {EOPNOTSUPP, {10045, "Operation not supported on socket."}},
    {EPFNOSUPPORT, {10046, "Protocol family not supported."}},
    {EAFNOSUPPORT, {10047, "Address family not supported by protocol family."}},
    {EADDRINUSE, {10048, "Address already in use."}},
    {EADDRNOTAVAIL, {10049, "Cannot assign requested address."}},
    {ENETDOWN, {10050, "Network is down."}},
    {ENETUNREACH, {10051, "Network is unreachable."}},
    {ENETRESET, {10052, "Net dropped connection or reset."}},
    {ECONNABORTED, {10053, "Software caused connection abort."}},
    {ECONNRESET, {kWsaConnectionReset, "Connection reset by peer."}},
    // Writing to a connection that the peer has reset.
    {EPIPE, {kWsaConnectionReset, "Connection reset by peer."}},
    {ENOBUFS, {10055, "No buffer space available."}},
    {ENOMEM, {10055, "No buffer space available."}},
    {EISCONN, {10056, "Socket is already connected."}},
    {ENOTCONN, {10057, "Socket is not connected."}},
    {ESHUTDOWN, {10058, "Cannot send or receive after socket is closed."}},
    {ETOOMANYREFS, {10059, "Too many references, cannot splice."}},
    {ETIMEDOUT, {kWsaTimedOut, "Connection timed out."}},
    {ECONNREFUSED, {kWsaConnectionRefused, "Connection refused."}},
    {ELOOP, {10062, "Too many levels of symbolic links."}},
    {ENAMETOOLONG, {10063, "File name too long."}},
    {EHOSTDOWN, {10064, "Host is down."}},
    {EHOSTUNREACH, {10065, "No route to host."}},
};

constexpr WsaText kHostNotFound{kWsaHostNotFound, "Host not found."};
constexpr WsaText kTryAgain{11002, "Non-authoritative host not found."};
constexpr WsaText kNoRecovery{11003, "Non-recoverable error."};
constexpr WsaText kNoData{11004, "Valid name, no data record of requested type."};

SocketError FromText(const WsaText& text) {
    return SocketError(text.Code, text.Reason);
}

} // namespace

SocketError::SocketError(int code, const std::string& reason)
    : Error("Socket Error # " + std::to_string(code) + "\r\n" + reason), code_(code) {}

SocketError SocketErrorFromErrno(int error) {
    for (const auto& row : kErrnoTable)
        if (row.Errno == error)
            return FromText(row.Wsa);
    return SocketError(error, std::string(std::strerror(error)) + ".");
}

SocketError SocketErrorFromLookup(int lookupError, int systemError) {
    switch (lookupError) {
    case EAI_AGAIN:
        return FromText(kTryAgain);
    case EAI_FAIL:
        return FromText(kNoRecovery);
#ifdef EAI_NODATA
    case EAI_NODATA:
        return FromText(kNoData);
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
        return FromText(kNoData);
#endif
    case EAI_MEMORY:
        return SocketErrorFromErrno(ENOMEM);
    case EAI_SYSTEM:
        return SocketErrorFromErrno(systemError);
    default: // EAI_NONAME and anything else that leaves the name unresolved
        return FromText(kHostNotFound);
    }
}

SocketError TimedOutError() {
    return SocketErrorFromErrno(ETIMEDOUT);
}

} // namespace tw::net
