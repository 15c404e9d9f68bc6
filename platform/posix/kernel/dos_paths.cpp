// DOS paths on the host file system: drive C: is the root, both separators,
// case-insensitive matching of existing components through a cache of each
// directory's folded names, code page 437 for names that are not UTF-8; the
// drive and current-directory services.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/kernel/kernel_internal.h"
#include "platform/posix/hooks/layer.h"
#include "platform/posix/kernel/text_codes.h"

namespace {

using text_codes::AppendUtf8;
using text_codes::Cp437ToUnicode;
using text_codes::DecodeUtf8;

bool IsUtf8(const std::string& s) {
    char32_t c;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = DecodeUtf8(s, i, &c);
        if (!n) return false;
        i += n;
    }
    return true;
}

// A name as stored on disk: unchanged when UTF-8, else read as code page 437.
std::string DiskName(const std::string& name) {
    if (IsUtf8(name)) return name;
    std::string out;
    for (unsigned char b : name) AppendUtf8(out, Cp437ToUnicode(b));
    return out;
}

char32_t FoldChar(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0x100 && c <= 0x137 && !(c & 1)) return c + 1;
    if (c >= 0x139 && c <= 0x148 && (c & 1)) return c + 1;
    if (c >= 0x14A && c <= 0x177 && !(c & 1)) return c + 1;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// The key names are compared by: every letter in lower case.
std::string Fold(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    char32_t c;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t n = DecodeUtf8(name, i, &c);
        if (!n) {  // a byte that is not UTF-8 on disk stands for itself
            out += name[i++];
            continue;
        }
        AppendUtf8(out, FoldChar(c));
        i += n;
    }
    return out;
}

// For each directory looked into: the hashes of its folded names (sorted),
// and the directory's modification time when the names were last known
// complete; a change by anyone but the layer makes it look again. A hash
// that matches is confirmed by reading the directory, so only names that
// differ in case (or collide) cost a scan; a new name costs none.
struct FoldedDirectory {
    std::vector<std::uint32_t> hashes;
    struct timespec modified {};
    std::uint64_t used = 0;  // for dropping the least recently used
    bool plain = false;      // made by the layer: no DOS attributes stored
};

// Directories kept at once; an extraction works in a few at a time.
constexpr std::size_t kCachedDirectories = 64;
std::uint64_t useClock = 0;

std::uint32_t HashName(const std::string& folded) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : folded) h = (h ^ c) * 16777619u;
    return h;
}

bool HasHash(const FoldedDirectory& entry, std::uint32_t h) {
    return std::binary_search(entry.hashes.begin(), entry.hashes.end(), h);
}

void AddHash(FoldedDirectory& entry, std::uint32_t h) {
    auto at = std::lower_bound(entry.hashes.begin(), entry.hashes.end(), h);
    if (at == entry.hashes.end() || *at != h) entry.hashes.insert(at, h);
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
std::unordered_map<std::string, FoldedDirectory>& Cache() {
    static std::unordered_map<std::string, FoldedDirectory> cache;
    return cache;
}

// The entry for `dir`, made when missing; the least recently used one goes
// when the cache is full.
FoldedDirectory& CacheEntry(const std::string& dir) {
    auto& cache = Cache();
    auto it = cache.find(dir);
    if (it == cache.end()) {
        if (cache.size() >= kCachedDirectories) {
            auto oldest = cache.begin();
            for (auto i = cache.begin(); i != cache.end(); ++i)
                if (i->second.used < oldest->second.used) oldest = i;
            cache.erase(oldest);
        }
        it = cache.emplace(dir, FoldedDirectory{}).first;
    }
    it->second.used = ++useClock;
    return it->second;
}

// Reads the directory's names into its entry; with `wanted`, also returns
// the first name on disk whose folding is `wanted`.
std::string ScanDirectory(const std::string& dir, const struct timespec& modified, const std::string* wanted) {
    FoldedDirectory& entry = CacheEntry(dir);
    entry.hashes.clear();
    entry.modified = modified;
    entry.plain = false;
    std::string match;
    bool found = false;
    // Read with a small buffer of our own: a directory stream would take
    // 32 KB of heap for every scan.
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buffer[4096];
        for (;;) {
            ssize_t got = getdents64(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
                at += e->d_reclen;
                const char* name = e->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                std::string folded = Fold(name);
                entry.hashes.push_back(HashName(folded));
                if (wanted && !found && folded == *wanted) {  // the first of equal foldings wins
                    match = name;
                    found = true;
                }
            }
        }
        close(fd);
    }
    std::sort(entry.hashes.begin(), entry.hashes.end());
    entry.hashes.erase(std::unique(entry.hashes.begin(), entry.hashes.end()), entry.hashes.end());
    return match;
}

