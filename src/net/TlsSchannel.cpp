// TLS on Windows: the system's own TLS (Schannel through SSPI) is not wired in yet, so an https
// address fails with a clear message instead of travelling unprotected. Plain http is unaffected.
#include "net/TlsStream.hpp"

#include "text/Error.hpp"

namespace tw::net {

std::unique_ptr<Stream> StartTls(std::unique_ptr<Stream>, const std::string& host, std::chrono::milliseconds,
                                 NetWait&) {
    throw Error("TLS handshake with " + host + " failed: https is not available in this build yet");
}

} // namespace tw::net
