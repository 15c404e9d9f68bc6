// The DOS file-system services on the Win32 file API: find first, file
// attributes, the date and time of an open file, the current drive.
#include "platform/win32/layer.h"
#include "platform/winapi.h"

namespace {

// DOS attribute bits are the low bits of the Win32 ones.
constexpr unsigned kDosAttributeMask = _A_RDONLY | _A_HIDDEN | _A_SYSTEM | _A_SUBDIR | _A_ARCH;
constexpr unsigned kSpecialEntries = _A_HIDDEN | _A_SYSTEM | _A_SUBDIR;
constexpr unsigned kErrorNoMoreFiles = 18;

unsigned DosAttributes(DWORD win32) { return static_cast<unsigned>(win32) & kDosAttributeMask; }

unsigned LastError() {
    DWORD error = GetLastError();
    return error ? static_cast<unsigned>(error) : ERROR_ACCESS_DENIED;
}

// The short (8.3) name when the file system keeps one, else the name cut to
// the record's 12 characters.
void CopyName(const WIN32_FIND_DATAA& data, char* name) {
    const char* from = data.cAlternateFileName[0] ? data.cAlternateFileName : data.cFileName;
    int i = 0;
    for (; i < 12 && from[i]; ++i) name[i] = from[i];
    name[i] = '\0';
}

// A FILETIME in UTC from a DOS date and time in local time, by the rules of
// the time zone at that date.
bool DosToUtc(unsigned date, unsigned time, FILETIME* utc) {
    FILETIME local;
    SYSTEMTIME localTime, utcTime;
    return DosDateTimeToFileTime(static_cast<WORD>(date), static_cast<WORD>(time), &local) &&
           FileTimeToSystemTime(&local, &localTime) && TzSpecificLocalTimeToSystemTime(NULL, &localTime, &utcTime) &&
           SystemTimeToFileTime(&utcTime, utc);
}

bool UtcToDos(const FILETIME& utc, WORD* date, WORD* time) {
    SYSTEMTIME utcTime, localTime;
    FILETIME local;
    return FileTimeToSystemTime(&utc, &utcTime) && SystemTimeToTzSpecificLocalTime(NULL, &utcTime, &localTime) &&
           SystemTimeToFileTime(&localTime, &local) && FileTimeToDosDateTime(&local, date, time);
}

}  // namespace

unsigned _dos_findfirst(const char* path, unsigned attributes, find_t* record) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path, &data);
    if (find == INVALID_HANDLE_VALUE) return LastError();
    bool found = false;
    // Below the target a folder that is a link is not a folder.
    bool below = Win32BelowTarget(path);
    do {
        unsigned entry = DosAttributes(data.dwFileAttributes);
        if (below && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) entry &= ~_A_SUBDIR;
        if ((entry & kSpecialEntries & ~attributes) == 0) {
            ZeroMemory(record, sizeof *record);
            record->attrib = static_cast<char>(entry);
            WORD date = 0, time = 0;
            FILETIME local;
            if (FileTimeToLocalFileTime(&data.ftLastWriteTime, &local)) FileTimeToDosDateTime(&local, &date, &time);
            record->wr_date = date;
            record->wr_time = time;
            record->size = data.nFileSizeLow;
            CopyName(data, record->name);
            found = true;
        }
    } while (!found && FindNextFileA(find, &data));
    FindClose(find);
    return found ? 0 : kErrorNoMoreFiles;
}

unsigned _dos_setfileattr(const char* path, unsigned attributes) {
    if (!Win32MayTouch(path)) return ERROR_ACCESS_DENIED;
    DWORD win32 = attributes & (_A_RDONLY | _A_HIDDEN | _A_SYSTEM | _A_ARCH);
    if (!SetFileAttributesA(path, win32 ? win32 : FILE_ATTRIBUTE_NORMAL)) return LastError();
    return 0;
}

unsigned _dos_getfileattr(const char* path, unsigned* attributes) {
    DWORD win32 = GetFileAttributesA(path);
    if (win32 == INVALID_FILE_ATTRIBUTES) return LastError();
    *attributes = DosAttributes(win32);
    return 0;
}

unsigned _dos_setftime(HFILE file, unsigned date, unsigned time) {
    FILETIME utc;
    if (!DosToUtc(date, time, &utc)) return ERROR_INVALID_PARAMETER;
    if (!SetFileTime(LongToHandle(file), NULL, NULL, &utc)) return LastError();
    return 0;
}

unsigned _dos_getftime(HFILE file, unsigned* date, unsigned* time) {
    FILETIME utc;
    WORD dosDate = 0, dosTime = 0;
    if (!GetFileTime(LongToHandle(file), NULL, NULL, &utc)) return LastError();
    if (!UtcToDos(utc, &dosDate, &dosTime)) return ERROR_INVALID_PARAMETER;
    *date = dosDate;
    *time = dosTime;
    return 0;
}

void _dos_getdrive(unsigned* drive) { *drive = static_cast<unsigned>(_getdrive()); }

// Like DOS, each drive keeps its own current directory: the one left is
// remembered in the "=X:" variable that Windows's own programs use, and the
// one chosen is taken from its variable (its root when it has none).
void _dos_setdrive(unsigned drive, unsigned* driveCount) {
    *driveCount = 26;
    if (drive < 1 || drive > 26 || drive == static_cast<unsigned>(_getdrive())) return;
    char root[4] = {static_cast<char>('A' + drive - 1), ':', '\\', '\0'};
    if (!(GetLogicalDrives() & (1u << (drive - 1))) || GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) return;

    static char current[MAX_PATH];
    static char chosen[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
    if (length >= 2 && length < MAX_PATH && current[1] == ':') {
        char name[4] = {'=', current[0], ':', '\0'};
        SetEnvironmentVariableA(name, current);
    }
    char name[4] = {'=', root[0], ':', '\0'};
    DWORD got = GetEnvironmentVariableA(name, chosen, MAX_PATH);
    if (got == 0 || got >= MAX_PATH || !SetCurrentDirectoryA(chosen)) SetCurrentDirectoryA(root);
}
