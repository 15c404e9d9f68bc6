// The DOS file-system services: find first, attributes, file date and time,
// make and remove directory, delete file; and the Unix permission hook.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "format/dos_time.h"
#include "platform/posix/api/kernel_api.h"
#include "platform/posix/kernel/kernel_internal.h"

namespace {

constexpr unsigned kErrorFileNotFound = 2;
constexpr unsigned kErrorPathNotFound = 3;
constexpr unsigned kErrorAccessDenied = 5;
constexpr unsigned kErrorInvalidHandle = 6;
constexpr unsigned kErrorNoMoreFiles = 18;
constexpr const char* kDosAttributeName = "user.DOSATTRIB";
// The bits kept in the extended attribute.
constexpr unsigned kStoredBits = _A_HIDDEN | _A_SYSTEM | _A_ARCH;

unsigned ErrnoToDos(int e) {
    switch (e) {
        case ENOENT: return kErrorFileNotFound;
        case ENOTDIR: return kErrorPathNotFound;
        case EBADF: return kErrorInvalidHandle;
        default: return kErrorAccessDenied;
    }
}

// The file or folder `place` names inside the target, opened for its
// attributes (never through a link: only a plain file or a folder, the one
// looked at); -1 for anything else (no user attribute is kept there), or
// when it cannot be opened.
int OpenForAttributes(const kernel::Place& place) {
    struct stat before, after;
    if (fstatat(place.dir, place.leaf, &before, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISREG(before.st_mode) && !S_ISDIR(before.st_mode)) return -1;
    int fd = openat(place.dir, place.leaf,
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (S_ISDIR(before.st_mode) ? O_DIRECTORY : 0));
    if (fd < 0) return -1;
    if (fstat(fd, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino) {
        close(fd);
        return -1;
    }
    return fd;
}

// An attribute of a name inside the target with no open handle: through a
// handle of its own (OpenForAttributes), else by the kept folder's path
// under /proc (a folder that cannot be read; none where there is no /proc).
ssize_t GetPlaceAttribute(const kernel::Place& place, char* text, std::size_t size) {
    int own = OpenForAttributes(place);
    if (own < 0) return lgetxattr(kernel::PathThrough(place).c_str(), kDosAttributeName, text, size);
    ssize_t n = fgetxattr(own, kDosAttributeName, text, size);
    close(own);
    return n;
}

// Reads "0x.." from user.DOSATTRIB; -1 when absent or in another form.
// Inside the target (`place`) the name's own, never through a link.
long ReadStoredAttributes(int fd, const std::string& path, const kernel::Place* place = nullptr) {
    char text[32];
    ssize_t n = fd >= 0 ? fgetxattr(fd, kDosAttributeName, text, sizeof text - 1)
                : place && place->confined
                    ? GetPlaceAttribute(*place, text, sizeof text - 1)
                    : getxattr(path.c_str(), kDosAttributeName, text, sizeof text - 1);
    if (n < 3) return -1;
    text[n] = '\0';
    if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return -1;
    char* end = nullptr;
    long value = std::strtol(text + 2, &end, 16);
    if (end == text + 2) return -1;
    return value & 0xFF;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// DOS-style wildcard match of a name: '?' one character, '*' any run;
// "*.*" matches every name, with or without a dot. Only the last '*' seen
// is ever retried, one name character further each time, so a match takes
// at most name length times pattern length steps, whatever the pattern.
bool WildcardMatch(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0) return true;
    const char* star = nullptr;  // just after the last '*' seen
    const char* resume = name;   // where the name goes on when that '*' takes one more character
    while (*name) {
        if (*pattern == '*') {
            star = ++pattern;
            resume = name;
        } else if (*pattern && (*pattern == '?' || Upper(*pattern) == Upper(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return !*pattern;
}

// The 8.3 form of a host name for the find record, upper-cased.
void ShortName(const std::string& name, char out[13]) {
    std::string base, ext;
    bool fits = true;
    if (name == "." || name == "..") {
        base = name;
    } else {
        std::size_t dot = name.rfind('.');
        std::string b = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
        std::string e = dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
        auto clean = [&fits](const std::string& s) {
            std::string r;
            for (char c : s) {
                unsigned char u = static_cast<unsigned char>(c);
                if (c == '.' || c == ' ' || u >= 0x80 || u < 0x20) {
                    fits = false;
                    if (c != '.' && c != ' ') r += '_';
                } else {
                    r += Upper(c);
                }
            }
            return r;
        };
        base = clean(b);
        ext = clean(e);
        if (base.size() > 8 || ext.size() > 3 || base.empty()) fits = false;
        if (!fits) base = base.substr(0, 6) + "~1";
        ext = ext.substr(0, 3);
    }
    std::string full = ext.empty() ? base : base + "." + ext;
    std::snprintf(out, 13, "%s", full.c_str());
}

bool Matches(unsigned attributes, unsigned mask) {
    return (attributes & (_A_HIDDEN | _A_SYSTEM | _A_SUBDIR) & ~mask) == 0;
}

void FillRecord(const std::string& name, const struct stat& st, unsigned attributes, find_t* record) {
    std::memset(record, 0, sizeof *record);
    record->attrib = static_cast<char>(attributes);
    unsigned date, time;
    kernel::HostTimeToDos(st.st_mtime, &date, &time);
    record->wr_date = static_cast<WORD>(date);
    record->wr_time = static_cast<WORD>(time);
    record->size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<DWORD>(st.st_size);
    ShortName(name, record->name);
}

bool EndsInSeparator(const char* path) {
    std::size_t n = std::strlen(path);
    return n > 0 && (path[n - 1] == '\\' || path[n - 1] == '/');
}

}  // namespace

namespace kernel {

mode_t ProcessUmask() {
    static unsigned long readIn = 0;  // the hold it was read in
    static mode_t mask = 0;
    if (ProcessStateHeld() && readIn == HoldGeneration()) return mask;
    mask = umask(0);  // read without a getter: set and put back at once
    umask(mask);
    readIn = ProcessStateHeld() ? HoldGeneration() : 0;
    return mask;
}

void HostTimeToDos(time_t t, unsigned* date, unsigned* time) {
    struct tm tm;
    DosStamp stamp = DosStampOf(localtime_r(&t, &tm));
    *date = stamp.date;
    *time = stamp.time;
}

// mktime looks at the time zone file on every call; localtime_r reads the
// zone once. So the local time is placed by the offset localtime_r gives,
// and mktime decides only what that cannot: a time within three hours of a
// change of offset (where a local time can be missing or there twice), or
// fields out of their range.
time_t DosToHostTime(unsigned date, unsigned time) {
    struct tm tm = LocalTimeOfDos(static_cast<std::uint16_t>(date), static_cast<std::uint16_t>(time));
    struct tm fields = tm;
    time_t asUtc = timegm(&fields);
    auto offset = [](time_t t) {
        struct tm local;
        return localtime_r(&t, &local) ? local.tm_gmtoff : LONG_MIN;
    };
    constexpr time_t kNear = 3 * 3600;
    time_t t = asUtc - offset(asUtc);
    long here = offset(t);
    t = asUtc - here;
    struct tm back;
    if (asUtc != static_cast<time_t>(-1) && here != LONG_MIN && offset(t) == here && offset(t - kNear) == here &&
        offset(t + kNear) == here && localtime_r(&t, &back) && back.tm_year == tm.tm_year && back.tm_mon == tm.tm_mon &&
        back.tm_mday == tm.tm_mday && back.tm_hour == tm.tm_hour && back.tm_min == tm.tm_min &&
        back.tm_sec == tm.tm_sec)
        return t;
    return mktime(&tm);
}

unsigned HostAttributes(const std::string& hostPath, const struct stat& st, const Place* place) {
    bool directory = S_ISDIR(st.st_mode);
    unsigned attributes = directory ? _A_SUBDIR : 0;
    if (!directory && !(st.st_mode & S_IWUSR)) attributes |= _A_RDONLY;
    long stored = HasNoStoredAttributes(hostPath) ? -1 : ReadStoredAttributes(-1, hostPath, place);
    if (stored >= 0) {
        attributes |= static_cast<unsigned>(stored) & kStoredBits;
        if (directory) attributes |= static_cast<unsigned>(stored) & _A_RDONLY;
    }
    return attributes;
}

// The whole word is stored as other DOS-compatible layers store it; only
// hidden, system and archive (and read-only of a directory) are read back.
void StoreDosAttributes(int fd, const std::string& hostPath, unsigned attributes, bool isDirectory,
                        const Place* place) {
    unsigned value = attributes & (kStoredBits | _A_RDONLY);
    if (isDirectory) value |= _A_SUBDIR;
    bool nothingToKeep = (value & ~(_A_RDONLY | _A_SUBDIR)) == 0;
    if (nothingToKeep && HasNoStoredAttributes(hostPath)) return;  // and none to clear
    long existing = ReadStoredAttributes(fd, hostPath, place);
    if (existing == static_cast<long>(value)) return;
    if (existing < 0 && nothingToKeep) return;
    NoteAttributesStored(hostPath);
    char text[16];
    int n = std::snprintf(text, sizeof text, "0x%x", value);
    // File systems without user extended attributes keep only read-only.
    if (fd >= 0)
        fsetxattr(fd, kDosAttributeName, text, static_cast<size_t>(n), 0);
    else if (place && place->confined) {
        int own = OpenForAttributes(*place);
        if (own >= 0) {
            fsetxattr(own, kDosAttributeName, text, static_cast<size_t>(n), 0);
            close(own);
        } else {
            lsetxattr(PathThrough(*place).c_str(), kDosAttributeName, text, static_cast<size_t>(n), 0);
        }
    }
    else
        setxattr(hostPath.c_str(), kDosAttributeName, text, static_cast<size_t>(n), 0);
}

}  // namespace kernel

unsigned _dos_findfirst(const char* path, unsigned attributes, find_t* record) {
    if (!path || !record) return kErrorFileNotFound;
    if (EndsInSeparator(path)) return kErrorFileNotFound;
    std::string host;
    struct stat linkStat;
    bool exists;
    kernel::Place place;
    if (!kernel::MapPath(path, &host, &linkStat, &exists, &place)) return kErrorPathNotFound;
    std::size_t slash = host.rfind('/');
    std::string directory = slash == 0 ? "/" : host.substr(0, slash), pattern = host.substr(slash + 1);
    if (!HasWildcard(pattern)) {
        struct stat st;
        if (!exists) return ErrnoToDos(errno);
        // Inside the target a link is what it is: a name, not a folder.
        if (place.confined || !kernel::FollowLink(host, linkStat, &st)) st = linkStat;  // or a dangling link
        unsigned a = kernel::HostAttributes(host, st, &place);
        if (!Matches(a, attributes)) return kErrorFileNotFound;
        FillRecord(pattern, st, a, record);
        return 0;
    }
    DIR* d = opendir(directory.c_str());
    if (!d) return kErrorPathNotFound;
    unsigned result = kErrorNoMoreFiles;
    while (dirent* e = readdir(d)) {
        if (!WildcardMatch(pattern.c_str(), e->d_name)) continue;
        std::string full = directory;
        if (directory != "/") full += '/';
        full += e->d_name;
        struct stat st;
        if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
        unsigned a = kernel::HostAttributes(full, st);
        if (!Matches(a, attributes)) continue;
        FillRecord(e->d_name, st, a, record);
        result = 0;
        break;
    }
    closedir(d);
    return result;
}

namespace {

// The host path of an existing file or directory and its status, links
// followed outside the target, inside it the name's own; a DOS error code
// when there is none.
unsigned FindExisting(const char* path, std::string* host, struct stat* st, kernel::Place* place) {
    struct stat linkStat;
    bool exists;
    if (!kernel::MapPath(path, host, &linkStat, &exists, place)) return kErrorPathNotFound;
    if (!exists) return ErrnoToDos(errno);
    if (place->confined) {
        *st = linkStat;
        return 0;
    }
    if (!kernel::FollowLink(*host, linkStat, st)) return ErrnoToDos(errno);
    return 0;
}

// chmod of a place: inside the target never through a link.
int ChangeMode(const kernel::Place& place, mode_t mode) {
    return fchmodat(place.dir, place.leaf, mode, place.confined ? AT_SYMLINK_NOFOLLOW : 0);
}

}  // namespace

// Read-only set clears every write bit; cleared, it gives the owner write
// permission back. A directory keeps its permissions (DOS ignores read-only
// on directories); its bits go to the extended attribute only.
unsigned _dos_setfileattr(const char* path, unsigned attributes) {
    std::string host;
    struct stat st;
    kernel::Place place;
    if (unsigned error = FindExisting(path, &host, &st, &place)) return error;
    if (S_ISLNK(st.st_mode)) return kErrorAccessDenied;  // a link inside the target
    bool directory = S_ISDIR(st.st_mode);
    if (!directory) {
        mode_t mode = st.st_mode & 07777;
        mode_t wanted = (attributes & _A_RDONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
        if (wanted != mode && ChangeMode(place, wanted) != 0) return ErrnoToDos(errno);
    }
    kernel::StoreDosAttributes(-1, host, attributes, directory, &place);
    return 0;
}

unsigned _dos_getfileattr(const char* path, unsigned* attributes) {
    std::string host;
    struct stat st;
    kernel::Place place;
    if (unsigned error = FindExisting(path, &host, &st, &place)) return error;
    if (attributes) *attributes = kernel::HostAttributes(host, st, &place);
    return 0;
}

// Sets access and modification time of the open file; the close keeps them.
unsigned _dos_setftime(HFILE file, unsigned date, unsigned time) {
    if (!kernel::IsHandle(file)) return kErrorInvalidHandle;
    time_t t = kernel::DosToHostTime(date, time);
    if (t == static_cast<time_t>(-1)) return kErrorAccessDenied;
    struct timespec times[2] = {{t, 0}, {t, 0}};
    return futimens(file, times) == 0 ? 0 : ErrnoToDos(errno);
}

unsigned _dos_getftime(HFILE file, unsigned* date, unsigned* time) {
    if (!kernel::IsHandle(file)) return kErrorInvalidHandle;
    struct stat st;
    if (fstat(file, &st) != 0) return ErrnoToDos(errno);
    unsigned d, t;
    kernel::HostTimeToDos(st.st_mtime, &d, &t);
    if (date) *date = d;
    if (time) *time = t;
    return 0;
}

int _mkdir(const char* path) {
    std::string host;
    kernel::Place place;
    if (!kernel::MapPath(path, &host) || !kernel::Locate(host, &place)) return -1;
    int made = mkdirat(place.dir, place.leaf, 0777);
    if (made != 0 && errno == ENOENT && place.cached) {  // the kept folder may be gone
        kernel::ForgetPlaces();
        if (!kernel::Locate(host, &place)) return -1;
        made = mkdirat(place.dir, place.leaf, 0777);
    }
    if (made != 0) return -1;
    kernel::NoteDirectoryMade(host);
    return 0;
}

int _rmdir(const char* path) {
    std::string host;
    kernel::Place place;
    if (!kernel::MapPath(path, &host) || !kernel::Locate(host, &place)) return -1;
    if (unlinkat(place.dir, place.leaf, AT_REMOVEDIR) != 0) return -1;
    kernel::ForgetPlaces();  // the kept folder may have been it or below it
    kernel::NoteRemoved(host);
    return 0;
}

// A read-only file is not deleted, as on DOS. Inside the target the name
// itself goes (a link, never what it points to).
int _unlink(const char* path) {
    std::string host;
    struct stat st;
    bool exists;
    kernel::Place place;
    if (!kernel::MapPath(path, &host, &st, &exists, &place)) return -1;
    if (!exists) return -1;
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) {
        errno = EACCES;
        return -1;
    }
    if (unlinkat(place.dir, place.leaf, 0) != 0) return -1;
    kernel::NoteRemoved(host);
    return 0;
}

namespace {

// The status of an open file, once: later calls take what was seen or set.
bool HandleMode(int fd, kernel::OpenFile* open, mode_t* mode) {
    if (!open->modeKnown) {
        struct stat st;
        if (fstat(fd, &st) != 0) return false;
        open->mode = st.st_mode;
        open->modeKnown = true;
    }
    *mode = open->mode;
    return true;
}

bool SetHandleMode(int fd, kernel::OpenFile* open, mode_t bits) {
    if (fchmod(fd, bits) != 0) return false;
    open->mode = (open->mode & ~mode_t(07777)) | bits;
    return true;
}

// FILETIME (100 ns since 1601) to a host time; 0 leaves the time alone.
struct timespec HostTimeOf(const LARGE_INTEGER& fileTime) {
    constexpr std::int64_t kTicksTo1970 = 116444736000000000LL, kTicksPerSecond = 10000000;
    if (fileTime.QuadPart == 0) return {0, UTIME_OMIT};
    std::int64_t ticks = fileTime.QuadPart - kTicksTo1970;
    std::int64_t seconds = ticks / kTicksPerSecond, rest = ticks % kTicksPerSecond;
    if (rest < 0) {
        rest += kTicksPerSecond;
        seconds -= 1;
    }
    return {static_cast<time_t>(seconds), static_cast<long>(rest * 100)};
}

}  // namespace

BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD size) {
    int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(file));
    kernel::OpenFile* open = kernel::FindHandle(fd);
    if (!open || infoClass != FileBasicInfo || !info || size < sizeof(FILE_BASIC_INFO)) return FALSE;
    const FILE_BASIC_INFO& basic = *static_cast<const FILE_BASIC_INFO*>(info);
    if (basic.LastAccessTime.QuadPart != 0 || basic.LastWriteTime.QuadPart != 0) {
        struct timespec times[2] = {HostTimeOf(basic.LastAccessTime), HostTimeOf(basic.LastWriteTime)};
        if (futimens(fd, times) != 0) return FALSE;
    }
    if (basic.FileAttributes == 0) return TRUE;
    unsigned attributes = basic.FileAttributes == FILE_ATTRIBUTE_NORMAL ? 0 : basic.FileAttributes & 0xFF;
    mode_t now;
    if (!HandleMode(fd, open, &now)) return FALSE;
    bool directory = S_ISDIR(now);
    if (!directory) {
        mode_t mode = now & 07777;
        mode_t wanted = (attributes & _A_RDONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
        if (wanted != mode && !SetHandleMode(fd, open, wanted)) return FALSE;
    }
    kernel::StoreDosAttributes(fd, open->hostPath, attributes, directory);
    return TRUE;
}

unsigned _sfx_fsetunixmode(HFILE file, unsigned mode) {
    kernel::OpenFile* open = kernel::FindHandle(file);
    if (!open) return kErrorInvalidHandle;
    if (open->throughLink) return kErrorAccessDenied;
    mode_t now;
    if (!HandleMode(file, open, &now)) return ErrnoToDos(errno);
    if (!S_ISREG(now) && !S_ISDIR(now)) return kErrorAccessDenied;
    mode_t wanted = static_cast<mode_t>(mode & 0777) & ~kernel::ProcessUmask();
    if ((now & 07777) == wanted) return 0;  // already so
    return SetHandleMode(file, open, wanted) ? 0 : ErrnoToDos(errno);
}

unsigned _sfx_setunixmode(const char* path, unsigned mode) {
    std::string host;
    struct stat st;
    bool exists;
    kernel::Place place;
    if (!kernel::MapPath(path, &host, &st, &exists, &place)) return kErrorPathNotFound;
    if (!exists) return ErrnoToDos(errno);
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kErrorAccessDenied;
    mode_t wanted = static_cast<mode_t>(mode & 0777) & ~kernel::ProcessUmask();
    if ((st.st_mode & 07777) == wanted) return 0;  // already so
    return ChangeMode(place, wanted) == 0 ? 0 : ErrnoToDos(errno);
}
