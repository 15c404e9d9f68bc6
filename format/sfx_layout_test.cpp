// The records' byte forms.
#include "format/sfx_layout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testing/test_archive.h"

namespace {

// Upper-case hex, two digits a byte, so a failed comparison prints the bytes themselves. The
// buffer needs three bytes for the digits and the terminating zero.
std::string Hex(const std::uint8_t* p, std::size_t n) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", p[i]);
        s += buf;
    }
    return s;
}

// The values fit together as in a real header: 30 is the 21 header bytes and a 9-byte command, and
// 960815 - 960793 is the 22 bytes of an end record without a comment. 960815 is 0x000EA92F, so its
// bytes lie as 2F A9 0E 00.
TEST(SfxLayout, HeaderBytesAreLittleEndianFieldByField) {
    SfxHeader h{{'M', 'H', 'S', 'E'}, 30, 0x0044, 960815, 960793, 960601, 9};
    std::uint8_t b[SFX_HEADER_SIZE];
    WriteSfxHeader(h, b);
    // The text is compared before anything is read back, because a reader and a writer with the
    // same wrong byte order would still agree with each other.
    EXPECT_EQ(Hex(b, sizeof b),
              "4D485345"
              "1E00"
              "4400"
              "2FA90E00"
              "19A90E00"
              "59A80E00"
              "09");
    SfxHeader back{};
    ReadSfxHeader(b, &back);
    EXPECT_EQ(back.zipDataOffset, 30);
    EXPECT_EQ(back.options, 0x44);
    EXPECT_EQ(back.zipDataLength, 960815u);
    EXPECT_EQ(back.endRecordOffset, 960793u);
    EXPECT_EQ(back.totalCompressed, 960601u);
    EXPECT_EQ(back.commandLength, 9);
    EXPECT_TRUE(SfxSignatureValid(back));
}

// The header starts zeroed, so the four letters can only come from SetSfxSignature.
TEST(SfxLayout, SetSignatureWritesTheTextTheReaderTakes) {
    SfxHeader h{};
    SetSfxSignature(&h);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.signature), 4), "MHSE");
    EXPECT_TRUE(SfxSignatureValid(h));
}

// The largest case adds up as 21 + 255 + 13 = 289, which has to equal SFX_FRONT_MAX_SIZE, as a
// buffer of that size must hold any front.
TEST(SfxLayout, FrontSizeCountsHeaderCommandAndCheckBlock) {
    struct Case {
        std::uint8_t commandLength;
        std::uint16_t options;
        std::uint32_t front;
    } cases[] = {
        {0, 0, 21},                               // the header alone
        {9, 0, 30},                               // and the command
        {0, OPT_PASSWORD, 34},                    // and the check block
        {255, OPT_PASSWORD | OPT_ANNOUNCE, 289},  // the largest front there is
        {3, OPT_ANNOUNCE, 24},                    // other options add nothing
    };
    for (const Case& c : cases) {
        SfxHeader h{};
        h.commandLength = c.commandLength;
        h.options = c.options;
        EXPECT_EQ(SfxFrontSize(h), c.front) << int(c.commandLength) << " " << c.options;
    }
    EXPECT_EQ(SFX_FRONT_MAX_SIZE, 289u);
}

// The signatures are compared as two 16-bit words, so a wrong byte is tried in both halves; a
// check that looked at one word alone would fail here.
TEST(SfxLayout, AnyWrongSignatureByteIsRefused) {
    for (int i = 0; i < 4; ++i) {
        SfxHeader h{{'M', 'H', 'S', 'E'}, 0, 0, 0, 0, 0, 0};
        // Flipping 0x20 turns a capital into its small letter ('M' to 'm'), so the comparison must
        // also heed case.
        h.signature[i] ^= 0x20;
        EXPECT_FALSE(SfxSignatureValid(h)) << i;
    }
    EndOfCentralDirRecord r{};
    r.signature = 0x06054B50u;
    EXPECT_TRUE(EndSignatureValid(r));
    // In turn: the low word off by one bit, a central header's signature (same "PK", other high
    // word), the right bytes in reverse order, and the high word off by one bit.
    for (std::uint32_t bad : {0x06054B51u, 0x02014B50u, 0x504B0506u, 0x16054B50u}) {
        r.signature = bad;
        EXPECT_FALSE(EndSignatureValid(r)) << std::hex << bad;
    }
}

