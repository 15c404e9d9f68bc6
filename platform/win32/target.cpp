// Below the run's target nothing is written, made, deleted or given
// attributes through a link (win16_extras.h): the services the system
// calls with names inside the target look at what they would act on first.
#include <errno.h>

#include <cstring>

#include "platform/win32/layer.h"
#include "platform/winapi.h"

// The run time's own services, for names outside the target.
#undef _lcreat
#undef _unlink
#undef _mkdir

namespace {

constexpr DWORD kRefused = ERROR_CANT_ACCESS_FILE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Opens a name itself, a link or a folder as much as a file.
constexpr DWORD kOpenItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// The target as given (its full path, no trailing separator but at a root)
// and as the system names the folder it opens.
char given[MAX_PATH];
int givenLength = 0;
char reached[MAX_PATH + 8];
bool targetSet = false;

enum Where { OUTSIDE, INSIDE, UNKNOWN };

// A name's full path, and where its part below the target begins.
struct Name {
    char full[MAX_PATH];
    int relative;  // offset of the first name below the target
    int parent;    // offset of the separator before the last name
};

Where Locate(const char* path, Name* name) {
    if (!targetSet) return OUTSIDE;
    DWORD n = GetFullPathNameA(path, MAX_PATH, name->full, NULL);
    if (n == 0 || n >= MAX_PATH) return UNKNOWN;
    bool root = given[givenLength - 1] == '\\';
    int start = root ? givenLength : givenLength + 1;
    if (static_cast<int>(n) <= start) return OUTSIDE;
    char saved = name->full[givenLength];
    name->full[givenLength] = '\0';
    bool under = Win32SameName(name->full, given) && (root || saved == '\\');
    name->full[givenLength] = saved;
    if (!under) return OUTSIDE;
    name->relative = start;
    name->parent = static_cast<int>(std::strrchr(name->full, '\\') - name->full);
    return INSIDE;
}

// Whether an open handle was reached as named: the system's name for it is
// the target's followed by the names below it, up to `length`.
bool ReachedAsNamed(HANDLE handle, const Name& name, int length) {
    char final[MAX_PATH + 8];
    char expected[2 * MAX_PATH + 8];
    if (!Win32FinalPath(handle, final, sizeof final)) return false;
    std::strcpy(expected, reached);
    std::size_t at = std::strlen(expected);
    if (at == 0 || expected[at - 1] != '\\') expected[at++] = '\\';
    std::memcpy(expected + at, name.full + name.relative, static_cast<std::size_t>(length - name.relative));
    expected[at + static_cast<std::size_t>(length - name.relative)] = '\0';
    return Win32SameName(final, expected);
}

// The folder a name lies in: the target itself, or a real folder below it
// reached as named. False, last error set, otherwise.
bool ParentReached(const Name& name) {
    if (name.parent < name.relative) return true;
    char folder[MAX_PATH];
    std::memcpy(folder, name.full, static_cast<std::size_t>(name.parent));
    folder[name.parent] = '\0';
    HANDLE handle = CreateFileA(folder, FILE_READ_ATTRIBUTES, kShareAll, NULL, OPEN_EXISTING, kOpenItself, NULL);
    if (handle == INVALID_HANDLE_VALUE) return false;  // missing: the caller's error
    BY_HANDLE_FILE_INFORMATION info;
    bool real = GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && ReachedAsNamed(handle, name, name.parent);
    CloseHandle(handle);
    if (!real) SetLastError(kRefused);
    return real;
}

// What stands at a name inside the target, opened itself for a look (and
// for deleting when it can be).
HANDLE OpenItself(const Name& name) {
    HANDLE handle = CreateFileA(name.full, DELETE | FILE_READ_ATTRIBUTES, kShareAll, NULL, OPEN_EXISTING, kOpenItself, NULL);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        handle = CreateFileA(name.full, FILE_READ_ATTRIBUTES, kShareAll, NULL, OPEN_EXISTING, kOpenItself, NULL);
    return handle;
}

bool DeleteByHandle(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

unsigned _sfx_settarget(const char* path) {
    targetSet = false;
    if (path == NULL) return 0;
    DWORD length = GetFullPathNameA(path[0] ? path : ".", MAX_PATH, given, NULL);
    if (length == 0 || length >= MAX_PATH) return ERROR_PATH_NOT_FOUND;
    if (length > 3 && given[length - 1] == '\\') given[--length] = '\0';
    givenLength = static_cast<int>(length);
    HANDLE folder = CreateFileA(given, FILE_READ_ATTRIBUTES, kShareAll, NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                NULL);  // followed: the target is taken as given
    if (folder == INVALID_HANDLE_VALUE) return ERROR_PATH_NOT_FOUND;
    bool named = Win32FinalPath(folder, reached, sizeof reached);
    CloseHandle(folder);
    if (!named) return ERROR_PATH_NOT_FOUND;
    targetSet = true;
    return 0;
}

bool Win32BelowTarget(const char* path) {
    Name name;
    return Locate(path, &name) != OUTSIDE;
}

bool Win32MayTouch(const char* path) {
    Name name;
    Where where = Locate(path, &name);
    if (where == OUTSIDE) return true;
    if (where == UNKNOWN || !ParentReached(name)) return false;
    HANDLE handle = CreateFileA(name.full, FILE_READ_ATTRIBUTES, kShareAll, NULL, OPEN_EXISTING, kOpenItself, NULL);
    if (handle == INVALID_HANDLE_VALUE) return true;  // nothing there: the service finds nothing
    BY_HANDLE_FILE_INFORMATION info;
    bool plain = GetFileInformationByHandle(handle, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                 ReachedAsNamed(handle, name, static_cast<int>(std::strlen(name.full)));
    CloseHandle(handle);
    return plain;
}

// A link or a file with other names is deleted (by the handle that looked
// at it) and a new file made; a plain file of its own is created over as
// _lcreat does; a name that is not what it is named (under Wine a Unix link
// shows as what it leads to, and deleting it would delete that) is refused.
HFILE SfxCreateFile(LPCSTR path, int attribute) {
    Name name;
    switch (Locate(path, &name)) {
        case OUTSIDE: return _lcreat(path, attribute);
        case UNKNOWN: SetLastError(ERROR_FILENAME_EXCED_RANGE); return HFILE_ERROR;
        default: break;
    }
    if (!ParentReached(name)) return HFILE_ERROR;
    int length = static_cast<int>(std::strlen(name.full));
    for (int attempt = 0; attempt < 2; ++attempt) {
        HANDLE handle = OpenItself(name);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() != ERROR_FILE_NOT_FOUND) return HFILE_ERROR;
            // Never over anything (Wine shows a link to nothing as nothing).
            DWORD attributes = static_cast<DWORD>(attribute) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                                FILE_ATTRIBUTE_SYSTEM);
            HANDLE made = CreateFileA(name.full, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                      CREATE_NEW, attributes ? attributes : FILE_ATTRIBUTE_NORMAL, NULL);
            if (made == INVALID_HANDLE_VALUE) return HFILE_ERROR;
            return static_cast<HFILE>(reinterpret_cast<INT_PTR>(made));
        }
        BY_HANDLE_FILE_INFORMATION info;
        bool known = GetFileInformationByHandle(handle, &info) != 0;
        if (!known || !ReachedAsNamed(handle, name, length)) {
            CloseHandle(handle);
            SetLastError(kRefused);
            return HFILE_ERROR;
        }
        bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (!link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            CloseHandle(handle);
            SetLastError(ERROR_ACCESS_DENIED);
            return HFILE_ERROR;
        }
        if (!link && info.nNumberOfLinks <= 1) {
            CloseHandle(handle);
            return _lcreat(name.full, attribute);
        }
        bool gone = DeleteByHandle(handle);
        DWORD error = GetLastError();
        CloseHandle(handle);
        if (!gone) {
            SetLastError(error);
            return HFILE_ERROR;
        }
    }
    SetLastError(kRefused);
    return HFILE_ERROR;
}

