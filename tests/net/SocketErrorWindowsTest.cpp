/*
 * Checks that Windows Sockets codes keep their number in the error text, followed by a fixed
 * English text where there is one and by the system's message otherwise.
 */
#include "net/SocketError.hpp"

#include <winsock2.h>

#include <gtest/gtest.h>

namespace tw::net {
namespace {

TEST(SocketError, WindowsSocketsNumbersAndTexts) {
    // Connection and lookup codes share one number range on Windows, so one function takes both;
    // WSAHOST_NOT_FOUND is 11001 itself.
    const std::pair<int, const char*> rows[] = {
        {WSAECONNREFUSED, "Socket Error # 10061\r\nConnection refused."},
        {WSAECONNRESET, "Socket Error # 10054\r\nConnection reset by peer."},
        {WSAETIMEDOUT, "Socket Error # 10060\r\nConnection timed out."},
        {WSAEHOSTUNREACH, "Socket Error # 10065\r\nNo route to host."},
        {WSAENETUNREACH, "Socket Error # 10051\r\nNetwork is unreachable."},
        {WSAECONNABORTED, "Socket Error # 10053\r\nSoftware caused connection abort."},
        {WSAHOST_NOT_FOUND, "Socket Error # 11001\r\nHost not found."},
        {WSATRY_AGAIN, "Socket Error # 11002\r\nNon-authoritative host not found."},
        {WSANO_RECOVERY, "Socket Error # 11003\r\nNon-recoverable error."},
    };
    for (const auto& [code, message] : rows)
        EXPECT_STREQ(SocketErrorFromSystem(code).what(), message) << code;
    EXPECT_EQ(TimedOutError().Code(), 10060);
    // A number without a text here keeps the system's own message, ending in a full stop.
    const std::string other = SocketErrorFromSystem(WSASYSNOTREADY).what();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(other.rfind("Socket Error # 10091\r\n", 0), 0u);
    EXPECT_EQ(other.back(), '.');
    // Being longer than the number line plus a full stop proves that some system text stands
    // between them, whatever its language.
    EXPECT_GT(other.size(), std::string("Socket Error # 10091\r\n.").size());
}

} // namespace
} // namespace tw::net
