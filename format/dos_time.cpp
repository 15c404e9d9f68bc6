/*
 * Packs a broken-down time into two 16-bit words and unpacks them by shifts alone. Years outside
 * the range are settled before packing, so the seven-bit year field cannot overflow.
 */
#include "format/dos_time.h"

namespace {

constexpr int kFirstYear = 80;       // tm_year of 1980
constexpr int kLastYear = 80 + 127;  // tm_year of 2107

}  // namespace

DosStamp DosStampOf(const std::tm* local) {
    DosStamp s;
    if (!local || local->tm_year < kFirstYear) {
        s.date = (1 << 5) | 1;
        return s;
    }
    if (local->tm_year > kLastYear) {
        s.date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        s.time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return s;
    }
    // 2023-11-14 gives 43 << 9 | 11 << 5 | 14, which is 0x576E.
    s.date =
        static_cast<std::uint16_t>(((local->tm_year - kFirstYear) << 9) | ((local->tm_mon + 1) << 5) | local->tm_mday);
    s.time = static_cast<std::uint16_t>((local->tm_hour << 11) | (local->tm_min << 5) | (local->tm_sec / 2));
    return s;
}

std::tm LocalTimeOfDos(std::uint16_t date, std::uint16_t time) {
    std::tm tm{};
    tm.tm_year = ((date >> 9) & 0x7F) + kFirstYear;
    int month = (date >> 5) & 0x0F, day = date & 0x1F;
    tm.tm_mon = (month < 1 ? 1 : month > 12 ? 12 : month) - 1;
    tm.tm_mday = day < 1 ? 1 : day;
    tm.tm_hour = (time >> 11) & 0x1F;
    tm.tm_min = (time >> 5) & 0x3F;
    // Field values 30 and 31 come out as 60 and 62 seconds, which mktime carries into the minute.
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = -1;
    return tm;
}
