// DOS date and time words, as ZIP entries and the DOS file services carry
// them: date = (year - 1980) << 9 | month << 5 | day, time = hour << 11 |
// minute << 5 | seconds / 2, in local time. The broken-down times are the
// caller's (localtime, mktime): this part knows only the words.
#pragma once

#include <cstdint>
#include <ctime>

struct DosStamp {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
};

// The words of a broken-down local time, to two seconds (rounded down).
// Before 1980, or no time at all (`local` null), the first DOS moment
// (1980-01-01 00:00:00); after 2107 the last (2107-12-31 23:59:58).
DosStamp DosStampOf(const std::tm* local);

// The broken-down local time the words stand for, ready for mktime
// (tm_isdst -1). A month or day out of range is taken as the nearest one.
std::tm LocalTimeOfDos(std::uint16_t date, std::uint16_t time);
