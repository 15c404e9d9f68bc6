// The run's temporary folder: where it is made, that its removal never
// leaves it through a link, and that it goes on a signal, after the program
// the signal was passed to has ended.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/hooks/layer.h"
#include "platform/posix/hooks/test_hooks.h"
#include "platform/posix/kernel/kernel_internal.h"
#include "testing/kernel_test_support.h"

namespace {

// The host path of a DOS folder the layer gave ("C:\tmp\sfx-X\").
std::string HostOf(const char* dos) {
    std::string host;
    for (const char* c = dos + 2; *c; ++c) host += *c == '\\' ? '/' : *c;
    if (host.size() > 1 && host.back() == '/') host.pop_back();
    return host;
}

bool WaitFor(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) return true;
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

class TempFolderTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        mkdir(Host("tmp").c_str(), 0755);
        mkdir(Host("runtime").c_str(), 0700);
        mkdir(Host("installer").c_str(), 0755);
        Write("installer/setup", "");
        setenv("TMPDIR", Host("tmp").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", Host("runtime").c_str(), 1);
        LayerSetModulePath(Host("installer/setup").c_str());
        // Outside the folder: what a planted link leads to.
        mkdir(Host("outside").c_str(), 0755);
        Write("outside/keep.txt", "precious");
    }
    void TearDown() override {
        LayerEndTempFolder();
        LayerSetNoExecFolders(nullptr);
        LayerSetModulePath(nullptr);
        unsetenv("TMPDIR");
        unsetenv("XDG_RUNTIME_DIR");
        TempDirTest::TearDown();
    }
    void ExpectOutsideIntact() {
        EXPECT_EQ(Read(Host("outside/keep.txt")), "precious");
        struct stat st;
        ASSERT_EQ(stat(Host("outside").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
    }
};

TEST_F(TempFolderTest, MadePrivateUnderTmpdirAndRemovedAtTheEnd) {
    char folder[260];
    ASSERT_EQ(_sfx_maketemp(folder, sizeof folder, 0), 0u);
    std::string host = HostOf(folder);
    EXPECT_EQ(host.rfind(Host("tmp/sfx-"), 0), 0u) << host;
    EXPECT_EQ(folder[std::strlen(folder) - 1], '\\');
    struct stat st;
    ASSERT_EQ(lstat(host.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(_sfx_maketemp(folder, sizeof folder, 0), 5u) << "one folder per run";
    Write(host.substr(root.size() + 1) + "/file", "x");
    EXPECT_EQ(LayerEndTempFolder(), 0);
    EXPECT_FALSE(Exists(host));
    EXPECT_TRUE(Exists(Host("tmp")));
}

TEST_F(TempFolderTest, KeptWhenAsked) {
    char folder[260];
    ASSERT_EQ(_sfx_maketemp(folder, sizeof folder, 1), 0u);
    EXPECT_EQ(LayerEndTempFolder(), 0);
    EXPECT_TRUE(Exists(HostOf(folder)));
}

TEST_F(TempFolderTest, ANameTooLongForTheBufferMakesNothing) {
    char folder[8];
    EXPECT_EQ(_sfx_maketemp(folder, sizeof folder, 0), 8u);
    EXPECT_TRUE(std::filesystem::is_empty(Host("tmp")));
}

// A place on a file system that refuses to run programs is passed over.
TEST_F(TempFolderTest, NoExecPlacesArePassedOver) {
    struct Case {
        std::vector<std::string> noexec;
        const char* expected;  // the parent chosen, or null: none serves
    } cases[] = {
        {{}, "tmp"},
        {{"tmp"}, "runtime"},
        {{"tmp", "runtime"}, "installer"},
        {{"tmp", "runtime", "installer"}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> hosts;
        for (const std::string& n : c.noexec) {
            hosts.push_back(Host(n));
        }
        std::vector<const char*> list;
        for (const std::string& h : hosts) list.push_back(h.c_str());
        list.push_back(nullptr);
        LayerSetNoExecFolders(list.data());
        char folder[260];
        unsigned result = _sfx_maketemp(folder, sizeof folder, 0);
        if (!c.expected) {
            EXPECT_EQ(result, 5u);
            for (const char* place : {"tmp", "runtime"}) {
                EXPECT_TRUE(std::filesystem::is_empty(Host(place)));
            }
        } else {
            ASSERT_EQ(result, 0u) << c.expected;
            EXPECT_EQ(HostOf(folder).rfind(Host(std::string(c.expected) + "/sfx-"), 0), 0u) << folder;
        }
        EXPECT_EQ(LayerEndTempFolder(), 0);
        if (!c.expected) {
            EXPECT_EQ(folder[0], '\0');
        }
    }
}

// Unwritable and missing places are passed over as well; $TMPDIR that is
// no absolute path stands for /tmp.
TEST_F(TempFolderTest, CandidatesInOrder) {
    std::vector<std::string> places = kernel::TempCandidates("relative", nullptr, "/opt/app/setup");
    EXPECT_EQ(places, (std::vector<std::string>{"/tmp", "/opt/app"}));
    places = kernel::TempCandidates("/var/t", "/run/user/1", "/setup");
    EXPECT_EQ(places, (std::vector<std::string>{"/var/t", "/run/user/1", "/"}));
    EXPECT_FALSE(kernel::PlaceServes(Host("missing")));
    Write("file", "");
    EXPECT_FALSE(kernel::PlaceServes(Host("file")));
    EXPECT_TRUE(kernel::PlaceServes(Host("tmp")));
}

// Whatever the program left in the folder (links to the outside among it,
// folders it made unreadable) goes; nothing a link leads to is touched.
TEST_F(TempFolderTest, RemovalNeverFollowsALink) {
    char folder[260];
    ASSERT_EQ(_sfx_maketemp(folder, sizeof folder, 0), 0u);
    std::string top = HostOf(folder);
    ASSERT_EQ(symlink(Host("outside").c_str(), (top + "/to-folder").c_str()), 0);
    ASSERT_EQ(symlink(Host("outside/keep.txt").c_str(), (top + "/to-file").c_str()), 0);
    ASSERT_EQ(symlink("../../outside", (top + "/relative").c_str()), 0);
    ASSERT_EQ(link(Host("outside/keep.txt").c_str(), (top + "/hard").c_str()), 0);
    std::string deep = top;
    for (int i = 0; i < 5; ++i) {
        deep += "/d";
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
        ASSERT_EQ(symlink(Host("outside").c_str(), (deep + "/link").c_str()), 0);
        std::ofstream(deep + "/f") << "data";
    }
    ASSERT_EQ(mkfifo((top + "/fifo").c_str(), 0600), 0);
    // A folder without rights, one that may be read but not changed, and
    // a top folder made read-only by the program.
    ASSERT_EQ(mkdir((top + "/locked").c_str(), 0755), 0);
    std::ofstream(top + "/locked/f") << "x";
    ASSERT_EQ(chmod((top + "/locked").c_str(), 0), 0);
    ASSERT_EQ(mkdir((top + "/readonly").c_str(), 0755), 0);
    std::ofstream(top + "/readonly/f") << "x";
    ASSERT_EQ(chmod((top + "/readonly").c_str(), 0555), 0);
    ASSERT_EQ(chmod(top.c_str(), 0500), 0);
    EXPECT_EQ(LayerEndTempFolder(), 0);
    EXPECT_FALSE(Exists(top));
    ExpectOutsideIntact();
    EXPECT_EQ(std::filesystem::hard_link_count(Host("outside/keep.txt")), 1u);
}

// A folder put in the made one's place (renamed away, another of its name
// made) is not removed: only the folder the layer made goes.
TEST_F(TempFolderTest, AFolderPutInItsPlaceStays) {
    char folder[260];
    ASSERT_EQ(_sfx_maketemp(folder, sizeof folder, 0), 0u);
    std::string top = HostOf(folder);
    ASSERT_EQ(rename(top.c_str(), Host("moved").c_str()), 0);
    ASSERT_EQ(symlink(Host("outside").c_str(), top.c_str()), 0);
    EXPECT_NE(LayerEndTempFolder(), 0);
    ExpectOutsideIntact();
    EXPECT_TRUE(Exists(Host("moved")));
}

// The removal on its own: a deep tree goes, a tree deeper than the removal
// reaches is left and counted (never a stack overflow).
TEST_F(TempFolderTest, RemoveTreeDepth) {
    std::string path = Host("tree");
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        path += "/n";
    }
    EXPECT_EQ(kernel::RemoveTree(AT_FDCWD, "tree"), 0);
    EXPECT_FALSE(Exists(Host("tree")));
    path = Host("deeper");
    for (int i = 0; i < 120; ++i) {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        path += "/n";
    }
    EXPECT_GT(kernel::RemoveTree(AT_FDCWD, "deeper"), 0);
    EXPECT_TRUE(Exists(Host("deeper")));
}

// A file system mounted inside the folder is not gone into: what it holds
// is outside the folder. (In a mount namespace of its own, where the
// machine gives one.)
TEST_F(TempFolderTest, AMountInsideIsLeft) {
    pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        std::string mounted = Host("tmp/folder/mounted");
        if (mkdir(Host("tmp/folder").c_str(), 0700) != 0 || mkdir(mounted.c_str(), 0700) != 0) _exit(90);
        if (mount("tmpfs", mounted.c_str(), "tmpfs", 0, nullptr) != 0) _exit(77);
        std::ofstream(mounted + "/inside") << "kept";
        std::ofstream(Host("tmp/folder/plain")) << "goes";
        int left = kernel::RemoveTree(AT_FDCWD, "tmp/folder");
        bool kept = Read(mounted + "/inside") == "kept" && !Exists(Host("tmp/folder/plain"));
        umount(mounted.c_str());
        _exit(left > 0 && kept ? 0 : 91);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// In a child process: the folder, then (when `program` is given) that
// program started and waited for, as the start-up code does. Writes the
// folder's host path to `where` and leaves the child's end to the signal.
pid_t StartRunChild(const std::string& where, const std::string& program) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    char folder[260];
    if (_sfx_maketemp(folder, sizeof folder, 0) != 0) _exit(90);
    std::ofstream(where + ".tmp") << HostOf(folder);
    rename((where + ".tmp").c_str(), where.c_str());
    if (program.empty()) {
        for (;;) pause();
    }
    std::string line = "C:";
    for (char c : program) line += c == '/' ? '\\' : c;
    line += " " + HostOf(folder);
    if (WinExecIn(line.c_str(), 1, folder) < 32) _exit(91);
    int status = LayerWaitStartedProgram();
    _exit(LayerEndTempFolder() == 0 ? status : 92);
}

TEST_F(TempFolderTest, ASignalWhileNoProgramRunsRemovesTheFolder) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        std::string where = Host("where");
        unlink(where.c_str());
        pid_t child = StartRunChild(where, "");
        ASSERT_TRUE(WaitFor(where));
        std::string top = Read(where);
        ASSERT_TRUE(Exists(top));
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
        EXPECT_FALSE(Exists(top)) << signal;
    }
}

// The program gets the signal; the folder goes once it has ended, and the
// process ends with the program's status.
TEST_F(TempFolderTest, ASignalWhileTheProgramRunsIsPassedOn) {
    std::string script = Host("installer/program");
    std::ofstream(script) << "#!/bin/sh\n"
                             "trap 'ls \"$1\" > \"$1/../../got\"; exit 7' TERM HUP\n"
                             ": > \"$1/running\"\n"
                             "while :; do sleep 0.02; done\n";
    chmod(script.c_str(), 0755);
    for (int signal : {SIGTERM, SIGHUP}) {
        std::string where = Host("where");
        unlink(where.c_str());
        unlink(Host("got").c_str());
        pid_t child = StartRunChild(where, script);
        ASSERT_TRUE(WaitFor(where));
        std::string top = Read(where);
        ASSERT_TRUE(WaitFor(top + "/running"));
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 7) << "the program's own status, signal " << signal;
        // The program still found the folder when it had the signal.
        EXPECT_EQ(Read(Host("got")), "running\n");
        EXPECT_FALSE(Exists(top));
    }
}

}  // namespace
