// Handles of descriptors and files for writing: _get_osfhandle, CreateFileA,
// GetFileType, SetHandleInformation, SetNamedPipeHandleState, SetEndOfFile,
// CloseHandle, their WriteFile, and GetTickCount.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <unordered_set>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/kernel/kernel_internal.h"

namespace {

// A stream handle is this base plus its descriptor: apart from the
// standard handles (console.cpp) and the HFILE figures passed as handles.
constexpr std::intptr_t kStreamBase = 0x40000000;
constexpr std::intptr_t kStreamEnd = 0x50000000;
// Writes without waiting go out whole or not at all (POSIX keeps a pipe
// write of at most PIPE_BUF bytes in one piece).
constexpr DWORD kAtomicWrite = 4096;

std::unordered_set<int>& NoWait() {
    static std::unordered_set<int> fds;
    return fds;
}

HANDLE StreamHandle(int fd) { return reinterpret_cast<HANDLE>(kStreamBase + fd); }

// Whether the pipe has no room for a write that must not wait: poll says
// it would wait, or it holds half its capacity or more unread.
bool PipeFull(int fd) {
    pollfd p = {fd, POLLOUT, 0};
    if (poll(&p, 1, 0) != 1 || !(p.revents & POLLOUT)) return (p.revents & (POLLERR | POLLHUP)) == 0;
#ifdef F_GETPIPE_SZ
    int unread = 0;
    int capacity = fcntl(fd, F_GETPIPE_SZ);
    if (capacity > 0 && ioctl(fd, FIONREAD, &unread) == 0 && unread >= capacity / 2) return true;
#endif
    return false;
}

// write(2) with SIGPIPE held back: a reader that has gone makes the write
// fail (EPIPE), whatever the process does with the signal.
ssize_t WriteWithoutSignal(int fd, const void* bytes, std::size_t count) {
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipeSignal, &before);
    bool pendingBefore = false;
    sigset_t pending;
    if (sigpending(&pending) == 0) pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    ssize_t n;
    do n = ::write(fd, bytes, count);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EPIPE && !pendingBefore) {
        int saved = errno;
        timespec zero = {0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
        }
        errno = saved;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return n;
}

}  // namespace

namespace kernel {

int StreamDescriptor(HANDLE handle) {
    std::intptr_t value = reinterpret_cast<std::intptr_t>(handle);
    return value >= kStreamBase && value < kStreamEnd ? static_cast<int>(value - kStreamBase) : -1;
}

BOOL WriteStream(int fd, LPCVOID buffer, DWORD count, LPDWORD written) {
    if (written) *written = 0;
    if (NoWait().count(fd) != 0 && count <= kAtomicWrite && PipeFull(fd)) return TRUE;
    ssize_t n = WriteWithoutSignal(fd, buffer, count);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? TRUE : FALSE;
    if (written) *written = static_cast<DWORD>(n);
    return TRUE;
}

}  // namespace kernel

std::intptr_t _get_osfhandle(int fd) {
    int flags = fd >= 0 && fd < kStreamEnd - kStreamBase ? fcntl(fd, F_GETFL) : -1;
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    return kStreamBase + fd;
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE) {
    std::string host;
    if (access != GENERIC_WRITE || !path || !kernel::MapPath(path, &host)) {
        errno = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (disposition == CREATE_NEW) {
        flags |= O_EXCL;
    } else if (disposition != CREATE_ALWAYS && disposition != OPEN_ALWAYS) {
        errno = EINVAL;
        return INVALID_HANDLE_VALUE;
    }
    // Non-blocking at the open, so that a FIFO nobody reads fails (ENXIO)
    // instead of waiting for a reader that may never come.
    int fd = open(host.c_str(), flags, 0666);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    struct stat st;
    bool plain = fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) && st.st_uid == geteuid();
    if (!plain || (disposition == CREATE_ALWAYS && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0)) {
        close(fd);
        errno = EACCES;
        return INVALID_HANDLE_VALUE;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // the description is this process's own
    return StreamHandle(fd);
}

BOOL SetEndOfFile(HANDLE file) {
    int fd = kernel::StreamDescriptor(file);
    if (fd < 0) {
        errno = EBADF;
        return FALSE;
    }
    off_t at = lseek(fd, 0, SEEK_CUR);
    return at >= 0 && ftruncate(fd, at) == 0;
}

BOOL CloseHandle(HANDLE handle) {
    int fd = kernel::StreamDescriptor(handle);
    if (fd < 0) {
        errno = EBADF;
        return FALSE;
    }
    NoWait().erase(fd);
    return close(fd) == 0;
}

DWORD GetFileType(HANDLE file) {
    int fd = kernel::StreamDescriptor(file);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        errno = EBADF;
        return FILE_TYPE_UNKNOWN;
    }
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
    if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
    return FILE_TYPE_DISK;
}

BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags) {
    int fd = kernel::StreamDescriptor(handle);
    int now = fd < 0 ? -1 : fcntl(fd, F_GETFD);
    if (now == -1) {
        errno = EBADF;
        return FALSE;
    }
    if (!(mask & HANDLE_FLAG_INHERIT)) return TRUE;
    now = (flags & HANDLE_FLAG_INHERIT) ? now & ~FD_CLOEXEC : now | FD_CLOEXEC;
    return fcntl(fd, F_SETFD, now) == 0;
}

BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode, LPDWORD maxCollectionCount, LPDWORD collectDataTimeout) {
    int fd = kernel::StreamDescriptor(pipe);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) || maxCollectionCount ||
        collectDataTimeout) {
        errno = EINVAL;
        return FALSE;
    }
    if (!mode) return TRUE;
    if (*mode & PIPE_NOWAIT)
        NoWait().insert(fd);
    else
        NoWait().erase(fd);
    return TRUE;
}

DWORD GetTickCount() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}
