// Handles of descriptors and files for writing (the progress records'):
// which descriptors give one, what CreateFileA opens and refuses, the kinds
// GetFileType tells, and the wait mode of a pipe's handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/posix/api/kernel_api.h"
#include "testing/kernel_test_support.h"

namespace {

using StreamsTest = TempDirTest;

HANDLE Handle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool Put(HANDLE handle, const std::string& text, DWORD* written) {
    return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), written, nullptr) != FALSE;
}

TEST_F(StreamsTest, DescriptorsOpenForWritingHaveHandles) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_EQ(_get_osfhandle(ends[0]), -1);  // the reading end: never written
    EXPECT_EQ(_get_osfhandle(-1), -1);
    EXPECT_EQ(_get_osfhandle(987), -1);  // not open
    HANDLE pipeHandle = Handle(ends[1]);
    ASSERT_NE(pipeHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(pipeHandle), (DWORD)FILE_TYPE_PIPE);
    // Bytes go out as they are: no console treatment of controls or paths.
    std::string bytes = "a\x1b[2J C:\\dir \xff\n";
    DWORD written = 0;
    ASSERT_TRUE(Put(pipeHandle, bytes, &written));
    EXPECT_EQ(written, bytes.size());
    char back[64] = {};
    EXPECT_EQ(read(ends[0], back, sizeof back), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(std::string(back, bytes.size()), bytes);
    // Kept from started programs when asked.
    EXPECT_TRUE(SetHandleInformation(pipeHandle, HANDLE_FLAG_INHERIT, 0));
    EXPECT_NE(fcntl(ends[1], F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_TRUE(SetHandleInformation(pipeHandle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
    EXPECT_EQ(fcntl(ends[1], F_GETFD) & FD_CLOEXEC, 0);

    int null = open("/dev/null", O_WRONLY);
    EXPECT_EQ(GetFileType(Handle(null)), (DWORD)FILE_TYPE_CHAR);
    int file = open("plain", O_WRONLY | O_CREAT, 0600);
    EXPECT_EQ(GetFileType(Handle(file)), (DWORD)FILE_TYPE_DISK);
    EXPECT_FALSE(SetNamedPipeHandleState(Handle(file), nullptr, nullptr, nullptr));  // no pipe
    close(file);
    close(null);
    // A handle that is none.
    EXPECT_EQ(GetFileType(reinterpret_cast<HANDLE>(12345)), (DWORD)FILE_TYPE_UNKNOWN);
    EXPECT_NE(GetLastError(), (DWORD)NO_ERROR);
    EXPECT_TRUE(CloseHandle(pipeHandle));
    EXPECT_EQ(fcntl(ends[1], F_GETFD), -1);
    close(ends[0]);
}

TEST_F(StreamsTest, AFileIsMadeOrEmptiedNeverThroughALink) {
    // New.
    HANDLE made = CreateFileA("records", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(Put(made, "done 0\n", &written));
    EXPECT_TRUE(CloseHandle(made));
    EXPECT_EQ(Read(root + "/records"), "done 0\n");
    // OPEN_ALWAYS keeps what is there until SetEndOfFile; CREATE_ALWAYS empties it.
    HANDLE kept = CreateFileA("records", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(kept, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Read(root + "/records"), "done 0\n");
    EXPECT_TRUE(SetEndOfFile(kept));
    EXPECT_EQ(Read(root + "/records"), "");
    CloseHandle(kept);
    ASSERT_TRUE(std::ofstream(root + "/records") << "old");
    HANDLE emptied = CreateFileA("records", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(emptied, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Read(root + "/records"), "");
    CloseHandle(emptied);
    EXPECT_EQ(CreateFileA("records", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);

    // A link is refused, and what it leads to keeps its bytes; so is a
    // link to nothing (nothing is made where it leads).
    ASSERT_TRUE(std::ofstream(root + "/precious") << "keep me");
    ASSERT_EQ(symlink("precious", "link"), 0);
    ASSERT_EQ(symlink("nowhere", "dangling"), 0);
    for (DWORD disposition : {CREATE_ALWAYS, OPEN_ALWAYS}) {
        EXPECT_EQ(CreateFileA("link", GENERIC_WRITE, 0, nullptr, disposition, FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(CreateFileA("dangling", GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr), INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(Read(root + "/precious"), "keep me");
    EXPECT_NE(access((root + "/nowhere").c_str(), F_OK), 0);
    // A folder and a device are no files for records.
    ASSERT_EQ(mkdir("folder", 0700), 0);
    EXPECT_EQ(CreateFileA("folder", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA("/dev/null", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    // A file someone else owns (one made first in a shared folder) is
    // not written to.
    if (geteuid() == 0) {
        ASSERT_TRUE(std::ofstream(root + "/theirs") << "theirs");
        ASSERT_EQ(chown("theirs", 65534, 65534), 0);
        EXPECT_EQ(CreateFileA("theirs", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(Read(root + "/theirs"), "theirs");
    }
    // Writing only.
    EXPECT_EQ(CreateFileA("other", 0x80000000u, 0, nullptr, OPEN_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(StreamsTest, AFifoNeedsItsReader) {
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    // Nobody reads it: refused at once rather than waited on.
    EXPECT_EQ(CreateFileA("fifo", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    int reader = open("fifo", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    HANDLE writer = CreateFileA("fifo", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(writer), (DWORD)FILE_TYPE_PIPE);
    DWORD written = 0;
    ASSERT_TRUE(Put(writer, "start 1 1\n", &written));
    char back[16] = {};
    EXPECT_EQ(read(reader, back, sizeof back), 10);
    CloseHandle(writer);
    close(reader);
}

TEST_F(StreamsTest, WithoutWaitingAFullPipeTakesNothing) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    HANDLE handle = Handle(ends[1]);
    DWORD nowait = PIPE_NOWAIT, wait = PIPE_WAIT;
    ASSERT_TRUE(SetNamedPipeHandleState(handle, &nowait, nullptr, nullptr));
    // The descriptor itself stays blocking (others may share it).
    EXPECT_EQ(fcntl(ends[1], F_GETFL) & O_NONBLOCK, 0);
    int capacity = fcntl(ends[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    std::string line(100, 'p');
    line.back() = '\n';
    long total = 0;
    int refused = 0;
    for (int i = 0; i < 2 * capacity / 100 && refused == 0; ++i) {
        DWORD written = 12345;
        ASSERT_TRUE(Put(handle, line, &written));
        if (written == 0) ++refused;
        else EXPECT_EQ(written, line.size());  // all of a line or nothing
        total += written;
    }
    EXPECT_EQ(refused, 1);
    // Half the pipe is left for the writes that wait.
    EXPECT_GE(total, capacity / 2);
    EXPECT_LT(total, capacity / 2 + 100);
    ASSERT_TRUE(SetNamedPipeHandleState(handle, &wait, nullptr, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(Put(handle, line, &written));
    EXPECT_EQ(written, line.size());
    // Once the reader has taken them, the pipe takes lines without waiting again.
    std::string drain(static_cast<std::size_t>(capacity), '\0');
    EXPECT_EQ(read(ends[0], drain.data(), drain.size()), total + 100);
    ASSERT_TRUE(SetNamedPipeHandleState(handle, &nowait, nullptr, nullptr));
    ASSERT_TRUE(Put(handle, line, &written));
    EXPECT_EQ(written, line.size());
    close(ends[0]);
    close(ends[1]);
}

TEST(Streams, TickCountMoves) {
    DWORD start = GetTickCount();
    usleep(20000);
    DWORD later = GetTickCount();
    EXPECT_GE(later - start, 15u);
    EXPECT_LT(later - start, 60000u);
}

}  // namespace
