#pragma once
// The platform the tests were built for, for the few expectations that differ between the Windows
// and the POSIX build.
namespace tw::testing {

#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

} // namespace tw::testing
