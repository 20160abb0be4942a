#pragma once
// The free date test: does a text (a listing's title or its date column) name a wanted date as
// people write dates? A date box text of month and day ("2-5", "02/05", "2.5", "2月5日", "二月五日",
// "２-５") stands for that day, and matches each form a text may write it in:
//   "2027-02-05" "2027/2/5" "2027.02.05" "27-2-5"     year, month, day with one separator
//   "2-5" "02/05" "2.5"                                month and day with one separator
//   "2月5日" "2 月 5 日" "2月5号" "2月5" "2027年2月5日"  with 月 (and 日 or 号)
//   "二月五日" "十二月二十五日" "二月五号"             in Chinese numerals (日 or 号 required)
// full-width digits and separators as well (FreeText.hpp folds them). A date never stands inside
// a longer number ("2-5" is not in "12-25", "2-5-8排" and "2-51" hold no date) and a number is no
// date when a count, price, seat or discount mark follows it (张 元 块 折 排 座: "余票2/5张",
// "2.5折") or a currency sign or 价 stands before it ("¥2.5", "票价：2.5"). A date box text
// written otherwise is looked for as plain text; an empty one matches every text.
//
// Each position of a text starts at most one bounded reading (named limits below), so the cost is
// linear in the text's length. Tested by FreeTitleTest.cpp and RecordEvaluatorTest.cpp (a date column).
#include "text/CodePage.hpp"
#include "text/Text.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tw {

class FreeDate {
public:
    explicit FreeDate(const CodePage& codePage) : codePage_(codePage) {}

    // The date box texts; nothing is redone when they are those of the last call.
    void Prepare(const StringList& dates);
    // True when the folded text (FreeText.hpp) names one of the dates (after Prepare).
    bool Matches(std::u16string_view folded) const;
    // The same for a text in the code page's bytes.
    bool MatchesBytes(std::string_view text) const;

private:
    struct MonthDay {
        int Month = 0;
        int Day = 0;
    };

    CodePage codePage_;
    StringList dates_; // as last prepared
    bool prepared_ = false;
    bool anyDate_ = false;
    std::vector<MonthDay> monthDays_;
    std::vector<std::u16string> plainDates_; // folded and trimmed
};

} // namespace tw
