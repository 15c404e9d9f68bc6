// WinExec with the contract of the Linux build: the program is made at the
// call, suspended, so that the result says whether it can start; it runs
// once the extractor's dialog is gone, and the start-up code waits for it.
#include "platform/win32/layer.h"

#include "format/command_words.h"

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

// The program's name holds a directory part (or a drive).
bool HasDirectory(const char* name) {
    for (; *name; ++name)
        if (*name == '\\' || *name == '/' || *name == ':') return true;
    return false;
}

// The last part of a path holds a dot.
bool HasExtension(const char* path) {
    const char* dot = NULL;
    for (; *path; ++path) {
        if (*path == '\\' || *path == '/') dot = NULL;
        if (*path == '.') dot = path;
    }
    return dot != NULL;
}

}  // namespace

UINT SfxWinExec(LPCSTR commandLine, UINT show) { return WinExecIn(commandLine, show, NULL); }

UINT WinExecIn(LPCSTR commandLine, UINT show, LPCSTR directory) {
    if (started.hProcess) return 0;  // one program per run
    // CreateProcess may write into the command line it is given.
    static char line[1024];
    if (lstrlenA(commandLine) >= static_cast<int>(sizeof line)) return 11;
    lstrcpyA(line, commandLine);
    static char folder[MAX_PATH];
    if (directory) {
        DWORD length = GetFullPathNameA(directory, MAX_PATH, folder, NULL);
        DWORD attributes = length > 0 && length < MAX_PATH ? GetFileAttributesA(folder) : INVALID_FILE_ATTRIBUTES;
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return 3;
    }
    // A program named with a directory part is that file: its full path is
    // the application, so nothing is searched (a bare name would be looked
    // for in this program's own folder first).
    static char program[MAX_PATH];
    static char application[MAX_PATH];
    const char* cursor = commandLine;
    bool cut = false;
    bool named = NextCommandWord(&cursor, program, sizeof program, true, &cut);
    if (cut) return 11;
    const char* path = NULL;
    if (named && program[0] != '\0' && HasDirectory(program)) {
        DWORD length = GetFullPathNameA(program, MAX_PATH - 4, application, NULL);
        if (length == 0 || length >= MAX_PATH - 4) return 3;
        if (!HasExtension(application)) lstrcatA(application, ".exe");
        path = application;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    if (!CreateProcessA(path, line, NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, directory ? folder : NULL, &startup,
                        &started)) {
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
