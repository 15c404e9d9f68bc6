// What 64-bit Windows lacks of the 16-bit Windows and DOS operations the
// system calls, and the few Win32 operations whose own form does not keep
// the contract the system relies on; implemented by platform/win32 on the
// real API. Included by platform/winapi.h right after <windows.h>.
#pragma once

#include <direct.h>  // _getdcwd, _mkdir, _getdrive, _chdrive of the C run time
#include <io.h>      // _unlink; the DOS attribute bits

#include <cstdint>

// Procedure instances are plain procedures; these trip no unused-value
// warning (the Windows headers' FreeProcInstance does).
#undef MakeProcInstance
#undef FreeProcInstance
#define MakeProcInstance(proc, instance) (proc)
#define FreeProcInstance(proc) ((void)(proc))

// Resources. The archive travels after the PE image in the appended-resource
// format (docs/resources.md), not as a PE resource, so that the builder
// and its tools are the same for both platforms: FindResource and
// SizeofResource look there (dialogs and icons stay real PE resources),
// AccessResource opens the program file at the resource's first byte.
HRSRC SfxFindResource(HINSTANCE instance, LPCSTR name, LPCSTR type);
DWORD SfxSizeofResource(HINSTANCE instance, HRSRC resource);
HFILE AccessResource(HINSTANCE instance, HRSRC resource);
#undef FindResource
#define FindResource SfxFindResource
#define SizeofResource SfxSizeofResource

// Libraries come from the system folder only: a plain LoadLibrary looks in
// the program's own folder first, where anyone may have left a DLL of the
// name asked for.
inline HMODULE SfxLoadSystemLibrary(LPCSTR name) { return LoadLibraryExA(name, NULL, LOAD_LIBRARY_SEARCH_SYSTEM32); }
#undef LoadLibrary
#define LoadLibrary SfxLoadSystemLibrary

// WinExec with the contract of the Linux build: the program is made at the
// call (so its result tells whether it can start: below 32 it cannot), runs
// once the extractor's dialog is gone, and its exit status becomes the
// extractor's (platform/win32/main.cpp).
// A program named with a directory part is started by that path (".exe"
// added when it has no extension), never looked for elsewhere.
UINT SfxWinExec(LPCSTR commandLine, UINT show);
#define WinExec SfxWinExec
// Beyond Windows 3.1: WinExec whose program starts with `directory` (null:
// the caller's current directory, as WinExec) as its current directory.
// The program is found as WinExec finds it, from the caller's current
// directory. 3 (path not found) when `directory` is no directory.
UINT WinExecIn(LPCSTR commandLine, UINT show, LPCSTR directory);

// WriteFile that gives a console the UTF-8 text as its characters
// (console.cpp); files and pipes get the bytes.
BOOL SfxWriteFile(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
#define WriteFile SfxWriteFile

#include "platform/dos_services.h"

// The folder a run writes into ("" the current directory; NULL ends it).
// Below it nothing is written, made, deleted or given attributes through a
// link: a name is acted on only when the folders leading to it are real
// folders below the target (no reparse point, and the name the system
// gives the open folder is the one asked for: Wine shows a Unix link as
// the file or folder it leads to), a link or a file with other names where
// a file is created is replaced (refused when it cannot be told from what
// it leads to), and a folder that is a reparse point is no folder to the
// find service. The target itself is taken as given. 0, or an error code
// when it is no folder.
unsigned _sfx_settarget(const char* path);
// The run's temporary folder: a fresh folder under %TEMP% (made new, never
// one that was there; it takes %TEMP%'s rights, the user's own), its path
// ending in a backslash in `folder` (`size` bytes). Unless `keep` is
// non-zero the start-up code removes it with everything in it once the
// started program has ended, never through a link (temp_folder.cpp).
// 0, or an error code.
unsigned _sfx_maketemp(char* folder, unsigned size, int keep);
HFILE SfxCreateFile(LPCSTR path, int attribute);
int SfxUnlink(const char* path);
int SfxMkdir(const char* path);
// CreateFile for the progress file, which lies outside the target: the
// last name is never followed when it is a link. The file is opened
// without being cut (OPEN_ALWAYS) and refused, before anything is written,
// when it is a reparse point or Windows gives the open file another name
// than the one asked for (a Unix link under Wine). The folders leading to
// it are taken as given.
HANDLE SfxCreateFileNoLink(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                           DWORD flags, HANDLE templateFile);
#undef CreateFile
#define CreateFile SfxCreateFileNoLink
#define _lcreat SfxCreateFile
#define _unlink SfxUnlink
#define _mkdir SfxMkdir
