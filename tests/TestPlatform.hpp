#pragma once
// The platform the tests were built for, for the few expectations that differ between the Windows
// and the POSIX build, and names for the tests' temporary files.
#include <gtest/gtest.h>

#include <string>
#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tw::testing {

#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

// A name for the running test's temporary file or folder, 'prefix' first: its process and its
// name. Test programs run side by side (each test on its own, and under Windows each program once
// per code page), so the name must be the process's own.
inline std::string TempName(const std::string& prefix) {
#if defined(_WIN32)
    const int process = ::_getpid();
#else
    const int process = static_cast<int>(::getpid());
#endif
    return prefix + std::to_string(process) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

} // namespace tw::testing
