#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/api/kernel_api.h"
#include "testing/kernel_test_support.h"

namespace {

// Whether this file system keeps user extended attributes.
bool XattrsWork(const std::string& path) {
    if (setxattr(path.c_str(), "user.sfx_probe", "1", 1, 0) != 0) return false;
    removexattr(path.c_str(), "user.sfx_probe");
    return true;
}

std::string StoredAttribute(const std::string& path) {
    char text[64];
    ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text);
    return n < 0 ? "<none>" : std::string(text, static_cast<std::size_t>(n));
}

unsigned Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFF;
}

class DosServices : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        umask(022);
    }
};

TEST_F(DosServices, FindFirstRecordIs43BytesWithTheAttributeAtOffset21) {
    Write("PLAIN.TXT", "12345");
    find_t record;
    std::memset(&record, 0x55, sizeof record);
    ASSERT_EQ(_dos_findfirst("PLAIN.TXT", 32, &record), 0u);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
    EXPECT_EQ(bytes[21], static_cast<unsigned char>(record.attrib));
    // Packed fields: copied out before comparing.
    DWORD size = record.size;
    WORD date = record.wr_date, time = record.wr_time;
    EXPECT_EQ(size, 5u);
    EXPECT_STREQ(record.name, "PLAIN.TXT");
    // Time and date of the file's modification, as DOS words.
    struct stat st;
    ASSERT_EQ(stat("PLAIN.TXT", &st), 0);
    struct tm tm;
    localtime_r(&st.st_mtime, &tm);
    EXPECT_EQ(date, ((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    EXPECT_EQ(time, (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

TEST_F(DosServices, FindFirstMasksSeparatePlainFilesFromHiddenAndDirectories) {
    Write("plain.txt", "p");
    Write("readonly.txt", "r");
    Write("hidden.txt", "h");
    Write("system.txt", "s");
    Write(".dotfile", "d");
    mkdir(Host("folder").c_str(), 0777);
    ASSERT_EQ(_dos_setfileattr("readonly.txt", _A_RDONLY | _A_ARCH), 0u);
    bool xattrs = XattrsWork(Host("plain.txt"));
    if (xattrs) {
        ASSERT_EQ(_dos_setfileattr("hidden.txt", _A_HIDDEN), 0u);
        ASSERT_EQ(_dos_setfileattr("system.txt", _A_SYSTEM | _A_ARCH), 0u);
    }
    struct Case {
        const char* name;
        unsigned mask;
        bool found;
        int attribute;  // -1: not checked
    } cases[] = {
        {"plain.txt", 32, true, 0},
        {"plain.txt", 16, true, 0},
        {"readonly.txt", 32, true, _A_RDONLY | (xattrs ? _A_ARCH : 0)},
        {".dotfile", 32, true, 0},  // dot-files are not hidden
        {"folder", 32, false, -1},
        {"folder", 16, true, _A_SUBDIR},
        {"FOLDER", 16, false, -1},    // a plain name is exact
        {"folder\\", 16, false, -1},  // a trailing separator finds nothing
        {"missing", 16, false, -1},
        {"missing\\file", 16, false, -1},
        {"hidden.txt", 32, !xattrs, -1},
        {"hidden.txt", _A_HIDDEN, true, xattrs ? _A_HIDDEN : 0},
        {"system.txt", 32, !xattrs, -1},
        {"system.txt", 16, !xattrs, -1},
        {"*.txt", 32, true, -1},
        {"fold?r", 16, true, _A_SUBDIR},
        {"FOLD?R", 16, true, _A_SUBDIR},  // a pattern matches in any case, as on DOS
        {"*.TXT", 32, true, -1},
        {"*.zip", 16, false, -1},
    };
    for (const Case& c : cases) {
        find_t record{};
        unsigned result = _dos_findfirst(c.name, c.mask, &record);
        EXPECT_EQ(result == 0, c.found) << c.name << " mask " << c.mask;
        if (result == 0 && c.attribute >= 0) {
            EXPECT_EQ(static_cast<unsigned char>(record.attrib), c.attribute) << c.name;
        }
    }
}

TEST_F(DosServices, ReadOnlyMapsToTheWriteBits) {
    Write("f.txt", "x");
    chmod(Host("f.txt").c_str(), 0664);
    ASSERT_EQ(_dos_setfileattr("f.txt", _A_RDONLY), 0u);
    EXPECT_EQ(Mode(Host("f.txt")), 0444u);
    unsigned a = 0;
    ASSERT_EQ(_dos_getfileattr("f.txt", &a), 0u);
    EXPECT_EQ(a & _A_RDONLY, unsigned(_A_RDONLY));
    // A read-only file is neither created over nor deleted, as on DOS.
    EXPECT_EQ(_lcreat("f.txt", 0), HFILE_ERROR);
    EXPECT_EQ(_unlink("f.txt"), -1);
    EXPECT_TRUE(Exists(Host("f.txt")));
    ASSERT_EQ(_dos_setfileattr("f.txt", _A_ARCH), 0u);
    EXPECT_EQ(Mode(Host("f.txt")), 0644u);  // owner write restored
    EXPECT_EQ(_unlink("f.txt"), 0);
    EXPECT_EQ(_unlink("f.txt"), -1);  // deleting a missing file does no harm

    // A directory keeps its permissions.
    mkdir(Host("d").c_str(), 0755);
    EXPECT_EQ(_dos_setfileattr("d", _A_RDONLY), 0u);
    EXPECT_EQ(Mode(Host("d")), 0755u);
    EXPECT_EQ(_dos_setfileattr("nothing", 0), 2u);
}

TEST_F(DosServices, HiddenSystemArchiveGoToTheExtendedAttribute) {
    Write("f.txt", "x");
    if (!XattrsWork(Host("f.txt"))) GTEST_SKIP() << "no user extended attributes here";
    ASSERT_EQ(_dos_setfileattr("f.txt", _A_HIDDEN | _A_SYSTEM | _A_ARCH), 0u);
    EXPECT_EQ(StoredAttribute(Host("f.txt")), "0x26");
    unsigned a = 0;
    ASSERT_EQ(_dos_getfileattr("f.txt", &a), 0u);
    EXPECT_EQ(a, unsigned(_A_HIDDEN | _A_SYSTEM | _A_ARCH));
    ASSERT_EQ(_dos_setfileattr("f.txt", _A_ARCH | _A_RDONLY), 0u);
    EXPECT_EQ(StoredAttribute(Host("f.txt")), "0x21");
    ASSERT_EQ(_dos_getfileattr("f.txt", &a), 0u);
    EXPECT_EQ(a, unsigned(_A_ARCH | _A_RDONLY));
    // Plain attributes on a file without any leave no attribute behind.
    Write("g.txt", "y");
    ASSERT_EQ(_dos_setfileattr("g.txt", 0), 0u);
    EXPECT_EQ(StoredAttribute(Host("g.txt")), "<none>");
    // A value written by another layer is read back.
    setxattr(Host("g.txt").c_str(), "user.DOSATTRIB", "0x2", 3, 0);
    ASSERT_EQ(_dos_getfileattr("g.txt", &a), 0u);
    EXPECT_EQ(a, unsigned(_A_HIDDEN));
    // Directories keep their bits there too, with the directory bit.
    mkdir(Host("d").c_str(), 0755);
    ASSERT_EQ(_dos_setfileattr("d", _A_HIDDEN), 0u);
    EXPECT_EQ(StoredAttribute(Host("d")), "0x12");
}

// The file time a DOS date and time give is mktime's, in zones with and
// without daylight saving (half-hour steps included), for every hour of a
// year and for fields out of their range. Within three hours of a change
// of offset mktime itself may answer either way for a time that is there
// twice: there the time must read back as asked, or be mktime's.
TEST_F(DosServices, SetFileTimeIsMktimesTimeInEveryZone) {
    const char* saved = getenv("TZ");
    std::string savedZone = saved ? saved : "";
    HFILE f = _lcreat("z.bin", 0);
    ASSERT_NE(f, HFILE_ERROR);
    auto offset = [](time_t t) {
        struct tm local;
        localtime_r(&t, &local);
        return local.tm_gmtoff;
    };
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata"}) {
        setenv("TZ", zone, 1);
        tzset();
        std::vector<std::pair<unsigned, unsigned>> words;  // date, time
        for (int day = 0; day < 366; ++day) {
            struct tm noon {};
            noon.tm_year = 2024 - 1900;
            noon.tm_mday = 1 + day;
            noon.tm_hour = 12;
            timegm(&noon);  // the calendar date of that day
            for (int hour = 0; hour < 24; ++hour)
                words.emplace_back(((noon.tm_year - 80) << 9) | ((noon.tm_mon + 1) << 5) | noon.tm_mday,
                                   (hour << 11) | (17 << 5) | 17);
        }
        words.emplace_back(((2024 - 1980) << 9) | (13 << 5) | 0, (25 << 11) | (61 << 5) | 31);  // out of range
        words.emplace_back(((2024 - 1980) << 9) | (2 << 5) | 31, (23 << 11) | (59 << 5) | 30);  // 31 February
        for (const auto& [date, time] : words) {
            ASSERT_EQ(_dos_setftime(f, date, time), 0u);
            struct stat st;
            ASSERT_EQ(fstat(f, &st), 0);
            struct tm asked {};
            asked.tm_year = static_cast<int>(date >> 9) + 80;
            int month = static_cast<int>((date >> 5) & 15), day = static_cast<int>(date & 31);
            asked.tm_mon = (month < 1 ? 1 : month > 12 ? 12 : month) - 1;
            asked.tm_mday = day < 1 ? 1 : day;
            asked.tm_hour = static_cast<int>(time >> 11);
            asked.tm_min = static_cast<int>((time >> 5) & 63);
            asked.tm_sec = static_cast<int>(time & 31) * 2;
            asked.tm_isdst = -1;
            struct tm fields = asked;
            time_t expected = mktime(&fields);
            bool nearChange = offset(expected - 3 * 3600) != offset(expected + 3 * 3600);
            if (!nearChange) {
                EXPECT_EQ(st.st_mtime, expected) << zone << " " << date << " " << time;
                continue;
            }
            struct tm back;
            localtime_r(&st.st_mtime, &back);
            bool readsBack =
                back.tm_mday == asked.tm_mday && back.tm_hour == asked.tm_hour && back.tm_min == asked.tm_min;
            EXPECT_TRUE(readsBack || st.st_mtime == expected) << zone << " " << date << " " << time;
        }
    }
    _lclose(f);
    if (saved)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Attributes and Unix modes set on the open file end as the same calls by
// name after the close would leave them, under several umasks.
TEST_F(DosServices, AttributesAndModeOnTheHandleAreWhatTheNameWouldGet) {
    bool xattrs = XattrsWork(root);
    struct Case {
        unsigned attributes;  // for FILE_BASIC_INFO; 0 leaves them alone
        int unixMode;         // -1: none given
    } cases[] = {
        {FILE_ATTRIBUTE_NORMAL, -1},
        {FILE_ATTRIBUTE_READONLY, -1},
        {FILE_ATTRIBUTE_NORMAL, 0644},
        {FILE_ATTRIBUTE_NORMAL, 0755},
        {FILE_ATTRIBUTE_READONLY, 0600},
        {FILE_ATTRIBUTE_HIDDEN, 0640},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM, 0711},
        {0, 0604},
        {FILE_ATTRIBUTE_NORMAL, 0777},
    };
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(077), mode_t(002)}) {
        umask(mask);
        int n = 0;
        for (const Case& c : cases) {
            std::string byHandle = "h" + std::to_string(n), byName = "n" + std::to_string(n);
            ++n;
            for (const std::string& name : {byHandle, byName}) {
                HFILE f = _lcreat(name.c_str(), 0);
                ASSERT_NE(f, HFILE_ERROR);
                ASSERT_EQ(_lwrite(f, "x", 1), 1u);
                if (name == byHandle) {
                    FILE_BASIC_INFO info{};
                    info.FileAttributes = c.attributes;
                    EXPECT_TRUE(SetFileInformationByHandle((HANDLE)(INT_PTR)f, FileBasicInfo, &info, sizeof info));
                    if (c.unixMode >= 0) {
                        EXPECT_EQ(_sfx_fsetunixmode(f, c.unixMode), 0u);
                    }
                    ASSERT_EQ(_lclose(f), 0);
                } else {
                    ASSERT_EQ(_lclose(f), 0);
                    if (c.attributes != 0) {
                        unsigned given = c.attributes == FILE_ATTRIBUTE_NORMAL ? 0 : c.attributes;
                        EXPECT_EQ(_dos_setfileattr(name.c_str(), given), 0u);
                    }
                    if (c.unixMode >= 0) {
                        EXPECT_EQ(_sfx_setunixmode(name.c_str(), c.unixMode), 0u);
                    }
                }
            }
            EXPECT_EQ(Mode(Host(byHandle)), Mode(Host(byName))) << byHandle << " umask " << mask;
            if (xattrs) {
                EXPECT_EQ(StoredAttribute(Host(byHandle)), StoredAttribute(Host(byName))) << byHandle;
            }
            unsigned a = 0, b = 0;
            EXPECT_EQ(_dos_getfileattr(byHandle.c_str(), &a), 0u);
            EXPECT_EQ(_dos_getfileattr(byName.c_str(), &b), 0u);
            EXPECT_EQ(a, b) << byHandle;
            chmod(Host(byHandle).c_str(), 0644);
            chmod(Host(byName).c_str(), 0644);
            _unlink(byHandle.c_str());
            _unlink(byName.c_str());
        }
    }
    umask(022);
    // Opened through a link the mode is refused, as by name; no handle is no handle.
    Write("target", "t");
    ASSERT_EQ(symlink(Host("target").c_str(), Host("link").c_str()), 0);
    HFILE f = _lcreat("link", 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_sfx_fsetunixmode(f, 0600), 5u);
    EXPECT_EQ(_sfx_setunixmode("link", 0600), 5u);
    _lclose(f);
    EXPECT_EQ(Mode(Host("target")), 0644u);
    EXPECT_EQ(_sfx_fsetunixmode(12345, 0600), 6u);
    FILE_BASIC_INFO info{};
    info.FileAttributes = FILE_ATTRIBUTE_READONLY;
    EXPECT_FALSE(SetFileInformationByHandle((HANDLE)(INT_PTR)12345, FileBasicInfo, &info, sizeof info));
}

TEST_F(DosServices, SetFileTimeOnTheHandleIsKeptByTheClose) {
    HFILE f = _lcreat("t.bin", 0);
    ASSERT_NE(f, HFILE_ERROR);
    ASSERT_EQ(_lwrite(f, "data", 4), 4u);
    // 1995-06-15 13:45:58 local time.
    unsigned date = ((1995 - 1980) << 9) | (6 << 5) | 15, time = (13 << 11) | (45 << 5) | (58 / 2);
    ASSERT_EQ(_dos_setftime(f, date, time), 0u);
    unsigned d = 0, t = 0;
    ASSERT_EQ(_dos_getftime(f, &d, &t), 0u);
    EXPECT_EQ(d, date);
    EXPECT_EQ(t, time);
    ASSERT_EQ(_lclose(f), 0);
    struct stat st;
    ASSERT_EQ(stat(Host("t.bin").c_str(), &st), 0);
    struct tm tm;
    localtime_r(&st.st_mtime, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 1995);
    EXPECT_EQ(tm.tm_mon + 1, 6);
    EXPECT_EQ(tm.tm_mday, 15);
    EXPECT_EQ(tm.tm_hour, 13);
    EXPECT_EQ(tm.tm_min, 45);
    EXPECT_EQ(tm.tm_sec, 58);
    EXPECT_EQ(_dos_setftime(12345, date, time), 6u);  // not a handle
}

TEST_F(DosServices, MakeAndRemoveDirectories) {
    EXPECT_EQ(_mkdir("new"), 0);
    EXPECT_EQ(_mkdir("new"), -1);   // exists
    EXPECT_EQ(_mkdir("NEW"), 0);    // another case is another name
    EXPECT_EQ(_mkdir("a\\b"), -1);  // no parent
    Write("file", "x");
    EXPECT_EQ(_mkdir("file\\sub"), -1);
    EXPECT_EQ(_rmdir("New"), -1);
    EXPECT_EQ(_rmdir("NEW"), 0);
    EXPECT_TRUE(Exists(Host("new")));
    EXPECT_EQ(_rmdir("new"), 0);
    EXPECT_FALSE(Exists(Host("new")));
    EXPECT_EQ(_rmdir("new"), -1);
}

TEST_F(DosServices, UnixModeGivesReadWriteExecuteButNeverTheSpecialBits) {
    Write("setup.sh", "#!/bin/sh\n");
    EXPECT_EQ(_sfx_setunixmode("setup.sh", 0104755), 0u);  // regular file, setuid, 0755
    EXPECT_EQ(Mode(Host("setup.sh")), 0755u);
    EXPECT_EQ(_sfx_setunixmode("setup.sh", 07640), 0u);
    EXPECT_EQ(Mode(Host("setup.sh")), 0640u);
    EXPECT_EQ(_sfx_setunixmode("missing", 0755), 2u);
    symlink("setup.sh", Host("link").c_str());
    EXPECT_EQ(_sfx_setunixmode("link", 0777), 5u);  // never through a link
    EXPECT_EQ(Mode(Host("setup.sh")), 0640u);
}

TEST_F(DosServices, UnixModeIsLessTheUmask) {
    Write("tool", "t");
    umask(077);
    EXPECT_EQ(_sfx_setunixmode("tool", 0777), 0u);
    EXPECT_EQ(Mode(Host("tool")), 0700u);
    umask(027);
    EXPECT_EQ(_sfx_setunixmode("tool", 0775), 0u);
    EXPECT_EQ(Mode(Host("tool")), 0750u);
    umask(022);
}

// Patterns find what DOS would find, and a pattern built to make a
// backtracking matcher retry every split (20 stars against 60 letters)
// answers at once.
TEST_F(DosServices, FindFirstPatterns) {
    Write("readme.txt", "r");
    Write(std::string(60, 'a'), "a");
    const struct {
        const char* pattern;
        const char* found;  // nullptr: no match
    } cases[] = {
        {"README.*", "README.TXT"},
        {"*.TXT", "README.TXT"},
        {"r?adme.txt", "README.TXT"},
        {"*E*E*.T?T", "README.TXT"},
        {"readme.txt*", "README.TXT"},
        {"*ME.TXT*", "README.TXT"},
        {"aaaa*", "AAAAAA~1"},
        {"*a?", "AAAAAA~1"},
        {"*X", nullptr},
        {"?", nullptr},
        {"README.T?", nullptr},
        {"*.TX", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        find_t record{};
        unsigned result = _dos_findfirst(c.pattern, _A_ARCH, &record);
        if (c.found) {
            ASSERT_EQ(result, 0u);
            EXPECT_STREQ(record.name, c.found);
        } else {
            EXPECT_NE(result, 0u);
        }
    }
    std::string hostile;
    for (int i = 0; i < 20; ++i) hostile += "*a";
    hostile += "*b";
    find_t record{};
    EXPECT_NE(_dos_findfirst(hostile.c_str(), _A_ARCH, &record), 0u);
    hostile.back() = 'a';
    EXPECT_EQ(_dos_findfirst(hostile.c_str(), _A_ARCH, &record), 0u);
}

}  // namespace

// What the layer made itself is known to carry no stored attributes; that
// knowledge must end when attributes are stored or the file is made again.
TEST_F(DosServices, AttributesOfWhatTheLayerJustMadeAreStoredAndReadBack) {
    Write("probe", "p");
    if (!XattrsWork(Host("probe"))) GTEST_SKIP() << "no user extended attributes here";
    HFILE f = _lcreat("new.txt", 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    ASSERT_EQ(_dos_setfileattr("new.txt", _A_ARCH), 0u);
    EXPECT_EQ(StoredAttribute(Host("new.txt")), "0x20");
    ASSERT_EQ(_dos_setfileattr("new.txt", 0), 0u);
    EXPECT_EQ(StoredAttribute(Host("new.txt")), "0x0");  // cleared, not left behind

    // Made hidden at creation: stored at once, and found only with the mask.
    f = _lcreat("hidden.txt", _A_HIDDEN);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    find_t record{};
    EXPECT_NE(_dos_findfirst("hidden.txt", _A_SUBDIR, &record), 0u);
    ASSERT_EQ(_dos_setfileattr("hidden.txt", 0), 0u);
    EXPECT_EQ(_dos_findfirst("hidden.txt", _A_SUBDIR, &record), 0u);

    // A directory the layer made, then hidden: no longer a match for mask 16.
    ASSERT_EQ(_mkdir("Folder"), 0);
    EXPECT_EQ(_dos_findfirst("Folder", _A_SUBDIR, &record), 0u);
    ASSERT_EQ(_dos_setfileattr("Folder", _A_HIDDEN), 0u);
    EXPECT_EQ(StoredAttribute(Host("Folder")), "0x12");
    EXPECT_NE(_dos_findfirst("Folder", _A_SUBDIR, &record), 0u);
    EXPECT_EQ(_dos_findfirst("Folder", _A_SUBDIR | _A_HIDDEN, &record), 0u);
    EXPECT_EQ(static_cast<unsigned char>(record.attrib), _A_SUBDIR | _A_HIDDEN);

    // A file made over an existing one keeps what that one had stored.
    setxattr(Host("new.txt").c_str(), "user.DOSATTRIB", "0x2", 3, 0);
    f = _lcreat("new.txt", 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    unsigned a = 0;
    ASSERT_EQ(_dos_getfileattr("new.txt", &a), 0u);
    EXPECT_EQ(a, unsigned(_A_HIDDEN));
}

TEST_F(DosServices, UnixModeAlreadyRightChangesNothingAndMissingFilesFail) {
    Write("run.sh", "#!/bin/sh\n");
    chmod(Host("run.sh").c_str(), 0755);
    struct stat before, after;
    ASSERT_EQ(stat(Host("run.sh").c_str(), &before), 0);
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    EXPECT_EQ(_sfx_setunixmode("run.sh", 0755), 0u);
    ASSERT_EQ(stat(Host("run.sh").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0755u);
    EXPECT_TRUE(before.st_ctim.tv_sec == after.st_ctim.tv_sec && before.st_ctim.tv_nsec == after.st_ctim.tv_nsec);
    EXPECT_EQ(_sfx_setunixmode("run.sh", 0700), 0u);
    EXPECT_EQ(Mode(Host("run.sh")), 0700u);
    EXPECT_EQ(_sfx_setunixmode("missing.sh", 0755), 2u);
    EXPECT_EQ(_sfx_setunixmode("nodir\\missing.sh", 0755), 2u);
    unsigned a = 0;
    EXPECT_EQ(_dos_getfileattr("missing.txt", &a), 2u);
    find_t record{};
    EXPECT_EQ(_dos_findfirst("missing.txt", _A_ARCH, &record), 2u);
    Write("file", "f");
    EXPECT_EQ(_dos_findfirst("file\\below", _A_ARCH, &record), 3u);  // a file is no directory
}
