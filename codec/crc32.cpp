#include "codec/crc32.h"

namespace {

struct Table {
    std::uint32_t v[256];
    constexpr Table() : v() {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            v[n] = c;
        }
    }
};
constexpr Table kTable;

}  // namespace

const std::uint32_t Crc32Table[256] = {
#define E(i) kTable.v[i]
#define R(i) E(i), E(i + 1), E(i + 2), E(i + 3), E(i + 4), E(i + 5), E(i + 6), E(i + 7)
    R(0), R(8), R(16), R(24), R(32), R(40), R(48), R(56), R(64), R(72), R(80), R(88), R(96), R(104), R(112), R(120),
    R(128), R(136), R(144), R(152), R(160), R(168), R(176), R(184), R(192), R(200), R(208), R(216), R(224), R(232),
    R(240), R(248)
#undef R
#undef E
};

std::uint32_t Crc32Update(std::uint32_t crc, std::uint32_t count, const std::uint8_t* buffer) {
    count &= 0xFFFF;
    for (std::uint32_t i = 0; i < count; ++i) crc = (crc >> 8) ^ Crc32Table[(crc ^ buffer[i]) & 0xFF];
    return crc;
}
