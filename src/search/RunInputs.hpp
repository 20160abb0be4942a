#pragma once
// What a run reads from the window once: the destination and date boxes, and how they split.
#include "search/page/DatePiece.hpp"
#include "text/Text.hpp"

#include <cstddef>
#include <optional>

#include <string>
#include <string_view>

namespace tw {

// How a large page's blocks are judged side by side (PageSpread.hpp): by at most 'Threads'
// threads, each with a piece of at least 'PieceBytes' bytes. One thread: one after another.
struct JudgingSpread {
    std::size_t Threads = 1;
    std::size_t PieceBytes = 0;
};
// The machine's threads (SideBySideThreads), for pieces of at least kLeastPieceBytes: below that a
// thread costs more than it saves.
inline constexpr std::size_t kLeastPieceBytes = 1024 * 1024;
JudgingSpread MachineSpread();

struct RunInputs {
    std::string DestinationText; // Edit_Dest, read once per run
    std::string DateText;        // Edit_Date, read once per run
    // The day "[DATE]" counts from (the year of a month and day); none: the local date at the run's start.
    std::optional<CalendarDay> Today = std::nullopt;
    // How a large page's blocks are judged; none: MachineSpread().
    std::optional<JudgingSpread> Spread = std::nullopt;
};

// The user's "|"-separated inputs: n delimiters give n + 1 items, untrimmed; "" gives one empty item.
StringList SplitByDelimiter(std::string_view text, char delimiter);

} // namespace tw
