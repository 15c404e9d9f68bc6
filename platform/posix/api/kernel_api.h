// KERNEL and DOS services of the layer: resources in the program file,
// files, memory, module name, program start, libraries, strings, and the
// DOS file-system services under their classic run-time names.
#pragma once

#include "platform/posix/api/win_types.h"

// Resources appended to the program file (docs/resources.md).
HRSRC FindResourceA(HINSTANCE instance, LPCSTR name, LPCSTR type);
HFILE AccessResource(HINSTANCE instance, HRSRC resource);
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);
#define FindResource FindResourceA

// Files. Handles are never 0; -1 (HFILE_ERROR) is failure.
HFILE _lcreat(LPCSTR path, int attribute);
HFILE _lopen(LPCSTR path, int mode);
UINT _lread(HFILE file, LPVOID buffer, UINT count);
UINT _lwrite(HFILE file, LPCSTR buffer, UINT count);
LONG _llseek(HFILE file, LONG offset, int origin);
HFILE _lclose(HFILE file);
// Why the last failed call failed (read from errno): ERROR_DISK_FULL for a
// full file system or quota (ENOSPC, EDQUOT: no room, or no inode left),
// ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT (a read-only file system),
// ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND, ERROR_FILE_EXISTS, else
// ERROR_GEN_FAILURE; ERROR_SUCCESS when nothing failed.
DWORD GetLastError();

// Memory.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);

// The program itself.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
#define GetModuleFileName GetModuleFileNameA
UINT WinExec(LPCSTR commandLine, UINT show);
// Beyond Windows 3.1: WinExec whose program starts with `directory` (a DOS
// path; null: the caller's current directory, as WinExec) as its current
// directory. The program is found as WinExec finds it, from the caller's
// current directory. 3 (path not found) when `directory` is no directory.
UINT WinExecIn(LPCSTR commandLine, UINT show, LPCSTR directory);
UINT SetErrorMode(UINT mode);
DWORD GetCurrentThreadId();

// The console: the standard handles of the process (-1 when one is closed).
// Console text written while the terminal front-end holds the screen is
// kept and written when it gives the terminal back.
HANDLE GetStdHandle(DWORD which);
BOOL AttachConsole(DWORD processId);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
// On a terminal: ENABLE_ECHO_INPUT and ENABLE_LINE_INPUT of its modes.
// FALSE for a handle that is no terminal.
BOOL GetConsoleMode(HANDLE console, LPDWORD mode);
BOOL SetConsoleMode(HANDLE console, DWORD mode);

// Handles of descriptors and files for writing (progress records). A
// handle of these kinds is written with WriteFile as bytes, unchanged (no
// console treatment), and never raises SIGPIPE: a write to a pipe whose
// reader has gone fails.
#define NO_ERROR 0
#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003
#define HANDLE_FLAG_INHERIT 0x00000001
#define PIPE_WAIT 0x00000000
#define PIPE_NOWAIT 0x00000001
#define GENERIC_WRITE 0x40000000
#define FILE_SHARE_READ 0x00000001
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_ALWAYS 4
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
// The C run time's handle of descriptor `fd`: -1 when it is not open for
// writing (the layer hands out handles of descriptors for writing only).
std::intptr_t _get_osfhandle(int fd);
// GENERIC_WRITE only, CREATE_NEW, CREATE_ALWAYS or OPEN_ALWAYS. The last
// name is never followed when it is a link (FILE_FLAG_OPEN_REPARSE_POINT
// or not), and only a plain file or a FIFO that the user owns is opened
// (a FIFO with nobody reading it is refused); CREATE_ALWAYS empties the
// file after those checks. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
#define CreateFile CreateFileA
BOOL SetEndOfFile(HANDLE file);
BOOL CloseHandle(HANDLE handle);
// FILE_TYPE_DISK (a plain file, a folder, a block device), FILE_TYPE_CHAR
// (a terminal or other character device), FILE_TYPE_PIPE (a pipe, a FIFO,
// a socket); FILE_TYPE_UNKNOWN with a failure's GetLastError for a handle
// that is none. Handles of descriptors and files only.
DWORD GetFileType(HANDLE file);
// HANDLE_FLAG_INHERIT: whether programs the process starts get it
// (FD_CLOEXEC).
BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags);
// The wait mode of a pipe's handle (`mode` PIPE_WAIT or PIPE_NOWAIT; the
// other arguments must be null). Under PIPE_NOWAIT, WriteFile of at most
// 4,096 bytes writes all of them or, when the pipe would make it wait,
// none (TRUE, 0 written), as Windows does; unlike Windows, a pipe that
// holds half its capacity or more unread counts as full then, so that what
// is written without waiting never takes the room the waiting writes need.
// The mode is the handle's own: the descriptor, which other processes may
// share, is not made non-blocking. FALSE for a handle that is no pipe.
BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode, LPDWORD maxCollectionCount, LPDWORD collectDataTimeout);
// Milliseconds since an arbitrary start (a monotonic clock), wrapping
// after 49.7 days.
DWORD GetTickCount();

// The free space of the file system that holds `directory` (an existing
// directory; null: the current one). Tests set the figure with
// LayerSetFreeSpace (hooks/test_hooks.h).
BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree);
#define GetDiskFreeSpaceEx GetDiskFreeSpaceExA

