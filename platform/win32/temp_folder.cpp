// The run's temporary folder on Windows (_sfx_maketemp): a fresh folder
// under %TEMP%, of a random name, removed by the start-up code once the started program has
// ended. The removal never goes through a link: a reparse point is removed
// itself, and a folder whose name as the system gives it for the open
// folder is not the one asked for (a Unix link that Wine shows as the
// folder it leads to) is never entered.
#include "platform/win32/layer.h"
#include "platform/winapi.h"

#include <cwchar>

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kOpenItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
constexpr int kMaxDepth = 64;
// Files still held open: retried this often, a tenth of a second apart.
// Five seconds: besides a program left running, a virus scanner or the
// system's own unmapping of a program that has just ended can hold a file
// for a second or two on a busy machine.
constexpr int kAttempts = 50;
// The folder's name: "sfx-" and the hex of this many random bytes.
constexpr int kNameBytes = 8;
constexpr int kNameLength = 4 + 2 * kNameBytes;

wchar_t made[MAX_PATH];  // the folder, full path without trailing separator; empty: none
wchar_t madeFinal[MAX_PATH + 8];  // its name as the system gave it for the folder when made
bool active = false;

bool Join(const wchar_t* folder, const wchar_t* name, wchar_t* out) {
    std::size_t a = std::wcslen(folder), b = std::wcslen(name);
    if (a + 1 + b >= MAX_PATH) return false;
    std::wcscpy(out, folder);
    out[a] = L'\\';
    std::wcscpy(out + a + 1, name);
    return true;
}

// The names of what could not be removed, for the warning.
struct Leftovers {
    char* text;
    int size;
    int count;
};

void NoteLeft(Leftovers* left, const wchar_t* path) {
    ++left->count;
    if (!left->text) return;
    int length = lstrlenA(left->text);
    char name[MAX_PATH * 3];
    int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, name, sizeof name, NULL, NULL);
    if (n <= 0) return;
    if (length + n + 4 >= left->size) {
        if (length + 5 < left->size) lstrcatA(left->text, "\n...");
        return;
    }
    if (length > 0) lstrcatA(left->text, "\n");
    lstrcatA(left->text, name);
}

bool DeleteByHandle(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool EmptyFolder(const wchar_t* path, const wchar_t* final, int depth, Leftovers* left);

// True when the system names what `handle` opened `expected`: the name
// itself, not what a link leads to.
bool NamedAs(HANDLE handle, const wchar_t* expected) {
    wchar_t final[MAX_PATH + 8];
    return Win32FinalPath(handle, final, MAX_PATH + 8) && Win32SameName(final, expected);
}

// A real folder at `path`, reached as named (no link): its contents may be
// removed through its name.
bool RealFolder(const wchar_t* path, const wchar_t* expected) {
    HANDLE handle = CreateFileW(path, FILE_READ_ATTRIBUTES, kShareAll, NULL, OPEN_EXISTING, kOpenItself, NULL);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool real = GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && NamedAs(handle, expected);
    CloseHandle(handle);
    return real;
}

// Removes one name of the folder by the handle that opened it itself
// (never what a link leads to): a reparse point goes as the link it is, a
// real folder once emptied, a file with its read-only attribute cleared.
// A name the system gives as another one (a Unix link that Wine shows as
// the file or folder it leads to, which its delete would remove) is left.
bool RemoveEntry(const wchar_t* child, const wchar_t* childFinal, int depth, Leftovers* left) {
    // A look first, without delete access: a folder is listed while no
    // handle of ours holds it for deleting (that would refuse the listing).
    HANDLE look = CreateFileW(child, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, NULL, OPEN_EXISTING,
                              kOpenItself, NULL);
    if (look == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        if (left) NoteLeft(left, child);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool itself = GetFileInformationByHandle(look, &info) && NamedAs(look, childFinal);
    DWORD attributes = itself ? info.dwFileAttributes : 0;
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    // Read-only off first (Wine makes a read-only folder one whose names
    // cannot be removed).
    if (itself && (attributes & FILE_ATTRIBUTE_READONLY)) {
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(look, FileBasicInfo, &basic, sizeof basic);
    }
    CloseHandle(look);
    if (!itself) {
        if (left) NoteLeft(left, child);
        return false;
    }
    if (folder && !(depth < kMaxDepth && EmptyFolder(child, childFinal, depth + 1, left))) return false;
    // Deleted by a handle that is again the name itself.
    HANDLE handle = CreateFileW(child, DELETE | FILE_READ_ATTRIBUTES, kShareAll, NULL, OPEN_EXISTING, kOpenItself, NULL);
    bool removed = handle != INVALID_HANDLE_VALUE && NamedAs(handle, childFinal) && DeleteByHandle(handle);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!removed && left) NoteLeft(left, child);
    return removed;
}

// Removes what the folder `path` (whose system name is `final`) holds;
// true when it is empty. On the last pass what is left is named.
bool EmptyFolder(const wchar_t* path, const wchar_t* final, int depth, Leftovers* left) {
    wchar_t pattern[MAX_PATH];
    if (!Join(path, L"*", pattern)) return false;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
        if (left) NoteLeft(left, path);
        return false;
    }
    bool empty = true;
    do {
        const wchar_t* name = found.cFileName;
        if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
        wchar_t child[MAX_PATH], childFinal[MAX_PATH + 8];
        if (!Join(path, name, child) || !Join(final, name, childFinal)) {
            empty = false;
            if (left) NoteLeft(left, path);
            continue;
        }
        if (!RemoveEntry(child, childFinal, depth, left)) empty = false;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return empty;
}

}  // namespace

