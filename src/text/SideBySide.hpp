#pragma once
// Work on a large page split over the machine's threads. Tested by SideBySideTest.cpp.
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace tw {

// The most threads a piece of work is split over: beyond them a page gains little and the threads
// cost memory and start-up.
inline constexpr std::size_t kMaxSideBySideThreads = 8;

// The threads a large piece of work is split over: the processors this process may run on (the
// machine's, or fewer in a container or under `taskset`), at least 1 and at most
// kMaxSideBySideThreads.
std::size_t SideBySideThreads();

// Calls work(part) for each part in 0..parts-1, part 0 on the calling thread and each other on a
// thread of its own, and returns when all are done. The exception of the lowest part that threw
// is thrown again; a thread that cannot be started leaves its part to the calling thread.
template <typename Work> void RunSideBySide(std::size_t parts, Work&& work) {
    std::vector<std::exception_ptr> errors(parts);
    std::vector<std::thread> threads;
    std::size_t started = 1;
    try {
        for (; started < parts; ++started)
            threads.emplace_back([&errors, &work, started] {
                try {
                    work(started);
                } catch (...) {
                    errors[started] = std::current_exception();
                }
            });
    } catch (const std::system_error&) {
    }
    const auto here = [&](std::size_t part) {
        try {
            work(part);
        } catch (...) {
            errors[part] = std::current_exception();
        }
    };
    here(0);
    for (std::size_t part = started; part < parts; ++part)
        here(part);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

} // namespace tw
