#pragma once
// The settings file's layout (config.dat) as pure functions over bytes: five fixed lines (departure,
// destinations, dates, the auto-search flag, the interval as typed) and the keyword lines, each
// followed by CR LF. Reading and writing the file itself is SettingsStore's. Tested by
// SettingsFileTest.cpp.
#include "text/CodePage.hpp"
#include "text/Error.hpp"
#include "text/Text.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tw::window {

inline constexpr std::size_t kSettingsFixedLines = 5;

// The settings as the window holds them; texts in the code page, written unchanged.
struct Settings {
    std::string Departure;
    std::string Destinations;
    std::string Dates;
    bool AutoSearch = false;
    std::string Interval;
    StringList Keywords;
};

// The file's bytes: every line followed by CR LF, the flag as "1" or "0".
std::string FormatSettings(const Settings& settings);

// A read file, as far as it can be applied. The lines are applied in the order 0, 1, 2, 4, 3 (the
// interval is in its box before the flag may switch the auto-search on), then the keywords; the
// first line that is missing or unreadable stops the rest and is the load's error.
struct LoadedSettings {
    std::optional<std::string> Departure;
    std::optional<std::string> Destinations;
    std::optional<std::string> Dates;
    std::optional<std::string> Interval;
    std::optional<bool> AutoSearch; // line 3 as an integer: 1 or more switches the auto-search on
    std::optional<StringList> Keywords;
    std::optional<Error> Failure; // "List index out of bounds (n)" or the integer conversion's error
};

// Parses the file's bytes. A UTF-8 byte-order mark at the start is skipped (Windows editors write
// one), and the text is made readable in 'codePage' (DecodeLocalText) before it is cut into lines.
LoadedSettings ParseSettings(std::string bytes, const CodePage& codePage);

} // namespace tw::window
