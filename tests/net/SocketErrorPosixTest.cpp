/*
 * Checks that errno values and name lookup codes both become socket errors with a Windows Sockets
 * number, a CR LF and a fixed English text.
 */
#include "net/SocketError.hpp"

#include <cerrno>
#include <netdb.h>

#include <gtest/gtest.h>

namespace tw::net {
namespace {

TEST(SocketError, WindowsSocketsNumbersAndTexts) {
    // EPIPE and ECONNRESET share number 10054, so the original errno cannot be recovered from the
    // number alone.
    const std::pair<int, const char*> errnoRows[] = {
        {ECONNREFUSED, "Socket Error # 10061\r\nConnection refused."},
        {ECONNRESET, "Socket Error # 10054\r\nConnection reset by peer."},
        {EPIPE, "Socket Error # 10054\r\nConnection reset by peer."},
        {ETIMEDOUT, "Socket Error # 10060\r\nConnection timed out."},
        {EHOSTUNREACH, "Socket Error # 10065\r\nNo route to host."},
        {ENETUNREACH, "Socket Error # 10051\r\nNetwork is unreachable."},
        {ECONNABORTED, "Socket Error # 10053\r\nSoftware caused connection abort."},
    };
    for (const auto& [error, message] : errnoRows)
        EXPECT_STREQ(SocketErrorFromErrno(error).what(), message) << error;
    const std::pair<int, const char*> lookupRows[] = {
        {EAI_NONAME, "Socket Error # 11001\r\nHost not found."},
        {EAI_AGAIN, "Socket Error # 11002\r\nNon-authoritative host not found."},
        {EAI_FAIL, "Socket Error # 11003\r\nNon-recoverable error."},
    };
    // The second argument is 0 here because these codes carry their own reason.
    for (const auto& [error, message] : lookupRows)
        EXPECT_STREQ(SocketErrorFromLookup(error, 0).what(), message) << error;
    // EAI_SYSTEM means that the reason is in errno, so the second argument decides: ECONNREFUSED
    // gives 10061, as in the first table.
    EXPECT_STREQ(SocketErrorFromLookup(EAI_SYSTEM, ECONNREFUSED).what(), "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(TimedOutError().Code(), 10060);
}

} // namespace
} // namespace tw::net
