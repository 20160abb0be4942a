#include "net/SocketStream.hpp"

#include "NetTestSupport.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

// The system's own failures through the socket layer of each platform, in the program's words.
TEST(SocketConnector, SystemFailuresInTheProgramsWords) {
    SocketConnector connector;
    const WaitHook hook;
    NetWait wait(hook, std::chrono::milliseconds(50));
    // Nothing listens on port 1 of the loopback address.
    EXPECT_EQ(testing::ErrorOf([&] { connector.Connect("127.0.0.1", 1, std::chrono::seconds(10), wait); }),
              "Socket Error # 10061\r\nConnection refused.");
    EXPECT_EQ(testing::ErrorOf([&] { connector.Connect("[::1", 80, std::chrono::seconds(10), wait); }),
              "Socket Error # 11001\r\nHost not found.");
}

} // namespace
} // namespace tw::net
