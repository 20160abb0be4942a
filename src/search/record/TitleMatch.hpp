#pragma once
// The title test: does the title column name the wanted journey ("北京-上海") and a wanted date? By
// default the title must match one of the patterns "<departure>-<destination>.*<date>", one for
// each destination and date pair; the texts keep their meaning in the pattern dialect (nothing is
// escaped). With the profile's 'freetitle' switch the test is FreeTitle's (FreeTitle.hpp) instead.
//
// The patterns are compiled once for each set of departure, destination and date texts. A pattern
// that begins with plain text and has no escape has a prefilter: every match contains that text,
// so a title without it is passed over without a search; when the rest of the pattern is ".*" and
// plain text (a dot takes any byte), a short title that holds the first text is judged by a byte
// search for the rest behind it, with the search's answer. A pattern that does not compile keeps its
// error, raised when the test reaches the pattern: the patterns before a match in order, then, once
// the caller has done what a match leads to, the patterns after it.
//
// With a date column (the profile's 'validdatecol') the title is tested for the journey only: with
// 'freetitle' by FreeTitle's rules, else by the patterns "<departure>-<destination>", one for each
// destination. The date is then the caller's to look for, in the date column and in the title, by
// the free date test (FreeDate.hpp) whether 'freetitle' is on or not. Tested through
// RecordEvaluatorTest.cpp and FreeTitleTest.cpp.
#include "pattern/Pattern.hpp"
#include "search/record/FreeDate.hpp"
#include "search/record/FreeTitle.hpp"
#include "text/CodePage.hpp"
#include "text/Text.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class TitleMatch {
public:
    // 'dateApart': the profile has a date column.
    TitleMatch(const CodePage& codePage, bool freeTitle, bool dateApart = false);
    ~TitleMatch();
    TitleMatch(const TitleMatch&) = delete;
    TitleMatch& operator=(const TitleMatch&) = delete;

    // The wanted journeys and dates; nothing is redone when the texts are those of the last call.
    void Prepare(std::string_view departure, const StringList& destinations, const StringList& dates);
    // True when no title can pass, whatever it is (no pattern at all, or with a date column no
    // date): the title need not be read.
    bool PassesNothing() const { return (!freeTitle_ && titles_.empty()) || (dateTest_ && noDates_); }
    // True when 'title' names a wanted journey and date, with a date column a wanted journey (after
    // Prepare). Throws the error of a pattern met before the first that matches.
    bool Matches(const std::string& title);
    // With a date column: true when 'text' (the date column or the title) names a wanted date by
    // the free date test (after Prepare).
    bool NamesDate(std::string_view text) const { return dateTest_->MatchesBytes(text); }
    // After Matches said true: throws the error of the first pattern after the one that matched.
    void RaiseErrorsAfterMatch() const;

private:
    struct TitlePattern;
    // What the prefilter learnt about the title under test: the plain text last looked for,
    // whether the title holds it, and where its first place there ends.
    struct Prefilter {
        std::size_t Tried;
        bool Found = false;
        std::size_t JourneyEnd = 0;
        bool StartsFound = false; // journeyStarts_ holds the title's places of journeyStart_
    };
    void MakePatterns(const StringList& destinations, const StringList& dates);
    bool MatchesPatterns(const std::string& title);
    // False when the title lacks the plain text of pattern 'literal', which every match contains.
    bool MayMatch(const std::string& title, std::size_t literal, Prefilter& prefilter);

    std::unique_ptr<FreeTitle> freeTitle_; // with 'freetitle' only
    std::unique_ptr<FreeDate> dateTest_;   // with a date column only
    // The title patterns of every destination and date pair (with a date column: of every
    // destination), for one departure text; remade when the departure, destination or date texts
    // change.
    std::string departure_;
    StringList destinations_, dates_;
    std::vector<TitlePattern> titles_;
    std::string journeyStart_;               // "北京-": the departure's part of the plain texts
    StringList literals_;                    // the destination's part of each plain text
    std::vector<std::size_t> journeyStarts_; // where the departure's part ends in the title under test
    bool ready_ = false;
    bool noDates_ = false;      // the last Prepare had no date
    std::size_t errorsEnd_ = 0; // one past the last pattern with an error; 0: none has one
    std::size_t matched_ = 0;   // the pattern that matched the title under test
};

} // namespace tw
