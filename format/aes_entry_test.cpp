// The AES entry format over primitives of the test's own: the 0x9901
// field, the layout of the derived bytes, the counter blocks (little-endian,
// from 1, carried across bytes), the code over the stored bytes, and what a
// failing primitive leaves.
#include "format/aes_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/entry_decoder.h"
#include "format/zip_rules.h"

namespace {

// Primitives that show what they were given: the derived bytes are
// 0, 1, 2, ...; the block cipher leaves the counter blocks as they are
// (the key stream is the counter itself); the "HMAC" keeps the bytes it is
// given and gives their first 20 back.
struct Fake {
    std::string key, macKey, macData;
    int forgotten = 0;
    bool deriveFails = false, blocksFail = false;
    AesPrimitives primitives{this, Derive, SetKey, Blocks, MacStart, MacUpdate, MacFinish, Forget};

    static Fake* Of(void* c) { return static_cast<Fake*>(c); }
    static bool Derive(void* c, const std::uint8_t*, std::size_t, const std::uint8_t*, std::size_t,
                       std::uint32_t iterations, std::uint8_t* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i);
        return iterations == AES_ITERATIONS && !Of(c)->deriveFails;
    }
    static bool SetKey(void* c, const std::uint8_t* k, std::size_t n) {
        Of(c)->key.assign(reinterpret_cast<const char*>(k), n);
        return true;
    }
    static bool Blocks(void* c, std::uint8_t*, std::size_t) { return !Of(c)->blocksFail; }
    static bool MacStart(void* c, const std::uint8_t* k, std::size_t n) {
        Of(c)->macKey.assign(reinterpret_cast<const char*>(k), n);
        Of(c)->macData.clear();
        return true;
    }
    static bool MacUpdate(void* c, const std::uint8_t* d, std::size_t n) {
        Of(c)->macData.append(reinterpret_cast<const char*>(d), n);
        return true;
    }
    static bool MacFinish(void* c, std::uint8_t out[AES_MAC_SIZE]) {
        std::string d = Of(c)->macData + std::string(AES_MAC_SIZE, '\0');
        for (int i = 0; i < AES_MAC_SIZE; ++i) out[i] = static_cast<std::uint8_t>(d[static_cast<std::size_t>(i)]);
        return true;
    }
    static void Forget(void* c) { Of(c)->forgotten++; }
};

std::string Field(std::uint16_t size, std::uint16_t version, const char* vendor, std::uint8_t strength,
                  std::uint16_t method) {
    std::string f = {'\x01', '\x99', char(size & 0xFF), char(size >> 8), char(version & 0xFF), char(version >> 8),
                     vendor[0], vendor[1], char(strength), char(method & 0xFF), char(method >> 8)};
    return f.substr(0, 4 + std::size_t(size));
}

bool Find(const std::string& extra, AesField* field) {
    return FindAesField(reinterpret_cast<const std::uint8_t*>(extra.data()), extra.size(), field);
}

}  // namespace

TEST(AesEntry, TheFieldIsFoundOnlyWhenSound) {
    const std::string other = std::string("\x55\x54\x05\x00\x01\x02\x03\x04\x05", 9);  // a time field first
    const struct {
        std::string extra;
        bool found;
        std::uint16_t version;
        std::uint8_t strength;
    } cases[] = {
        {Field(7, 2, "AE", 3, 8), true, 2, 3},
        {other + Field(7, 1, "AE", 1, 0), true, 1, 1},
        {Field(7, 2, "AE", 2, 8) + other, true, 2, 2},
        {"", false, 0, 0},
        {other, false, 0, 0},
        {Field(6, 2, "AE", 3, 8), false, 0, 0},
        {Field(7, 2, "AE", 3, 8).substr(0, 10), false, 0, 0},  // cut off
        {Field(7, 3, "AE", 3, 8), false, 0, 0},
        {Field(7, 0, "AE", 3, 8), false, 0, 0},
        {Field(7, 2, "EA", 3, 8), false, 0, 0},
        {Field(7, 2, "AE", 0, 8), false, 0, 0},
        {Field(7, 2, "AE", 4, 8), false, 0, 0},
        {std::string("\x55\x54\xFF\x00", 4) + Field(7, 2, "AE", 3, 8), false, 0, 0},  // a field claiming too much
    };
    for (const auto& c : cases) {
        AesField f{};
        EXPECT_EQ(Find(c.extra, &f), c.found) << ::testing::PrintToString(c.extra);
        if (c.found) {
            EXPECT_EQ(f.version, c.version);
            EXPECT_EQ(f.strength, c.strength);
        }
    }
    std::uint8_t written[4 + AES_EXTRA_DATA_SIZE];
    WriteAesField(AesField{AES_VERSION_AE2, AES_STRENGTH_256, METHOD_DEFLATE}, written);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(written), sizeof written), Field(7, 2, "AE", 3, 8));
    EXPECT_EQ(AesSaltSize(1) + AesSaltSize(2) + AesSaltSize(3), 8u + 12 + 16);
    EXPECT_EQ(AesKeySize(1) + AesKeySize(2) + AesKeySize(3), 16u + 24 + 32);
    EXPECT_EQ(AesOverhead(AES_STRENGTH_256), 28u);
}

