// Socket errors from the errno values and getaddrinfo() codes of a POSIX system.
#include "net/SocketError.hpp"

#include <cerrno>
#include <cstring>
#include <netdb.h>

namespace tw::net {
namespace {

// errno -> Windows Sockets number.
struct ErrnoRow {
    // Compared with errno as the system's own constant, since errno values differ between systems.
    int Errno;
    int Wsa;
};

// Several errno values may share one number: EACCES and EPERM both become 10013. The reverse
// mapping is therefore not unique.
constexpr ErrnoRow kErrnoTable[] = {
    {EINTR, 10004},
    {EBADF, 10009},
    {EACCES, 10013},
    {EPERM, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {ENFILE, 10024},
    {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, kWsaConnectionReset},
    // Writing to a connection that the peer has reset.
    {EPIPE, kWsaConnectionReset},
    {ENOBUFS, 10055},
    {ENOMEM, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, kWsaTimedOut},
    {ECONNREFUSED, kWsaConnectionRefused},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
};

// For the lookup codes below, which all have a text in the shared table, so the empty fallback is
// not seen.
SocketError FromCode(int code) {
    return SocketErrorFromCode(code, "");
}

} // namespace

SocketError SocketErrorFromErrno(int error) {
    // strerror() gives no closing full stop, so one is added. Each number in kErrnoTable has a
    // text of its own, which leaves this text for errno values without a row.
    const std::string systemText = std::string(std::strerror(error)) + ".";
    for (const auto& row : kErrnoTable)
        if (row.Errno == error)
            return SocketErrorFromCode(row.Wsa, systemText);
    // Built directly: an errno value must not be looked up in the table of Windows Sockets
    // numbers.
    return SocketError(error, systemText);
}

SocketError SocketErrorFromLookup(int lookupError, int systemError) {
    switch (lookupError) {
    case EAI_AGAIN:
        return FromCode(kWsaTryAgain);
    case EAI_FAIL:
        return FromCode(kWsaNoRecovery);
#ifdef EAI_NODATA
    // Not every system defines this code, hence the guard; the same holds for EAI_ADDRFAMILY.
    case EAI_NODATA:
        return FromCode(kWsaNoData);
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
        return FromCode(kWsaNoData);
#endif
    // Goes through the errno table: ENOMEM becomes 10055, "No buffer space available."
    case EAI_MEMORY:
        return SocketErrorFromErrno(ENOMEM);
    // The lookup code says nothing about the cause here; it is in the errno value the caller
    // saved.
    case EAI_SYSTEM:
        return SocketErrorFromErrno(systemError);
    // A 'lookupError' of 0 would land here too, so callers test for success first.
    default: // EAI_NONAME and anything else that leaves the name unresolved
        return FromCode(kWsaHostNotFound);
    }
}

} // namespace tw::net
