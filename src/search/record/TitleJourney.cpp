/*
 * Repeats the title test with one empty date, so that only the journey decides.
 */
#include "search/record/TitleJourney.hpp"

#include "text/Error.hpp"

namespace tw {

TitleJourney::TitleJourney(const CodePage& codePage, bool freeTitle) : anyDate_(codePage, freeTitle) {}

bool TitleJourney::Names(std::string_view departure, const StringList& destinations, const std::string& title) {
    // No date at all would make no pattern; one empty date gives "北京-上海.*".
    anyDate_.Prepare(departure, destinations, emptyDate_);
    try {
        return !anyDate_.PassesNothing() && anyDate_.Matches(title);
    } catch (const Error&) {
        return false;
    }
}

} // namespace tw
