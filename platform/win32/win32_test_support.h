// A temporary folder for the Windows layer's tests, and the folder of the
// test program itself.
#pragma once

#include <string>

#include "platform/winapi.h"

// Owns a new folder for the life of the object; the destructor deletes it with everything in it,
// so files in it must be closed by then.
class TempFolder {
public:
    TempFolder() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        // CreateDirectoryA fails on a name already taken, so counting up until it succeeds gives a
        // folder no other test run is using.
        for (unsigned n = GetTickCount() ^ GetCurrentProcessId();; ++n) {
            path_ = std::string(base) + "sfxkit-test-" + std::to_string(n);
            if (CreateDirectoryA(path_.c_str(), NULL)) break;
        }
    }
    ~TempFolder() { Remove(path_); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    // Works depth first, since RemoveDirectoryA takes only an empty folder.
    static void Remove(const std::string& folder) {
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::string name = data.cFileName;
                if (name == "." || name == "..") continue;
                std::string path = folder + "\\" + name;
                // A read-only file would refuse deletion. The folder test below still uses the
                // attributes found by the search, which this call does not alter.
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(path);
                else
                    DeleteFileA(path.c_str());
            } while (FindNextFileA(find, &data));
            // Closed before the folder is removed, as an open search can keep it in place.
            FindClose(find);
        }
        RemoveDirectoryA(folder.c_str());
    }
    std::string path_;
};

// The folder this test program runs from, without a trailing backslash.
inline std::string ProgramFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    std::string folder(path, n);
    // Cuts at the last backslash: "C:\x\test.exe" gives "C:\x".
    return folder.substr(0, folder.rfind('\\'));
}

// WriteFile is a macro for SfxWriteFile here, so this is an overload of it, chosen by its two
// string arguments. An existing file is replaced.
inline void WriteFile(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    CloseHandle(file);
}

// The whole file, or "" when it cannot be read.
inline std::string ReadAll(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string bytes;
    // Read in pieces until one comes back empty; an error midway returns the bytes read so far.
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, NULL) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}
