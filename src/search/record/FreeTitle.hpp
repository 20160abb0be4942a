#pragma once
// The title test as real titles write it (the profile's 'freetitle'). A title passes when it names
// the journey and a wanted date:
// - the journey: the departure, then a separator, then a destination. A place may be written with
//   a station of its city: up to three Chinese characters after the city's name, then maybe "站"
//   ("北京丰台", "北京朝阳站", "广州白云", "上海虹桥", "北京西站", "北京市", "北京火车站"). The
//   separators are "-" (a dash of any kind, "——" too), "->", "-->", "=>", "~", "到", "至", "去",
//   "开往", "发往", "to", "→", "⇒", "⟶", in any width (FreeText.hpp folds "－", "＝＞", "￫"), one
//   or several, with blanks around them. The order counts: "上海-北京" is not the journey from 北京 to
//   上海. A title that names the journey both ways ("北京-上海-北京", "上海-北京 往返") passes for the
//   way it names first only: the first leg written decides (where both places are named: with an
//   empty departure or destination any leg passes).
// - the date, anywhere in the title, before or after the journey: FreeDate.hpp's free date test.
// The departure, destination and date texts are plain texts (not patterns) with their blanks
// trimmed. Texts are bytes in the code page, read as folded UTF-16.
//
// How it works: for each end place the title is read once from its end to its start, marking at
// each position whether a gap (blanks and separators) reaching that place starts there; each
// position costs a bounded number of comparisons, so a title costs time linear in its length
// (times the number of places). Tested by FreeTitleTest.cpp.
#include "search/record/FreeDate.hpp"
#include "text/CodePage.hpp"
#include "text/Text.hpp"

#include <cstdint>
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
    bool Matches(std::string_view title);
    // True when 'title' names the journey (after Prepare); the date is not looked for.
    bool HasJourney(std::string_view title);

private:
    // Marks, for each position of the title under test, whether a gap that reaches 'place' starts
    // there: kGapThenPlace (tokens of the gap, maybe none, then the place) and kSeparatorThenPlace
    // (blanks, at least one separator, then the place).
    void MarkGaps(std::u16string_view place);
    // Where the first leg from 'from' to the place of the last MarkGaps begins in the title; npos
    // when there is none.
    std::size_t FirstLeg(std::u16string_view from) const;
    bool JourneyInFolded();
    bool SeparatorAt(std::size_t at) const;

    CodePage codePage_;
    FreeDate dates_;
    std::vector<std::u16string> separators_;
    std::string departureBytes_;
    StringList destinationBytes_; // as last prepared, untrimmed
    bool prepared_ = false;
    std::u16string departure_;                 // folded and trimmed
    std::vector<std::u16string> destinations_; // folded and trimmed
    // The title under test, folded, and its gap marks (one per position and one past the end).
    std::u16string title_;
    std::vector<std::uint8_t> gaps_;
};

} // namespace tw
