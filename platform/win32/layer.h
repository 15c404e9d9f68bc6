// What the parts of the Windows layer share with each other and with its
// start-up code; not seen by the system's code.
#pragma once

#include "platform/winapi.h"

struct ResourceDirectory;

// The program file's full path (a static buffer), never from the command
// line. Tests may name another file.
const wchar_t* Win32ModulePath();
void Win32SetModulePath(const wchar_t* path);

// The resource directory of an open file: the trailer before a certificate
// table that signing appended, if any.
bool Win32ReadResourceDirectory(HANDLE file, ResourceDirectory* directory);

// The single-instance rule: a named mutex made from the program file's full
// path. Returns NULL for the first copy, a non-null previous instance when
// another copy of the same file runs. The mutex lives until the release.
HINSTANCE Win32AcquireInstance();
void Win32ReleaseInstance();
// The mutex name for a program path (upper-cased, then hashed), in `name`
// of at least 64 characters.
void Win32InstanceName(const wchar_t* path, wchar_t* name);

// Lets the program that WinExec made run, waits for it, and returns its
// exit status; -1 when WinExec made none.
int Win32RunStartedProgram();

// Removes the run's temporary folder (_sfx_maketemp), unless it was kept:
// files still held open are tried again for five seconds. The count of
// things left, named (UTF-8, one a line, cut to `size`) in `leftNames`.
int Win32EndTempFolder(char* leftNames, int size);
// The random source of the temporary folder's names: BCryptGenRandom while
// null; a test sets one that fails or repeats.
extern NTSTATUS(WINAPI* win32TestRandomSource)(BCRYPT_ALG_HANDLE algorithm, PUCHAR buffer, ULONG bufferSize,
                                               ULONG flags);

// Below the run's target (_sfx_settarget, target.cpp): whether a path lies
// there, and whether a service may act on it by name (it is reached through
// real folders as named and is no link; true outside the target).
bool Win32BelowTarget(const char* path);
bool Win32MayTouch(const char* path);

// The name the system gives an open file or folder (its DOS form), "\\?\"
// taken off ("\\?\UNC\" given as "\\"); false when it does not fit in
// `size` characters. Names are the same as Windows compares them: ASCII
// letters in either case, '/' as '\' (final_path.cpp).
bool Win32FinalPath(HANDLE handle, char* out, DWORD size);
bool Win32FinalPath(HANDLE handle, wchar_t* out, DWORD size);
bool Win32SameName(const char* a, const char* b);
bool Win32SameName(const wchar_t* a, const wchar_t* b);