// Libraries: only those built into the layer or registered by a test.
HMODULE LoadLibraryA(LPCSTR name);
#define LoadLibrary LoadLibraryA
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// Strings and memory blocks, as the Windows headers give them.
int lstrlenA(LPCSTR text);
LPSTR lstrcpyA(LPSTR to, LPCSTR from);
LPSTR lstrcpynA(LPSTR to, LPCSTR from, int size);
LPSTR lstrcatA(LPSTR to, LPCSTR from);
int lstrcmpA(LPCSTR a, LPCSTR b);
int lstrcmpiA(LPCSTR a, LPCSTR b);
int wsprintfA(LPSTR buffer, LPCSTR format, ...);
#define lstrlen lstrlenA
#define lstrcpy lstrcpyA
#define lstrcpyn lstrcpynA
#define lstrcat lstrcatA
#define lstrcmp lstrcmpA
#define lstrcmpi lstrcmpiA
#define wsprintf wsprintfA
void CopyMemory(void* to, const void* from, std::size_t count);
void MoveMemory(void* to, const void* from, std::size_t count);
void FillMemory(void* to, std::size_t count, BYTE value);
void ZeroMemory(void* to, std::size_t count);
// Zeroes even when the compiler could prove the bytes are never read again.
void SecureZeroMemory(void* to, std::size_t count);

// DOS file-system services (INT 21h through the run-time's wrappers).
#define _A_NORMAL 0x00
#define _A_RDONLY 0x01
#define _A_HIDDEN 0x02
#define _A_SYSTEM 0x04
#define _A_VOLID 0x08
#define _A_SUBDIR 0x10
#define _A_ARCH 0x20

#include "platform/dos_services.h"
char* _getdcwd(int drive, char* buffer, int size);
int _mkdir(const char* path);
int _rmdir(const char* path);
int _unlink(const char* path);

// An open file's times and attributes, as Windows sets them by handle
// (FileBasicInfo only). A time of 0 is left as it is (creation and change
// times always are); attributes 0 are left as they are, FILE_ATTRIBUTE_NORMAL
// clears them; otherwise read-only, hidden, system and archive as
// _dos_setfileattr gives them. A handle from _lcreat or _lopen is passed as
// (HANDLE)(INT_PTR)hfile.
#define FILE_ATTRIBUTE_READONLY 0x01
#define FILE_ATTRIBUTE_HIDDEN 0x02
#define FILE_ATTRIBUTE_SYSTEM 0x04
#define FILE_ATTRIBUTE_ARCHIVE 0x20
#define FILE_ATTRIBUTE_NORMAL 0x80
enum FILE_INFO_BY_HANDLE_CLASS { FileBasicInfo = 0 };
struct FILE_BASIC_INFO {
    LARGE_INTEGER CreationTime;  // FILETIME counts: 100 ns since 1601, UTC
    LARGE_INTEGER LastAccessTime;
    LARGE_INTEGER LastWriteTime;
    LARGE_INTEGER ChangeTime;
    DWORD FileAttributes;
};
BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD size);

// Beyond DOS: gives a created file (or directory) the Unix permission bits
// of an entry made on Unix (read, write and execute for owner, group and
// others, less the process's umask; set-user-ID, set-group-ID and sticky
// are never set). Call it
// after _dos_setfileattr, which would otherwise change the write bits
// again. 0 on success, else a DOS error code (2 not found, 5 refused).
unsigned _sfx_setunixmode(const char* path, unsigned mode);
// The same on an open file (refused, as by name, when it was opened through
// a symbolic link); 6 for a handle that is none.
unsigned _sfx_fsetunixmode(HFILE file, unsigned mode);

// Beyond DOS: names the folder a run writes into ("" the current directory;
// the end of the run or NULL ends it). Below it no symbolic link is ever
// followed: each name is reached from that folder through real folders
// only, so a call on a name behind a link fails (a DOS error, HFILE_ERROR
// or -1); a link, a file with other hard links, or any other thing that is
// not a plain file of its own, found where a file is created, is replaced
// by the new file, never written through; attributes and modes are never
// set through a link. The folder itself is taken as given, links and all.
// 0, or a DOS error code when it cannot be opened.
unsigned _sfx_settarget(const char* path);

// Beyond DOS: makes the run's temporary folder, a fresh folder only this
// user may enter (mode 0700, made as mkdtemp makes one: a name nobody can
// guess, never one that was there), in the first place that lets programs
// run: $TMPDIR (else /tmp), $XDG_RUNTIME_DIR, the program's own folder; a
// place on a file system mounted noexec is passed over. Its DOS path, ending
// in a backslash, goes to `folder` (`size` bytes). Unless `keep` is
// non-zero, the layer removes it with everything in it when the process
// ends: after the program WinExec queued has ended, at exit, and on SIGINT,
// SIGTERM or SIGHUP (a program running then gets the signal and is waited
// for first). A link in it is removed itself, never followed. 0, or a DOS
// error code: 5 when no place serves, 8 when the name does not fit.
unsigned _sfx_maketemp(char* folder, unsigned size, int keep);

// The program's entry point, defined by the program and called by the
// layer's start-up code with the instance, the previous instance, the
// command line and the show command.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
