#pragma once
// The site profile's keys that decide a run's aftermath ([alerts] and the schedule switches of
// [options]), as the aftermath (alerts/RunAftermath.hpp) takes them: the one place the window and
// the watcher read them from.
#include "alerts/RunAftermath.hpp"
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"

namespace tw {

// The profile's part of the setup; the push templates turned from the code page into UTF-8. The
// caller adds the file, the push and its FailureReports.
AftermathSetup AftermathSetupFor(const SiteProfile& profile, const CodePage& codePage);

} // namespace tw
