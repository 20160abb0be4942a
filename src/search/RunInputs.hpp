#pragma once
// What a run reads from the window once: the destination and date boxes, and how they split.
#include "search/page/DatePiece.hpp"
#include "text/Text.hpp"

#include <optional>

#include <string>
#include <string_view>

namespace tw {

struct RunInputs {
    std::string DestinationText; // Edit_Dest, read once per run
    std::string DateText;        // Edit_Date, read once per run
    // The day "[DATE]" counts from (the year of a month and day); none: the local date at the run's start.
    std::optional<CalendarDay> Today = std::nullopt;
};

// The user's "|"-separated inputs: n delimiters give n + 1 items, untrimmed; "" gives one empty item.
StringList SplitByDelimiter(std::string_view text, char delimiter);

} // namespace tw
