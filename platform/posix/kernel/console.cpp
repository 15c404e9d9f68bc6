// The console: the standard handles as Windows gives them to a program
// started from a console, their text and, on a terminal, its echo and line
// modes.
#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/hooks/layer.h"
#include "platform/posix/kernel/kernel_internal.h"
#include "platform/posix/kernel/text_codes.h"

namespace {

// Handles stand for the descriptors 0 to 2; never 0 or -1.
constexpr std::intptr_t kStdBase = 0x5D0;

bool holding = false;
std::vector<std::pair<int, std::string>> held;

int Descriptor(HANDLE handle) {
    std::intptr_t value = reinterpret_cast<std::intptr_t>(handle) - kStdBase;
    return value >= 0 && value <= 2 ? static_cast<int>(value) : -1;
}

// Standard output stays in order with what the front-ends print through it.
// True when all of it went out.
bool Write(int fd, const char* text, std::size_t count) {
    std::fflush(stdout);
    std::FILE* stream = fd == 1 ? stdout : stderr;
    bool whole = std::fwrite(text, 1, count, stream) == count;
    return std::fflush(stream) == 0 && whole;
}

}  // namespace

HANDLE GetStdHandle(DWORD which) {
    int fd = which == STD_INPUT_HANDLE ? 0 : which == STD_OUTPUT_HANDLE ? 1 : which == STD_ERROR_HANDLE ? 2 : -1;
    if (fd < 0 || fcntl(fd, F_GETFD) == -1) return INVALID_HANDLE_VALUE;
    return reinterpret_cast<HANDLE>(kStdBase + fd);
}

// The process already has the console it was started from.
BOOL AttachConsole(DWORD) { return FALSE; }

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED) {
    int stream = kernel::StreamDescriptor(file);
    if (stream >= 0) return kernel::WriteStream(stream, buffer, count, written);
    int fd = Descriptor(file);
    if (written) *written = 0;
    if (fd != 1 && fd != 2) return FALSE;
    // Console text, shown as every text is: its paths in the host's form,
    // UTF-8, no control character but line feed and tab (text_codes.h).
    std::string text =
        text_codes::ShownText(display_paths::WithLinuxPaths(std::string(static_cast<const char*>(buffer), count)));
    if (holding) {
        if (!held.empty() && held.back().first == fd)
            held.back().second += text;
        else
            held.emplace_back(fd, text);
    } else if (!Write(fd, text.data(), text.size())) {
        return FALSE;
    }
    if (written) *written = count;
    return TRUE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED) {
    if (read) *read = 0;
    if (Descriptor(file) != 0) return FALSE;
    std::fflush(stdout);  // a question is seen before its answer is read
    ssize_t n;
    do n = ::read(0, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) return FALSE;
    if (read) *read = static_cast<DWORD>(n);
    return TRUE;
}

BOOL GetConsoleMode(HANDLE console, LPDWORD mode) {
    int fd = Descriptor(console);
    termios t;
    if (fd < 0 || !isatty(fd) || tcgetattr(fd, &t) != 0) return FALSE;
    *mode = ((t.c_lflag & ECHO) ? ENABLE_ECHO_INPUT : 0) | ((t.c_lflag & ICANON) ? ENABLE_LINE_INPUT : 0);
    return TRUE;
}

BOOL SetConsoleMode(HANDLE console, DWORD mode) {
    int fd = Descriptor(console);
    termios t;
    if (fd < 0 || !isatty(fd) || tcgetattr(fd, &t) != 0) return FALSE;
    t.c_lflag = (mode & ENABLE_ECHO_INPUT) ? (t.c_lflag | ECHO) : (t.c_lflag & ~static_cast<tcflag_t>(ECHO));
    t.c_lflag = (mode & ENABLE_LINE_INPUT) ? (t.c_lflag | ICANON) : (t.c_lflag & ~static_cast<tcflag_t>(ICANON));
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

void LayerHoldConsoleOutput(bool hold) {
    holding = hold;
    if (hold) return;
    std::vector<std::pair<int, std::string>> out;
    out.swap(held);
    for (const auto& [fd, text] : out) Write(fd, text.data(), text.size());
}
