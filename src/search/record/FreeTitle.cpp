#include "search/record/FreeTitle.hpp"

#include "search/record/FreeText.hpp"

namespace tw {

namespace {

constexpr std::size_t npos = std::u16string_view::npos;
constexpr std::size_t kMostStationLetters = 3; // 北京丰台, 广州白云, 北京火车站
constexpr std::uint8_t kGapThenPlace = 1;
constexpr std::uint8_t kSeparatorThenPlace = 2;

bool At(std::u16string_view text, std::size_t at, std::u16string_view literal) {
    return at <= text.size() && text.size() - at >= literal.size() && text.compare(at, literal.size(), literal) == 0;
}

} // namespace

FreeTitle::FreeTitle(const CodePage& codePage)
    : codePage_(codePage), dates_(codePage), separators_{u"-",    u"->",   u"=>", u"~", u"到", u"至", u"去",
                                                         u"开往", u"发往", u"to", u"→", u"⇒",  u"⟶"} {}

void FreeTitle::Prepare(std::string_view departure, const StringList& destinations, const StringList& dates) {
    dates_.Prepare(dates);
    if (prepared_ && departure == departureBytes_ && destinations == destinationBytes_)
        return;
    prepared_ = true;
    departureBytes_ = departure;
    destinationBytes_ = destinations;
    departure_ = TrimFolded(FoldedText(departure, codePage_));
    destinations_.clear();
    for (const auto& destination : destinations)
        destinations_.emplace_back(TrimFolded(FoldedText(destination, codePage_)));
}

bool FreeTitle::Matches(std::string_view title) {
    title_ = FoldedText(title, codePage_);
    return JourneyInFolded() && dates_.Matches(title_);
}

bool FreeTitle::HasJourney(std::string_view title) {
    title_ = FoldedText(title, codePage_);
    return JourneyInFolded();
}

bool FreeTitle::SeparatorAt(std::size_t at) const {
    for (const auto& separator : separators_) {
        if (At(title_, at, separator))
            return true;
    }
    return false;
}

void FreeTitle::MarkGaps(std::u16string_view place) {
    const std::size_t n = title_.size();
    gaps_.assign(n + 1, 0);
    gaps_[n] = place.empty() ? kGapThenPlace : 0;
    for (std::size_t i = n; i-- > 0;) {
        std::uint8_t marks = At(title_, i, place) ? kGapThenPlace : 0;
        if (IsFoldedBlank(title_[i]))
            marks |= gaps_[i + 1];
        for (const auto& separator : separators_) {
            if (At(title_, i, separator) && (gaps_[i + separator.size()] & kGapThenPlace))
                marks |= kGapThenPlace | kSeparatorThenPlace;
        }
        gaps_[i] = marks;
    }
}

std::size_t FreeTitle::FirstLeg(std::u16string_view from) const {
    const std::size_t n = title_.size();
    for (std::size_t at = title_.find(from); at != npos; at = title_.find(from, at + 1)) {
        // The place ends after the city's name, or after a station of up to three letters, or after 站.
        std::size_t end = at + from.size();
        for (std::size_t letters = 0;; ++letters) {
            if (gaps_[end] & kSeparatorThenPlace)
                return at;
            if (letters == kMostStationLetters || end == n || !IsChineseCharacter(title_[end]) || SeparatorAt(end))
                break;
            ++end;
        }
        if (end < n && title_[end] == u'站' && (gaps_[end + 1] & kSeparatorThenPlace))
            return at;
    }
    return npos;
}

bool FreeTitle::JourneyInFolded() {
    if (title_.find(departure_) == npos)
        return false;
    bool backMarked = false;
    std::vector<std::size_t> forward(destinations_.size(), npos);
    for (std::size_t d = 0; d < destinations_.size(); ++d) {
        if (title_.find(destinations_[d]) == npos)
            continue;
        MarkGaps(destinations_[d]);
        forward[d] = FirstLeg(departure_);
    }
    // A title that names the way back first is the other journey. (Only where both places are
    // named: an empty box names no way back.)
    for (std::size_t d = 0; d < destinations_.size(); ++d) {
        if (forward[d] == npos)
            continue;
        if (departure_.empty() || destinations_[d].empty())
            return true;
        if (!backMarked) {
            MarkGaps(departure_);
            backMarked = true;
        }
        const std::size_t back = FirstLeg(destinations_[d]);
        if (back == npos || forward[d] <= back)
            return true;
    }
    return false;
}

} // namespace tw
