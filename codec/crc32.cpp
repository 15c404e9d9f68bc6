#include "codec/crc32.h"

namespace {

// Slice k of the wide tables advances the register by one byte followed by
// k zero bytes; slice 0 is Crc32Table itself.
constexpr int kSlices = 16;

struct Tables {
    std::uint32_t v[kSlices][256];
    constexpr Tables() : v() {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            v[0][n] = c;
        }
        for (int k = 1; k < kSlices; ++k)
            for (std::uint32_t n = 0; n < 256; ++n) v[k][n] = (v[k - 1][n] >> 8) ^ v[0][v[k - 1][n] & 0xFF];
    }
};
constexpr Tables kTables;

std::uint32_t Load32(const std::uint8_t* p) {
    // Little-endian assembly, independent of the host's byte order.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

const std::uint32_t Crc32Table[256] = {
#define E(i) kTables.v[0][i]
#define R(i) E(i), E(i + 1), E(i + 2), E(i + 3), E(i + 4), E(i + 5), E(i + 6), E(i + 7)
    R(0),   R(8),   R(16),  R(24),  R(32),  R(40),  R(48),  R(56),  R(64),  R(72),  R(80),
    R(88),  R(96),  R(104), R(112), R(120), R(128), R(136), R(144), R(152), R(160), R(168),
    R(176), R(184), R(192), R(200), R(208), R(216), R(224), R(232), R(240), R(248)
#undef R
#undef E
};

std::uint32_t Crc32Update(std::uint32_t crc, std::uint32_t count, const std::uint8_t* buffer) {
    count &= 0xFFFF;
    const auto& t = kTables.v;
    // Sixteen bytes per step: the register folds into the first four, and
    // every byte goes through the slice for its distance from the end.
    while (count >= 16) {
        const std::uint32_t a = Load32(buffer) ^ crc;
        const std::uint32_t b = Load32(buffer + 4);
        const std::uint32_t c = Load32(buffer + 8);
        const std::uint32_t d = Load32(buffer + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF] ^
              t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^
              t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^ t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^
              t[0][d >> 24];
        buffer += 16;
        count -= 16;
    }
    while (count--) crc = (crc >> 8) ^ Crc32Table[(crc ^ *buffer++) & 0xFF];
    return crc;
}
