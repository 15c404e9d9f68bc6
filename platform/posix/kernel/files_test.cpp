/*
 * Drives the layer's file calls (_lcreat, _lopen, _lread, _lwrite, _llseek, _lclose) on files in a
 * temporary directory, then checks what reached the disk through the host's own view of the same
 * files. A handle keeps its position between calls, so the order of seeks, reads and writes within
 * a test decides the expected numbers. Tests that must close standard input or lower a process
 * limit do so in a forked child, whose exit status carries the verdict back. Those needing a
 * special device or mount skip when the machine lacks it.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <vector>

#include "platform/posix/api/kernel_api.h"
#include "testing/kernel_test_support.h"
#include "testing/small_file_system.h"

namespace {

using Files = TempDirTest;

TEST_F(Files, CreateWriteSeekReadClose) {
    HFILE f = _lcreat("data.bin", 0);
    ASSERT_NE(f, HFILE_ERROR);
    ASSERT_EQ(_lwrite(f, "hello world", 11), 11u);
    EXPECT_EQ(_llseek(f, 0, FILE_CURRENT), 11);
    EXPECT_EQ(_llseek(f, 6, FILE_BEGIN), 6);
    char buffer[16] = {};
    // Sixteen bytes are asked for, but from position 6 of 11 five remain; the zeroed buffer
    // supplies the terminator the string comparison needs.
    EXPECT_EQ(_lread(f, buffer, 16), 5u);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(_llseek(f, -5, FILE_END), 6);
    ASSERT_EQ(_lclose(f), 0);
    // The first close ended the handle, so the same number is refused now.
    EXPECT_EQ(_lclose(f), HFILE_ERROR);
    EXPECT_EQ(Read(Host("data.bin")), "hello world");

    // Creating again truncates.
    f = _lcreat(Dos("data.bin").c_str(), 0);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    EXPECT_EQ(Read(Host("data.bin")), "");
    // Another case is another file.
    f = _lcreat(Dos("DATA.BIN").c_str(), 0);
    ASSERT_NE(f, HFILE_ERROR);
    ASSERT_EQ(_lwrite(f, "upper", 5), 5u);
    _lclose(f);
    EXPECT_EQ(Read(Host("data.bin")), "");
    EXPECT_EQ(Read(Host("DATA.BIN")), "upper");
    EXPECT_EQ(_lcreat("no\\such\\dir\\f", 0), HFILE_ERROR);
    EXPECT_EQ(_lcreat(Dos().c_str(), 0), HFILE_ERROR);  // a directory
}

TEST_F(Files, OpenForReadingAndWritingZeroCountSetsTheEnd) {
    Write("f", "0123456789");
    EXPECT_EQ(_lopen("F", OF_READ), HFILE_ERROR);  // names are exact
    HFILE f = _lopen("f", OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "x", 1), static_cast<UINT>(HFILE_ERROR));  // read-only handle
    _lclose(f);
    f = _lopen("f", 2);
    ASSERT_NE(f, HFILE_ERROR);
    _llseek(f, 4, FILE_BEGIN);
    // Writing no bytes cuts the file at the current position, so the seek to 4 must come first: of
    // ten digits, "0123" stays.
    EXPECT_EQ(_lwrite(f, "", 0), 0u);
    _lclose(f);
    EXPECT_EQ(Read(Host("f")), "0123");
    EXPECT_EQ(_lopen("missing", OF_READ), HFILE_ERROR);
}

TEST_F(Files, HandlesAreNeverZeroEvenWithStandardInputClosed) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The kernel hands out the lowest free descriptor, so with 0 closed the next open would
        // naturally get 0, which a handle may not be.
        close(0);
        HFILE f = _lcreat("zero", 0);
        HFILE g = _lopen("zero", OF_READ);
        // _exit ends the child without running the test program's exit handlers or flushing its
        // copied output buffers a second time.
        _exit(f > 0 && g > 0 && f != g && _lclose(f) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Files, ShortWriteOnAFullDiskReturnsTheCountWritten) {
    // A file-size limit stands in for a full disk: the kernel writes what
    // fits, then refuses.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Writing past the limit raises SIGXFSZ, which would kill the child by default; ignored,
        // it lets the write return an error instead.
        signal(SIGXFSZ, SIG_IGN);
        // The first write of 4000 stores the 1000 bytes that fit and reports 1000; the second
        // starts at the limit and fails. Lowering the hard limit cannot be undone without
        // privilege, hence the child.
        struct rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::vector<char> data(4000, 'z');
        HFILE f = _lcreat("full", 0);
        UINT first = _lwrite(f, data.data(), 4000);
        UINT second = _lwrite(f, data.data(), 10);
        _exit(first == 1000 && second == static_cast<UINT>(HFILE_ERROR) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat st;
    ASSERT_EQ(stat(Host("full").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1000);
}

TEST_F(Files, FullDeviceGivesMinusOne) {
    // Drive C: is the host root, so this opens /dev/full, where writes fail for lack of space.
    HFILE f = _lopen("C:\\dev\\full", 1);
    if (f == HFILE_ERROR) GTEST_SKIP() << "no full device";
    EXPECT_EQ(_lwrite(f, "abc", 3), static_cast<UINT>(HFILE_ERROR));
    _lclose(f);
}

TEST_F(Files, HandlesThatAreNotTheLayersAreRefused) {
    char c;
    // Descriptors 0 to 2 are normally open in the process, yet the layer did not hand them out, so
    // its calls must not touch them.
    EXPECT_EQ(_lread(0, &c, 1), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_lwrite(1, "x", 1), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_lclose(2), HFILE_ERROR);
    EXPECT_EQ(_llseek(-1, 0, 0), HFILE_ERROR);
}

TEST_F(Files, CreatedFilesGetTheProcessPermissions) {
    // New files ask for 0666; a umask of 027 takes away group write and everything for others,
    // leaving 0640. The old mask returns before the first ASSERT, which could otherwise leave the
    // test early with the mask changed.
    mode_t old = umask(027);
    HFILE f = _lcreat("perm", 0);
    umask(old);
    ASSERT_NE(f, HFILE_ERROR);
    _lclose(f);
    struct stat st;
    ASSERT_EQ(stat(Host("perm").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Why a call failed, as the system's code asks (GetLastError): a full disk
// or no inode left is ERROR_DISK_FULL, whatever call met it.
TEST_F(Files, LastErrorSaysWhyACallFailed) {
    EXPECT_EQ(_lcreat("no\\such\\dir\\f", 0), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    HFILE plain = _lcreat("plain", 0);
    ASSERT_NE(plain, HFILE_ERROR);
    _lclose(plain);
    EXPECT_EQ(_lcreat("plain\\f", 0), HFILE_ERROR);  // through a regular file
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    HFILE full = _lopen("C:\\dev\\full", 1);
    if (full != HFILE_ERROR) {
        EXPECT_EQ(_lwrite(full, "abc", 3), static_cast<UINT>(HFILE_ERROR));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
        _lclose(full);
    }

    struct Case {
        const char* options;
        // With three inodes the file system cannot hold five files, so a create fails partway
        // through the loop; mounted read-only, it refuses the first one.
        DWORD error;
    } cases[] = {{"size=1m,nr_inodes=3", ERROR_DISK_FULL}, {"ro,size=1m", ERROR_WRITE_PROTECT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string dir = Host("small");
        std::filesystem::create_directory(dir);
        std::string why;
        if (!sfxtest::MountSmallFileSystem(dir, c.options, &why)) GTEST_SKIP() << why;
        HFILE made = HFILE_ERROR;
        for (int i = 0; i < 5; ++i) {
            made = _lcreat(("small\\f" + std::to_string(i)).c_str(), 0);
            if (made == HFILE_ERROR) break;
            _lclose(made);
        }
        EXPECT_EQ(made, HFILE_ERROR);
        // Read before the unmount, whose own calls could disturb the error. Unmounting then frees
        // the same folder for the next case.
        EXPECT_EQ(GetLastError(), c.error);
        sfxtest::UnmountSmallFileSystem(dir);
    }
}

}  // namespace