// The entry's form: AES only with the flag and a sound field naming a
// method the extractor decodes; its overhead and whether its CRC counts.
TEST(AesEntry, EntryFormOfMethodNinetyNine) {
    CentralFileHeader h{};
    h.method = METHOD_AES;
    h.flags = FLAG_ENCRYPTED;
    std::string extra = Field(7, 1, "AE", 1, 8);
    auto form = [&] { return EntryFormOf(h, reinterpret_cast<const std::uint8_t*>(extra.data()), extra.size()); };
    EntryForm f = form();
    EXPECT_EQ(f.cipher, CIPHER_AES);
    EXPECT_TRUE(f.supported);
    EXPECT_EQ(f.method, METHOD_DEFLATE);
    EXPECT_TRUE(f.crcChecked);  // AE-1
    EXPECT_EQ(EntryOverhead(f), 8u + 2 + 10);
    extra = Field(7, 2, "AE", 3, 0);
    f = form();
    EXPECT_FALSE(f.crcChecked);  // AE-2
    EXPECT_EQ(f.front, 18u);
    extra = Field(7, 2, "AE", 3, 14);
    EXPECT_FALSE(form().supported);
    extra = Field(7, 2, "AE", 3, 8);
    h.flags = 0;
    EXPECT_FALSE(form().supported);
    h.flags = FLAG_ENCRYPTED | 0x40;
    EXPECT_FALSE(form().supported);
    // The traditional cipher and plain entries keep their forms.
    h.method = METHOD_DEFLATE;
    h.flags = FLAG_ENCRYPTED;
    f = form();
    EXPECT_EQ(f.cipher, CIPHER_TRADITIONAL);
    EXPECT_EQ(EntryOverhead(f), 12u);
    h.flags = 0;
    EXPECT_EQ(form().cipher, CIPHER_NONE);
}

