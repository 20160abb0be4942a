#include "search/record/FreeDate.hpp"

#include "search/record/FreeText.hpp"

#include <algorithm>

namespace tw {

namespace {

constexpr std::size_t kMostDigits = 4;         // a year; a longer run of digits is no date
constexpr std::size_t kMostBlanks = 2;         // blanks around 月 and before 日, or before a count mark
constexpr std::size_t kMostNumeralLetters = 3; // 二十五

struct Reading {
    int Month = 0;
    int Day = 0;
    bool WithYear = false;
    std::size_t End = 0;
};

bool IsChainSeparator(char16_t c) {
    return c == u'-' || c == u'/' || c == u'.';
}

// The numeral letters, and the other letters of Chinese numbers (a number they join is no month or day).
int NumeralValue(char16_t c) {
    static constexpr std::u16string_view kDigits = u"一二三四五六七八九";
    const std::size_t at = kDigits.find(c);
    return at == std::u16string_view::npos ? -1 : static_cast<int>(at) + 1;
}
bool IsNumeralLetter(char16_t c) {
    return NumeralValue(c) > 0 || std::u16string_view(u"十〇零两百千廿").find(c) != std::u16string_view::npos;
}

bool IsDayMark(char16_t c) {
    return c == u'日' || c == u'号';
}

std::size_t SkipBlanks(std::u16string_view text, std::size_t at) {
    for (std::size_t n = 0; n < kMostBlanks && at < text.size() && IsFoldedBlank(text[at]); ++n)
        ++at;
    return at;
}

// The digits at 'at' as a number: 'count' digits, 'end' past them. False when none stands there
// or more than kMostDigits.
bool ReadDigits(std::u16string_view text, std::size_t at, int& value, std::size_t& count, std::size_t& end) {
    value = 0;
    end = at;
    while (end < text.size() && IsAsciiDigit(text[end])) {
        if (end - at == kMostDigits)
            return false;
        value = value * 10 + (text[end] - u'0');
        ++end;
    }
    count = end - at;
    return count > 0;
}

// A month or day in Chinese numerals at 'at' (一 … 三十一): the whole run of numeral letters.
bool ReadNumeral(std::u16string_view text, std::size_t at, int& value, std::size_t& end) {
    end = at;
    while (end < text.size() && IsNumeralLetter(text[end])) {
        if (end - at == kMostNumeralLetters)
            return false;
        ++end;
    }
    const std::u16string_view run = text.substr(at, end - at);
    const auto digit = [&](std::size_t i) { return NumeralValue(run[i]); }; // -1 for 十 and the others
    value = -1;
    if (run.size() == 1)
        value = run[0] == u'十' ? 10 : digit(0);
    else if (run.size() == 2 && run[0] == u'十' && digit(1) > 0)
        value = 10 + digit(1); // 十五
    else if (run.size() == 2 && run[1] == u'十' && digit(0) > 0)
        value = digit(0) * 10; // 二十
    else if (run.size() == 3 && run[1] == u'十' && digit(0) > 0 && digit(2) > 0)
        value = digit(0) * 10 + digit(2); // 二十五
    return value > 0;
}

// A month or day: one or two digits, or Chinese numerals ('numeral' then true).
bool ReadMonthOrDay(std::u16string_view text, std::size_t at, int& value, std::size_t& end, bool& numeral) {
    std::size_t count = 0;
    numeral = !IsAsciiDigit(at < text.size() ? text[at] : u' ');
    if (numeral)
        return ReadNumeral(text, at, value, end);
    return ReadDigits(text, at, value, count, end) && count <= 2;
}

// "2月5日", "2 月 5 日", "二月五号", "2月5".
bool ReadWithMonthLetter(std::u16string_view text, std::size_t at, Reading& reading) {
    bool monthNumeral = false, dayNumeral = false;
    std::size_t end = 0;
    if (!ReadMonthOrDay(text, at, reading.Month, end, monthNumeral))
        return false;
    end = SkipBlanks(text, end);
    if (end >= text.size() || text[end] != u'月')
        return false;
    if (!ReadMonthOrDay(text, SkipBlanks(text, end + 1), reading.Day, end, dayNumeral))
        return false;
    const std::size_t mark = SkipBlanks(text, end);
    if (mark < text.size() && IsDayMark(text[mark]))
        end = mark + 1;
    else if (dayNumeral)
        return false; // a day in words says 日 or 号
    reading.End = end;
    return true;
}

// "2-5", "02/05", "2027.02.05", "27-2-5": two or three numbers joined by one separator.
bool ReadChain(std::u16string_view text, std::size_t at, Reading& reading) {
    constexpr std::size_t kMostParts = 3;
    int values[kMostParts + 1] = {};
    std::size_t digits[kMostParts + 1] = {};
    std::size_t parts = 0, end = at;
    char16_t separator = 0;
    while (true) {
        if (!ReadDigits(text, end, values[parts], digits[parts], end))
            return false;
        if (++parts > kMostParts)
            return false; // 2-5-8-1: no date
        if (end + 1 >= text.size() || !IsChainSeparator(text[end]) || !IsAsciiDigit(text[end + 1]) ||
            (separator && text[end] != separator))
            break;
        separator = text[end];
        ++end;
    }
    if (parts == 2 && digits[0] <= 2 && digits[1] <= 2) {
        reading.Month = values[0];
        reading.Day = values[1];
    } else if (parts == 3 && (digits[0] == 2 || digits[0] == 4) && digits[1] <= 2 && digits[2] <= 2) {
        reading.Month = values[1];
        reading.Day = values[2];
        reading.WithYear = true;
    } else {
        return false;
    }
    if (end < text.size() && IsDayMark(text[end]))
        ++end;
    reading.End = end;
    return true;
}

// A date written at 'at', or false.
bool ReadDate(std::u16string_view text, std::size_t at, Reading& reading) {
    reading = Reading{};
    const bool read =
        ReadWithMonthLetter(text, at, reading) || (IsAsciiDigit(text[at]) && ReadChain(text, at, reading));
    return read && reading.Month >= 1 && reading.Month <= 12 && reading.Day >= 1 && reading.Day <= 31;
}

// Whether a number may begin at 'at': not inside a longer number ("12-25", "2027-02-05", "2-5-8").
// After a number and a separator only where that number ends a chain of another separator: the
// second date of "2/5-2/8".
bool BeginsNumber(std::u16string_view text, std::size_t at) {
    const char16_t c = text[at];
    if (!IsAsciiDigit(c))
        return NumeralValue(c) > 0 || c == u'十' ? !(at > 0 && IsNumeralLetter(text[at - 1])) : false;
    if (at > 0 && IsAsciiDigit(text[at - 1]))
        return false;
    if (at < 2 || !IsChainSeparator(text[at - 1]) || !IsAsciiDigit(text[at - 2]))
        return true;
    std::size_t before = at - 1; // the number before the separator begins at 'before'
    while (before > 0 && IsAsciiDigit(text[before - 1])) {
        if (at - 1 - before == kMostDigits)
            return false;
        --before;
    }
    return before > 1 && IsChainSeparator(text[before - 1]) && text[before - 1] != text[at - 1] &&
           IsAsciiDigit(text[before - 2]);
}

// A count, price, seat or discount: "余票2/5张", "2.5折", "¥2.5", "票价：2.5".
bool IsAmount(std::u16string_view text, std::size_t begin, std::size_t end) {
    static constexpr std::u16string_view kMarksAfter = u"张元块折排座";
    static constexpr std::u16string_view kMarksBefore = u"\u00A5$价";
    const std::size_t after = SkipBlanks(text, end);
    if (after < text.size() && kMarksAfter.find(text[after]) != std::u16string_view::npos)
        return true;
    std::size_t before = begin;
    const auto skipBlanksBack = [&] {
        for (std::size_t n = 0; n < kMostBlanks && before > 0 && IsFoldedBlank(text[before - 1]); ++n)
            --before;
    };
    skipBlanksBack();
    if (before > 0 && text[before - 1] == u':') {
        --before;
        skipBlanksBack();
    }
    return before > 0 && kMarksBefore.find(text[before - 1]) != std::u16string_view::npos;
}

} // namespace

void FreeDate::Prepare(const StringList& dates) {
    if (prepared_ && dates == dates_)
        return;
    prepared_ = true;
    dates_ = dates;
    anyDate_ = false;
    monthDays_.clear();
    plainDates_.clear();
    for (const auto& date : dates) {
        const std::u16string folded = FoldedText(date, codePage_);
        const std::u16string_view text = TrimFolded(folded);
        Reading reading;
        if (text.empty())
            anyDate_ = true;
        else if (ReadDate(text, 0, reading) && !reading.WithYear && reading.End == text.size())
            monthDays_.push_back({reading.Month, reading.Day});
        else
            plainDates_.emplace_back(text);
    }
}

bool FreeDate::MatchesBytes(std::string_view text) const {
    return anyDate_ || Matches(FoldedText(text, codePage_));
}

bool FreeDate::Matches(std::u16string_view folded) const {
    if (anyDate_)
        return true;
    for (const auto& plain : plainDates_) {
        if (folded.find(plain) != std::u16string_view::npos)
            return true;
    }
    if (monthDays_.empty())
        return false;
    Reading reading;
    for (std::size_t at = 0; at < folded.size(); ++at) {
        if (!BeginsNumber(folded, at) || !ReadDate(folded, at, reading) || IsAmount(folded, at, reading.End))
            continue;
        if (std::any_of(monthDays_.begin(), monthDays_.end(),
                        [&](const MonthDay& d) { return d.Month == reading.Month && d.Day == reading.Day; }))
            return true;
    }
    return false;
}

} // namespace tw
