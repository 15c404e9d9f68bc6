// Shared internals of the layer's kernel side. Not for the system's code.
#pragma once

#include <sys/stat.h>

#include <string>

namespace kernel {

// DOS path -> absolute host path: drive C: or a leading separator is the
// host root, anything else is relative to the current directory; both
// separators; "." and ".." resolved; every name exactly as spelled, its
// bytes unchanged. False for another drive. Looks at nothing on disk.
bool MapPath(const char* dosPath, std::string* hostPath);
// The same, with the lstat of the result when it exists (`exists`), so
// callers need not look again; when it does not, errno is that lstat's.
bool MapPath(const char* dosPath, std::string* hostPath, struct stat* linkStat, bool* exists);
// The stat of an existing path from its lstat: the same unless it is a link.
bool FollowLink(const std::string& hostPath, const struct stat& linkStat, struct stat* st);

// The layer's own creations and removals.
void NoteDirectoryMade(const std::string& hostPath);
void NoteRemoved(const std::string& hostPath);
// Files and directories the layer made that have no DOS attributes stored
// yet (the last file made, the 64 directories made or walked through
// last): reading their extended attribute can be spared.
void NoteFreshFile(const std::string& hostPath);
bool HasNoStoredAttributes(const std::string& hostPath);
void NoteAttributesStored(const std::string& hostPath);

// Open-file handles given to the program: never 0, close-on-exec.
int AdoptHandle(int fd);
bool IsHandle(int handle);

// The program's own file on the host.
std::string ModuleHostPath();

// DOS time and date words of a host time, and back (local time).
void HostTimeToDos(time_t t, unsigned* date, unsigned* time);
time_t DosToHostTime(unsigned date, unsigned time);

// DOS attribute word of an existing file (read-only from the write bits;
// hidden, system, archive from user.DOSATTRIB; directory from the type).
unsigned HostAttributes(const std::string& hostPath, const struct stat& st);
// Applies hidden, system and archive (and read-only) to an open file's or a
// path's user.DOSATTRIB; fd < 0 uses the path.
void StoreDosAttributes(int fd, const std::string& hostPath, unsigned attributes, bool isDirectory);

}  // namespace kernel