std::string Join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The name on disk in `dir` that matches `name` case-insensitively, or
// empty when none does.
std::string MatchInDirectory(const std::string& dir, const struct stat& dirStat, const std::string& name) {
    std::string key = Fold(name);
    std::uint32_t h = HashName(key);
    auto it = Cache().find(dir);
    if (it == Cache().end() || !SameTime(it->second.modified, dirStat.st_mtim))
        return ScanDirectory(dir, dirStat.st_mtim, &key);
    it->second.used = ++useClock;
    if (!HasHash(it->second, h)) return {};
    return ScanDirectory(dir, dirStat.st_mtim, &key);  // which name it is, and whether it is still there
}

std::string Parent(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == 0 || slash == std::string::npos) return "/";
    return path.substr(0, slash);
}

std::string LastName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Directories spelled in another case than on disk, as last resolved; a
// few hundred at most.
constexpr std::size_t kResolvedSpellings = 256;
std::unordered_map<std::string, std::string>& Resolved() {
    static std::unordered_map<std::string, std::string> resolved;
    return resolved;
}

bool IsDirectory(const std::string& path, struct stat* st) {
    return stat(path.c_str(), st) == 0 && S_ISDIR(st->st_mode);
}

// The directory on disk for an absolute directory path as spelled: the
// exact spelling, or the last answer for this spelling, or a walk that
// matches each component. False when it does not exist (`resolved` then
// holds the existing part matched and the rest as spelled).
bool ResolveDirectory(const std::string& lexical, std::string* resolved, struct stat* st) {
    if (IsDirectory(lexical, st)) {
        *resolved = lexical;
        return true;
    }
    auto known = Resolved().find(lexical);
    if (known != Resolved().end()) {
        if (IsDirectory(known->second, st)) {
            *resolved = known->second;
            return true;
        }
        Resolved().erase(known);
    }
    std::string walked = "/";
    bool existing = true;
    std::size_t start = 1;
    while (start <= lexical.size()) {
        std::size_t end = lexical.find('/', start);
        if (end == std::string::npos) end = lexical.size();
        std::string name = lexical.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        std::string exact = Join(walked, name);
        struct stat dirStat;
        if (existing && !Exists(exact)) {
            std::string match = IsDirectory(walked, &dirStat) ? MatchInDirectory(walked, dirStat, name) : std::string();
            if (match.empty()) {
                existing = false;  // nothing below a missing component exists
            } else {
                exact = Join(walked, match);
            }
        }
        walked = exact;
    }
    *resolved = walked;
    if (!existing || !IsDirectory(walked, st)) return false;
    if (Resolved().size() >= kResolvedSpellings) Resolved().clear();
    Resolved()[lexical] = walked;
    return true;
}

// The current directory of drive C (the process's), without a trailing
// slash. The text is kept while the process stays in the same directory:
// the layer holds that directory open, so its inode cannot be reused by
// another one, and its change time moves when it is renamed or changed.
bool SameDirectory(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && SameTime(a.st_ctim, b.st_ctim);
}

bool CurrentDirectory(std::string* out) {
    static std::string known;
    static int held = -1;
    static struct stat heldStat;
    struct stat now;
    bool canCheck = fstatat(AT_FDCWD, "", &now, AT_EMPTY_PATH) == 0;
    if (canCheck && held >= 0 && SameDirectory(now, heldStat)) {
        *out = known;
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
    return true;
}

}  // namespace