NTSTATUS(WINAPI* win32TestRandomSource)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG) = NULL;

unsigned _sfx_maketemp(char* folder, unsigned size, int keep) {
    if (!folder || size == 0) return ERROR_NOT_ENOUGH_MEMORY;
    folder[0] = '\0';
    if (active) return ERROR_ACCESS_DENIED;  // one per run
    wchar_t base[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, base);
    // Room for the name, a separator after it and the end.
    if (length == 0 || length + kNameLength + 2 > MAX_PATH) return ERROR_PATH_NOT_FOUND;
    wchar_t path[MAX_PATH];
    bool done = false;
    for (int attempt = 0; attempt < 64 && !done; ++attempt) {
        // A name nobody can guess, from the system's random source: another
        // user's program cannot make it first, or a link of that name.
        // CreateDirectory never takes one that is there, so a taken name
        // only costs a try. Without random bytes no folder is made: a name
        // of the clock or the process would be one to guess.
        UCHAR bytes[kNameBytes];
        NTSTATUS status = win32TestRandomSource
                              ? win32TestRandomSource(NULL, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)
                              : BCryptGenRandom(NULL, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) return ERROR_GEN_FAILURE;
        wchar_t name[kNameLength + 1] = L"sfx-";
        static const wchar_t digits[] = L"0123456789abcdef";
        for (int i = 0; i < kNameBytes; ++i) {
            name[4 + 2 * i] = digits[bytes[i] >> 4];
            name[5 + 2 * i] = digits[bytes[i] & 15];
        }
        name[kNameLength] = 0;
        std::wcscpy(path, base);
        std::wcscat(path, name);
        // Never an existing folder: one of that name (or a link) fails it.
        if (CreateDirectoryW(path, NULL))
            done = true;
        else if (GetLastError() != ERROR_ALREADY_EXISTS)
            return ERROR_ACCESS_DENIED;
    }
    if (!done) return ERROR_ACCESS_DENIED;
    char text[MAX_PATH * 3];
    int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, text, sizeof text - 1, NULL, NULL);
    if (n <= 0 || static_cast<unsigned>(n) + 1 > size) {
        RemoveDirectoryW(path);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    lstrcpyA(folder, text);
    lstrcatA(folder, "\\");
    if (!keep) {
        HANDLE handle = CreateFileW(path, FILE_READ_ATTRIBUTES, kShareAll, NULL, OPEN_EXISTING, kOpenItself, NULL);
        bool named = handle != INVALID_HANDLE_VALUE && Win32FinalPath(handle, madeFinal, MAX_PATH + 8);
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        if (!named) {
            RemoveDirectoryW(path);
            folder[0] = '\0';
            return ERROR_PATH_NOT_FOUND;
        }
        std::wcscpy(made, path);
        active = true;
    }
    return 0;
}

int Win32EndTempFolder(char* leftNames, int size) {
    if (leftNames && size > 0) leftNames[0] = '\0';
    if (!active) return 0;
    active = false;
    // Only the folder made, as the system named it then: one put in its
    // place (or a link) stays, named.
    if (!RealFolder(made, madeFinal)) {
        if (GetFileAttributesW(made) == INVALID_FILE_ATTRIBUTES) return 0;  // gone already
        Leftovers left = {leftNames, size, 0};
        NoteLeft(&left, made);
        return 1;
    }
    // A program the started one left running may still hold files: tried
    // again a little later, then named.
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        bool last = attempt == kAttempts;
        Leftovers left = {last ? leftNames : NULL, size, 0};
        if (EmptyFolder(made, madeFinal, 0, &left) && RemoveDirectoryW(made)) return 0;
        if (last) {
            if (left.count == 0) NoteLeft(&left, made);
            return left.count;
        }
        Sleep(100);
    }
    return 1;
}
