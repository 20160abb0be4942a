/*
 * Parses a Retry-After value, either a count of seconds or a date, and turns it into a wait.
 * ParseRetryAfter trims the text, takes digits alone as seconds and hands the rest to ParseDate,
 * which yields seconds since 1970 in UTC through DaysFromCivil. The RetryAfter it returns holds a
 * date as that absolute time, so SecondsFrom must be given 'now' on the same scale.
 */
#include "net/RetryAfter.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace tw::net {
namespace {

// A wait longer than this (about 31 years) is read as this: the sums stay far from overflow.
constexpr std::int64_t kLongestWaitSeconds = 1'000'000'000;

constexpr std::array<std::string_view, 12> kMonths{"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!IsDigit(c))
            return false;
    return true;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before. 1970-01-01 becomes year 1969, era 4, yearOfEra 369, dayOfYear 306
    // and dayOfEra 135080; 4 * 146097 + 135080 - 719468 is 0.
    year -= month <= 2 ? 1 : 0;
    // Division rounds toward zero, so 399 is taken off first to round a negative year down.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // The -3 is converted to unsigned and wraps, which still gives month - 3 here as month is
    // above 2.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

int Number(std::string_view digits) {
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// The three date forms share their parts: a month name, a time hh:mm:ss, the day of the month
// and then the year among the numbers (IMF-fixdate "Sun, 06 Nov 1994 08:49:37 GMT", RFC 850
// "Sunday, 06-Nov-94 08:49:37 GMT", asctime "Sun Nov  6 08:49:37 1994").
std::optional<std::int64_t> ParseDate(std::string_view value) {
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] == ' ' || value[i] == ',' || value[i] == '-' || value[i] == '\t') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < value.size() && value[end] != ' ' && value[end] != ',' && value[end] != '-' && value[end] != '\t')
            ++end;
        words.push_back(value.substr(i, end - i));
        i = end;
    }
    int month = 0, hour = -1, minute = -1, second = -1;
    std::vector<std::string_view> numbers;
    for (std::string_view word : words) {
        if (word.size() == 8 && word[2] == ':' && word[5] == ':' && AllDigits(word.substr(0, 2)) &&
            AllDigits(word.substr(3, 2)) && AllDigits(word.substr(6, 2))) {
            hour = Number(word.substr(0, 2));
            minute = Number(word.substr(3, 2));
            second = Number(word.substr(6, 2));
        } else if (AllDigits(word)) {
            numbers.push_back(word);
        } else if (word.size() == 3 && month == 0) {
            // A short weekday such as "Sun" comes here too and matches no month, leaving month at
            // 0 for the real name.
            for (std::size_t m = 0; m < kMonths.size(); ++m)
                if (Lower(word[0]) == kMonths[m][0] && Lower(word[1]) == kMonths[m][1] &&
                    Lower(word[2]) == kMonths[m][2])
                    month = static_cast<int>(m) + 1;
        }
    }
    // 'hour' is still -1 when no hh:mm:ss word came. The length limits on day and year also keep
    // Number within an int.
    if (month == 0 || hour < 0 || numbers.size() != 2 || numbers[0].size() > 2 ||
        (numbers[1].size() != 2 && numbers[1].size() != 4))
        return std::nullopt;
    const int day = Number(numbers[0]);
    int year = Number(numbers[1]);
    if (numbers[1].size() == 2)
        year += year < 70 ? 2000 : 1900; // a two-digit year as the obsolete form's readers take it
    // Second 60 is let through for a leap second.
    if (day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
           minute * 60 + second;
}

} // namespace

std::int64_t RetryAfter::SecondsFrom(std::int64_t now) const {
    if (!IsDate)
        return Value;
    // A date already reached gives 0, not a negative wait: Value 160 gives 60 at now 100 and 0 at
    // 200.
    return Value > now ? std::min(Value - now, kLongestWaitSeconds) : 0;
}

std::optional<RetryAfter> ParseRetryAfter(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    if (AllDigits(value)) {
        std::int64_t seconds = kLongestWaitSeconds;
        // Numbers of up to nine digits stay below the cap and are read; longer ones keep the cap
        // set above.
        if (value.size() < 10)
            std::from_chars(value.data(), value.data() + value.size(), seconds);
        return RetryAfter{false, std::min(seconds, kLongestWaitSeconds)};
    }
    if (const auto date = ParseDate(value))
        return RetryAfter{true, *date};
    return std::nullopt;
}

} // namespace tw::net
