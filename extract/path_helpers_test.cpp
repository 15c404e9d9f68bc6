// MakePath, DirectoryExists and DriveIsInvalid on real directories, through
// the layer's DOS services, relative to a fresh current directory.
#include "extract/path_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/test_archive.h"
#include "platform/winapi.h"

namespace {

bool HostIsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HostExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

unsigned CurrentDrive() {
    unsigned drive = 0;
    _dos_getdrive(&drive);
    return drive;
}

class PathHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr);
        ASSERT_EQ(chdir(temp_.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(saved_), 0); }
    std::string Host(const std::string& relative) const { return temp_.File(relative); }

    sfxtest::TempDir temp_;
    char saved_[4096];
};

TEST_F(PathHelpersTest, DirectoryExistsCases) {
    ASSERT_EQ(mkdir(Host("DIR").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Host("DIR/SUB").c_str(), 0755), 0);
    ASSERT_TRUE(sfxtest::WriteHostFile(Host("PLAIN.TXT"), "x"));

    struct Case {
        const char* path;
        int expected;
    } cases[] = {
        {"\\", 1},         // the root of the current drive, no disk access
        {"DIR", 1},        // an existing directory
        {"DIR\\SUB", 1},   // nested, with the DOS separator
        {"DIR\\", 0},      // a trailing separator finds nothing
        {"PLAIN.TXT", 0},  // a plain file is not a directory
        {"MISSING", 0},    // nothing there
        {"DIR\\NONE", 0},  // missing below an existing directory
        {"", 0},           // empty text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectoryExists(c.path), c.expected) << "path '" << c.path << "'";
    }
}

TEST_F(PathHelpersTest, DriveRootsAreTestedThroughTheDrive) {
    unsigned current = CurrentDrive();
    ASSERT_GE(current, 1u);
    char upper[] = {static_cast<char>('A' + current - 1), ':', '\\', '\0'};
    char lower[] = {static_cast<char>('a' + current - 1), ':', '\\', '\0'};
    EXPECT_EQ(DirectoryExists(upper), 1);
    EXPECT_EQ(DirectoryExists(lower), 1);  // the letter is upper-cased
    // A letter beyond any drive there can be.
    EXPECT_EQ(DirectoryExists("[:\\"), 0);
    EXPECT_EQ(CurrentDrive(), current);
}

TEST_F(PathHelpersTest, DriveIsInvalidCases) {
    unsigned current = CurrentDrive();
    char letter[] = {static_cast<char>('A' + current - 1), ':', '\0'};
    char lowerLetter[] = {static_cast<char>('a' + current - 1), '\0'};
    EXPECT_EQ(DriveIsInvalid(nullptr), 0);
    EXPECT_EQ(DriveIsInvalid(""), 0);
    EXPECT_EQ(DriveIsInvalid(" C:"), 0);   // a leading blank is not a drive
    EXPECT_EQ(DriveIsInvalid(letter), 0);  // the current drive
    EXPECT_EQ(DriveIsInvalid(lowerLetter), 0);
    EXPECT_EQ(DriveIsInvalid("1:"), 1);  // a digit gives a number below 1
    EXPECT_EQ(DriveIsInvalid("["), 1);   // drive 27 does not exist
    EXPECT_EQ(CurrentDrive(), current);

    // Every letter that selects must leave the current drive as it was, and
    // at least one letter (the current one) must be valid.
    int valid = 0;
    for (char c = 'A'; c <= 'Z'; ++c) {
        char text[] = {c, ':', '\\', '\0'};
        if (DriveIsInvalid(text) == 0) {
            ++valid;
            EXPECT_EQ(DirectoryExists(text), 1) << c;
        } else {
            EXPECT_EQ(DirectoryExists(text), 0) << c;
        }
        EXPECT_EQ(CurrentDrive(), current) << c;
    }
    EXPECT_GE(valid, 1);
}

TEST_F(PathHelpersTest, MakePathCreatesEveryParentButNotTheLastPart) {
    MakePath("A\\B\\F.TXT");
    EXPECT_TRUE(HostIsDirectory(Host("A")));
    EXPECT_TRUE(HostIsDirectory(Host("A/B")));
    EXPECT_FALSE(HostExists(Host("A/B/F.TXT")));

    MakePath("P/Q/F.TXT");  // forward slashes serve as separators too
    EXPECT_TRUE(HostIsDirectory(Host("P")));
    EXPECT_TRUE(HostIsDirectory(Host("P/Q")));
    EXPECT_FALSE(HostExists(Host("P/Q/F.TXT")));

    MakePath("A\\B\\C\\D\\E");  // existing parents are kept, the rest made
    EXPECT_TRUE(HostIsDirectory(Host("A/B/C/D")));
    EXPECT_FALSE(HostExists(Host("A/B/C/D/E")));

    MakePath("NOSEPARATOR");
    EXPECT_FALSE(HostExists(Host("NOSEPARATOR")));
}

// A directory given as known is taken to exist with its parents, so only
// what lies below it is looked for and made; a name that only begins like
// it leads elsewhere.
TEST_F(PathHelpersTest, MakePathTakesTheKnownDirectoryAndItsParentsAsThere) {
    struct Case {
        const char* path;
        const char* known;
        std::vector<std::string> made, absent;
    } cases[] = {
        // Not there, but known: nothing below it can be made.
        {"K\\L\\M\\F.TXT", "K\\L", {}, {"K"}},
        {"K\\L\\M\\F.TXT", "K\\L\\M", {}, {"K"}},
        // Only the part leading to it is skipped: the rest is made.
        {"N\\O\\P\\F.TXT", "N", {}, {"N"}},
        {"Q\\R\\F.TXT", "QR", {"Q", "Q/R"}, {}},
        {"W\\R\\F.TXT", "W\\RS", {}, {"W"}},  // W is the parent of W\RS
        {"S\\T\\F.TXT", "", {"S", "S/T"}, {}},
        {"U/V/F.TXT", "U", {}, {"U"}},
    };
    for (const Case& c : cases) {
        MakePath(c.path, c.known);
        for (const std::string& d : c.made) EXPECT_TRUE(HostIsDirectory(Host(d))) << c.path << " " << d;
        for (const std::string& d : c.absent) EXPECT_FALSE(HostExists(Host(d))) << c.path << " " << d;
    }
    // Known and there: the rest is made below it.
    MakePath("A\\F.TXT");
    MakePath("A\\B\\C\\F.TXT", "A");
    EXPECT_TRUE(HostIsDirectory(Host("A/B/C")));
}

TEST_F(PathHelpersTest, MakePathStopsAtAPlainFileInTheWay) {
    ASSERT_TRUE(sfxtest::WriteHostFile(Host("X"), "in the way"));
    MakePath("X\\Y\\Z\\F.TXT");
    std::string content;
    ASSERT_TRUE(sfxtest::ReadHostFile(Host("X"), &content));
    EXPECT_EQ(content, "in the way");
    EXPECT_FALSE(HostExists(Host("X/Y")));
}

TEST_F(PathHelpersTest, MakePathOnADriveRelativePath) {
    unsigned current = CurrentDrive();
    // A leading separator is a root and is not made; the path below it is
    // absolute on the current drive, so only check that nothing relative
    // to the current directory appears and nothing crashes.
    std::string drivePath = std::string(1, static_cast<char>('A' + current - 1)) + ":NEWDIR\\F.TXT";
    MakePath(drivePath.c_str());  // "C:NEWDIR" is relative to the current directory of the drive
    EXPECT_TRUE(HostIsDirectory(Host("NEWDIR")));
    EXPECT_EQ(CurrentDrive(), current);
}

}  // namespace
