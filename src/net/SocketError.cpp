/*
 * Turns a Windows Sockets number into the error the user sees. SocketErrorFromCode searches a
 * fixed table for the number's text and falls back on the text its caller supplies. The
 * SocketError constructor then joins number and text into one message and keeps the number for
 * Code().
 */
#include "net/SocketError.hpp"

namespace tw::net {
namespace {

// The texts carry their own full stop, because the constructor adds no punctuation.
struct WsaText {
    int Code;
    const char* Reason;
};

// The Windows Sockets numbers this program reports and their texts.
constexpr WsaText kWsaTexts[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {kWsaConnectionReset, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {kWsaTimedOut, "Connection timed out."},
    {kWsaConnectionRefused, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {kWsaHostNotFound, "Host not found."},
    {kWsaTryAgain, "Non-authoritative host not found."},
    {kWsaNoRecovery, "Non-recoverable error."},
    {kWsaNoData, "Valid name, no data record of requested type."},
};

} // namespace

// Code 10061 with its table text gives "Socket Error # 10061", CR LF, "Connection refused.". The
// reason is appended as it stands, so an empty one leaves the message ending in the line break.
SocketError::SocketError(int code, const std::string& reason)
    : Error("Socket Error # " + std::to_string(code) + "\r\n" + reason), code_(code) {}

SocketError SocketErrorFromCode(int code, const std::string& otherReason) {
    // A text in the table wins over 'otherReason', so a known number reads the same whatever its
    // caller passes.
    for (const auto& row : kWsaTexts)
        if (row.Code == code)
            return SocketError(code, row.Reason);
    // An unknown number is kept, not replaced by a general one.
    return SocketError(code, otherReason);
}

// The empty fallback never shows, since kWsaTimedOut has a row in the table.
SocketError TimedOutError() {
    return SocketErrorFromCode(kWsaTimedOut, "");
}

} // namespace tw::net