// The derived bytes: encryption key, HMAC key, verifier; the counter blocks
// from 1, little-endian, the 256th block carried into the second byte; the
// code over the stored (encrypted) bytes, in any pieces.
TEST(AesEntry, KeysCounterAndCode) {
    for (std::uint8_t strength : {AES_STRENGTH_128, AES_STRENGTH_192, AES_STRENGTH_256}) {
        SCOPED_TRACE(int(strength));
        Fake fake;
        const std::size_t k = AesKeySize(strength), salt = AesSaltSize(strength);
        std::uint8_t front[AES_MAX_FRONT_SIZE] = {};
        AesCipher writer{};
        ASSERT_EQ(StartAesEntry(&writer, &fake.primitives, strength, "pw", 2, front), AES_OPENED);
        EXPECT_EQ(front[salt], 2 * k);  // the verifier: the derived bytes after both keys
        EXPECT_EQ(front[salt + 1], 2 * k + 1);
        ASSERT_EQ(fake.key.size(), k);
        EXPECT_EQ(static_cast<std::uint8_t>(fake.key[0]), 0);
        ASSERT_EQ(fake.macKey.size(), k);
        EXPECT_EQ(static_cast<std::uint8_t>(fake.macKey[0]), k);

        // Zeros encrypted with the counter as key stream show the counter.
        const std::size_t blocks = 2 * AES_STREAM_BLOCKS + 3;
        std::vector<std::uint8_t> data(blocks * AES_BLOCK_SIZE - 5, 0);
        for (std::size_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 % 1000 + 1)
            AesEncrypt(&writer, data.data() + at, std::min(piece, data.size() - at));
        for (std::size_t b : {std::size_t(0), std::size_t(254), std::size_t(255), std::size_t(256), blocks - 2}) {
            std::uint32_t counter = static_cast<std::uint32_t>(b + 1);
            EXPECT_EQ(data[b * 16], counter & 0xFF) << b;
            EXPECT_EQ(data[b * 16 + 1], (counter >> 8) & 0xFF) << b;
            EXPECT_EQ(data[b * 16 + 2], 0) << b;
            EXPECT_EQ(data[b * 16 + 15], 0) << b;
        }
        EXPECT_EQ(fake.macData, std::string(data.begin(), data.end()));  // the stored bytes
        std::uint8_t code[AES_CODE_SIZE];
        ASSERT_TRUE(AesFinishCode(&writer, code));
        CloseAesEntry(&writer);
        EXPECT_EQ(fake.forgotten, 1);

        AesCipher reader{};
        ASSERT_EQ(OpenAesEntry(&reader, &fake.primitives, strength, "pw", 2, front), AES_OPENED);
        std::vector<std::uint8_t> back = data;
        AesDecrypt(&reader, back.data(), back.size());
        EXPECT_EQ(back, std::vector<std::uint8_t>(data.size(), 0));
        EXPECT_EQ(fake.macData, std::string(data.begin(), data.end()));  // taken before decryption
        EXPECT_TRUE(AesCodeMatches(&reader, code));
        CloseAesEntry(&reader);
        CloseAesEntry(&reader);  // twice: nothing more forgotten
        EXPECT_EQ(fake.forgotten, 2);
    }
}

// A verifier that differs, a derivation or a block cipher that fails.
TEST(AesEntry, WrongPasswordAndFailingPrimitives) {
    Fake fake;
    std::uint8_t front[AES_MAX_FRONT_SIZE] = {};
    front[16] = 2 * 32;
    front[17] = 2 * 32 + 1;
    AesCipher c{};
    EXPECT_TRUE(AesPasswordMatches(&fake.primitives, AES_STRENGTH_256, "pw", 2, front));
    EXPECT_EQ(OpenAesEntry(&c, &fake.primitives, AES_STRENGTH_256, "pw", 2, front), AES_OPENED);
    CloseAesEntry(&c);
    front[17] ^= 1;
    EXPECT_FALSE(AesPasswordMatches(&fake.primitives, AES_STRENGTH_256, "pw", 2, front));
    int before = fake.forgotten;
    EXPECT_EQ(OpenAesEntry(&c, &fake.primitives, AES_STRENGTH_256, "pw", 2, front), AES_WRONG_PASSWORD);
    EXPECT_EQ(fake.forgotten, before + 1);  // the keys made go at once
    front[17] ^= 1;
    fake.deriveFails = true;
    EXPECT_EQ(OpenAesEntry(&c, &fake.primitives, AES_STRENGTH_256, "pw", 2, front), AES_CRYPTO_FAILED);
    EXPECT_FALSE(AesPasswordMatches(&fake.primitives, AES_STRENGTH_256, "pw", 2, front));
    fake.deriveFails = false;

    // No key stream: the data are not decrypted and the code never matches,
    // even the one the HMAC gives.
    ASSERT_EQ(OpenAesEntry(&c, &fake.primitives, AES_STRENGTH_256, "pw", 2, front), AES_OPENED);
    fake.blocksFail = true;
    std::uint8_t data[40] = {1, 2, 3};
    AesDecrypt(&c, data, sizeof data);
    std::uint8_t code[AES_CODE_SIZE] = {1, 2, 3};
    EXPECT_FALSE(AesCodeMatches(&c, code));
    CloseAesEntry(&c);
}
