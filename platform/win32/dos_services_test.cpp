// The DOS services on Win32: find-first masks, attributes, file times kept
// through the close, and the current drive.
#include <gtest/gtest.h>

#include "platform/win32/win32_test_support.h"

namespace {

// One row of the table below: an entry is made with `win32Attributes` and searched for with
// `mask`. `attrib` is compared only when `found` is true, so rows that expect no match leave it 0.
struct FindCase {
    const char* what;
    DWORD win32Attributes;  // 0: a directory
    unsigned mask;
    bool found;
    unsigned attrib;  // the record's attribute byte when found
};

// The mask can only let more entries in: _dos_findfirst refuses an entry that has a hidden, system
// or directory bit the mask lacks, and ignores the read-only and archive bits in that test. So a
// plain file is found even under _A_SUBDIR, while a hidden file under _A_ARCH has _A_HIDDEN left
// over and is passed by.
TEST(DosServices, FindFirstMatchesPlainFilesAlwaysAndSpecialEntriesByTheMask) {
    const FindCase cases[] = {
        {"plain file, files mask", FILE_ATTRIBUTE_ARCHIVE, _A_ARCH, true, _A_ARCH},
        {"plain file, directory mask", FILE_ATTRIBUTE_ARCHIVE, _A_SUBDIR, true, _A_ARCH},
        {"read-only file, files mask", FILE_ATTRIBUTE_READONLY, _A_ARCH, true, _A_RDONLY},
        {"hidden file, files mask", FILE_ATTRIBUTE_HIDDEN, _A_ARCH, false, 0},
        {"hidden file, hidden mask", FILE_ATTRIBUTE_HIDDEN, _A_HIDDEN, true, _A_HIDDEN},
        {"system file, files mask", FILE_ATTRIBUTE_SYSTEM, _A_ARCH, false, 0},
        {"directory, files mask", 0, _A_ARCH, false, 0},
        {"directory, directory mask", 0, _A_SUBDIR, true, _A_SUBDIR},
    };
    for (const FindCase& c : cases) {
        // A new folder for each row, because the same name is a file in some rows and a directory
        // in others.
        TempFolder folder;
        std::string path = folder / "ENTRY.TXT";
        if (c.win32Attributes == 0) {
            ASSERT_TRUE(CreateDirectoryA(path.c_str(), NULL));
        } else {
            // The content goes in before the attributes: a file already marked read-only could not
            // be opened for writing.
            WriteFile(path, "x");
            ASSERT_TRUE(SetFileAttributesA(path.c_str(), c.win32Attributes));
        }
        find_t record;
        unsigned result = _dos_findfirst(path.c_str(), c.mask, &record);
        EXPECT_EQ(result == 0, c.found) << c.what;
        // _dos_findfirst fills the record only on a match, so its fields are read only then.
        if (result == 0 && c.found) {
            // Wine keeps the archive bit of every file; Windows sets it on creation.
            unsigned attrib = static_cast<unsigned char>(record.attrib) & ~unsigned(_A_ARCH);
            EXPECT_EQ(attrib, c.attrib & ~unsigned(_A_ARCH)) << c.what;
            // Nine characters in 8.3 form, so CopyName gives the same text from the short name or
            // the long one, and its cut at 12 does not show.
            EXPECT_STREQ(record.name, "ENTRY.TXT") << c.what;
        }
    }
    find_t record;
    TempFolder folder;
    // Here FindFirstFileA itself fails and its error is the result; a refused entry, as in the
    // rows above, gives 18 instead.
    EXPECT_NE(_dos_findfirst((folder / "missing").c_str(), _A_SUBDIR, &record), 0u);
}

TEST(DosServices, FileTimeSetOnTheOpenHandleOutlivesTheClose) {
    TempFolder folder;
    // Dates are packed as years since 1980, month, day, and times as hour, minute, half seconds.
    // 2001-02-03 04:05:06 gives 21 << 9 | 2 << 5 | 3 = 10819 and 4 << 11 | 5 << 5 | 3 = 8355. The
    // seconds are even because an odd one could not come back from a two-second unit.
    struct {
        unsigned date, time;
    } cases[] = {
        {(2001 - 1980) << 9 | 2 << 5 | 3, 4 << 11 | 5 << 5 | 6 / 2},      // winter
        {(1999 - 1980) << 9 | 7 << 5 | 31, 23 << 11 | 59 << 5 | 58 / 2},  // summer
        {(1980 - 1980) << 9 | 1 << 5 | 1, 0},                             // the first DOS day
    };
    for (const auto& c : cases) {
        std::string path = folder / "dated.bin";
        HFILE file = _lcreat(path.c_str(), 0);
        ASSERT_NE(file, HFILE_ERROR);
        // The handle has a write behind it when the time is set, so the close has a reason to
        // stamp the file anew; the record read after _lclose shows that it did not.
        ASSERT_EQ(_lwrite(file, "abc", 3), 3u);
        EXPECT_EQ(_dos_setftime(file, c.date, c.time), 0u);
        unsigned date = 0, time = 0;
        EXPECT_EQ(_dos_getftime(file, &date, &time), 0u);
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(time, c.time);
        _lclose(file);
        find_t record;
        ASSERT_EQ(_dos_findfirst(path.c_str(), _A_ARCH, &record), 0u);
        EXPECT_EQ(record.wr_date, c.date);
        EXPECT_EQ(record.wr_time, c.time);
        EXPECT_EQ(record.size, 3u);
    }
}

TEST(DosServices, AttributesSetAndReadBack) {
    TempFolder folder;
    std::string path = folder / "locked.txt";
    WriteFile(path, "x");
    EXPECT_EQ(_dos_setfileattr(path.c_str(), _A_RDONLY | _A_ARCH), 0u);
    unsigned attributes = 0;
    EXPECT_EQ(_dos_getfileattr(path.c_str(), &attributes), 0u);
    EXPECT_EQ(attributes, unsigned(_A_RDONLY | _A_ARCH));
    // Zero is passed on as FILE_ATTRIBUTE_NORMAL, which takes the read-only bit away.
    EXPECT_EQ(_dos_setfileattr(path.c_str(), 0), 0u);
    EXPECT_EQ(_dos_getfileattr(path.c_str(), &attributes), 0u);
    // Only the read-only bit is checked, as the archive bit may stay set under Wine.
    EXPECT_EQ(attributes & _A_RDONLY, 0u);
    EXPECT_NE(_dos_getfileattr((folder / "missing").c_str(), &attributes), 0u);
}

TEST(DosServices, AnInvalidDriveLeavesTheCurrentOne) {
    unsigned before = 0, count = 0, after = 0;
    _dos_getdrive(&before);
    DWORD drives = GetLogicalDrives();
    unsigned missing = 0;
    // Bit 0 of the drive map is A:, so drive d is bit d - 1. With only C: and D: present the map
    // is 12 and the search, from Z: down, stops at 26. A machine with every letter in use fails
    // the assertion below.
    for (unsigned d = 26; d >= 1 && !missing; --d)
        if (!(drives & (1u << (d - 1)))) missing = d;
    ASSERT_NE(missing, 0u);
    _dos_setdrive(missing, &count);
    _dos_getdrive(&after);
    EXPECT_EQ(after, before);
    // The count is stored before the drive is looked at, so a refused drive still reports 26.
    EXPECT_EQ(count, 26u);
}

// Going to another drive and back finds the directory that was current.
TEST(DosServices, EachDriveKeepsItsCurrentDirectory) {
    unsigned home = 0, count = 0, now = 0;
    _dos_getdrive(&home);
    DWORD drives = GetLogicalDrives();
    unsigned other = 0;
    // Starts at C: and takes fixed drives only, since a floppy or removable drive may hold no
    // medium to make current.
    for (unsigned d = 3; d <= 26 && !other; ++d) {
        char root[4] = {static_cast<char>('A' + d - 1), ':', '\\', '\0'};
        if (d != home && (drives & (1u << (d - 1))) && GetDriveTypeA(root) == DRIVE_FIXED) other = d;
    }
    if (!other) GTEST_SKIP() << "no second fixed drive";
    TempFolder folder;
    char before[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.path().c_str()));
    // Clearing bit 0x20 upper-cases the letter: 'c' (0x63) becomes 'C' (0x43), drive 3.
    unsigned folderDrive = static_cast<unsigned>(folder.path()[0] & ~0x20) - 'A' + 1;
    _dos_getdrive(&home);
    ASSERT_EQ(home, folderDrive);
    // Leaving stores the folder's path in the "=X:" variable of its drive; the call that returns
    // home reads it from there.
    _dos_setdrive(other, &count);
    _dos_getdrive(&now);
    EXPECT_EQ(now, other);
    _dos_setdrive(home, &count);
    char back[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, back);
    EXPECT_STRCASEEQ(back, folder.path().c_str());
    // Must come before `folder` is destroyed: Windows does not remove a directory that is a
    // process's current one.
    SetCurrentDirectoryA(before);
}

}  // namespace
