#pragma once
// The date box's pieces as they go into a page address for "[DATE]" (sites that search by date),
// written as the profile's dateformat says. Tested by DatePieceTest.cpp.
#include <string>
#include <string_view>

namespace tw {

struct CalendarDay {
    int Year = 0;
    int Month = 0; // 1 to 12
    int Day = 0;   // 1 to 31
};

// Today in the local time zone.
CalendarDay LocalToday();

// 'piece' (one "|"-separated item of the date box) written as 'format' says: the codes "yyyy",
// "yy", "mm", "m", "dd" and "d" (year, month and day, two-digit or as few digits as they take) and
// any other text as it stands. A piece of month and day ("2-5", "2/5", "2.5", "02-05") takes the
// year of the next such day, 'today' included; any other piece, and any piece with an empty
// 'format', goes in as typed.
std::string FormatDatePiece(std::string_view piece, std::string_view format, const CalendarDay& today);

} // namespace tw
