// A refused page request against a scripted server: the status line stays the error's message, and
// a 429 or 503 answer carries the site's wish to wait, other statuses none.
#include "net/StatusError.hpp"

#include "NetTestSupport.hpp"
#include "ScriptedServer.hpp"
#include "net/HttpClient.hpp"

#include <gtest/gtest.h>

namespace tw::net {
namespace {

using tw::testing::Status;

// The 500 and 404 rows send a valid Retry-After that must still be ignored, and the "later" row
// shows that an unreadable value counts as no wish.
TEST(StatusError, RefusalsCarryTheSitesWishToWait) {
    struct Row {
        const char* statusLine;
        const char* headers;
        // For a date this is the moment itself in seconds since 1970, not the length of the wait.
        std::optional<std::int64_t> seconds; // the wish, as seconds
        bool date = false;
    };
    const Row rows[] = {
        {"HTTP/1.1 429 Too Many Requests", "Retry-After: 120\r\n", 120},
        {"HTTP/1.1 503 Service Unavailable", "Retry-After: Sun, 06 Nov 1994 08:49:37 GMT\r\n", 784111777, true},
        {"HTTP/1.1 429 Too Many Requests", "", std::nullopt},
        {"HTTP/1.1 429 Too Many Requests", "Retry-After: later\r\n", std::nullopt},
        {"HTTP/1.1 500 Internal Server Error", "Retry-After: 120\r\n", std::nullopt},
        {"HTTP/1.1 404 Not Found", "Retry-After: 120\r\n", std::nullopt},
    };
    for (const Row& row : rows) {
        // Each row has its own server with a single reply. It is declared before the client, so
        // the client is destroyed first.
        tw::testing::ScriptedServer server({Status(row.statusLine, row.headers, "slow down")});
        HttpClient client(tw::testing::TestLimits(), nullptr, CodePage::Utf8());
        try {
            client.Get(server.Base() + "/page");
            // Reached only if Get returns, which would mean the refusal went unnoticed.
            ADD_FAILURE() << row.statusLine << ": no error";
        } catch (const StatusError& e) {
            EXPECT_STREQ(e.what(), row.statusLine);
            // "HTTP/1.1 " is nine characters long, so the three from index 9 are the code, such as
            // 429.
            EXPECT_EQ(e.Status(), std::stoi(std::string(row.statusLine).substr(9, 3))) << row.statusLine;
            // Stops the test on a mismatch, as the lines below dereference the wait.
            ASSERT_EQ(e.Wait().has_value(), row.seconds.has_value()) << row.statusLine << " " << row.headers;
            if (row.seconds) {
                EXPECT_EQ(e.Wait()->Value, *row.seconds) << row.statusLine;
                EXPECT_EQ(e.Wait()->IsDate, row.date) << row.statusLine;
            }
        }
    }
}

} // namespace
} // namespace tw::net
