#pragma once
// TLS over an open connection, for https addresses. The TLS layer is a Stream over another Stream:
// it reads and writes only through the inner stream, so time limits, the wait hook and the stop
// request work during the handshake and afterwards exactly as on a plain connection.
//
// The implementation behind this header is the system's TLS library (TlsOpenSsl.cpp on Linux,
// Schannel in TlsSchannel.cpp on Windows); nothing of it shows here. What every implementation
// guarantees:
//  - TLS 1.2 or newer; the host name is sent (SNI) unless the host is an IP address.
//  - The server's certificate chain is checked against the system's trust store (for OpenSSL its
//    default paths, so SSL_CERT_FILE and SSL_CERT_DIR apply; on Windows the system's root
//    certificates), and the host name or IP address is checked against the certificate. There is
//    no way to switch the checks off.
//  - A failed handshake or check throws Error "TLS handshake with <host> failed: <reason>"; a
//    broken TLS record later throws "TLS connection with <host> failed: <reason>". Network errors,
//    time-outs and stop requests of the inner stream pass through unchanged.
//  - The server's close (close_notify or the end of the inner stream) reads as 0 bytes.
#include "net/Stream.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace tw::net {

// Runs the TLS handshake over 'inner' for 'host' (as written in the address; an IPv6 literal keeps
// its brackets) and returns the secured stream. Every wait of the handshake is limited by
// 'timeout'.
std::unique_ptr<Stream> StartTls(std::unique_ptr<Stream> inner, const std::string& host,
                                 std::chrono::milliseconds timeout, NetWait& wait);

} // namespace tw::net