namespace kernel {

bool MapPath(const char* dosPath, std::string* hostPath, struct stat* linkStat, bool* exists) {
    *exists = false;
    if (!dosPath) return false;
    const char* p = dosPath;
    if (p[0] && p[1] == ':') {
        if (p[0] != 'C' && p[0] != 'c') return false;
        p += 2;
    }
    std::string lexical;  // the path as spelled, made absolute, "." and ".." resolved
    if (*p == '\\' || *p == '/') {
        lexical = "/";
    } else if (!CurrentDirectory(&lexical)) {
        return false;
    }
    std::string spelled;
    auto flush = [&]() {
        if (spelled.empty() || spelled == ".") {
        } else if (spelled == "..") {
            lexical = Parent(lexical);
        } else {
            lexical = Join(lexical, DiskName(spelled));
        }
        spelled.clear();
    };
    for (; *p; ++p) {
        if (*p == '\\' || *p == '/')
            flush();
        else
            spelled += *p;
    }
    flush();

    // Exact spelling first; then the directory it is in, and the name in
    // that directory's folded names.
    if (lstat(lexical.c_str(), linkStat) == 0) {
        *hostPath = lexical;
        *exists = true;
        return true;
    }
    int missing = errno;
    if (lexical == "/") {
        *hostPath = lexical;
        return true;
    }
    std::string directory;
    struct stat st;
    if (ResolveDirectory(Parent(lexical), &directory, &st)) {
        std::string match = MatchInDirectory(directory, st, LastName(lexical));
        *hostPath = Join(directory, match.empty() ? LastName(lexical) : match);
    } else {
        *hostPath = Join(directory, LastName(lexical));
    }
    if (*hostPath != lexical) {
        *exists = lstat(hostPath->c_str(), linkStat) == 0;
        missing = errno;
    }
    errno = missing;
    return true;
}

bool MapPath(const char* dosPath, std::string* hostPath) {
    struct stat st;
    bool exists;
    return MapPath(dosPath, hostPath, &st, &exists);
}

bool FollowLink(const std::string& hostPath, const struct stat& linkStat, struct stat* st) {
    if (!S_ISLNK(linkStat.st_mode)) {
        *st = linkStat;
        return true;
    }
    return stat(hostPath.c_str(), st) == 0;
}

namespace {

// The file the layer made last, while nothing but its creation touched it:
// it has no DOS attributes stored.
std::string freshFile;

// The change is the layer's own: the names stay complete, at the
// directory's new time.
void Touched(FoldedDirectory& entry, const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) entry.modified = st.st_mtim;
}

}  // namespace

void NoteCreated(const std::string& hostPath, bool isDirectory) {
    std::string parent = Parent(hostPath);
    auto it = Cache().find(parent);
    if (it != Cache().end()) {
        AddHash(it->second, HashName(Fold(LastName(hostPath))));
        Touched(it->second, parent);
    }
    if (isDirectory) {  // known empty: no scan needed
        FoldedDirectory& entry = CacheEntry(hostPath);
        entry.hashes.clear();
        entry.plain = true;
        Touched(entry, hostPath);
    }
}

// A name that goes keeps its hash: one left over costs a scan at most.
void NoteRemoved(const std::string& hostPath) {
    auto it = Cache().find(Parent(hostPath));
    if (it != Cache().end()) Touched(it->second, Parent(hostPath));
    Cache().erase(hostPath);
    Resolved().clear();
    if (freshFile == hostPath) freshFile.clear();
}

void NoteFreshFile(const std::string& hostPath) { freshFile = hostPath; }

bool HasNoStoredAttributes(const std::string& hostPath) {
    if (hostPath.empty()) return false;
    if (hostPath == freshFile) return true;
    auto it = Cache().find(hostPath);
    if (it == Cache().end() || !it->second.plain) return false;
    it->second.used = ++useClock;  // a directory walked through stays known
    return true;
}

void NoteAttributesStored(const std::string& hostPath) {
    if (freshFile == hostPath) freshFile.clear();
    auto it = Cache().find(hostPath);
    if (it != Cache().end()) it->second.plain = false;
}

}  // namespace kernel

bool LayerHostPath(const char* dosPath, char* hostPath, std::size_t size) {
    std::string host;
    if (!kernel::MapPath(dosPath, &host) || host.size() + 1 > size) return false;
    std::memcpy(hostPath, host.c_str(), host.size() + 1);
    return true;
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
    return buffer;
}
