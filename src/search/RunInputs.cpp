/*
 * Cuts delimited input text into items and supplies the machine's default judging spread.
 */
#include "search/RunInputs.hpp"

#include "text/SideBySide.hpp"

namespace tw {

StringList SplitByDelimiter(std::string_view text, char delimiter) {
    StringList items;
    for (auto at = text.find(delimiter); at != std::string_view::npos; at = text.find(delimiter)) {
        items.emplace_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    // What follows the last delimiter: "A|" ends with an empty item here.
    items.emplace_back(text);
    return items;
}

JudgingSpread MachineSpread() {
    return {SideBySideThreads(), kLeastPieceBytes};
}

} // namespace tw
