#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <set>

#include "platform/posix/api/kernel_api.h"
#include "testing/kernel_test_support.h"
#include "platform/posix/hooks/layer.h"

namespace {

std::string HostOf(const std::string& dos) {
    char buffer[4096];
    if (!LayerHostPath(dos.c_str(), buffer, sizeof buffer)) return "<invalid>";
    return buffer;
}

std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

using DosPaths = TempDirTest;

TEST_F(DosPaths, DriveCIsTheRootAndBothSeparatorsWork) {
    mkdir(Host("Sub").c_str(), 0777);
    struct Case {
        std::string dos, host;
    } cases[] = {
        {"C:\\", "/"},
        {"c:\\", "/"},
        {"\\", "/"},
        {"/", "/"},
        {"C:\\usr\\bin", "/usr/bin"},
        {"C:/usr/bin", "/usr/bin"},
        {"\\usr/bin\\", "/usr/bin"},
        {"C:\\usr\\\\bin", "/usr/bin"},
        {Dos("Sub\\new.txt"), root + "/Sub/new.txt"},
        {"Sub\\x.txt", root + "/Sub/x.txt"},  // relative: the current directory
        {"Sub/./x.txt", root + "/Sub/x.txt"},
        {"Sub\\..\\y", root + "/y"},
        {"C:Sub", root + "/Sub"},  // drive-relative: C:'s current directory
        {"", root},
    };
    for (const Case& c : cases) EXPECT_EQ(HostOf(c.dos), c.host) << c.dos;
}

TEST_F(DosPaths, EveryOtherDriveIsInvalidAndTheCurrentDriveStaysC) {
    for (const char* dos : {"A:\\", "b:\\x", "D:file", "Z:\\", "1:\\"}) EXPECT_EQ(HostOf(dos), "<invalid>") << dos;
    unsigned drive = 0, count = 0;
    _dos_getdrive(&drive);
    EXPECT_EQ(drive, 3u);
    for (unsigned d : {1u, 2u, 4u, 26u, 0u, 3u}) {
        _dos_setdrive(d, &count);
        _dos_getdrive(&drive);
        EXPECT_EQ(drive, 3u) << d;
    }
    EXPECT_GE(count, 3u);
    EXPECT_EQ(_mkdir("D:\\made"), -1);
    EXPECT_EQ(_lcreat("A:\\file", 0), HFILE_ERROR);
}

TEST_F(DosPaths, ResultThatDoesNotFitIsRefused) {
    char small[8];
    EXPECT_FALSE(LayerHostPath("C:\\usr\\bin", small, sizeof small));
    EXPECT_TRUE(LayerHostPath("C:\\usr", small, sizeof small));
    EXPECT_STREQ(small, "/usr");
}

// Names are exactly as spelled, as every Linux program takes them: a name
// in another case is another name, never the existing one.
TEST_F(DosPaths, NamesAreExactlyAsSpelled) {
    mkdir(Host("Setup").c_str(), 0777);
    mkdir(Host("Setup/Data Files").c_str(), 0777);
    Write("Setup/Data Files/ReadMe.TXT", "x");
    EXPECT_EQ(HostOf(Dos("Setup\\Data Files\\ReadMe.TXT")), Host("Setup/Data Files/ReadMe.TXT"));
    EXPECT_EQ(HostOf("SETUP\\DATA FILES\\README.TXT"), root + "/SETUP/DATA FILES/README.TXT");
    EXPECT_EQ(HostOf("setup/data files/readme.txt"), root + "/setup/data files/readme.txt");

    HFILE f = _lcreat("Setup\\Data Files\\readme.txt", 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lwrite(f, "y", 1);
    _lclose(f);
    EXPECT_EQ(Listing(Host("Setup/Data Files")), (std::set<std::string>{"ReadMe.TXT", "readme.txt"}));
    EXPECT_EQ(Read(Host("Setup/Data Files/ReadMe.TXT")), "x");
    // A directory spelled in another case does not exist.
    EXPECT_EQ(_lcreat("SETUP\\new.txt", 0), HFILE_ERROR);
    EXPECT_FALSE(Exists(Host("SETUP")));
}

// A tree whose names differ only in case (a/Index.html beside a/index.html,
// D/ beside d/) is made, found, changed and removed name by name.
TEST_F(DosPaths, NamesThatDifferOnlyInCaseAreDifferentFiles) {
    ASSERT_EQ(_mkdir("a"), 0);
    ASSERT_EQ(_mkdir("D"), 0);
    ASSERT_EQ(_mkdir("d"), 0);
    for (const char* name : {"a\\index.html", "a\\Index.html", "D\\file", "d\\file"}) {
        HFILE f = _lcreat(name, 0);
        ASSERT_NE(f, HFILE_ERROR) << name;
        _lwrite(f, name, static_cast<UINT>(std::strlen(name)));
        _lclose(f);
    }
    EXPECT_EQ(Read(Host("a/index.html")), "a\\index.html");
    EXPECT_EQ(Read(Host("a/Index.html")), "a\\Index.html");
    EXPECT_EQ(Read(Host("D/file")), "D\\file");
    EXPECT_EQ(Read(Host("d/file")), "d\\file");
    find_t record;
    EXPECT_EQ(_dos_findfirst("a\\Index.html", _A_ARCH, &record), 0u);
    EXPECT_NE(_dos_findfirst("a\\INDEX.HTML", _A_ARCH, &record), 0u);
    EXPECT_NE(_dos_findfirst("A\\index.html", _A_ARCH, &record), 0u);
    ASSERT_EQ(_dos_setfileattr("a\\Index.html", _A_RDONLY), 0u);
    unsigned attributes = 0;
    ASSERT_EQ(_dos_getfileattr("a\\index.html", &attributes), 0u);
    EXPECT_EQ(attributes & _A_RDONLY, 0u);
    EXPECT_EQ(_unlink("a\\index.html"), 0);
    EXPECT_TRUE(Exists(Host("a/Index.html")));
    EXPECT_EQ(_unlink("d\\file"), 0);
    EXPECT_EQ(_rmdir("d"), 0);
    EXPECT_TRUE(Exists(Host("D/file")));
}

// In a directory the layer made, what the layer put there is found and
// what it took away is gone without a look on disk; a name of its own that
// someone else removed is noticed, and from then on the disk is asked.
TEST_F(DosPaths, InADirectoryTheLayerMadeItsOwnNamesAreKnown) {
    ASSERT_EQ(_mkdir("made"), 0);
    find_t record;
    EXPECT_NE(_dos_findfirst("made\\a", _A_ARCH, &record), 0u);
    HFILE f = _lcreat("made\\a", 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    EXPECT_EQ(_dos_findfirst("made\\a", _A_ARCH, &record), 0u);
    ASSERT_EQ(_mkdir("made\\sub"), 0);
    EXPECT_EQ(_dos_findfirst("made\\sub", _A_SUBDIR, &record), 0u);
    EXPECT_EQ(_mkdir("made\\sub"), -1);
    EXPECT_EQ(_unlink("made\\a"), 0);
    EXPECT_NE(_dos_findfirst("made\\a", _A_ARCH, &record), 0u);
    EXPECT_EQ(_unlink("made\\a"), -1);
    f = _lcreat("made\\a", 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    // Someone else at work in it: their names are found once that shows.
    ASSERT_EQ(unlink(Host("made/a").c_str()), 0);
    EXPECT_NE(_dos_findfirst("made\\a", _A_ARCH, &record), 0u);
    Write("made/theirs", "t");
    EXPECT_EQ(_dos_findfirst("made\\theirs", _A_ARCH, &record), 0u);
    EXPECT_EQ(_unlink("made\\theirs"), 0);
}

// Name bytes go to the host as they are: the layer reads no character set
// into them (the extractor gives it UTF-8).
TEST_F(DosPaths, NameBytesReachTheHostUnchanged) {
    HFILE f = _lcreat("B\x84r \x9A", 0);  // not UTF-8
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    ASSERT_EQ(_mkdir("\xC3\x84rger"), 0);  // A-umlaut
    EXPECT_EQ(Listing(root), (std::set<std::string>{"B\x84r \x9A", "\xC3\x84rger"}));
    EXPECT_EQ(HostOf("\xC3\xA4RGER"), root + "/\xC3\xA4RGER");
    EXPECT_EQ(_mkdir("\xC3\xA4rger"), 0);  // a-umlaut: another name
}

// Directories made by others, and directories dropped from the layer's
// short list of what it made itself: their stored attributes are read.
TEST_F(DosPaths, AttributesOfDirectoriesMadeByOthersOrLongAgoAreRead) {
    Write("probe", "p");
    if (setxattr(Host("probe").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    ASSERT_EQ(_mkdir("Many"), 0);
    for (int i = 0; i < 150; ++i) ASSERT_EQ(_mkdir(("Many\\Dir" + std::to_string(i)).c_str()), 0);
    mkdir(Host("Theirs").c_str(), 0777);
    for (const char* dir : {"Many/Dir0", "Theirs"})
        ASSERT_EQ(setxattr(Host(dir).c_str(), "user.DOSATTRIB", "0x12", 4, 0), 0);
    for (const char* dir : {"Many\\Dir0", "Theirs"}) {
        unsigned attributes = 0;
        ASSERT_EQ(_dos_getfileattr(dir, &attributes), 0u) << dir;
        EXPECT_EQ(attributes, unsigned(_A_SUBDIR | _A_HIDDEN)) << dir;
    }
    unsigned attributes = 0;
    ASSERT_EQ(_dos_getfileattr("Many\\Dir149", &attributes), 0u);
    EXPECT_EQ(attributes, unsigned(_A_SUBDIR));
}

TEST_F(DosPaths, CurrentDirectoryTextAtTheRootAndDeepDown) {
    char buffer[128];
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_NE(_getdcwd(0, buffer, 128), nullptr);
    EXPECT_STREQ(buffer, "C:\\");
    ASSERT_EQ(chdir(root.c_str()), 0);
    mkdir("a", 0777);
    mkdir("a/b", 0777);
    ASSERT_EQ(chdir("a/b"), 0);
    ASSERT_NE(_getdcwd(3, buffer, 128), nullptr);
    EXPECT_EQ(std::string(buffer), "C:" + Dos("a\\b").substr(2));
    EXPECT_EQ(_getdcwd(4, buffer, 128), nullptr);  // drive D
}

TEST_F(DosPaths, CurrentDirectoryLongerThan128BytesLeavesTheBufferUnchanged) {
    // Grow the path until its DOS text needs exactly 128 bytes, then one more.
    std::string dos = Dos();
    int needed = 128 - 1 - static_cast<int>(dos.size()) - 1;  // text + '\' + name + zero = 128
    if (needed < 1) GTEST_SKIP() << "temporary directory too deep";
    std::string name(static_cast<std::size_t>(needed), 'd');
    ASSERT_EQ(mkdir(name.c_str(), 0777), 0);
    ASSERT_EQ(chdir(name.c_str()), 0);
    char buffer[200];
    ASSERT_NE(_getdcwd(0, buffer, 128), nullptr);
    EXPECT_EQ(std::strlen(buffer), 127u);
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(mkdir((name + "e").c_str(), 0777), 0);
    ASSERT_EQ(chdir((name + "e").c_str()), 0);
    std::memset(buffer, 'Q', sizeof buffer);
    EXPECT_EQ(_getdcwd(0, buffer, 200), nullptr);
    EXPECT_EQ(buffer[0], 'Q');
    EXPECT_EQ(buffer[127], 'Q');
    // A smaller buffer than the text also refuses.
    ASSERT_EQ(chdir(root.c_str()), 0);
    std::memset(buffer, 'Q', sizeof buffer);
    EXPECT_EQ(_getdcwd(0, buffer, 4), nullptr);
    EXPECT_EQ(buffer[0], 'Q');
}

}  // namespace

TEST_F(DosPaths, CurrentDirectoryFollowsEveryChange) {
    mkdir(Host("one").c_str(), 0777);
    mkdir(Host("two").c_str(), 0777);
    ASSERT_EQ(chdir(Host("one").c_str()), 0);
    EXPECT_EQ(HostOf("x.txt"), Host("one/x.txt"));
    ASSERT_EQ(chdir(Host("two").c_str()), 0);
    EXPECT_EQ(HostOf("x.txt"), Host("two/x.txt"));
    // The same place under a new name: the text follows it.
    ASSERT_EQ(rename(Host("two").c_str(), Host("three").c_str()), 0);
    ASSERT_EQ(chdir(Host("three").c_str()), 0);
    EXPECT_EQ(HostOf("x.txt"), Host("three/x.txt"));
    ASSERT_EQ(chdir(root.c_str()), 0);
}
