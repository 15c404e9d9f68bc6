#include "codec/crc32.h"

#include <cstddef>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>  // the compiler's intrinsics
#define SFX_CRC32_CARRYLESS 1
#endif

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

namespace {

std::uint32_t UpdateTables(std::uint32_t crc, std::uint32_t count, const std::uint8_t* buffer) {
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

}  // namespace

#ifdef SFX_CRC32_CARRYLESS

namespace {

// Carry-less multiply folding. A 16-byte block loaded little-endian holds
// the block's polynomial reflected: bit j is the coefficient of x^(127-j),
// so its low half H carries the high powers. The register enters by being
// XORed into the first four bytes. A block X followed by n more bits is
// worth X * x^n; moved forward by T bits it becomes
//     H * (x^(T+64) mod P) + L * (x^T mod P),
// to be XORed into the block T bits on. The multiplier of a reflected
// 64-bit half by a 33-bit reflected constant gives a 96-bit reflected
// product that lands 32 places short of the block's top, so each constant
// is x^(e-32) mod P reflected over 33 bits. The last block and the bytes
// after it then go through the tables from a zero register.
constexpr std::uint64_t ReflectedPowerMod(std::uint32_t e) {
    std::uint64_t r = 1;  // x^e mod P, P = 0x104C11DB7
    for (std::uint32_t i = 0; i < e; ++i) {
        r <<= 1;
        if (r >> 32 & 1) r ^= 0x104C11DB7u;
    }
    std::uint64_t reflected = 0;
    for (int i = 0; i < 33; ++i) reflected |= (r >> i & 1) << (32 - i);
    return reflected;
}
// {low half's, high half's} constant for moving a block T bits on.
struct FoldBy {
    long long low, high;
};
constexpr FoldBy Constants(std::uint32_t t) {
    return {static_cast<long long>(ReflectedPowerMod(t + 64 - 32)), static_cast<long long>(ReflectedPowerMod(t - 32))};
}
constexpr FoldBy kFold128 = Constants(128);
constexpr FoldBy kFold256 = Constants(256);
constexpr FoldBy kFold512 = Constants(512);
constexpr FoldBy kFold1024 = Constants(1024);
static_assert(kFold512.low == 0x154442BD4 && kFold128.high == 0xCCAA009E, "folding constants");

// Below these counts the narrower way is as quick: each needs its four
// accumulators filled and pays for folding them together at the end.
constexpr std::uint32_t kCarryless128Min = 64;
constexpr std::uint32_t kCarryless256Min = 256;

#define SFX_CLMUL128 __attribute__((target("sse2,pclmul")))
#define SFX_CLMUL256 __attribute__((target("avx2,pclmul,vpclmulqdq")))

SFX_CLMUL128 inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

SFX_CLMUL128 inline __m128i Load128(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One block folded on over the rest, sixteen bytes at a time, then the
// tables for the block and the last bytes.
SFX_CLMUL128 std::uint32_t FinishFold(__m128i x, std::uint32_t count, const std::uint8_t* p) {
    const __m128i k = _mm_set_epi64x(kFold128.high, kFold128.low);
    while (count >= 16) {
        x = Fold(x, k, Load128(p));
        p += 16;
        count -= 16;
    }
    std::uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x);
    return UpdateTables(UpdateTables(0, 16, last), count, p);
}

// Four 16-byte accumulators, 64 bytes a round. count >= 64.
SFX_CLMUL128 std::uint32_t Fold128(std::uint32_t crc, std::uint32_t count, const std::uint8_t* p) {
    __m128i x0 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load128(p + 16);
    __m128i x2 = Load128(p + 32);
    __m128i x3 = Load128(p + 48);
    p += 64;
    count -= 64;
    const __m128i k4 = _mm_set_epi64x(kFold512.high, kFold512.low);
    while (count >= 64) {
        x0 = Fold(x0, k4, Load128(p));
        x1 = Fold(x1, k4, Load128(p + 16));
        x2 = Fold(x2, k4, Load128(p + 32));
        x3 = Fold(x3, k4, Load128(p + 48));
        p += 64;
        count -= 64;
    }
    const __m128i k1 = _mm_set_epi64x(kFold128.high, kFold128.low);
    x0 = Fold(x0, k1, x1);
    x0 = Fold(x0, k1, x2);
    x0 = Fold(x0, k1, x3);
    return FinishFold(x0, count, p);
}

SFX_CLMUL256 inline __m256i Fold(__m256i x, __m256i k, __m256i next) {
    const __m256i low = _mm256_clmulepi64_epi128(x, k, 0x00);
    const __m256i high = _mm256_clmulepi64_epi128(x, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
}

SFX_CLMUL256 inline __m256i Load256(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Four 32-byte accumulators (two blocks each), 128 bytes a round.
// count >= 128.
SFX_CLMUL256 std::uint32_t Fold256(std::uint32_t crc, std::uint32_t count, const std::uint8_t* p) {
    __m256i y0 = _mm256_xor_si256(Load256(p), _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(crc)));
    __m256i y1 = Load256(p + 32);
    __m256i y2 = Load256(p + 64);
    __m256i y3 = Load256(p + 96);
    p += 128;
    count -= 128;
    const __m256i k8 = _mm256_set_epi64x(kFold1024.high, kFold1024.low, kFold1024.high, kFold1024.low);
    while (count >= 128) {
        y0 = Fold(y0, k8, Load256(p));
        y1 = Fold(y1, k8, Load256(p + 32));
        y2 = Fold(y2, k8, Load256(p + 64));
        y3 = Fold(y3, k8, Load256(p + 96));
        p += 128;
        count -= 128;
    }
    const __m256i k2 = _mm256_set_epi64x(kFold256.high, kFold256.low, kFold256.high, kFold256.low);
    y0 = Fold(y0, k2, y1);
    y0 = Fold(y0, k2, y2);
    y0 = Fold(y0, k2, y3);
    // The two blocks of the last accumulator, the first folded onto the second.
    const __m128i k1 = _mm_set_epi64x(kFold128.high, kFold128.low);
    const __m128i x = Fold(_mm256_castsi256_si128(y0), k1, _mm256_extracti128_si256(y0, 1));
    _mm256_zeroupper();
    return FinishFold(x, count, p);
}

Crc32Method Choose() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("pclmul")) return Crc32Method::Tables;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq")) return Crc32Method::Carryless256;
    return Crc32Method::Carryless128;
}

Crc32Method Chosen() {
    static const Crc32Method chosen = Choose();
    return chosen;
}

std::uint32_t Update(Crc32Method method, std::uint32_t crc, std::uint32_t count, const std::uint8_t* buffer) {
    if (method == Crc32Method::Carryless256 && count >= kCarryless256Min) return Fold256(crc, count, buffer);
    if (method != Crc32Method::Tables && count >= kCarryless128Min) return Fold128(crc, count, buffer);
    return UpdateTables(crc, count, buffer);
}

}  // namespace

