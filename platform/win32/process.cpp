// WinExec with the contract of the Linux build: the program is made at the
// call, suspended, so that the result says whether it can start; it runs
// once the extractor's dialog is gone, and the start-up code waits for it.
#include "platform/win32/layer.h"

namespace {

PROCESS_INFORMATION started;

// WinExec's error numbers below 32.
UINT StartError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return 2;
        case ERROR_PATH_NOT_FOUND: return 3;
        case ERROR_ACCESS_DENIED: return 5;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return 0;
        default: return 11;  // not a program Windows can start
    }
}

}  // namespace

UINT SfxWinExec(LPCSTR commandLine, UINT show) {
    if (started.hProcess) return 0;  // one program per run
    // CreateProcess may write into the command line it is given.
    static char line[1024];
    if (lstrlenA(commandLine) >= static_cast<int>(sizeof line)) return 11;
    lstrcpyA(line, commandLine);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, NULL, &startup, &started)) {
        UINT error = StartError(GetLastError());
        ZeroMemory(&started, sizeof started);
        return error;
    }
    return 33;
}

int Win32RunStartedProgram() {
    if (!started.hProcess) return -1;
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    ZeroMemory(&started, sizeof started);
    return static_cast<int>(status);
}
