// The single-instance rule on Windows, where the previous-instance handle
// is always null: a named mutex made from the program file's full path.
#include <cwchar>

#include "platform/win32/layer.h"

namespace {

HANDLE instanceMutex;
wchar_t modulePath[32768];

}  // namespace

void Win32SetModulePath(const wchar_t* path) {
    modulePath[0] = L'\0';
    if (path && wcslen(path) < sizeof modulePath / sizeof modulePath[0]) wcscpy(modulePath, path);
}

const wchar_t* Win32ModulePath() {
    wchar_t* path = modulePath;
    if (path[0] == L'\0') {
        DWORD size = sizeof modulePath / sizeof modulePath[0];
        DWORD length = GetModuleFileNameW(NULL, path, size);
        if (length >= size) length = 0;
        path[length] = L'\0';
    }
    return path;
}

// Windows names files without regard to case, so the path is folded first;
// a hash keeps the name within the limit of object names whatever the
// path's length (64-bit FNV-1a).
void Win32InstanceName(const wchar_t* path, wchar_t* name) {
    unsigned long long hash = 14695981039346656037ull;
    for (const wchar_t* c = path; *c; ++c) {
        wchar_t folded[2] = {*c, L'\0'};
        CharUpperW(folded);
        hash ^= static_cast<unsigned short>(folded[0]);
        hash *= 1099511628211ull;
    }
    swprintf(name, 64, L"Local\\sfxkit-instance-%016llx", hash);
}

HINSTANCE Win32AcquireInstance() {
    wchar_t name[64];
    Win32InstanceName(Win32ModulePath(), name);
    instanceMutex = CreateMutexW(NULL, FALSE, name);
    if (instanceMutex && GetLastError() == ERROR_ALREADY_EXISTS) return GetModuleHandleW(NULL);
    return NULL;
}

void Win32ReleaseInstance() {
    if (instanceMutex) CloseHandle(instanceMutex);
    instanceMutex = NULL;
}
