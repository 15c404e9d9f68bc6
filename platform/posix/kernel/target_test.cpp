// Below the run's target (_sfx_settarget) no link is followed: every
// service, with the kernel's own walk and with the walk one name at a time.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/kernel/kernel_internal.h"
#include "testing/kernel_test_support.h"

namespace {

// The fixture plants in the target t, beside the folder "outside":
//   file   -> outside/secret        a link to a file outside
//   dangle -> outside/new           a link to nothing, outside
//   hard      outside/other         a second name of a file outside
//   dir    -> outside               a link to the folder outside
//   pipe                            a named pipe
class Target : public TempDirTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        kernel::WalkNameByName(GetParam());
        ASSERT_EQ(mkdir(Host("t").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Host("outside").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Host("outside/empty").c_str(), 0755), 0);
        Write("outside/secret", "secret");
        Write("outside/other", "other");
        chmod(Host("outside/secret").c_str(), 0644);
        ASSERT_EQ(symlink(Host("outside/secret").c_str(), Host("t/file").c_str()), 0);
        ASSERT_EQ(symlink(Host("outside/new").c_str(), Host("t/dangle").c_str()), 0);
        ASSERT_EQ(link(Host("outside/other").c_str(), Host("t/hard").c_str()), 0);
        ASSERT_EQ(symlink(Host("outside").c_str(), Host("t/dir").c_str()), 0);
        ASSERT_EQ(mkfifo(Host("t/pipe").c_str(), 0644), 0);
        ASSERT_EQ(_sfx_settarget(Dos("t").c_str()), 0u);
    }
    void TearDown() override {
        _sfx_settarget(nullptr);
        kernel::WalkNameByName(false);
        TempDirTest::TearDown();
    }
    // The DOS path of a name in the target.
    std::string In(const std::string& name) const { return Dos("t") + "\\" + name; }
    void ExpectOutsideUntouched() const {
        std::set<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(Host("outside"))) names.insert(e.path().filename());
        EXPECT_EQ(names, (std::set<std::string>{"empty", "other", "secret"}));
        EXPECT_EQ(Read(Host("outside/secret")), "secret");
        EXPECT_EQ(Read(Host("outside/other")), "other");
        struct stat st;
        ASSERT_EQ(stat(Host("outside/secret").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(StoredAttribute(Host("outside/secret")), "<none>");
        EXPECT_EQ(StoredAttribute(Host("outside")), "<none>");
    }
    static std::string StoredAttribute(const std::string& path) {
        char text[64];
        ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", text, sizeof text);
        return n < 0 ? "<none>" : std::string(text, static_cast<std::size_t>(n));
    }
    // A plain file of one name holding `text`.
    void ExpectOwnFile(const std::string& name, const std::string& text) const {
        struct stat st;
        ASSERT_EQ(lstat(Host("t/" + name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(st.st_nlink, 1u) << name;
        EXPECT_EQ(Read(Host("t/" + name)), text) << name;
    }
};

INSTANTIATE_TEST_SUITE_P(Walks, Target, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "NameByName" : "KernelWalk";
                         });

// What stands at a name where a file is created is replaced, never
// written through; the replacement is a new file of its own.
TEST_P(Target, CreationReplacesWhatIsNotAPlainFileOfItsOwn) {
    for (const char* name : {"file", "dangle", "hard", "pipe"}) {
        HFILE f = _lcreat(In(name).c_str(), 0);
        ASSERT_NE(f, HFILE_ERROR) << name;
        ASSERT_EQ(_lwrite(f, "new", 3), 3u) << name;
        EXPECT_EQ(_dos_setftime(f, 0x5821, 0x6000), 0u);
        FILE_BASIC_INFO info{};
        info.FileAttributes = FILE_ATTRIBUTE_HIDDEN;
        EXPECT_TRUE(SetFileInformationByHandle((HANDLE)(INT_PTR)f, FileBasicInfo, &info, sizeof info));
        EXPECT_EQ(_sfx_fsetunixmode(f, 0600), 0u) << name;  // a file of its own, not one reached through a link
        _lclose(f);
        ExpectOwnFile(name, "new");
    }
    ExpectOutsideUntouched();
}

// A plain file of one name is truncated in place: the same file.
TEST_P(Target, APlainFileOfItsOwnIsTruncatedInPlace) {
    Write("t/mine", "old contents");
    struct stat before, after;
    ASSERT_EQ(stat(Host("t/mine").c_str(), &before), 0);
    HFILE f = _lcreat(In("mine").c_str(), 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    ASSERT_EQ(stat(Host("t/mine").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(Read(Host("t/mine")), "");
    // Read-only is still refused, as on DOS; a folder is no file.
    chmod(Host("t/mine").c_str(), 0444);
    EXPECT_EQ(_lcreat(In("mine").c_str(), 0), HFILE_ERROR);
    EXPECT_EQ(errno, EACCES);
    ASSERT_EQ(mkdir(Host("t/folder").c_str(), 0755), 0);
    EXPECT_EQ(_lcreat(In("folder").c_str(), 0), HFILE_ERROR);
}

// Nothing is reached through a linked folder, by any service; the services
// on the links themselves never reach what they point to.
TEST_P(Target, NoServiceGoesThroughALink) {
    Write("outside/victim", "victim");
    chmod(Host("outside/victim").c_str(), 0644);
    struct Case {
        const char* what;
        bool (*refused)(const std::string& in);
    };
    const Case cases[] = {
        {"create behind", [](const std::string& p) { return _lcreat((p + "dir\\new").c_str(), 0) == HFILE_ERROR; }},
        {"create over behind", [](const std::string& p) { return _lcreat((p + "dir\\victim").c_str(), 0) == HFILE_ERROR; }},
        {"open for writing", [](const std::string& p) { return _lopen((p + "dir\\victim").c_str(), 2) == HFILE_ERROR; }},
        {"open a link", [](const std::string& p) { return _lopen((p + "file").c_str(), 2) == HFILE_ERROR; }},
        {"open a second name", [](const std::string& p) { return _lopen((p + "hard").c_str(), 1) == HFILE_ERROR; }},
        {"make folder behind", [](const std::string& p) { return _mkdir((p + "dir\\sub").c_str()) != 0; }},
        {"make folder over a link", [](const std::string& p) { return _mkdir((p + "dangle").c_str()) != 0; }},
        {"remove folder behind", [](const std::string& p) { return _rmdir((p + "dir\\empty").c_str()) != 0; }},
        {"delete behind", [](const std::string& p) { return _unlink((p + "dir\\victim").c_str()) != 0; }},
        {"attributes behind", [](const std::string& p) { return _dos_setfileattr((p + "dir\\victim").c_str(), _A_RDONLY | _A_HIDDEN) != 0; }},
        {"attributes of a link", [](const std::string& p) { return _dos_setfileattr((p + "file").c_str(), _A_RDONLY | _A_HIDDEN) != 0; }},
        {"folder attributes of a link", [](const std::string& p) { return _dos_setfileattr((p + "dir").c_str(), _A_HIDDEN) != 0; }},
        {"mode behind", [](const std::string& p) { return _sfx_setunixmode((p + "dir\\victim").c_str(), 0600) != 0; }},
        {"mode of a link", [](const std::string& p) { return _sfx_setunixmode((p + "file").c_str(), 0600) != 0; }},
        {"mode of a folder link", [](const std::string& p) { return _sfx_setunixmode((p + "dir").c_str(), 0700) != 0; }},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.refused(In(""))) << c.what;
    EXPECT_EQ(Read(Host("outside/victim")), "victim");
    struct stat st;
    ASSERT_EQ(stat(Host("outside/victim").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(StoredAttribute(Host("outside/victim")), "<none>");
    ASSERT_EQ(stat(Host("outside").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    std::filesystem::remove(Host("outside/victim"));
    ExpectOutsideUntouched();
    // The links are all still there.
    for (const char* name : {"file", "dangle", "dir"}) EXPECT_TRUE(std::filesystem::is_symlink(Host("t/" + std::string(name))));
}

// Looking: a linked folder is a name, not a folder, and nothing behind it
// is found; deleting a link deletes the link.
TEST_P(Target, LinksAreNamesNotWhatTheyPointTo) {
    find_t record;
    EXPECT_NE(_dos_findfirst(In("dir\\secret").c_str(), _A_SUBDIR, &record), 0u);
    ASSERT_EQ(_dos_findfirst(In("dir").c_str(), _A_SUBDIR, &record), 0u);
    EXPECT_EQ(record.attrib & _A_SUBDIR, 0);
    EXPECT_EQ(_dos_findfirst(In("file").c_str(), _A_ARCH, &record), 0u);  // an existing name
    EXPECT_EQ(_dos_findfirst(In("dangle").c_str(), _A_ARCH, &record), 0u);
    unsigned attributes = 0;
    EXPECT_NE(_dos_getfileattr(In("dir\\secret").c_str(), &attributes), 0u);
    EXPECT_EQ(_unlink(In("file").c_str()), 0);
    EXPECT_EQ(_unlink(In("dangle").c_str()), 0);
    EXPECT_EQ(_unlink(In("hard").c_str()), 0);
    EXPECT_FALSE(Exists(Host("t/file")));
    ExpectOutsideUntouched();
}

// Real folders work as before, the kept parent folder included, also when
// it goes away under the run; a link planted where a kept folder was is
// not followed.
TEST_P(Target, RealFoldersAndTheKeptFolder) {
    ASSERT_EQ(_mkdir(In("d").c_str()), 0);
    ASSERT_EQ(_mkdir(In("d\\e").c_str()), 0);
    for (const char* name : {"d\\e\\one", "d\\e\\two"}) {
        HFILE f = _lcreat(In(name).c_str(), 0);
        ASSERT_NE(f, HFILE_ERROR) << name;
        _lclose(f);
    }
    EXPECT_EQ(_dos_setfileattr(In("d\\e").c_str(), _A_HIDDEN), 0u);
    EXPECT_EQ(_sfx_setunixmode(In("d\\e\\one").c_str(), 0640), 0u);
    EXPECT_TRUE(Exists(Host("t/d/e/two")));
    // Gone and made again by someone else: found again.
    std::filesystem::remove_all(Host("t/d"));
    ASSERT_EQ(mkdir(Host("t/d").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Host("t/d/e").c_str(), 0755), 0);
    HFILE f = _lcreat(In("d\\e\\three").c_str(), 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    EXPECT_TRUE(Exists(Host("t/d/e/three")));
    // A kept folder that leads to the one asked for, gone meanwhile: walked
    // again from the target.
    f = _lcreat(In("d\\top").c_str(), 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    std::filesystem::remove_all(Host("t/d"));
    std::filesystem::create_directories(Host("t/d/e/g"));
    f = _lcreat(In("d\\e\\g\\four").c_str(), 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    EXPECT_TRUE(Exists(Host("t/d/e/g/four")));
    // Replaced by a link to the outside: nothing goes there.
    std::filesystem::remove_all(Host("t/d"));
    ASSERT_EQ(symlink(Host("outside").c_str(), Host("t/d").c_str()), 0);
    EXPECT_EQ(_lcreat(In("d\\e\\four").c_str(), 0), HFILE_ERROR);
    EXPECT_EQ(_lcreat(In("d\\four").c_str(), 0), HFILE_ERROR);
    EXPECT_NE(_mkdir(In("d\\e").c_str()), 0);
    ExpectOutsideUntouched();
}

// The target itself is taken as given, links and all; outside it, and once
// it is ended, the services are as they always were.
TEST_P(Target, TheTargetItselfAndWhatLiesOutsideIt) {
    ASSERT_EQ(symlink(Host("t").c_str(), Host("via").c_str()), 0);
    ASSERT_EQ(_sfx_settarget(Dos("via").c_str()), 0u);
    HFILE f = _lcreat((Dos("via") + "\\through").c_str(), 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    EXPECT_TRUE(Exists(Host("t/through")));
    EXPECT_EQ(_lcreat((Dos("via") + "\\dir\\x").c_str(), 0), HFILE_ERROR);
    // Beside the target: as before (here the link is followed).
    ASSERT_EQ(symlink(Host("outside").c_str(), Host("beside").c_str()), 0);
    f = _lcreat((Dos("beside") + "\\x").c_str(), 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    EXPECT_TRUE(Exists(Host("outside/x")));
    std::filesystem::remove(Host("outside/x"));
    // "" is the current directory; a missing folder is refused.
    ASSERT_EQ(chdir(Host("t").c_str()), 0);
    ASSERT_EQ(_sfx_settarget(""), 0u);
    EXPECT_EQ(_lcreat("dir\\x", 0), HFILE_ERROR);
    EXPECT_NE(_sfx_settarget(Dos("missing").c_str()), 0u);
    EXPECT_EQ(_sfx_settarget("D:\\x"), 3u);
    // Ended: the old ways again.
    ASSERT_EQ(_sfx_settarget(nullptr), 0u);
    f = _lcreat("dir\\x", 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    EXPECT_TRUE(Exists(Host("outside/x")));
}

}  // namespace
