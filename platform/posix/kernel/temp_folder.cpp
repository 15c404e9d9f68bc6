// The run's temporary folder (_sfx_maketemp): where it is made, and its
// removal at every end of the process: after the started program, at exit,
// and on SIGINT, SIGTERM and SIGHUP.
//
// The removal runs inside a signal handler too, so it uses system calls
// only (openat, getdents64, unlinkat, fchmod), a buffer on the stack and the
// fixed record below: nothing allocates, nothing follows a link.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/hooks/layer.h"
#include "platform/posix/kernel/kernel_internal.h"
#include "platform/posix/kernel/text_codes.h"

namespace {

constexpr unsigned kAccessDenied = 5;
constexpr unsigned kNotEnoughRoom = 8;  // the folder's name does not fit the caller's buffer
// The deepest folder the removal goes into (each level holds one open folder
// and one buffer on the stack); anything deeper is left and reported.
constexpr int kMaxDepth = 96;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The folder, as the removal needs it: its parent held open, its name, and
// what it was when made (a folder put in its place is never removed).
struct TempFolder {
    volatile sig_atomic_t active;  // made and not yet removed (nor kept)
    int parent;
    char name[32];
    dev_t device;
    ino_t inode;
};
TempFolder folder = {0, -1, {}, 0, 0};
// The program the layer is waiting for, while it runs (process.cpp).
volatile sig_atomic_t runningChild = 0;
struct sigaction previousActions[3];
bool handlersSet = false;
std::string madeHostPath;  // for the warning when something is left

int SignalIndex(int signal) {
    for (int i = 0; i < 3; ++i)
        if (kSignals[i] == signal) return i;
    return -1;
}

// "/proc/self/fd/N", for a folder this process may not read: its mode is
// set through the handle's own link, never through a name that could have
// been replaced.
void FdPath(int fd, char* path) {
    std::memcpy(path, "/proc/self/fd/", 14);
    char digits[12];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + fd % 10), fd /= 10;
    while (fd > 0);
    int at = 14;
    while (n > 0) path[at++] = digits[--n];
    path[at] = '\0';
}

// Opens the folder `name` in `dir` for reading without following a link;
// a folder made unreadable or unwritable gets the owner's rights back.
// -1 when `name` is no folder (a link, a file) or cannot be opened.
int OpenFolder(int dir, const char* name) {
    int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        int handle = openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (handle < 0) return -1;
        char path[32];
        FdPath(handle, path);
        chmod(path, S_IRWXU);
        close(handle);
        fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd >= 0) fchmod(fd, S_IRWXU);
    return fd;
}

struct LinuxDirent {
    unsigned long long inode;
    long long offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Removes everything in the open folder `dir` (on the file system
// `device`: a folder mounted inside it is not gone into); the count of
// things left.
int EmptyFolder(int dir, int depth, dev_t device) {
    int left = 0;
    alignas(8) char buffer[2048];
    for (;;) {
        // Each pass reads from the start: what it removed is gone, what it
        // could not remove is counted once, on the last pass.
        lseek(dir, 0, SEEK_SET);
        bool removedAny = false;
        int failedThisPass = 0;
        for (;;) {
            long got = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
            if (got <= 0) break;
            for (long at = 0; at < got;) {
                LinuxDirent* entry = reinterpret_cast<LinuxDirent*>(buffer + at);
                at += entry->length;
                const char* name = entry->name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                // A link, a file, anything but a folder: the name itself goes.
                if (entry->type != DT_DIR && unlinkat(dir, name, 0) == 0) {
                    removedAny = true;
                    continue;
                }
                if (depth >= kMaxDepth) {
                    ++failedThisPass;
                    continue;
                }
                int sub = OpenFolder(dir, name);
                if (sub < 0) {
                    // Not a folder after all (the type was unknown), or gone.
                    if (unlinkat(dir, name, 0) == 0 || errno == ENOENT)
                        removedAny = true;
                    else
                        ++failedThisPass;
                    continue;
                }
                struct stat st;
                if (fstat(sub, &st) != 0 || st.st_dev != device) {
                    close(sub);
                    ++failedThisPass;
                    continue;
                }
                int inner = EmptyFolder(sub, depth + 1, device);
                close(sub);
                if (inner == 0 && unlinkat(dir, name, AT_REMOVEDIR) == 0)
                    removedAny = true;
                else
                    failedThisPass += inner > 0 ? inner : 1;
            }
        }
        if (!removedAny) {
            left = failedThisPass;
            break;
        }
    }
    return left;
}

// Removes the folder `name` in `parent` with everything in it; the count of
// things left. With `made`, only while it is still that folder (what was
// put in its place stays); without, anything else there is removed itself.
int RemoveFolder(int parent, const char* name, const TempFolder* made) {
    int fd = OpenFolder(parent, name);
    if (fd < 0) {
        if (!made && unlinkat(parent, name, 0) == 0) return 0;
        return errno == ENOENT ? 0 : 1;
    }
    struct stat st;
    int left = 1;
    if (fstat(fd, &st) == 0 && (!made || (st.st_dev == made->device && st.st_ino == made->inode))) {
        left = EmptyFolder(fd, 0, st.st_dev);
        if (left == 0 && unlinkat(parent, name, AT_REMOVEDIR) != 0) left = 1;
    }
    close(fd);
    return left;
}

// Removes the folder now, if it is still the one made; 0 when it is gone.
int RemoveNow() {
    if (!folder.active) return 0;
    folder.active = 0;
    return RemoveFolder(folder.parent, folder.name, &folder);
}

void CallPrevious(int signal, siginfo_t* info, void* context, const struct sigaction& before) {
    if (before.sa_flags & SA_SIGINFO) {
        if (before.sa_sigaction) before.sa_sigaction(signal, info, context);
        return;
    }
    if (before.sa_handler == SIG_IGN) return;
    if (before.sa_handler != SIG_DFL) {
        before.sa_handler(signal);
        return;
    }
    struct sigaction d {};
    d.sa_handler = SIG_DFL;
    sigemptyset(&d.sa_mask);
    sigaction(signal, &d, nullptr);
    raise(signal);
}

void OnSignal(int signal, siginfo_t* info, void* context) {
    int savedErrno = errno;
    int i = SignalIndex(signal);
    pid_t child = static_cast<pid_t>(runningChild);
    if (child > 0) {
        // The program runs: a signal a process sent (the terminal's reach the
        // program itself) is passed on, and the folder goes once it has ended.
        if (info && info->si_code <= 0) kill(child, signal);
        errno = savedErrno;
        return;
    }
    const struct sigaction& before = previousActions[i];
    bool ignored = !(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN;
    bool caught = (before.sa_flags & SA_SIGINFO) || (before.sa_handler != SIG_IGN && before.sa_handler != SIG_DFL);
    // Ctrl-C while extracting is the run's Cancel: its end removes the folder.
    if (!ignored && !(signal == SIGINT && caught)) RemoveNow();
    CallPrevious(signal, info, context, before);
    errno = savedErrno;
}

void SetHandlers() {
    if (handlersSet) return;
    handlersSet = true;
    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a blocked read returns, as the front-ends expect
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previousActions[i]);
}

void AtExit() { kernel::RemoveTempFolder(); }

// A fresh folder in `parent`, made as mkdtemp makes it (mode 0700, a name
// nobody could guess, never one that was there). False, errno set, when it
// cannot be.
bool MakeIn(const std::string& parent) {
    int dir = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    std::string path = parent + (parent.size() > 1 ? "/" : "") + "sfx-XXXXXX";
    if (!mkdtemp(path.data())) {
        int error = errno;
        close(dir);
        errno = error;
        return false;
    }
    std::string name = path.substr(path.rfind('/') + 1);
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        close(dir);
        errno = EACCES;
        return false;
    }
    folder.parent = dir;
    std::memcpy(folder.name, name.c_str(), name.size() + 1);
    folder.device = st.st_dev;
    folder.inode = st.st_ino;
    return true;
}

}  // namespace

