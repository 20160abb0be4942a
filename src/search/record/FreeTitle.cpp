#include "search/record/FreeTitle.hpp"

#include <algorithm>

namespace tw {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool At(std::string_view text, std::size_t at, std::string_view literal) {
    return text.size() >= at && text.compare(at, literal.size(), literal) == 0;
}

// The digits from 'at' as a number; 'end' past them. False when no digit stands there, or too many.
bool ReadNumber(std::string_view text, std::size_t at, int& value, std::size_t& end) {
    constexpr std::size_t kMostDigits = 4;
    end = at;
    value = 0;
    while (end < text.size() && IsDigit(text[end])) {
        if (end - at == kMostDigits)
            return false;
        value = value * 10 + (text[end] - '0');
        ++end;
    }
    return end > at;
}

} // namespace

FreeTitle::FreeTitle(const CodePage& codePage) {
    // Each literal in the code page's bytes; one the code page cannot hold is left out.
    const auto inCodePage = [&](std::initializer_list<std::u16string_view> texts) {
        StringList list;
        for (const auto text : texts) {
            std::string bytes = codePage.FromUtf16(text);
            if (codePage.ToUtf16(bytes) == text)
                list.push_back(std::move(bytes));
        }
        return list;
    };
    // "->" before "-", so that the longer separator is tried as well as its first character.
    // "―" (U+2015) as well as "—": code pages differ in which of the two their dash is.
    separators_ = inCodePage({u"->", u"-", u"－", u"—", u"―", u"~", u"～", u"到", u"至", u"→", u"去"});
    suffixes_ = inCodePage(
        {u"东站", u"南站", u"西站", u"北站", u"虹桥站", u"火车站", u"东", u"南", u"西", u"北", u"虹桥", u"站"});
    blanks_ = inCodePage({u" ", u"\t", u"\u3000"});
    dateSeparators_ = inCodePage({u"-", u"/", u".", u"月", u"－"});
    dayMarks_ = inCodePage({u"日", u"号"});
}

void FreeTitle::Prepare(std::string_view departure, const StringList& destinations, const StringList& dates) {
    if (prepared_ && departure == departure_ && destinations == destinations_ && dates == dates_)
        return;
    prepared_ = true;
    departure_ = departure;
    destinations_ = destinations;
    dates_ = dates;
    wantedDestinations_.clear();
    for (const auto& destination : destinations)
        wantedDestinations_.push_back(Trim(destination));
    monthDays_.clear();
    plainDates_.clear();
    anyDate_ = false;
    for (const auto& date : dates) {
        const std::string_view text = TrimView(date);
        MonthDay monthDay;
        if (text.empty())
            anyDate_ = true;
        else if (ReadMonthDay(text, monthDay))
            monthDays_.push_back(monthDay);
        else
            plainDates_.emplace_back(text);
    }
}

bool FreeTitle::Matches(std::string_view title) const {
    return HasJourney(title) && HasDate(title);
}

std::size_t FreeTitle::SkipBlanks(std::string_view title, std::size_t at) const {
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& blank : blanks_) {
            if (At(title, at, blank)) {
                at += blank.size();
                moved = true;
            }
        }
    }
    return at;
}

void FreeTitle::PlaceEnds(std::string_view title, std::size_t at, std::vector<std::size_t>& ends) const {
    ends.assign(1, at);
    for (const auto& suffix : suffixes_) {
        if (At(title, at, suffix))
            ends.push_back(at + suffix.size());
    }
}

bool FreeTitle::HasJourney(std::string_view title) const {
    std::vector<std::size_t> ends;
    const std::string_view departure = TrimView(departure_);
    for (std::size_t at = title.find(departure); at != std::string_view::npos; at = title.find(departure, at + 1)) {
        PlaceEnds(title, at + departure.size(), ends);
        for (const std::size_t end : ends) {
            const std::size_t separatorAt = SkipBlanks(title, end);
            for (const auto& separator : separators_) {
                if (!At(title, separatorAt, separator))
                    continue;
                std::size_t next = separatorAt + separator.size();
                while (At(title, next, separator)) // "——", "--"
                    next += separator.size();
                next = SkipBlanks(title, next);
                for (const auto& destination : wantedDestinations_) {
                    if (At(title, next, destination))
                        return true;
                }
            }
        }
    }
    return false;
}

bool FreeTitle::ReadMonthDay(std::string_view text, MonthDay& date) const {
    std::size_t at = 0;
    if (!ReadNumber(text, 0, date.Month, at))
        return false;
    const auto separator = std::find_if(dateSeparators_.begin(), dateSeparators_.end(),
                                        [&](const std::string& s) { return At(text, at, s); });
    if (separator == dateSeparators_.end())
        return false;
    if (!ReadNumber(text, at + separator->size(), date.Day, at))
        return false;
    for (const auto& mark : dayMarks_) {
        if (At(text, at, mark))
            at += mark.size();
    }
    return at == text.size() && date.Month >= 1 && date.Month <= 12 && date.Day >= 1 && date.Day <= 31;
}

bool FreeTitle::HasDate(std::string_view title) const {
    if (anyDate_)
        return true;
    for (const auto& plain : plainDates_) {
        if (title.find(plain) != std::string_view::npos)
            return true;
    }
    if (monthDays_.empty())
        return false;
    // Every number that begins after a non-digit, then a date separator, then a whole number.
    // (No trail byte of a code page's two-byte character is an ASCII digit.)
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (!IsDigit(title[i]) || (i > 0 && IsDigit(title[i - 1])))
            continue;
        int month = 0, day = 0;
        std::size_t end = 0;
        if (!ReadNumber(title, i, month, end))
            continue;
        for (const auto& separator : dateSeparators_) {
            std::size_t dayEnd = 0;
            if (!At(title, end, separator) || !ReadNumber(title, end + separator.size(), day, dayEnd))
                continue;
            if (dayEnd < title.size() && IsDigit(title[dayEnd]))
                continue; // a longer number
            const bool wanted = std::any_of(monthDays_.begin(), monthDays_.end(),
                                            [&](const MonthDay& d) { return d.Month == month && d.Day == day; });
            if (wanted)
                return true;
        }
    }
    return false;
}

} // namespace tw
