// Shared internals of the layer's kernel side. Not for the system's code.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/posix/api/win_types.h"

namespace kernel {

// DOS path -> absolute host path: drive C: or a leading separator is the
// host root, anything else is relative to the current directory; both
// separators; "." and ".." resolved; every name exactly as spelled, its
// bytes unchanged. False for another drive. Looks at nothing on disk.
bool MapPath(const char* dosPath, std::string* hostPath);
// The same, with the lstat of the result when it exists (`exists`), so
// callers need not look again; when it does not, errno is that lstat's
// (ENOENT for a name known to be absent).
bool MapPath(const char* dosPath, std::string* hostPath, struct stat* linkStat, bool* exists);
// The same, with where the path lies (Locate below); inside the target the
// status is the last name's own, reached without following a link.
struct Place;
bool MapPath(const char* dosPath, std::string* hostPath, struct stat* linkStat, bool* exists, Place* place);
// The stat of an existing path from its lstat: the same unless it is a link.
bool FollowLink(const std::string& hostPath, const struct stat& linkStat, struct stat* st);

// The target of a run (_sfx_settarget): below it no symbolic link is
// followed. A path inside it is reached through its parent folder, opened
// from the target one name at a time without following links; the target
// itself is taken as given.
struct Place {
    int dir = AT_FDCWD;        // the parent folder, or AT_FDCWD outside the target
    const char* leaf = "";     // its last name; outside the target the whole host path
    bool confined = false;     // inside the target: act on `leaf` itself, never through it
    bool cached = false;       // `dir` is the folder kept from an earlier call
};
// False, errno set, when the folders leading to a path inside the target
// cannot all be opened without following a link (ELOOP, ENOTDIR, ENOENT).
// `place.leaf` points into `hostPath`, which must outlive it.
bool Locate(const std::string& hostPath, Place* place);
// The same with the status of the last name itself (`exists`, errno as
// lstat's when it does not).
bool LocateAndLook(const std::string& hostPath, Place* place, struct stat* linkStat, bool* exists);
// A path for calls without an *at form: through the parent folder's handle
// inside the target (use the calls that do not follow the last name), the
// host path itself outside.
std::string PathThrough(const Place& place);
// The kept parent folder no longer holds (a folder removed, or gone).
void ForgetPlaces();
// Takes a folder (followed, links and all) as the target; false, errno set,
// when it cannot be opened.
bool SetTarget(const std::string& hostPath);
void ClearTarget();
// Tests: the walk one name at a time, as on a kernel without openat2.
void WalkNameByName(bool on);

// The layer's own creations and removals.
void NoteDirectoryMade(const std::string& hostPath);
void NoteCreated(const std::string& hostPath);
void NoteRemoved(const std::string& hostPath);
// Inside a directory the layer made, a name it did not put there is known
// to be absent (no look on disk). A name it put there and found missing
// (NoteMissing) ends that trust; runs begin and end without it.
bool KnownAbsent(const std::string& hostPath);
void NoteMissing(const std::string& hostPath);
// Files and directories the layer made that have no DOS attributes stored
// yet (the last file made, the 64 directories made or walked through
// last): reading their extended attribute can be spared.
void NoteFreshFile(const std::string& hostPath);
bool HasNoStoredAttributes(const std::string& hostPath);
void NoteAttributesStored(const std::string& hostPath);

// Open-file handles given to the program: never 0, close-on-exec. Each
// keeps its position (reads and writes are positioned), the host path it
// was opened by, and whether the layer created the file when opening it.
struct OpenFile {
    off_t position = 0;
    std::string hostPath;
    bool throughLink = false;  // opened by a name that is a symbolic link
    bool holdsState = false;   // the program's archive: its close ends the hold
    bool modeKnown = false;    // `mode` is the file's, as last seen or set
    mode_t mode = 0;
};
int AdoptHandle(int fd, off_t position, const std::string& hostPath, bool throughLink = false);
// The process state held while the program's archive is open (from
// AccessResource to its _lclose): what only the process itself could change,
// the current directory and the umask, is read once and held, since the
// program does not change them meanwhile; the target and the folders made
// are forgotten when the hold begins and ends.
void HoldProcessState();
void ReleaseProcessState();
bool ProcessStateHeld();
// Counts holds begun and ended: a value read once stays good while it is the same.
unsigned long HoldGeneration();
// The process's umask; read once while the state is held.
mode_t ProcessUmask();
bool IsHandle(int handle);
// The descriptor of a handle of _get_osfhandle or CreateFileA (-1: none),
// and WriteFile on it (streams.cpp).
int StreamDescriptor(HANDLE handle);
BOOL WriteStream(int fd, LPCVOID buffer, DWORD count, LPDWORD written);
OpenFile* FindHandle(int handle);

// The program's own file on the host.
std::string ModuleHostPath();

// DOS time and date words of a host time, and back (local time).
void HostTimeToDos(time_t t, unsigned* date, unsigned* time);
time_t DosToHostTime(unsigned date, unsigned time);

// DOS attribute word of an existing file (read-only from the write bits;
// hidden, system, archive from user.DOSATTRIB; directory from the type).
unsigned HostAttributes(const std::string& hostPath, const struct stat& st, const Place* place = nullptr);
// Applies hidden, system and archive (and read-only) to an open file's or a
// path's user.DOSATTRIB; fd < 0 uses the path (`place`, when given, says
// where it is: inside the target the attribute of the name itself).
void StoreDosAttributes(int fd, const std::string& hostPath, unsigned attributes, bool isDirectory,
                        const Place* place = nullptr);

// The run's temporary folder (temp_folder.cpp). The places it may go, in
// order: $TMPDIR (else /tmp), $XDG_RUNTIME_DIR, the program's own folder.
std::vector<std::string> TempCandidates(const char* tmpdir, const char* runtime, const std::string& programPath);
// A place serves when it is a folder this process may write in on a file
// system that lets programs run (statvfs: no ST_NOEXEC).
bool LetsProgramsRun(const char* hostPath);
bool PlaceServes(const std::string& place);
// Removes `name` in the folder `parent` with everything in it, never
// through a link (a link is removed itself); safe in a signal handler.
// The count of things it could not remove.
int RemoveTree(int parent, const char* name);
// The program the layer waits for (0: none): signals are passed on to it.
void NoteRunningChild(int pid);
// The folder is made and removed at the process's end.
bool TempFolderWatched();
// Removes it now (when not kept); the count of things left.
int RemoveTempFolder();

// The seams the test hooks fill in (test_hooks.cpp, linked into test
// programs alone); null in the shipped program. testRefuseAllocation: true
// makes this GlobalAlloc fail. testFreeBytes: the free figure
// GetDiskFreeSpaceEx reports on every file system.
extern bool (*testRefuseAllocation)();
extern long long (*testFreeBytes)();
// testLetsProgramsRun: whether a folder's file system lets programs run.
extern bool (*testLetsProgramsRun)(const char* hostPath);

}  // namespace kernel
