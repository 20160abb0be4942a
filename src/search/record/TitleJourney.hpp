#pragma once
// Why a title failed the title test: whether it names the wanted journey (then it lacks a wanted
// date) or not (another journey), for the run's notes and `blocks`. The journey is what the title
// test itself reads as one: the same test with an empty date, which any date passes. Tested
// through RecordEvaluatorTest.cpp.
#include "search/record/TitleMatch.hpp"
#include "text/CodePage.hpp"
#include "text/Text.hpp"

#include <string>
#include <string_view>

namespace tw {

class TitleJourney {
public:
    TitleJourney(const CodePage& codePage, bool freeTitle);

    // True when 'title' names the journey from 'departure' (trimmed) to one of 'destinations'. A
    // pattern that does not compile names nothing (the title test raises its error).
    bool Names(std::string_view departure, const StringList& destinations, const std::string& title);

private:
    TitleMatch anyDate_;
    const StringList emptyDate_{std::string()};
};

} // namespace tw
