// File handles: _lcreat, _lopen, _lread, _lwrite, _llseek, _lclose.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <unordered_map>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/kernel/kernel_internal.h"

namespace {

// The open handles; reads and writes go to each one's own position, so a
// seek is only a number until the next read or write.
std::unordered_map<int, kernel::OpenFile>& Handles() {
    static std::unordered_map<int, kernel::OpenFile> handles;
    return handles;
}

}  // namespace

namespace kernel {

// 0 means "no handle" to the program, so a descriptor 0 (standard input
// closed) is moved up first.
int AdoptHandle(int fd, off_t position, const std::string& hostPath, bool throughLink) {
    if (fd < 0) return HFILE_ERROR;
    if (fd == 0) {
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        if (moved < 0) return HFILE_ERROR;
        fd = moved;
    }
    OpenFile& file = Handles()[fd];
    file = OpenFile{};
    file.position = position;
    file.hostPath = hostPath;
    file.throughLink = throughLink;
    return fd;
}

bool IsHandle(int handle) { return handle > 0 && Handles().count(handle) != 0; }

OpenFile* FindHandle(int handle) {
    if (handle <= 0) return nullptr;
    auto it = Handles().find(handle);
    return it == Handles().end() ? nullptr : &it->second;
}

}  // namespace kernel

