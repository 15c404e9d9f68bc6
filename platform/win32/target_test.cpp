// Below the run's target (_sfx_settarget): a file with other names is
// replaced, never written through; a plain file of its own is truncated in
// place; the services act as before outside it. (Links planted as Unix
// links, which only the Linux side can make, are the Wine journey's.)
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/win32/win32_test_support.h"

namespace {

std::string Contents(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return "<none>";
    char buffer[256];
    DWORD got = 0;
    ::ReadFile(file, buffer, sizeof buffer, &got, NULL);
    CloseHandle(file);
    return std::string(buffer, got);
}

// Backup semantics let a folder be opened as well as a file, and 7 is sharing for read, write and
// delete (1 + 2 + 4). On failure the record stays all zero, so a link count expected to be 1 reads
// 0 and the check fails.
BY_HANDLE_FILE_INFORMATION InfoOf(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info = {};
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, 7, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        GetFileInformationByHandle(file, &info);
        CloseHandle(file);
    }
    return info;
}

// The target is state of the whole process, so TearDown ends it before the folders are removed and
// the next test starts without one. `folder` has to stand before `t`, whose initializer uses it.
struct Target : ::testing::Test {
    TempFolder outside, folder;
    std::string t = folder / "t";
    void SetUp() override {
        ASSERT_TRUE(CreateDirectoryA(t.c_str(), NULL));
        ASSERT_EQ(_sfx_settarget(t.c_str()), 0u);
    }
    void TearDown() override { _sfx_settarget(NULL); }
};

