// WinExec and the wait for the started program.
//
// WinExec checks the program and queues it; it is started (directly, never
// through a shell, in the directory WinExecIn names) once the extractor's window is gone and the terminal is
// restored, so that it has the terminal to itself; the process then waits
// for it and ends with its exit status.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format/command_words.h"
#include "platform/posix/api/kernel_api.h"
#include "platform/posix/kernel/kernel_internal.h"
#include "platform/posix/kernel/text_codes.h"
#include "platform/posix/hooks/layer.h"

extern char** environ;

namespace {

constexpr UINT kFileNotFound = 2;
constexpr UINT kPathNotFound = 3;
constexpr UINT kAccessDenied = 5;
constexpr UINT kBadFormat = 11;
constexpr UINT kStarted = 33;

struct StartedProgram {
    std::string path;
    std::vector<std::string> arguments;  // argv, the program's name first
    std::string directory;               // its current directory; empty: this process's
};
std::vector<StartedProgram>& Pending() {
    static std::vector<StartedProgram> pending;
    return pending;
}
UINT errorMode = 0;

// The words as a Windows program's run time would give them to it: the
// program's name first (quotes only group), then the arguments.
std::vector<std::string> SplitCommandLine(const char* line) {
    std::vector<std::string> words;
    std::vector<char> word(std::strlen(line) + 1);
    const char* cursor = line;
    while (NextCommandWord(&cursor, word.data(), word.size(), words.empty(), nullptr)) words.push_back(word.data());
    return words;
}

// 0 when `path` is a program that may be run, else the WinExec failure.
UINT CheckProgram(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno == EACCES ? kAccessDenied : kFileNotFound;
    if (!S_ISREG(st.st_mode) || !(st.st_mode & 0111) || access(path.c_str(), X_OK) != 0) return kAccessDenied;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;  // execute-only: the kernel will judge
    unsigned char head[4] = {};
    ssize_t n = read(fd, head, sizeof head);
    close(fd);
    bool elf = n == 4 && std::memcmp(head,
                                     "\x7f"
                                     "ELF",
                                     4) == 0;
    bool script = n >= 2 && head[0] == '#' && head[1] == '!';
    return elf || script ? 0 : kBadFormat;
}

// A name without a directory part is looked up in PATH only (never in the
// current directory unless PATH names it).
UINT FindInPath(const std::string& name, std::string* found) {
    const char* env = std::getenv("PATH");
    std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    UINT result = kFileNotFound;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.empty()) continue;
        std::string candidate = dir + "/" + name;
        UINT check = CheckProgram(candidate);
        if (check == 0) {
            *found = candidate;
            return 0;
        }
        if (check != kFileNotFound) result = check;
    }
    return result;
}

int Run(const StartedProgram& program) {
    std::vector<char*> argv;
    for (const std::string& a : program.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The child gets the signals a program expects, whatever this one ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGXFSZ}) sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!program.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, program.directory.c_str());
    std::fflush(stdout);  // what the extractor said comes before the program's output
    // A signal that comes while the program starts waits until the layer
    // knows its process: the run's temporary folder is not removed under it.
    sigset_t held, before;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &before);
    pid_t pid;
    int error = posix_spawn(&pid, program.path.c_str(), &actions, &attributes, argv.data(), environ);
    if (error == 0) kernel::NoteRunningChild(pid);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        // The program's name is the archive's: shown, not sent raw.
        std::string name = text_codes::ShownText(program.arguments[0]);
        std::fprintf(stderr, "%s: %s\n", name.c_str(), std::strerror(error));
        return 127;
    }
    // Ctrl-C is the started program's to handle while it runs. With a
    // temporary folder to remove, the folder's handler passes on what a
    // process sent and leaves the terminal's to the program.
    bool watched = kernel::TempFolderWatched();
    struct sigaction ignore {
    }, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    if (!watched) sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    int status = 0;
    pid_t r;
    do r = waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    kernel::NoteRunningChild(0);
    if (!watched) sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    if (r < 0) return 127;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}

}  // namespace

UINT WinExec(LPCSTR commandLine, UINT show) { return WinExecIn(commandLine, show, nullptr); }

UINT WinExecIn(LPCSTR commandLine, UINT, LPCSTR directory) {
    if (!commandLine) return kFileNotFound;
    std::string hostDirectory;
    if (directory) {
        struct stat st;
        if (!kernel::MapPath(directory, &hostDirectory) || stat(hostDirectory.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode))
            return kPathNotFound;
    }
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty() || words[0].empty()) return kFileNotFound;
    const std::string& program = words[0];
    std::string host;
    if (program.find_first_of("\\/:") != std::string::npos) {
        if (!kernel::MapPath(program.c_str(), &host)) return kFileNotFound;
        if (UINT check = CheckProgram(host)) return check;
    } else if (UINT check = FindInPath(program, &host)) {
        return check;
    }
    words[0] = host;
    Pending().push_back({host, std::move(words), std::move(hostDirectory)});
    return kStarted;
}

int LayerWaitStartedProgram() {
    int status = -1;
    std::vector<StartedProgram> programs;
    programs.swap(Pending());
    for (const StartedProgram& program : programs) status = Run(program);
    return status;
}

void LayerForgetStartedPrograms() { Pending().clear(); }

const char* LayerStartedProgram(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= Pending().size()) return nullptr;
    return Pending()[index].path.c_str();
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

UINT SetErrorMode(UINT mode) {
    UINT previous = errorMode;
    errorMode = mode;
    return previous;
}
