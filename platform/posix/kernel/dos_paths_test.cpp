#include <dirent.h>
#include <sys/stat.h>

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

TEST_F(DosPaths, ExistingComponentsMatchCaseInsensitivelyNewOnesKeepTheirSpelling) {
    mkdir(Host("Setup").c_str(), 0777);
    mkdir(Host("Setup/Data Files").c_str(), 0777);
    Write("Setup/Data Files/ReadMe.TXT", "x");
    EXPECT_EQ(HostOf(Dos("SETUP\\DATA FILES\\README.TXT")), Host("Setup/Data Files/ReadMe.TXT"));
    EXPECT_EQ(HostOf("setup/data files/readme.txt"), Host("Setup/Data Files/ReadMe.TXT"));
    EXPECT_EQ(HostOf("SETUP\\NewDir\\New.Txt"), Host("Setup/NewDir/New.Txt"));
    // An exact match wins over a folded one.
    Write("Setup/readme.txt", "y");
    EXPECT_EQ(HostOf("SETUP\\readme.txt"), Host("Setup/readme.txt"));

    HFILE f = _lcreat("setup\\DATA FILES\\readme.txt", 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    EXPECT_EQ(Listing(Host("Setup/Data Files")), std::set<std::string>{"ReadMe.TXT"});
}

TEST_F(DosPaths, TheLayersOwnCreationsAndDeletionsKeepTheCaseCacheCurrent) {
    mkdir(Host("out").c_str(), 0777);
    Write("out/first.txt", "1");
    EXPECT_EQ(HostOf("OUT\\FIRST.TXT"), Host("out/first.txt"));  // the directory is now known

    ASSERT_EQ(_mkdir("OUT\\Docs"), 0);
    HFILE f = _lcreat("out\\docs\\Guide.Txt", 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    EXPECT_TRUE(Exists(Host("out/Docs/Guide.Txt")));
    EXPECT_EQ(HostOf("OUT\\DOCS\\GUIDE.TXT"), Host("out/Docs/Guide.Txt"));

    EXPECT_EQ(_unlink("OUT\\DOCS\\GUIDE.TXT"), 0);
    EXPECT_FALSE(Exists(Host("out/Docs/Guide.Txt")));
    EXPECT_EQ(HostOf("OUT\\DOCS\\GUIDE.TXT"), Host("out/Docs/GUIDE.TXT"));
    EXPECT_EQ(_rmdir("out\\DOCS"), 0);
    EXPECT_FALSE(Exists(Host("out/Docs")));
    EXPECT_EQ(HostOf("out\\DOCS\\x"), Host("out/DOCS/x"));
}

TEST_F(DosPaths, ChangesMadeBehindTheLayersBackAreSeen) {
    mkdir(Host("dir").c_str(), 0777);
    EXPECT_EQ(HostOf("DIR\\LATER.TXT"), Host("dir/LATER.TXT"));  // scanned: absent
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);  // let the directory's time move on
    Write("dir/later.txt", "made by someone else");
    EXPECT_EQ(HostOf("DIR\\LATER.TXT"), Host("dir/later.txt"));
    ASSERT_EQ(std::remove(Host("dir/later.txt").c_str()), 0);
    Write("dir/Later.txt", "renamed");
    EXPECT_EQ(HostOf("DIR\\LATER.TXT"), Host("dir/Later.txt"));
}

TEST_F(DosPaths, NamesThatAreNotUtf8AreStoredAsTheirCp437Form) {
    // 0x84 is a-umlaut and 0x9A U-umlaut in code page 437; 0xE1 is sharp s.
    HFILE f = _lcreat(
        "B\x84r \x9A"
        "ber Stra\xE1"
        "e.txt",
        0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    EXPECT_EQ(Listing(root), std::set<std::string>{"B\xC3\xA4r \xC3\x9C"
                                                   "ber Stra\xC3\x9F"
                                                   "e.txt"});
    // Valid UTF-8 is kept as it is, and matches case-insensitively.
    ASSERT_EQ(_mkdir("\xC3\x84rger"), 0);  // A-umlaut
    EXPECT_TRUE(Exists(Host("\xC3\x84rger")));
    EXPECT_EQ(HostOf("\xC3\xA4RGER"), Host("\xC3\x84rger"));
    // The CP437 spelling of the same name finds it too.
    EXPECT_EQ(HostOf("\x8ErGER"), Host("\xC3\x84rger"));
    // Box drawing and Greek from the upper half.
    ASSERT_EQ(_mkdir("\xC9\xCD\xBB\xE0"), 0);
    EXPECT_TRUE(Exists(Host("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xCE\xB1")));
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

// The cache keeps a bounded number of directories: one dropped and used
// again is read again, and names made by the layer and by others in a big
// directory are all found in another case.
TEST_F(DosPaths, DirectoriesDroppedFromTheCacheAndBigOnesStillMatch) {
    ASSERT_EQ(_mkdir("Many"), 0);
    for (int i = 0; i < 150; ++i) {
        std::string dir = "Many\\Dir" + std::to_string(i);
        ASSERT_EQ(_mkdir(dir.c_str()), 0);
        HFILE f = _lcreat((dir + "\\Name.Txt").c_str(), 0);
        ASSERT_NE(f, HFILE_ERROR);
        _lclose(f);
    }
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    Write("Many/Dir0/Other.Txt", "made by someone else");
    for (int i : {0, 1, 75, 149}) {
        std::string dos = "MANY\\DIR" + std::to_string(i) + "\\NAME.TXT";
        EXPECT_EQ(HostOf(dos), Host("Many/Dir" + std::to_string(i) + "/Name.Txt")) << dos;
    }
    EXPECT_EQ(HostOf("many\\dir0\\other.txt"), Host("Many/Dir0/Other.Txt"));
    EXPECT_EQ(HostOf("many\\dir0\\new.txt"), Host("Many/Dir0/new.txt"));

    // One big directory: every name the layer made, in another case, and a
    // name that differs only in case opens the existing file.
    ASSERT_EQ(_mkdir("Big"), 0);
    for (int i = 0; i < 3000; ++i) {
        HFILE f = _lcreat(("Big\\File" + std::to_string(i) + ".Dat").c_str(), 0);
        ASSERT_NE(f, HFILE_ERROR);
        _lclose(f);
    }
    for (int i : {0, 1234, 2999}) {
        std::string name = "File" + std::to_string(i) + ".Dat";
        EXPECT_EQ(HostOf("BIG\\FILE" + std::to_string(i) + ".DAT"), Host("Big/" + name));
    }
    HFILE f = _lcreat("big\\file7.dat", 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    EXPECT_EQ(Listing(Host("Big")).size(), 3000u);
}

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
