#pragma once
// Network failures as the user sees them: "Socket Error # <n>" CR LF "<reason>", where <n> is the
// Windows Sockets error number that matches the system's error and <reason> its short English
// text. The mapping from the system's own error codes lives here and nowhere else.
#include "text/Error.hpp"

#include <string>

namespace tw::net {

inline constexpr int kWsaAddressNotAvailable = 10049;
inline constexpr int kWsaTimedOut = 10060;
inline constexpr int kWsaConnectionRefused = 10061;
inline constexpr int kWsaConnectionReset = 10054;
inline constexpr int kWsaHostNotFound = 11001;
inline constexpr int kWsaTryAgain = 11002;
inline constexpr int kWsaNoRecovery = 11003;
inline constexpr int kWsaNoData = 11004;

class SocketError : public Error {
public:
    // 'code' is a Windows Sockets number; 'reason' its text, which ends with a full stop.
    SocketError(int code, const std::string& reason);
    int Code() const { return code_; }

private:
    int code_;
};

// The error for a Windows Sockets number with its text, or with 'otherReason' for a number that
// has no text here.
SocketError SocketErrorFromCode(int code, const std::string& otherReason);
// An expired time limit: 10060 "Connection timed out."
SocketError TimedOutError();

// POSIX (SocketErrorPosix.cpp):
// The error for a system errno value. Errors without a Windows Sockets counterpart keep their
// errno number and the system's own text.
SocketError SocketErrorFromErrno(int error);
// The error for a getaddrinfo() result other than 0 ('systemError' is errno, read for EAI_SYSTEM).
SocketError SocketErrorFromLookup(int lookupError, int systemError);

// Windows (SocketErrorWindows.cpp):
// The error for a Windows Sockets number from WSAGetLastError() or getaddrinfo(); a number
// without a text here gets the system's own message.
SocketError SocketErrorFromSystem(int code);

} // namespace tw::net
