#include "search/record/TitleMatch.hpp"

#include "search/SearchRun.hpp"
#include "search/record/CompiledRules.hpp"

#include <algorithm>

namespace tw {

namespace {
constexpr std::size_t npos = std::string::npos;
constexpr std::size_t kNoLiteral = static_cast<std::size_t>(-1);
} // namespace

struct TitleMatch::TitlePattern {
    std::string Rule; // "the title pattern 北京-上海.*2-5"
    std::string Error;
    std::unique_ptr<pattern::Matcher> Pattern;
    // When the pattern begins with plain text ("北京-上海") and has no escape (so no back-reference,
    // whose search could fail with an error): that text, which every match contains. Patterns of
    // the same destination share it, and are skipped at once when a title lacks it. The text is
    // the departure's part ("北京-", journeyStart_), then the destination (literals_).
    std::size_t Literal = kNoLiteral; // index in literals_
    // With that text, when what follows it in the pattern is ".*" and plain text (the date, or
    // nothing): the tail. A dot takes any byte, so the pattern matches exactly where the tail
    // occurs at or after the end of the plain text's first place in the title, and a search of a
    // title shorter than ErrorFreeBelow raises no error: such a title is judged without a search.
    bool PlainTail = false;
    std::string Tail;
    std::size_t ErrorFreeBelow = 0;
};

TitleMatch::TitleMatch(const CodePage& codePage, bool freeTitle, bool dateApart) {
    if (freeTitle)
        freeTitle_ = std::make_unique<FreeTitle>(codePage);
    if (dateApart)
        dateTest_ = std::make_unique<FreeDate>(codePage);
}

TitleMatch::~TitleMatch() = default;

void TitleMatch::Prepare(std::string_view departure, const StringList& destinations, const StringList& dates) {
    noDates_ = dates.empty();
    if (dateTest_)
        dateTest_->Prepare(dates);
    if (freeTitle_) {
        freeTitle_->Prepare(departure, destinations, dates);
        return;
    }
    if (ready_ && departure == departure_ && destinations == destinations_ && dates == dates_)
        return;
    departure_ = departure;
    destinations_ = destinations;
    dates_ = dates;
    MakePatterns(destinations, dates);
    ready_ = true;
}

void TitleMatch::MakePatterns(const StringList& destinations, const StringList& dates) {
    titles_.clear();
    literals_.clear();
    journeyStart_ = departure_ + "-";
    // Bytes with a meaning in the pattern dialect; without them a text stands for itself.
    const auto isPlain = [](std::string_view text) { return text.find_first_of("\\^$.|?*+()[]{}") == npos; };
    // With a date column, one pattern of the journey alone for each destination.
    static const StringList kJourneyOnly{std::string()};
    for (const auto& destination : destinations) {
        const std::string journey = departure_ + "-" + destination;
        std::size_t literal = kNoLiteral;
        for (const auto& date : dateTest_ ? kJourneyOnly : dates) {
            // Nothing is escaped: the texts keep their meaning in the pattern dialect.
            TitlePattern& title = titles_.emplace_back();
            const std::string text = dateTest_ ? journey : journey + ".*" + date;
            title.Rule = "the title pattern " + text;
            title.Pattern = CompiledMatcher(text, title.Error);
            if (isPlain(journey) && text.find('\\') == npos) {
                if (literal == kNoLiteral) {
                    literal = literals_.size();
                    literals_.push_back(destination);
                }
                title.Literal = literal;
                if (title.Error.empty() && (dateTest_ || isPlain(date))) {
                    title.PlainTail = true;
                    title.Tail = dateTest_ ? std::string() : date;
                    title.ErrorFreeBelow = title.Pattern->ErrorFreeBelow();
                }
            }
        }
    }
    errorsEnd_ = 0;
    for (std::size_t t = 0; t < titles_.size(); ++t) {
        if (!titles_[t].Error.empty())
            errorsEnd_ = t + 1;
    }
}

bool TitleMatch::Matches(const std::string& title) {
    if (freeTitle_)
        return dateTest_ ? freeTitle_->HasJourney(title) : freeTitle_->Matches(title);
    return MatchesPatterns(title);
}

bool TitleMatch::MatchesPatterns(const std::string& title) {
    Prefilter prefilter{kNoLiteral};
    for (std::size_t t = 0; t < titles_.size(); ++t) {
        TitlePattern& pattern = titles_[t];
        if (!pattern.Error.empty())
            throw RuleError(pattern.Error, pattern.Rule, false);
        if (pattern.Literal != kNoLiteral && !MayMatch(title, pattern.Literal, prefilter))
            continue;
        if (pattern.PlainTail && title.size() < pattern.ErrorFreeBelow) {
            if (title.find(pattern.Tail, prefilter.JourneyEnd) != npos) {
                matched_ = t;
                return true;
            }
            continue;
        }
        if (pattern.Pattern->Exec(title)) {
            matched_ = t;
            return true;
        }
    }
    return false;
}

bool TitleMatch::MayMatch(const std::string& title, std::size_t literal, Prefilter& prefilter) {
    if (literal == prefilter.Tried)
        return prefilter.Found;
    prefilter.Tried = literal;
    // One search for the departure's part serves every destination.
    if (!prefilter.StartsFound) {
        prefilter.StartsFound = true;
        journeyStarts_.clear();
        for (std::size_t at = title.find(journeyStart_); at != npos; at = title.find(journeyStart_, at + 1))
            journeyStarts_.push_back(at + journeyStart_.size());
    }
    const std::string& destination = literals_[literal];
    const auto first = std::find_if(journeyStarts_.begin(), journeyStarts_.end(), [&](std::size_t at) {
        return title.compare(at, destination.size(), destination) == 0;
    });
    prefilter.Found = first != journeyStarts_.end();
    if (prefilter.Found)
        prefilter.JourneyEnd = *first + destination.size();
    return prefilter.Found;
}

void TitleMatch::RaiseErrorsAfterMatch() const {
    // The verdict is known; the other patterns are only checked for errors.
    for (std::size_t t = matched_ + 1; t < errorsEnd_; ++t) {
        if (!titles_[t].Error.empty())
            throw RuleError(titles_[t].Error, titles_[t].Rule, false);
    }
}

} // namespace tw