// The arrays are filled with running numbers, so a field's expected value tells its offset. Each
// record is then written into a zeroed array and compared whole, which also covers the fields that
// have no check of their own.
TEST(SfxLayout, RecordsRoundTripAtTheirOffsets) {
    // Every field a distinct value, so a swapped or misplaced field shows.
    std::uint8_t cb[CENTRAL_HEADER_SIZE];
    // The byte at offset n is n + 1: flags at offset 8 take the bytes 09 0A and read as 0x0A09. No
    // byte is zero, so one the writer left out would show in the zeroed copy.
    for (int i = 0; i < CENTRAL_HEADER_SIZE; ++i) cb[i] = static_cast<std::uint8_t>(i + 1);
    CentralFileHeader c{};
    ReadCentralHeader(cb, &c);
    EXPECT_EQ(c.signature, 0x04030201u);
    EXPECT_EQ(c.flags, 0x0A09);
    EXPECT_EQ(c.method, 0x0C0B);
    EXPECT_EQ(c.dosTime, 0x0E0D);
    EXPECT_EQ(c.dosDate, 0x100F);
    EXPECT_EQ(c.crc32, 0x14131211u);
    EXPECT_EQ(c.compressedSize, 0x18171615u);
    EXPECT_EQ(c.uncompressedSize, 0x1C1B1A19u);
    EXPECT_EQ(c.nameLength, 0x1E1D);
    EXPECT_EQ(c.extraLength, 0x201F);
    EXPECT_EQ(c.commentLength, 0x2221);
    EXPECT_EQ(c.externalAttributes, 0x2A292827u);
    EXPECT_EQ(c.localHeaderOffset, 0x2E2D2C2Bu);
    std::uint8_t cb2[CENTRAL_HEADER_SIZE] = {};
    WriteCentralHeader(c, cb2);
    EXPECT_EQ(Hex(cb, sizeof cb), Hex(cb2, sizeof cb2));

    std::uint8_t lb[LOCAL_HEADER_SIZE];
    // Starting at 0x80 sets the top bit of the bytes, so a reader that widened them as signed
    // numbers would give wrong values. The name length at offset 26 takes 9A 9B and reads as
    // 0x9B9A.
    for (int i = 0; i < LOCAL_HEADER_SIZE; ++i) lb[i] = static_cast<std::uint8_t>(0x80 + i);
    LocalFileHeader l{};
    ReadLocalHeader(lb, &l);
    EXPECT_EQ(l.nameLength, 0x9B9A);
    EXPECT_EQ(l.extraLength, 0x9D9C);
    EXPECT_EQ(l.crc32, 0x91908F8Eu);
    std::uint8_t lb2[LOCAL_HEADER_SIZE] = {};
    WriteLocalHeader(l, lb2);
    EXPECT_EQ(Hex(lb, sizeof lb), Hex(lb2, sizeof lb2));

    std::uint8_t eb[END_RECORD_SIZE];
    // The entry total at offset 10 takes 4A 4B, which tells it from the per-disk count two bytes
    // before it.
    for (int i = 0; i < END_RECORD_SIZE; ++i) eb[i] = static_cast<std::uint8_t>(0x40 + i);
    EndOfCentralDirRecord e{};
    ReadEndRecord(eb, &e);
    EXPECT_EQ(e.totalEntries, 0x4B4A);
    EXPECT_EQ(e.centralSize, 0x4F4E4D4Cu);
    EXPECT_EQ(e.centralOffset, 0x53525150u);
    EXPECT_EQ(e.commentLength, 0x5554);
    std::uint8_t eb2[END_RECORD_SIZE] = {};
    WriteEndRecord(e, eb2);
    EXPECT_EQ(Hex(eb, sizeof eb), Hex(eb2, sizeof eb2));

    std::uint8_t pb[PASSWORD_CHECK_SIZE];
    // F0 to FB are the twelve header bytes and FC is the check byte right behind them.
    for (int i = 0; i < PASSWORD_CHECK_SIZE; ++i) pb[i] = static_cast<std::uint8_t>(0xF0 + i);
    PasswordCheckBlock p{};
    ReadPasswordCheckBlock(pb, &p);
    EXPECT_EQ(p.header[0], 0xF0);
    EXPECT_EQ(p.header[11], 0xFB);
    EXPECT_EQ(p.checkByte, 0xFC);
    std::uint8_t pb2[PASSWORD_CHECK_SIZE] = {};
    WritePasswordCheckBlock(p, pb2);
    EXPECT_EQ(Hex(pb, sizeof pb), Hex(pb2, sizeof pb2));
}

