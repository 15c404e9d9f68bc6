/*
 * Checks the CRC-32 code against fixed values, against zlib and against its own table method.
 * Crc32Update is tested as callers use it, with the register started at 0xFFFFFFFF and
 * complemented at the end, while Crc32UpdateWith forces one method at a time so that each can be
 * compared with the tables. The random data comes from fixed seeds, so a failure repeats on the
 * next run.
 */
#include "codec/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

TEST(Crc32, TableIsTheZipTable) {
    EXPECT_EQ(Crc32Table[0], 0u);
    EXPECT_EQ(Crc32Table[1], 0x77073096u);
    EXPECT_EQ(Crc32Table[128], 0xEDB88320u);
    EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
    // zlib's table, through single bytes from a zero register.
    for (std::uint32_t n = 0; n < 256; ++n) {
        const std::uint8_t b = static_cast<std::uint8_t>(n);
        // From a zero register one byte n leaves (0 >> 8) ^ Crc32Table[n], which is the table
        // entry itself.
        ASSERT_EQ(Crc32Update(0, 1, &b), Crc32Table[n]);
        ASSERT_EQ(~Crc32Update(0xFFFFFFFFu, 1, &b), crc32(0, &b, 1)) << n;
    }
}

TEST(Crc32, CountZeroReturnsTheRegister) {
    const std::uint8_t b[1] = {7};
    EXPECT_EQ(Crc32Update(0x12345678u, 0, b), 0x12345678u);
    // 0x10000 & 0xFFFF is 0, so the one-byte buffer is not read at all.
    EXPECT_EQ(Crc32Update(0xFFFFFFFFu, 0x10000u, b), 0xFFFFFFFFu);  // only the low 16 bits count
}

TEST(Crc32, KnownValue) {
    const char* s = "123456789";
    EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, 9, reinterpret_cast<const std::uint8_t*>(s)), 0xCBF43926u);
}

// Every length and alignment around the 16-byte steps, and blocks of up to
// 65,000 bytes, agree with zlib's CRC-32 of the whole.
TEST(Crc32, BlocksAgreeWithZlib) {
    std::mt19937 rng(5);
    std::vector<std::uint8_t> data(300000);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    // Lengths from 64 to 69 also reach the 128-bit folding where the processor has it; shorter
    // ones stay in the tables.
    for (std::uint32_t start = 0; start < 20; ++start) {
        for (std::uint32_t len = 0; len < 70; ++len) {
            const std::uint32_t ours = ~Crc32Update(0xFFFFFFFFu, len, data.data() + start);
            ASSERT_EQ(ours, crc32(0, data.data() + start, len)) << start << " " << len;
        }
    }
    const std::uint32_t whole = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    // Blocks of 1 and 15 bytes use the byte loop alone, while 4096 and 65,000 are long enough for
    // folding.
    for (std::uint32_t block : {1u, 15u, 4096u, 65000u}) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t at = 0; at < data.size(); at += block) {
            const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(block, data.size() - at));
            crc = Crc32Update(crc, n, data.data() + at);
        }
        EXPECT_EQ(~crc, whole) << block;
    }
    // The largest count that the 16-bit mask lets through.
    EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, 65535, data.data() + 3), crc32(0, data.data() + 3, 65535));
}

// Each carry-less multiply against the tables on every length up to 4 KiB,
// from every start within 32 bytes and from changing registers.
TEST(Crc32, CarrylessAgreesWithTables) {
    const std::pair<Crc32Method, const char*> methods[] = {{Crc32Method::Carryless128, "128-bit"},
                                                           {Crc32Method::Carryless256, "256-bit"}};
    std::mt19937 rng(11);
    std::vector<std::uint8_t> data(4096 + 32);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> big(65000 + 7);
    for (auto& b : big) b = static_cast<std::uint8_t>(rng());
    int tried = 0;
    for (const auto& [method, name] : methods) {
        // Forcing an unavailable method would execute instructions the processor lacks.
        if (!Crc32MethodAvailable(method)) continue;
        ++tried;
        SCOPED_TRACE(name);
        for (std::uint32_t start = 0; start < 32; ++start) {
            for (std::uint32_t len = 0; len <= 4096; ++len) {
                // Rotates through the usual start, a zero register and a random one, so that
                // folding the register into the first bytes is tested with different values.
                const std::uint32_t reg = len % 3 == 0   ? 0xFFFFFFFFu
                                          : len % 3 == 1 ? 0u
                                                         : static_cast<std::uint32_t>(rng());
                const std::uint8_t* p = data.data() + start;
                ASSERT_EQ(Crc32UpdateWith(method, reg, len, p), Crc32UpdateWith(Crc32Method::Tables, reg, len, p))
                    << start << " " << len;
            }
        }
        // Starting at 7, the 65,000 bytes end exactly at the end of big.
        EXPECT_EQ(Crc32UpdateWith(method, 0xFFFFFFFFu, 65000, big.data() + 7),
                  Crc32UpdateWith(Crc32Method::Tables, 0xFFFFFFFFu, 65000, big.data() + 7));
    }
    EXPECT_TRUE(Crc32MethodAvailable(Crc32ChosenMethod()));
    EXPECT_EQ(Crc32Update(0x1234567u, 65000, big.data() + 3),
              Crc32UpdateWith(Crc32Method::Tables, 0x1234567u, 65000, big.data() + 3));
    // Comes last so that the checks of the chosen method above run on every processor.
    if (tried == 0) GTEST_SKIP() << "this processor has no carry-less multiply";
}

}  // namespace
