// Arbitrary bytes as the settings file: the parse never fails other than with the load's own
// errors, and a file that loads whole comes back the same after it is written and read again.
#include "text/CodePage.hpp"
#include "window/SettingsFile.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

tw::window::Settings Whole(const tw::window::LoadedSettings& loaded) {
    return {*loaded.Departure,  *loaded.Destinations, *loaded.Dates,
            *loaded.AutoSearch, *loaded.Interval,     *loaded.Keywords};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tw::CodePage gbk = tw::CodePage::Gbk();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const tw::window::LoadedSettings loaded = tw::window::ParseSettings(bytes, gbk);
    if (loaded.Failure)
        return 0;
    const tw::window::Settings settings = Whole(loaded);
    const tw::window::LoadedSettings again = tw::window::ParseSettings(tw::window::FormatSettings(settings), gbk);
    if (again.Failure)
        std::abort();
    const tw::window::Settings second = Whole(again);
    if (second.Departure != settings.Departure || second.Destinations != settings.Destinations ||
        second.Dates != settings.Dates || second.AutoSearch != settings.AutoSearch ||
        second.Interval != settings.Interval || second.Keywords != settings.Keywords)
        std::abort();
    return 0;
}
