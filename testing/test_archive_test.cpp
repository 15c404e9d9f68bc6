// The test archive builder checked against an independent ZIP reader, and
// its overrides landing in the records the extractor reads.
#include "testing/test_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "format/sfx_layout.h"

namespace {

TEST(TestArchiveBuilder, ZipfileReadsWhatWeBuild) {
    // The check needs an outside ZIP reader, so a machine without python3 skips the test instead
    // of failing it.
    if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    sfxtest::TempDir dir;
    sfxtest::TestArchive a;
    std::string big;
    // The step 7 shares no factor with 26, so the text runs a, h, o, v, c and on through all 26
    // letters before it repeats: easy to deflate, yet not one repeated byte.
    for (int i = 0; i < 100000; ++i) big += static_cast<char>('a' + (i * 7 % 26));
    // The order of the four entries matters: the script's list of methods [0,8,8,0] and the
    // storedSizes indices at the end both follow it.
    a.entries.push_back(sfxtest::FileEntry("stored.txt", "plain stored", 0));
    a.entries.push_back(sfxtest::FileEntry("dir/deflated.txt", big));
    a.entries.push_back(sfxtest::EncryptedEntry("secret.txt", "hidden words", "pw"));
    a.entries.push_back(sfxtest::EncryptedEntry("secret0.txt", "hidden stored", "pw", 0));
    a.comment = "An archive comment";
    sfxtest::BuiltArchive b = sfxtest::BuildArchive(a);
    ASSERT_TRUE(sfxtest::WriteHostFile(dir.File("t.zip"), b.zip));
    std::string script =
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "assert z.comment==b'An archive comment'\n"
        "assert z.read('stored.txt')==b'plain stored'\n"
        "assert z.read('dir/deflated.txt')==open(sys.argv[2],'rb').read()\n"
        "assert z.read('secret.txt',pwd=b'pw')==b'hidden words'\n"
        "assert z.read('secret0.txt',pwd=b'pw')==b'hidden stored'\n"
        "assert [i.compress_type for i in z.infolist()]==[0,8,8,0]\n";
    ASSERT_TRUE(sfxtest::WriteHostFile(dir.File("check.py"), script));
    ASSERT_TRUE(sfxtest::WriteHostFile(dir.File("big"), big));
    std::string cmd = "python3 " + dir.File("check.py") + " " + dir.File("t.zip") + " " + dir.File("big");
    // A failed assert makes Python exit with a non-zero status, so one comparison covers every
    // check in the script.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // storedSizes counts the 12-byte encryption header, the header's total does not. "hidden
    // stored" has 13 bytes, so its stored size is 25 and it adds 13.
    EXPECT_EQ(b.totalCompressed, b.storedSizes[0] + b.storedSizes[1] + b.storedSizes[2] - 12 + b.storedSizes[3] - 12);
}

TEST(TestArchiveBuilder, OverridesLandInTheRecords) {
    sfxtest::TestArchive a;
    sfxtest::TestEntry e = sfxtest::FileEntry("A", "abc");
    e.crcOverride = 0xDEADBEEF;
    e.centralSignature = 0x11111111;
    e.uncompressedSizeOverride = 99;
    a.entries.push_back(e);
    a.signature = "MHSF";
    a.endRecordOffset = 5;
    sfxtest::BuiltArchive b = sfxtest::BuildArchive(a);
    const std::uint8_t* zip = reinterpret_cast<const std::uint8_t*>(b.zip.data());
    CentralFileHeader c{};
    // centralOffset counts from the first byte of the ZIP data, so it is added to b.zip and not to
    // b.resource.
    ReadCentralHeader(zip + b.centralOffset, &c);
    EXPECT_EQ(c.crc32, 0xDEADBEEFu);
    EXPECT_EQ(c.signature, 0x11111111u);
    EXPECT_EQ(c.uncompressedSize, 99u);
    // The override changes only what the records say; crcs still holds the checksum of the real
    // data.
    EXPECT_EQ(b.crcs[0], sfxtest::Crc32Of("abc"));
    SfxHeader h{};
    ReadSfxHeader(reinterpret_cast<const std::uint8_t*>(b.resource.data()), &h);
    EXPECT_FALSE(SfxSignatureValid(h));
    EXPECT_EQ(h.endRecordOffset, 5u);
}

}  // namespace