Crc32Method Crc32ChosenMethod() { return Chosen(); }

bool Crc32MethodAvailable(Crc32Method method) {
    switch (method) {
        case Crc32Method::Tables: return true;
        case Crc32Method::Carryless128: return Chosen() != Crc32Method::Tables;
        case Crc32Method::Carryless256: return Chosen() == Crc32Method::Carryless256;
    }
    return false;
}

std::uint32_t Crc32UpdateWith(Crc32Method method, std::uint32_t crc, std::uint32_t count, const std::uint8_t* buffer) {
    return Update(method, crc, count, buffer);
}

std::uint32_t Crc32Update(std::uint32_t crc, std::uint32_t count, const std::uint8_t* buffer) {
    return Update(Chosen(), crc, count & 0xFFFF, buffer);
}

#else

Crc32Method Crc32ChosenMethod() { return Crc32Method::Tables; }

bool Crc32MethodAvailable(Crc32Method method) { return method == Crc32Method::Tables; }

std::uint32_t Crc32UpdateWith(Crc32Method, std::uint32_t crc, std::uint32_t count, const std::uint8_t* buffer) {
    return UpdateTables(crc, count, buffer);
}

std::uint32_t Crc32Update(std::uint32_t crc, std::uint32_t count, const std::uint8_t* buffer) {
    return UpdateTables(crc, count & 0xFFFF, buffer);
}

#endif
