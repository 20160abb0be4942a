/*
 * Turns a typed month and day into a full date and writes it in the pattern a site wants.
 * FormatDatePiece has MonthAndDay parse the piece, picks the year from 'today', then replaces the
 * codes of the format from left to right. A piece that does not parse is returned unchanged, so
 * there is no error path. 'today' is a parameter, which keeps everything but LocalToday
 * independent of the clock.
 */
#include "search/page/DatePiece.hpp"

#include "text/Text.hpp"

#include <ctime>
#include <optional>

namespace tw {

namespace {

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// 'month' must be 1 to 12, as it indexes the table; MonthAndDay tests the range before it calls
// this.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// One or two ASCII digits at the front of 'text', taken off it.
std::optional<int> TakeNumber(std::string_view& text) {
    std::size_t length = 0;
    // Counts up to three digits so that "123" is refused as a whole instead of being read as 12
    // with a 3 left over.
    while (length < text.size() && length < 3 && text[length] >= '0' && text[length] <= '9')
        ++length;
    if (length == 0 || length > 2)
        return std::nullopt;
    const int value = length == 1 ? text[0] - '0' : (text[0] - '0') * 10 + (text[1] - '0');
    text.remove_prefix(length);
    return value;
}

// Month and day of a piece "M-D" ("/" and "." too), blanks around it ignored.
std::optional<CalendarDay> MonthAndDay(std::string_view piece) {
    std::string_view text = TrimView(piece);
    const std::optional<int> month = TakeNumber(text);
    if (!month || text.empty() || (text.front() != '-' && text.front() != '/' && text.front() != '.'))
        return std::nullopt;
    text.remove_prefix(1);
    const std::optional<int> day = TakeNumber(text);
    // Checked against 2000, a leap year, so 2-29 passes and 2-30 does not. Text left after the
    // day, as in "2-5-2024", also refuses the piece.
    if (!day || !text.empty() || *month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(2000, *month))
        return std::nullopt;
    return CalendarDay{0, *month, *day};
}

std::string TwoDigits(int value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
}

} // namespace

CalendarDay LocalToday() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now); // the engine runs on one thread
    if (!local)
        return {1970, 1, 1};
    // tm_year counts from 1900 and tm_mon from 0.
    return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

std::string FormatDatePiece(std::string_view piece, std::string_view format, const CalendarDay& today) {
    std::optional<CalendarDay> date;
    if (!format.empty())
        date = MonthAndDay(piece);
    if (!date)
        return std::string(piece);
    // The next such day, today included; a 29 February waits for a leap year.
    int year = today.Year;
    // With today 10 March 2025, "3-10" stays in 2025 and "3-9" goes to 2026.
    if (date->Month < today.Month || (date->Month == today.Month && date->Day < today.Day))
        ++year;
    // From the same day "2-29" starts at 2026 and stops at 2028. The loop ends because MonthAndDay
    // lets through only days that a leap year has.
    while (date->Day > DaysInMonth(year, date->Month))
        ++year;
    std::string out;
    for (std::size_t at = 0; at < format.size();) {
        const std::string_view rest = format.substr(at);
        // Longer codes are tested before their own beginnings: with "m" first, "mm" would give the
        // month twice.
        const auto starts = [&](std::string_view code) { return rest.substr(0, code.size()) == code; };
        if (starts("yyyy")) {
            out += std::to_string(year);
            at += 4;
        } else if (starts("yy")) {
            out += TwoDigits(year % 100);
            at += 2;
        } else if (starts("mm")) {
            out += TwoDigits(date->Month);
            at += 2;
        } else if (starts("m")) {
            out += std::to_string(date->Month);
            at += 1;
        } else if (starts("dd")) {
            out += TwoDigits(date->Day);
            at += 2;
        } else if (starts("d")) {
            out += std::to_string(date->Day);
            at += 1;
        } else {
            out += format[at++];
        }
    }
    return out;
}

} // namespace tw
