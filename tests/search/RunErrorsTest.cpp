/*
 * Throws one exception of each kind and checks, while it is being handled, the message and the
 * stop flag reported for it.
 */
#include "search/RunErrors.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace tw {
namespace {

// The window and the command-line tool report what ended a run with one message each type.
TEST(RunErrors, CurrentErrorMessageOfEachType) {
    struct Row {
        const char* name;
        std::function<void()> raise;
        std::string message;
        bool stop;
    } rows[] = {
        {"an error", [] { throw Error("List index out of bounds (5)"); }, "List index out of bounds (5)", false},
        {"a standard exception", [] { throw std::runtime_error("bad"); }, "bad", false},
        {"memory ran out", [] { throw std::bad_alloc(); }, "Out of memory.", false},
        {"a stop request", [] { throw RunStopped(); }, "The search was stopped.", true},
        {"another type", [] { throw 42; }, "Unknown error", false},
    };
    for (const auto& row : rows) {
        try {
            row.raise();
            ADD_FAILURE() << row.name;
        } catch (...) {
            // Both calls take no argument and depend on the exception being handled, so they must
            // stay inside this handler, which catches everything because the last row throws a
            // plain int.
            EXPECT_EQ(CurrentErrorMessage(), row.message) << row.name;
            EXPECT_EQ(HandlingStop(), row.stop) << row.name;
        }
    }
}

} // namespace
} // namespace tw
