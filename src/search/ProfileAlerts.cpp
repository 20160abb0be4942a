/*
 * Fills an AftermathSetup from a site profile: the three push texts pass from the code page
 * through UTF-16 into UTF-8, NewOnly becomes true for any non-zero value, and the rest is copied.
 */
#include "search/ProfileAlerts.hpp"

#include "text/Text.hpp"

namespace tw {

AftermathSetup AftermathSetupFor(const SiteProfile& profile, const CodePage& codePage) {
    const auto utf8 = [&](const std::string& text) { return Utf16ToUtf8(codePage.ToUtf16(text)); };
    AftermathSetup setup;
    setup.Template = {utf8(profile.Alerts.NotifyUrl), utf8(profile.Alerts.NotifyBody), utf8(profile.Alerts.NotifyType)};
    setup.NewOnly = profile.Alerts.NewOnly != 0;
    setup.Jitter = profile.Options.Jitter;
    setup.Backoff = profile.Options.Backoff;
    setup.HeartbeatMinutes = profile.Alerts.Heartbeat;
    return setup;
}

} // namespace tw