namespace {

// Inside the target: creates the leaf without following it. A plain file of
// its own is truncated in place (the file stays the same); a link, a file
// with other names, a pipe or anything else that is not the user's own plain
// file is removed and a new file made in its name. `existed` tells which.
int CreateInPlace(const kernel::Place& place, bool* existed) {
    *existed = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = openat(place.dir, place.leaf, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
        struct stat st;
        if (fstatat(place.dir, place.leaf, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone meanwhile
            return -1;
        }
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {  // read-only, as on DOS
            errno = EACCES;
            return -1;
        }
        if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
            fd = openat(place.dir, place.leaf, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno != ELOOP && errno != ENOENT) return -1;
            struct stat now;
            if (fd >= 0 && fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_nlink == 1) {
                if (now.st_size != 0 && ftruncate(fd, 0) != 0) {
                    int error = errno;
                    close(fd);
                    errno = error;
                    return -1;
                }
                *existed = true;
                return fd;
            }
            if (fd >= 0) close(fd);  // changed meanwhile: replaced as below
        }
        if (unlinkat(place.dir, place.leaf, 0) != 0 && errno != ENOENT) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

// Creates or truncates for reading and writing. An existing read-only file
// cannot be created over, as on DOS.
HFILE _lcreat(LPCSTR path, int attribute) {
    std::string host;
    bool existed = false, link = false;
    int fd = -1;
    kernel::Place place;
    if (!kernel::MapPath(path, &host) || !kernel::Locate(host, &place)) return HFILE_ERROR;
    if (place.confined) {
        fd = CreateInPlace(place, &existed);
        if (fd < 0 && errno == ENOENT && place.cached) {  // the kept folder may be gone
            kernel::ForgetPlaces();
            if (!kernel::Locate(host, &place)) return HFILE_ERROR;
            fd = CreateInPlace(place, &existed);
        }
        if (fd < 0) return HFILE_ERROR;
    } else {
        struct stat linkStat, st;
        if (!kernel::MapPath(path, &host, &linkStat, &existed)) return HFILE_ERROR;
        link = existed && S_ISLNK(linkStat.st_mode);
        if (existed && !kernel::FollowLink(host, linkStat, &st)) existed = false;  // a dangling link
        if (existed && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
            errno = EACCES;
            return HFILE_ERROR;
        }
        fd = open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return HFILE_ERROR;
    }
    unsigned attributes = static_cast<unsigned>(attribute) & (_A_RDONLY | _A_HIDDEN | _A_SYSTEM);
    if (attributes & _A_RDONLY) {
        struct stat now;
        if (fstat(fd, &now) == 0) fchmod(fd, now.st_mode & 07555);
    }
    if (attributes & (_A_HIDDEN | _A_SYSTEM))
        kernel::StoreDosAttributes(fd, host, attributes | _A_ARCH, false);
    else if (!existed)
        kernel::NoteFreshFile(host);
    if (!existed) kernel::NoteCreated(host);
    return kernel::AdoptHandle(fd, 0, host, link);
}

DWORD GetLastError() {
    switch (errno) {
        case 0: return ERROR_SUCCESS;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case EROFS: return ERROR_WRITE_PROTECT;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EEXIST: return ERROR_FILE_EXISTS;
        default: return ERROR_GEN_FAILURE;
    }
}

// Inside the target a link is not opened, nor, for writing, a file with
// other names (what is written would show under them too).
HFILE _lopen(LPCSTR path, int mode) {
    std::string host;
    kernel::Place place;
    if (!kernel::MapPath(path, &host) || !kernel::Locate(host, &place)) return HFILE_ERROR;
    int flags = (mode & 3) == 1 ? O_WRONLY : (mode & 3) == 2 ? O_RDWR : O_RDONLY;
    if (place.confined) flags |= O_NOFOLLOW;
    int fd = openat(place.dir, place.leaf, flags | O_CLOEXEC);
    if (fd < 0) return HFILE_ERROR;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return HFILE_ERROR;
    }
    if (place.confined && (mode & 3) != 0 && st.st_nlink > 1) {
        close(fd);
        errno = EMLINK;
        return HFILE_ERROR;
    }
    return kernel::AdoptHandle(fd, 0, host);
}

UINT _lread(HFILE file, LPVOID buffer, UINT count) {
    kernel::OpenFile* open = kernel::FindHandle(file);
    if (!open) return static_cast<UINT>(HFILE_ERROR);
    char* p = static_cast<char*>(buffer);
    UINT total = 0;
    while (total < count) {
        ssize_t n = pread(file, p + total, count - total, open->position);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return total ? total : static_cast<UINT>(HFILE_ERROR);
        if (n == 0) break;
        total += static_cast<UINT>(n);
        open->position += n;
    }
    return total;
}

// Returns the count written: short when the disk is full after some bytes,
// -1 when nothing could be written. A count of 0 sets the file's end at the
// current position, as DOS does.
UINT _lwrite(HFILE file, LPCSTR buffer, UINT count) {
    kernel::OpenFile* open = kernel::FindHandle(file);
    if (!open) return static_cast<UINT>(HFILE_ERROR);
    if (count == 0) {
        if (ftruncate(file, open->position) != 0) return static_cast<UINT>(HFILE_ERROR);
        return 0;
    }
    UINT total = 0;
    while (total < count) {
        ssize_t n = pwrite(file, buffer + total, count - total, open->position);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return total ? total : static_cast<UINT>(HFILE_ERROR);
        total += static_cast<UINT>(n);
        open->position += n;
    }
    return total;
}

// Only the end of the file is asked of the system; any other seek is
// reckoned from the handle's own position.
LONG _llseek(HFILE file, LONG offset, int origin) {
    kernel::OpenFile* open = kernel::FindHandle(file);
    if (!open || origin < FILE_BEGIN || origin > FILE_END) return HFILE_ERROR;
    off_t base = 0;
    if (origin == FILE_CURRENT) {
        base = open->position;
    } else if (origin == FILE_END) {
        struct stat st;
        if (fstat(file, &st) != 0) return HFILE_ERROR;
        base = st.st_size;
    }
    off_t position = base + offset;
    if (position < 0) {
        errno = EINVAL;
        return HFILE_ERROR;
    }
    open->position = position;
    if (position > LONG_MAX) return HFILE_ERROR;
    return static_cast<LONG>(position);
}

HFILE _lclose(HFILE file) {
    kernel::OpenFile* open = kernel::FindHandle(file);
    if (!open) return HFILE_ERROR;
    bool held = open->holdsState;
    Handles().erase(file);
    // The hold ends with the last resource handle (the licence is read
    // through one of its own while the archive's is open).
    if (held) {
        bool another = false;
        for (const auto& h : Handles())
            if (h.second.holdsState) another = true;
        if (!another) kernel::ReleaseProcessState();
    }
    return close(file) == 0 ? 0 : HFILE_ERROR;
}
