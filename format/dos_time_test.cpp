/*
 * Checks the packing and unpacking of DOS words against words that small helpers build from
 * calendar numbers. Fixed cases cover the rounding, both ends of the year range and months and
 * days outside theirs. A sweep then unpacks and repacks valid words and expects the same words
 * back.
 */
#include "format/dos_time.h"

#include <gtest/gtest.h>

namespace {

// Takes calendar numbers; std::tm counts years from 1900 and months from 0.
std::tm Local(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

// Nothing is clamped here, so the year must lie in 1980 to 2107 for the expected word to be right.
constexpr std::uint16_t Date(int year, int month, int day) {
    return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr std::uint16_t Time(int hour, int minute, int second) {
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

TEST(DosTime, WordsOfALocalTime) {
    const struct {
        std::tm local;
        std::uint16_t date, time;
    } cases[] = {
        {Local(2023, 11, 14, 22, 13, 20), Date(2023, 11, 14), Time(22, 13, 20)},
        {Local(2023, 11, 14, 22, 13, 21), Date(2023, 11, 14), Time(22, 13, 20)},  // two-second steps
        {Local(1980, 1, 1, 0, 0, 0), Date(1980, 1, 1), 0},
        {Local(1979, 12, 31, 23, 59, 59), Date(1980, 1, 1), 0},  // before DOS: its first moment
        {Local(1970, 1, 1, 0, 0, 0), Date(1980, 1, 1), 0},
        {Local(2107, 12, 31, 23, 59, 59), Date(2107, 12, 31), Time(23, 59, 58)},
        {Local(2108, 1, 1, 0, 0, 0), Date(2107, 12, 31), Time(23, 59, 58)},  // after DOS: its last
        {Local(2200, 5, 6, 10, 0, 0), Date(2107, 12, 31), Time(23, 59, 58)},
    };
    for (const auto& c : cases) {
        DosStamp s = DosStampOf(&c.local);
        EXPECT_EQ(s.date, c.date) << c.local.tm_year + 1900 << "-" << c.local.tm_mon + 1 << "-" << c.local.tm_mday;
        EXPECT_EQ(s.time, c.time) << c.local.tm_hour << ":" << c.local.tm_min << ":" << c.local.tm_sec;
    }
    DosStamp none = DosStampOf(nullptr);
    EXPECT_EQ(none.date, Date(1980, 1, 1));
    EXPECT_EQ(none.time, 0);
}

TEST(DosTime, LocalTimeOfTheWords) {
    std::tm tm = LocalTimeOfDos(Date(2023, 11, 14), Time(22, 13, 20));
    EXPECT_EQ(tm.tm_year, 123);
    EXPECT_EQ(tm.tm_mon, 10);
    EXPECT_EQ(tm.tm_mday, 14);
    EXPECT_EQ(tm.tm_hour, 22);
    EXPECT_EQ(tm.tm_min, 13);
    EXPECT_EQ(tm.tm_sec, 20);
    EXPECT_EQ(tm.tm_isdst, -1);
    // Month and day outside their ranges are taken as the nearest.
    const struct {
        // The wanted month counts from 0 as tm_mon does: month 13 is taken as 12 and so expected
        // as 11. The four-bit field can hold up to 15.
        int month, day, wantMonth, wantDay;
    } clamps[] = {{0, 0, 0, 1}, {13, 5, 11, 5}, {15, 31, 11, 31}, {6, 0, 5, 1}};
    for (const auto& c : clamps) {
        // 43 is the year field of 2023; the day is cast in as it is, zero included.
        std::tm t = LocalTimeOfDos(static_cast<std::uint16_t>((43 << 9) | (c.month << 5) | c.day), 0);
        EXPECT_EQ(t.tm_mon, c.wantMonth) << c.month;
        EXPECT_EQ(t.tm_mday, c.wantDay) << c.day;
    }
}

TEST(DosTime, EveryValidStampReadsBackTheSame) {
    // Steps of seven years end at 2106. Days stop at 28 so that each date exists in every month.
    for (int year = 1980; year <= 2107; year += 7)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 28; day += 9)
                for (int second = 0; second < 86400; second += 3607) {
                    std::uint16_t date = Date(year, month, day);
                    // The step of 3607 seconds moves hour, minute and second together. Odd seconds
                    // are halved here already, so comparing words rather than seconds loses
                    // nothing.
                    std::uint16_t time = Time(second / 3600, second / 60 % 60, second % 60);
                    std::tm tm = LocalTimeOfDos(date, time);
                    DosStamp s = DosStampOf(&tm);
                    ASSERT_EQ(s.date, date);
                    ASSERT_EQ(s.time, time);
                }
}

}  // namespace
