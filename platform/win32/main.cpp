// The process start-up of the Windows build: libraries from the system
// folder only, the single-instance rule, WinMain, then the program that
// WinExec made, whose failing exit status becomes the process's, and the
// removal of the run's temporary folder after it.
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

// The extractor's status for a run that left something behind (10 in
// run/exit_status.h, which the layer does not see).
constexpr int kCompletedWithWarnings = 10;

// Where the run's console text goes (its standard error, else the console
// it was started from), else a box.
void TellLeftovers(const char* names) {
    static char text[2200];
    lstrcpyA(text, "Warning: these could not be removed from the temporary folder (still in use, or links the\n"
             "system shows as what they lead to):\n");
    lstrcatA(text, names);
    lstrcatA(text, "\n");
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if ((error == NULL || error == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS))
        error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (error != NULL && error != INVALID_HANDLE_VALUE &&
        WriteFile(error, text, static_cast<DWORD>(lstrlenA(text)), &written, NULL))
        return;
    MessageBoxA(NULL, text, "Self-Extractor", MB_ICONWARNING | MB_OK);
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
    int status = started > 0 ? started : result;
    // The run's temporary folder goes once the program has ended.
    static char left[2048];
    if (Win32EndTempFolder(left, sizeof left) > 0) {
        TellLeftovers(left);
        if (status == 0) status = kCompletedWithWarnings;
    }
    return status;
}
