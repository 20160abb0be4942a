/*
 * Turns the window's settings into the bytes of the settings file and back. The position of a line
 * is its only label, so FormatSettings and ParseSettings must agree on the same order.
 */
#include "window/SettingsFile.hpp"

#include "text/TextFile.hpp"

namespace tw::window {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

} // namespace

std::string FormatSettings(const Settings& settings) {
    StringList lines{settings.Departure, settings.Destinations, settings.Dates, settings.AutoSearch ? "1" : "0",
                     settings.Interval};
    lines.insert(lines.end(), settings.Keywords.begin(), settings.Keywords.end());
    return JoinLines(lines);
}

LoadedSettings ParseSettings(std::string bytes, const CodePage& codePage) {
    if (bytes.starts_with(kUtf8ByteOrderMark))
        bytes.erase(0, kUtf8ByteOrderMark.size());
    const StringList lines = TextToLines(DecodeLocalText(std::move(bytes), codePage));
    LoadedSettings loaded;
    try {
        loaded.Departure = ListAt(lines, 0);
        loaded.Destinations = ListAt(lines, 1);
        loaded.Dates = ListAt(lines, 2);
        loaded.Interval = ListAt(lines, 4);
        loaded.AutoSearch = StrToInt(ListAt(lines, 3)) >= 1;
    } catch (const Error& e) {
        loaded.Failure = e;
        return loaded;
    }
    // ListAt(lines, 4) succeeded above, so at least five lines exist and this offset stays inside
    // the list. With exactly five, the keyword list is set but empty.
    loaded.Keywords.emplace(lines.begin() + kSettingsFixedLines, lines.end());
    return loaded;
}

} // namespace tw::window