// Where the pieces of the resource lie, by options and command.
TEST(SfxLayout, ZipBaseFollowsCommandAndCheckBlock) {
    // The bases are the front sizes: 21, 21 + 13 = 34, 21 + 9 = 30 and 21 + 2 + 13 = 36.
    struct Case {
        std::uint16_t options;
        std::string command;
        std::uint32_t zipBase;
    } cases[] = {{0, "", 21}, {OPT_PASSWORD, "", 34}, {0, "setup.exe", 30}, {OPT_PASSWORD, "ab", 36}};
    for (const Case& c : cases) {
        sfxtest::TestArchive a;
        a.options = c.options;
        a.command = c.command;
        // The password is set in all cases, but a check block is expected only where OPT_PASSWORD
        // is: the option bit decides, not the password.
        a.password = "pw";
        a.entries.push_back(sfxtest::FileEntry("A.TXT", "hello"));
        sfxtest::BuiltArchive b = sfxtest::BuildArchive(a);
        EXPECT_EQ(b.zipBase, c.zipBase);
        // The built resource is filled up to a multiple of 16 bytes, so its size can exceed front
        // plus ZIP. The ZIP's length has to come from the header, not from the resource's size.
        EXPECT_EQ(b.resource.size() % 16, 0u);
        SfxHeader h{};
        ReadSfxHeader(reinterpret_cast<const std::uint8_t*>(b.resource.data()), &h);
        EXPECT_TRUE(SfxSignatureValid(h));
        EXPECT_EQ(h.zipDataOffset, c.zipBase);
        EXPECT_EQ(h.commandLength, c.command.size());
        EXPECT_EQ(b.resource.substr(21, c.command.size()), c.command);
        EXPECT_EQ(b.resource.substr(c.zipBase, b.zip.size()), b.zip);
        EXPECT_EQ(h.zipDataLength, b.zip.size());
        // The end record's offset counts from the start of the ZIP, not of the resource. Without
        // an archive comment the record is the last 22 bytes.
        EXPECT_EQ(h.endRecordOffset, b.zip.size() - 22);
        EndOfCentralDirRecord e{};
        // For the same reason the offset is added to the ZIP's own start here; from the start of
        // the resource, zipBase would have to be added too.
        ReadEndRecord(reinterpret_cast<const std::uint8_t*>(b.zip.data()) + h.endRecordOffset, &e);
        EXPECT_TRUE(EndSignatureValid(e));
        EXPECT_EQ(e.totalEntries, 1);
    }
}

// The first entry has a name, an extra field and a comment of different lengths, so leaving any of
// them out of the step to the next record lands in the wrong place.
TEST(SfxLayout, CentralRecordsAreSpacedByTheirLengths) {
    sfxtest::TestArchive a;
    sfxtest::TestEntry first = sfxtest::FileEntry("ABCDEFGH.TXT", "x");
    first.comment = "0123456789";
    first.extra = std::string(20, 'e');
    a.entries.push_back(first);
    a.entries.push_back(sfxtest::FileEntry("B", "y"));
    sfxtest::BuiltArchive b = sfxtest::BuildArchive(a);
    const std::uint8_t* zip = reinterpret_cast<const std::uint8_t*>(b.zip.data());
    CentralFileHeader one{}, second{};
    ReadCentralHeader(zip + b.centralOffset, &one);
    // 88 is the fixed 46 bytes, 12 of name, 20 of extra field and 10 of comment.
    ReadCentralHeader(zip + b.centralOffset + 88, &second);
    EXPECT_EQ(one.signature, CENTRAL_SIGNATURE);
    EXPECT_EQ(second.signature, CENTRAL_SIGNATURE);
    EXPECT_EQ(second.nameLength, 1);
    // Compared with the offset the builder noted, so the second record must point to its own local
    // header and not to the first entry's.
    EXPECT_EQ(second.localHeaderOffset, b.localOffsets[1]);
}

// The builder's archives read back with Python's zipfile: names, contents,
// stored and deflated, encrypted with the traditional cipher.
}  // namespace
