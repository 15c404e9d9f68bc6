// DOS paths on the host file system: drive C: is the root, both separators,
// names exactly as spelled (their bytes go to the host unchanged, as every
// Linux program treats names); the drive and current-directory services.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/hooks/layer.h"
#include "platform/posix/kernel/kernel_internal.h"
#include "platform/posix/kernel/text_codes.h"

namespace {

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The current directory of drive C (the process's), without a trailing
// slash. The text is kept while the process stays in the same directory:
// the layer holds that directory open, so its inode cannot be reused by
// another one, and its change time moves when it is renamed or changed.
bool SameDirectory(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && SameTime(a.st_ctim, b.st_ctim);
}

bool stateHeld = false;
unsigned long holdGeneration = 0;

// While the state is held the directory is looked at once: nothing moves it.
bool CurrentDirectory(std::string* out) {
    static std::string known;
    static int held = -1;
    static struct stat heldStat;
    static unsigned long trusted = 0;  // the hold in which `known` was last confirmed
    if (stateHeld && held >= 0 && trusted == holdGeneration) {
        *out = known;
        return true;
    }
    struct stat now;
    bool canCheck = fstatat(AT_FDCWD, "", &now, AT_EMPTY_PATH) == 0;
    if (canCheck && held >= 0 && SameDirectory(now, heldStat)) {
        *out = known;
        trusted = holdGeneration;
        return true;
    }
    if (held >= 0) close(held);
    held = -1;
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return false;
    *out = buffer;
    if (!canCheck) return true;
    int fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && fd < 3) {  // standard streams stay free for the program
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        fd = moved;
    }
    if (fd < 0) return true;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !SameDirectory(opened, now)) {  // moved meanwhile
        close(fd);
        return true;
    }
    held = fd;
    heldStat = opened;
    known = buffer;
    trusted = holdGeneration;
    return true;
}

}  // namespace

