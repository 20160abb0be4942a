#include "search/page/DatePiece.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(FormatDatePiece, MonthAndDayWrittenAsTheFormatSaysInTheYearOfTheNextSuchDay) {
    const CalendarDay today{2027, 1, 4};
    const struct Row {
        const char* piece;
        const char* format;
        const char* written;
    } rows[] = {
        {"2-5", "yyyy-mm-dd", "2027-02-05"},
        {"1-4", "yyyy-mm-dd", "2027-01-04"}, // today included
        {"1-3", "yyyy-mm-dd", "2028-01-03"}, // past this year: next year
        {"12-31", "yyyymmdd", "20271231"},
        {"2-29", "yyyy-m-d", "2028-2-29"}, // the next 29 February
        {"2-5", "m月d日", "2月5日"},
        {"2-5", "yy/m/d", "27/2/5"},
        {"02-05", "d.m.yyyy", "5.2.2027"},
        {"2/5", "mm-dd", "02-05"},
        {"2.5", "mm-dd", "02-05"},
        {" 2-5 ", "mm-dd", "02-05"},
        // not a month and day: as typed
        {"明天", "yyyy-mm-dd", "明天"},
        {"13-1", "yyyy-mm-dd", "13-1"},
        {"2-30", "yyyy-mm-dd", "2-30"},
        {"2-5-8", "yyyy-mm-dd", "2-5-8"},
        {"102-5", "yyyy-mm-dd", "102-5"},
        {"", "yyyy-mm-dd", ""},
        // without a format: as typed
        {"2-5", "", "2-5"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FormatDatePiece(row.piece, row.format, today), row.written) << row.piece << " " << row.format;
    EXPECT_EQ(FormatDatePiece("1-1", "yyyy-mm-dd", CalendarDay{2027, 12, 31}), "2028-01-01"); // over the year's end
}

} // namespace
} // namespace tw
