// The process start-up of the Windows build: libraries from the system
// folder only, the single-instance rule, WinMain, then the program that
// WinExec made, whose failing exit status becomes the process's.
#include "platform/win32/layer.h"

namespace {

// The command line after the program's name, as WinMain receives it.
LPSTR CommandTail() {
    LPSTR line = GetCommandLineA();
    bool quoted = false;
    for (; *line && (quoted || (*line != ' ' && *line != '\t')); ++line)
        if (*line == '"') quoted = !quoted;
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

int ShowCommand() {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
}

}  // namespace

int main() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    HINSTANCE previous = Win32AcquireInstance();
    int result = WinMain(GetModuleHandleW(NULL), previous, CommandTail(), ShowCommand());
    Win32ReleaseInstance();
    // A failing program's status is the process's; one that succeeded
    // leaves the run's own (10 when an entry was skipped on the way).
    int started = Win32RunStartedProgram();
    return started > 0 ? started : result;
}