namespace kernel {

// The components are taken as they are; only "." and ".." are resolved,
// lexically, as DOS does.
bool MapPath(const char* dosPath, std::string* hostPath) {
    if (!dosPath) return false;
    const char* p = dosPath;
    if (p[0] && p[1] == ':') {
        if (p[0] != 'C' && p[0] != 'c') return false;
        p += 2;
    }
    std::string& path = *hostPath;
    if (*p == '\\' || *p == '/') {
        path.assign(1, '/');
    } else if (!CurrentDirectory(&path)) {
        return false;
    }
    while (*p) {
        while (*p == '\\' || *p == '/') ++p;
        const char* end = p;
        while (*end && *end != '\\' && *end != '/') ++end;
        std::size_t length = static_cast<std::size_t>(end - p);
        if (length == 0 || (length == 1 && p[0] == '.')) {
        } else if (length == 2 && p[0] == '.' && p[1] == '.') {
            std::size_t slash = path.rfind('/');
            path.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
        } else {
            if (path.size() != 1) path += '/';
            path.append(p, length);
        }
        p = end;
    }
    return true;
}

bool MapPath(const char* dosPath, std::string* hostPath, struct stat* linkStat, bool* exists) {
    Place place;
    return MapPath(dosPath, hostPath, linkStat, exists, &place);
}

bool MapPath(const char* dosPath, std::string* hostPath, struct stat* linkStat, bool* exists, Place* place) {
    *exists = false;
    if (!MapPath(dosPath, hostPath)) return false;
    if (KnownAbsent(*hostPath)) {
        *place = Place{};
        place->dir = -1;  // nothing to act on
        errno = ENOENT;
        return true;
    }
    LocateAndLook(*hostPath, place, linkStat, exists);  // errno stays the look's
    if (!*exists && errno == ENOENT) NoteMissing(*hostPath);
    return true;
}

bool FollowLink(const std::string& hostPath, const struct stat& linkStat, struct stat* st) {
    if (!S_ISLNK(linkStat.st_mode)) {
        *st = linkStat;
        return true;
    }
    return stat(hostPath.c_str(), st) == 0;
}

namespace {

// The target: its host path as mapped (so that mapped paths are compared
// with it as they are spelled) and a handle on the folder it names.
std::string targetHost;
int targetFd = -1;
// The parent folders of the last names placed inside it (two: a folder
// entry's parent and the folder itself are used in turn), relative to it.
struct KeptFolder {
    std::string relative;
    int fd = -1;
    std::uint64_t used = 0;
};
KeptFolder kept[2];
std::uint64_t keptClock = 0;
bool nameByName = false;

// Descriptors 0 to 2 stay free for the standard streams.
int AboveStandardStreams(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// A folder below `root`, through folders only: the kernel's own resolution
// where it has it, else one name at a time.
int OpenBeneath(int root, char* relative) {
    static bool noOpenat2 = false;
    if (!noOpenat2 && !nameByName) {
        struct open_how how = {};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd = syscall(SYS_openat2, root, relative, &how, sizeof how);
        if (fd >= 0) return AboveStandardStreams(static_cast<int>(fd));
        if (errno == ENOSYS || errno == EPERM || errno == E2BIG || errno == EINVAL) {
            noOpenat2 = true;  // an older kernel, or a filter that forbids it
        } else if (errno != EAGAIN) {  // EAGAIN: a rename meanwhile; walk by hand
            return -1;
        }
    }
    int fd = root;
    for (char* name = relative; *name;) {
        char* end = std::strchr(name, '/');
        if (end) *end = '\0';
        int next = openat(fd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int error = errno;
        if (fd != root) close(fd);
        if (next < 0) {
            errno = error == ELOOP ? ENOTDIR : error;
            return -1;
        }
        fd = next;
        if (!end) break;
        name = end + 1;
    }
    return fd == root ? fcntl(root, F_DUPFD_CLOEXEC, 3) : AboveStandardStreams(fd);
}

std::string Parent(const std::string& hostPath) {
    std::size_t slash = hostPath.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : hostPath.substr(0, slash);
}

std::string LastName(const std::string& hostPath) { return hostPath.substr(hostPath.rfind('/') + 1); }

// The directories the layer made during this run (the 64 made last), each
// with every name the layer has put into it since: a name not among them
// is not there, so looking for it on disk is spared. What others do in
// such a directory while the run works in it goes unseen; a name found
// missing that the layer put there shows that someone else is at work, and
// the directory is no longer trusted.
struct MadeDirectory {
    std::unordered_set<std::string> names;
    std::uint64_t used = 0;
};
constexpr std::size_t kMadeDirectories = 64;
std::uint64_t madeClock = 0;
std::unordered_map<std::string, MadeDirectory>& Made() {
    static std::unordered_map<std::string, MadeDirectory> made;
    return made;
}

// What the layer made that has no DOS attributes stored: the last file it
// created, while nothing but its creation touched it, and the directories
// it made last (a few, for those an extraction works in; one walked through
// again stays known).
std::string freshFile;
constexpr std::size_t kPlainDirectories = 64;
std::uint64_t useClock = 0;
std::unordered_map<std::string, std::uint64_t>& PlainDirectories() {
    static std::unordered_map<std::string, std::uint64_t> directories;
    return directories;
}

}  // namespace

bool KnownAbsent(const std::string& hostPath) {
    auto it = Made().find(Parent(hostPath));
    if (it == Made().end()) return false;
    it->second.used = ++madeClock;
    return it->second.names.count(LastName(hostPath)) == 0;
}

void NoteMissing(const std::string& hostPath) { Made().erase(Parent(hostPath)); }

void NoteCreated(const std::string& hostPath) {
    Made().erase(hostPath);  // a file where a directory of ours was
    auto it = Made().find(Parent(hostPath));
    if (it != Made().end()) it->second.names.insert(LastName(hostPath));
}

bool Locate(const std::string& hostPath, Place* place) {
    *place = Place{};
    place->leaf = hostPath.c_str();
    if (targetFd < 0) return true;
    std::size_t n = targetHost.size();
    bool inside = n == 1 ? hostPath.size() > 1
                         : hostPath.size() > n + 1 && hostPath[n] == '/' && hostPath.compare(0, n, targetHost) == 0;
    if (!inside) return true;  // the target itself is taken as given
    std::size_t start = n == 1 ? 1 : n + 1;
    std::size_t slash = hostPath.rfind('/');
    place->leaf = hostPath.c_str() + slash + 1;
    place->confined = true;
    if (slash < start) {
        place->dir = targetFd;
        return true;
    }
    std::size_t length = slash - start;
    // The folder itself, or the deepest kept one leading to it to walk on from.
    const KeptFolder* from = nullptr;
    for (KeptFolder& k : kept) {
        if (k.fd < 0 || k.relative.size() > length || hostPath.compare(start, k.relative.size(), k.relative) != 0)
            continue;
        if (k.relative.size() == length) {
            k.used = ++keptClock;
            place->dir = k.fd;
            place->cached = true;
            return true;
        }
        if (hostPath[start + k.relative.size()] == '/' && (!from || k.relative.size() > from->relative.size())) from = &k;
    }
    std::size_t skip = from ? from->relative.size() + 1 : 0;
    char relative[PATH_MAX];
    if (length - skip >= sizeof relative) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(relative, hostPath.c_str() + start + skip, length - skip);
    relative[length - skip] = '\0';
    int fd = OpenBeneath(from ? from->fd : targetFd, relative);
    if (fd < 0 && from && errno == ENOENT) {  // the kept folder may be gone: from the target
        ForgetPlaces();
        return Locate(hostPath, place);
    }
    if (fd < 0) return false;
    KeptFolder& slot = kept[0].used <= kept[1].used ? kept[0] : kept[1];
    if (slot.fd >= 0) close(slot.fd);
    slot.fd = fd;
    slot.relative.assign(hostPath, start, length);
    slot.used = ++keptClock;
    place->dir = fd;
    return true;
}

bool LocateAndLook(const std::string& hostPath, Place* place, struct stat* linkStat, bool* exists) {
    *exists = false;
    if (!Locate(hostPath, place)) return false;
    *exists = fstatat(place->dir, place->leaf, linkStat, AT_SYMLINK_NOFOLLOW) == 0;
    if (!*exists && errno == ENOENT && place->cached) {  // the kept folder may be gone
        ForgetPlaces();
        if (!Locate(hostPath, place)) return false;
        *exists = fstatat(place->dir, place->leaf, linkStat, AT_SYMLINK_NOFOLLOW) == 0;
    }
    return true;
}

std::string PathThrough(const Place& place) {
    if (!place.confined) return place.leaf;
    return "/proc/self/fd/" + std::to_string(place.dir) + "/" + place.leaf;
}

void ForgetPlaces() {
    for (KeptFolder& k : kept) {
        if (k.fd >= 0) close(k.fd);
        k.fd = -1;
        k.relative.clear();
        k.used = 0;
    }
}

void ClearTarget() {
    ForgetPlaces();
    if (targetFd >= 0) close(targetFd);
    targetFd = -1;
    targetHost.clear();
}

void WalkNameByName(bool on) { nameByName = on; }

bool SetTarget(const std::string& hostPath) {
    ClearTarget();
    int fd = AboveStandardStreams(open(hostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd < 0) return false;
    targetFd = fd;
    targetHost = hostPath;
    for (KeptFolder& k : kept) k.relative.reserve(PATH_MAX);  // within its room: no allocation per name
    return true;
}

void HoldProcessState() {
    ClearTarget();
    stateHeld = true;
    ++holdGeneration;
    Made().clear();
}

void ReleaseProcessState() {
    ClearTarget();
    stateHeld = false;
    ++holdGeneration;
    Made().clear();
}

bool ProcessStateHeld() { return stateHeld; }

unsigned long HoldGeneration() { return holdGeneration; }

void NoteDirectoryMade(const std::string& hostPath) {
    NoteCreated(hostPath);
    auto& made = Made();
    if (made.size() >= kMadeDirectories) {
        auto oldest = made.begin();
        for (auto i = made.begin(); i != made.end(); ++i)
            if (i->second.used < oldest->second.used) oldest = i;
        made.erase(oldest);
    }
    made[hostPath].used = ++madeClock;

    auto& plain = PlainDirectories();
    if (plain.size() >= kPlainDirectories && !plain.count(hostPath)) {
        auto oldest = plain.begin();
        for (auto i = plain.begin(); i != plain.end(); ++i)
            if (i->second < oldest->second) oldest = i;
        plain.erase(oldest);
    }
    plain[hostPath] = ++useClock;
}

void NoteRemoved(const std::string& hostPath) {
    Made().erase(hostPath);
    auto it = Made().find(Parent(hostPath));
    if (it != Made().end()) it->second.names.erase(LastName(hostPath));
    PlainDirectories().erase(hostPath);
    if (freshFile == hostPath) freshFile.clear();
}

void NoteFreshFile(const std::string& hostPath) { freshFile = hostPath; }

bool HasNoStoredAttributes(const std::string& hostPath) {
    if (hostPath.empty()) return false;
    if (hostPath == freshFile) return true;
    auto it = PlainDirectories().find(hostPath);
    if (it == PlainDirectories().end()) return false;
    it->second = ++useClock;
    return true;
}

void NoteAttributesStored(const std::string& hostPath) {
    if (freshFile == hostPath) freshFile.clear();
    PlainDirectories().erase(hostPath);
}

}  // namespace kernel

bool LayerHostPath(const char* dosPath, char* hostPath, std::size_t size) {
    std::string host;
    if (!kernel::MapPath(dosPath, &host) || host.size() + 1 > size) return false;
    std::memcpy(hostPath, host.c_str(), host.size() + 1);
    return true;
}

unsigned _sfx_settarget(const char* path) {
    kernel::ClearTarget();
    if (!path) return 0;
    std::string host;
    if (!kernel::MapPath(path, &host)) return 3;  // another drive
    if (!kernel::SetTarget(host)) return errno == ENOENT || errno == ENOTDIR ? 3 : 5;
    return 0;
}

void _dos_getdrive(unsigned* drive) {
    if (drive) *drive = 3;
}

// Only C: exists: selecting any other drive leaves C: current. C: is also
// the last drive.
void _dos_setdrive(unsigned, unsigned* driveCount) {
    if (driveCount) *driveCount = 3;
}

char* _getdcwd(int drive, char* buffer, int size) {
    if (drive != 0 && drive != 3) {
        errno = EACCES;
        return nullptr;
    }
    std::string cwd;
    if (!CurrentDirectory(&cwd)) return nullptr;
    std::string text = "C:\\";
    for (std::size_t i = 1; i < cwd.size(); ++i) text += cwd[i] == '/' ? '\\' : cwd[i];
    // DOS's current-directory call gives at most 128 bytes.
    if (text.size() + 1 > 128 || (buffer && text.size() + 1 > static_cast<std::size_t>(size > 0 ? size : 0))) {
        errno = ERANGE;
        return nullptr;
    }
    if (!buffer) {
        std::size_t bytes = size > 0 && static_cast<std::size_t>(size) > text.size() ? size : text.size() + 1;
        buffer = static_cast<char*>(std::malloc(bytes));
        if (!buffer) return nullptr;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    display_paths::NoteShownPath(text);  // the target proposed, shown as the host's path
    return buffer;
}