namespace kernel {

bool (*testLetsProgramsRun)(const char* hostPath) = nullptr;

std::vector<std::string> TempCandidates(const char* tmpdir, const char* runtime, const std::string& programPath) {
    std::vector<std::string> places;
    places.push_back(tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp");
    if (runtime && runtime[0] == '/') places.push_back(runtime);
    std::size_t slash = programPath.rfind('/');
    if (slash != std::string::npos) places.push_back(slash == 0 ? "/" : programPath.substr(0, slash));
    return places;
}

bool LetsProgramsRun(const char* hostPath) {
    if (testLetsProgramsRun) return testLetsProgramsRun(hostPath);
    struct statvfs fs;
    return statvfs(hostPath, &fs) == 0 && !(fs.f_flag & ST_NOEXEC);
}

bool PlaceServes(const std::string& place) {
    struct stat st;
    if (stat(place.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return access(place.c_str(), W_OK | X_OK) == 0 && LetsProgramsRun(place.c_str());
}

int RemoveTree(int parent, const char* name) { return RemoveFolder(parent, name, nullptr); }

void NoteRunningChild(int pid) { runningChild = pid; }
bool TempFolderWatched() { return handlersSet && folder.active; }

int RemoveTempFolder() {
    int left = RemoveNow();
    if (folder.parent >= 0) close(folder.parent);
    folder.parent = -1;
    return left;
}

}  // namespace kernel

unsigned _sfx_maketemp(char* dosFolder, unsigned size, int keep) {
    if (!dosFolder || size == 0) return kNotEnoughRoom;
    dosFolder[0] = '\0';
    if (folder.active || folder.parent >= 0) return kAccessDenied;  // one per run
    std::vector<std::string> places =
        kernel::TempCandidates(std::getenv("TMPDIR"), std::getenv("XDG_RUNTIME_DIR"), kernel::ModuleHostPath());
    // The first place that lets programs run and takes a new folder.
    std::size_t used = 0;
    while (used < places.size() && !(kernel::PlaceServes(places[used]) && MakeIn(places[used]))) ++used;
    if (used == places.size()) return kAccessDenied;
    // The parent's own name, as the host gives it (no link in it); else the
    // place as it was named.
    char link[32], buffer[4096];
    FdPath(folder.parent, link);
    ssize_t n = readlink(link, buffer, sizeof buffer - 1);
    std::string host = n > 0 && buffer[0] == '/' ? std::string(buffer, static_cast<std::size_t>(n)) : places[used];
    if (host.size() > 1) host += '/';
    host += folder.name;
    std::string dos = "C:";
    for (char c : host) dos += c == '/' ? '\\' : c;
    dos += '\\';
    if (dos.size() + 1 > size) {
        folder.active = 1;
        kernel::RemoveTempFolder();
        return kNotEnoughRoom;
    }
    std::memcpy(dosFolder, dos.c_str(), dos.size() + 1);
    display_paths::NoteShownPath(dos.substr(0, dos.size() - 1));  // shown as the host's path
    madeHostPath = host;
    if (keep) {
        close(folder.parent);
        folder.parent = -1;
        return 0;
    }
    folder.active = 1;
    SetHandlers();
    static bool registered = false;
    if (!registered) std::atexit(AtExit);
    registered = true;
    return 0;
}

int LayerEndTempFolder() { return kernel::RemoveTempFolder(); }
const char* LayerTempFolderPath() { return madeHostPath.c_str(); }
