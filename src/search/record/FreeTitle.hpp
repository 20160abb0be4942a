#pragma once
// The title test as real titles write it (the profile's 'freetitle'). A title passes when it names
// the journey and a wanted date:
// - the journey: the departure, then one of "-" "－" "—" "~" "～" "到" "至" "→" "->" "去" (the
//   separator may be repeated, as in "——", and blanks may stand around it), then a destination.
//   Departure and destination may carry a station suffix: "东" "南" "西" "北" "虹桥", each maybe
//   followed by "站", or "站" or "火车站" alone ("北京西", "北京南站", "上海虹桥"). The order counts:
//   the destination written first is another journey.
// - the date, anywhere in the title, before or after the journey. A date box text of month and
//   day ("12-25", "12/25", "12.25", "12月25日", zero-padded or not) matches each of these forms
//   with the same numbers ("12-25", "12/25", "12.25", "12月25日", "12月25号", "12-25", "01-05" for
//   "1-5"), never inside a longer number ("2-5" is not in "12-25"). Any other date text is found
//   as plain text; an empty one matches every title.
// The departure, destination and date texts are plain texts (not patterns) with their blanks
// trimmed. Texts are bytes in the code page: the separators and suffixes are held in it.
// Tested by FreeTitleTest.cpp.
#include "text/CodePage.hpp"
#include "text/Text.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tw {

class FreeTitle {
public:
    explicit FreeTitle(const CodePage& codePage);

    // The wanted journeys and dates; nothing is redone when the texts are those of the last call.
    void Prepare(std::string_view departure, const StringList& destinations, const StringList& dates);
    // True when 'title' names the journey from the departure to one of the destinations and one
    // of the dates (after Prepare).
    bool Matches(std::string_view title) const;

private:
    struct MonthDay {
        int Month = 0;
        int Day = 0;
    };
    bool HasJourney(std::string_view title) const;
    bool HasDate(std::string_view title) const;
    // Where a place name that ends at 'at' may end with its station suffix: 'at' and past each
    // suffix written there.
    void PlaceEnds(std::string_view title, std::size_t at, std::vector<std::size_t>& ends) const;
    // 'at' past any blanks.
    std::size_t SkipBlanks(std::string_view title, std::size_t at) const;
    // The date box text as month and day; false when it is not written so.
    bool ReadMonthDay(std::string_view text, MonthDay& date) const;

    StringList separators_, suffixes_, blanks_, dateSeparators_, dayMarks_; // in the code page
    std::string departure_;
    StringList destinations_, dates_; // as last prepared, untrimmed
    StringList wantedDestinations_;   // trimmed
    std::vector<MonthDay> monthDays_;
    StringList plainDates_;
    bool anyDate_ = false;
    bool prepared_ = false;
};

} // namespace tw