TEST_F(Target, AFileWithOtherNamesIsReplacedAndAPlainOneTruncatedInPlace) {
    WriteFile(outside / "other", "other");
    // Both names now lead to one file with a link count of 2; writing through "hard" would change
    // "other" too.
    ASSERT_TRUE(CreateHardLinkA((t + "\\hard").c_str(), (outside / "other").c_str(), NULL));
    WriteFile(t + "\\mine", "old contents");
    // The index identifies the file itself: truncating keeps it, while a file deleted and made
    // anew would normally get another.
    DWORD mineIndex = InfoOf(t + "\\mine").nFileIndexLow;
    // One name for each way of creating: "hard" has two links, so it is deleted and made on the
    // second attempt; "mine" has one and goes to the run time's _lcreat; "new" is not found and is
    // made at once.
    for (const char* name : {"hard", "mine", "new"}) {
        HFILE file = _lcreat((t + "\\" + name).c_str(), 0);
        ASSERT_NE(file, HFILE_ERROR) << name;
        EXPECT_EQ(_lwrite(file, "new", 3), 3u);
        _lclose(file);
        EXPECT_EQ(Contents(t + "\\" + name), "new") << name;
        EXPECT_EQ(InfoOf(t + "\\" + name).nNumberOfLinks, 1u) << name;
    }
    EXPECT_EQ(Contents(outside / "other"), "other");
    // Back from 2 to 1: only the name inside the target was deleted.
    EXPECT_EQ(InfoOf(outside / "other").nNumberOfLinks, 1u);
    EXPECT_EQ(InfoOf(t + "\\mine").nFileIndexLow, mineIndex);
    // A read-only file is not deleted; a folder is no file.
    ASSERT_TRUE(SetFileAttributesA((t + "\\mine").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_NE(_unlink((t + "\\mine").c_str()), 0);
    EXPECT_EQ(Contents(t + "\\mine"), "new");
    ASSERT_TRUE(CreateDirectoryA((t + "\\folder").c_str(), NULL));
    EXPECT_EQ(_lcreat((t + "\\folder").c_str(), 0), HFILE_ERROR);
}

TEST_F(Target, FoldersBelowTheTargetAndDeletingANameOfSeveral) {
    EXPECT_EQ(_mkdir((t + "\\a").c_str()), 0);
    EXPECT_EQ(_mkdir((t + "\\a\\b").c_str()), 0);
    // The parent folder cannot be opened, so the call fails before anything is made.
    EXPECT_NE(_mkdir((t + "\\missing\\b").c_str()), 0);
    EXPECT_EQ(_lcreat((t + "\\missing\\f").c_str(), 0), HFILE_ERROR);
    // Two levels down, the parent "a\b" must itself open as a real folder under the name asked
    // for.
    HFILE file = _lcreat((t + "\\a\\b\\f").c_str(), 0);
    ASSERT_NE(file, HFILE_ERROR);
    _lclose(file);
    EXPECT_EQ(_dos_setfileattr((t + "\\a\\b\\f").c_str(), _A_HIDDEN), 0u);
    unsigned attributes = 0;
    EXPECT_EQ(_dos_getfileattr((t + "\\a\\b\\f").c_str(), &attributes), 0u);
    EXPECT_TRUE(attributes & _A_HIDDEN);
    find_t record;
    ASSERT_EQ(_dos_findfirst((t + "\\a\\b").c_str(), _A_SUBDIR, &record), 0u);
    EXPECT_TRUE(record.attrib & _A_SUBDIR);
    WriteFile(outside / "other", "other");
    ASSERT_TRUE(CreateHardLinkA((t + "\\a\\hard").c_str(), (outside / "other").c_str(), NULL));
    EXPECT_EQ(_unlink((t + "\\a\\hard").c_str()), 0);
    EXPECT_EQ(Contents(outside / "other"), "other");
    EXPECT_NE(_unlink((t + "\\a\\hard").c_str()), 0);  // gone
}

TEST_F(Target, TheTargetItselfAndWhatLiesOutsideIt) {
    HFILE file = _lcreat((outside / "beside").c_str(), 0);  // outside: the run time's own
    ASSERT_NE(file, HFILE_ERROR);
    _lclose(file);
    EXPECT_EQ(_unlink((outside / "beside").c_str()), 0);
    EXPECT_NE(_sfx_settarget((folder / "missing").c_str()), 0u);
    // The failed call above left no target set, so it must be set again before the next create is
    // checked against it.
    ASSERT_EQ(_sfx_settarget((t + "\\").c_str()), 0u);  // a trailing backslash is the same folder
    file = _lcreat((t + "\\x").c_str(), 0);
    ASSERT_NE(file, HFILE_ERROR);
    _lclose(file);
    EXPECT_EQ(Contents(t + "\\x"), "");
}

}  // namespace

namespace {

// The progress file (CreateFile, outside any target): made, or emptied
// only once it is known to be no link; a link is refused and what it leads
// to keeps its bytes.
TEST(ProgressFile, MadeOrEmptiedNeverThroughALink) {
    TempFolder folder;
    std::string path = folder / "records.txt";
    HANDLE made = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(made, "done 0\n", 7, &written, NULL));
    CloseHandle(made);
    EXPECT_EQ(Contents(path), "done 0\n");
    HANDLE kept = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS, 0, NULL);
    ASSERT_NE(kept, INVALID_HANDLE_VALUE);
    CloseHandle(kept);
    EXPECT_EQ(Contents(path), "done 0\n");
    HANDLE emptied = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(emptied, INVALID_HANDLE_VALUE);
    CloseHandle(emptied);
    EXPECT_EQ(Contents(path), "");
    ASSERT_TRUE(CreateDirectoryA((folder / "sub").c_str(), NULL));
    EXPECT_EQ(CreateFile((folder / "sub").c_str(), GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, 0, NULL), INVALID_HANDLE_VALUE);
    // A symbolic link, where the system lets this process make one.
    WriteFile(folder / "precious", "keep me");
    if (CreateSymbolicLinkA((folder / "link").c_str(), (folder / "precious").c_str(), 0)) {
        // Refused where the system shows it as a link (Wine 8 shows the
        // link it makes as a file of its own); never written through.
        DWORD shown = GetFileAttributesA((folder / "link").c_str());
        bool shownAsLink = shown != INVALID_FILE_ATTRIBUTES && (shown & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        HANDLE link = CreateFile((folder / "link").c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        if (shownAsLink) {
            EXPECT_EQ(link, INVALID_HANDLE_VALUE);
        }
        if (link != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(::WriteFile(link, "records\n", 8, &written, NULL));
            CloseHandle(link);
        }
        EXPECT_EQ(Contents(folder / "precious"), "keep me");
        DeleteFileA((folder / "link").c_str());
    } else {
        std::printf("no symbolic link could be made here (%lu): the Wine journey plants a Unix one\n", GetLastError());
    }
}

}  // namespace
