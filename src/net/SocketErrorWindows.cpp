// Socket errors from the Windows Sockets numbers that the system reports itself.
#include "net/SocketError.hpp"

#include <windows.h>

namespace tw::net {

SocketError SocketErrorFromSystem(int code) {
    char buffer[512] = {};
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' '))
        --n;
    std::string reason(buffer, n);
    if (reason.empty())
        reason = "Unknown error.";
    else if (reason.back() != '.')
        reason += '.';
    return SocketErrorFromCode(code, reason);
}

} // namespace tw::net