// The name itself goes, never what a link leads to.
int SfxUnlink(const char* path) {
    Name name;
    switch (Locate(path, &name)) {
        case OUTSIDE: return _unlink(path);
        case UNKNOWN: errno = ENAMETOOLONG; return -1;
        default: break;
    }
    if (!ParentReached(name)) {
        errno = ENOENT;
        return -1;
    }
    HANDLE handle = OpenItself(name);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ENOENT;
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool deletable = GetFileInformationByHandle(handle, &info) &&
                     ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) &&
                     ReachedAsNamed(handle, name, static_cast<int>(std::strlen(name.full)));
    bool gone = deletable && DeleteByHandle(handle);
    CloseHandle(handle);
    if (!gone) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

int SfxMkdir(const char* path) {
    Name name;
    switch (Locate(path, &name)) {
        case OUTSIDE: return _mkdir(path);
        case UNKNOWN: errno = ENAMETOOLONG; return -1;
        default: break;
    }
    if (!ParentReached(name)) {
        errno = ENOENT;
        return -1;
    }
    return _mkdir(name.full);
}

HANDLE SfxCreateFileNoLink(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                           DWORD flags, HANDLE templateFile) {
    HANDLE file = CreateFileA(path, access, share, security, disposition == CREATE_ALWAYS ? OPEN_ALWAYS : disposition,
                              flags | FILE_FLAG_OPEN_REPARSE_POINT, templateFile);
    if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK) return file;  // a pipe has no link
    BY_HANDLE_FILE_INFORMATION info;
    char full[MAX_PATH], longName[MAX_PATH], final[MAX_PATH + 8];
    DWORD n = GetFullPathNameA(path, MAX_PATH, full, NULL);
    DWORD l = n > 0 && n < MAX_PATH ? GetLongPathNameA(full, longName, MAX_PATH) : 0;
    // The reparse mark asked by the handle, both ways, and by the name (a
    // name that cannot be looked at is refused too); a Unix link under Wine
    // shows no mark and is caught by the name the open file has.
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    bool tagged = GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
                  (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    DWORD byName = GetFileAttributesA(path);
    bool plain = GetFileInformationByHandle(file, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                 !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !tagged && byName != INVALID_FILE_ATTRIBUTES &&
                 !(byName & FILE_ATTRIBUTE_REPARSE_POINT) && l > 0 && l < MAX_PATH &&
                 Win32FinalPath(file, final, sizeof final) && Win32SameName(final, longName);
    if (!plain) {
        CloseHandle(file);
        SetLastError(kRefused);
        return INVALID_HANDLE_VALUE;
    }
    if (disposition == CREATE_ALWAYS) SetEndOfFile(file);
    return file;
}
