// The resources appended to the program file after its PE image
// (docs/resources.md), read with the shared reader of the format.
#include <climits>
#include <vector>

#include "format/resource_file.h"
#include "platform/win32/layer.h"
#include "platform/winapi.h"

namespace {

// Resources found so far; an HRSRC is the number FoundResources gives.
FoundResources& Found() {
    static FoundResources found;
    return found;
}

const ResourceEntry* Entry(HRSRC resource) { return Found().Find(reinterpret_cast<std::uintptr_t>(resource)); }

HANDLE OpenProgramFile() {
    return CreateFileW(Win32ModulePath(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, NULL);
}

}  // namespace

bool Win32ReadResourceDirectory(HANDLE file, ResourceDirectory* directory) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return false;
    auto readAt = [file](unsigned char* buffer, std::size_t count, std::uint64_t offset) {
        while (count > 0) {
            OVERLAPPED at = {};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD piece = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
            DWORD got = 0;
            if (!ReadFile(file, buffer, piece, &got, &at) || got == 0) return false;
            buffer += got;
            count -= got;
            offset += got;
        }
        return true;
    };
    return ReadResourceDirectoryWith(static_cast<std::uint64_t>(size.QuadPart), readAt, directory);
}

HRSRC SfxFindResource(HINSTANCE, LPCSTR name, LPCSTR type) {
    if (!name || !type) return NULL;
    HANDLE file = OpenProgramFile();
    if (file == INVALID_HANDLE_VALUE) return NULL;
    ResourceDirectory directory;
    bool read = Win32ReadResourceDirectory(file, &directory);
    CloseHandle(file);
    if (!read) return NULL;
    const ResourceEntry* e = FindResourceEntry(directory, ResourceNameOf(type), ResourceNameOf(name));
    if (!e) return NULL;
    return reinterpret_cast<HRSRC>(Found().Keep(*e));
}

DWORD SfxSizeofResource(HINSTANCE, HRSRC resource) {
    const ResourceEntry* e = Entry(resource);
    return e ? ResourceSize32(*e) : 0;
}

// A read handle on the program file at the resource's first byte; the
// 16-bit file functions (_lread, _llseek, _lclose) take it.
HFILE AccessResource(HINSTANCE, HRSRC resource) {
    const ResourceEntry* e = Entry(resource);
    if (!e || e->offset > static_cast<std::uint64_t>(LONG_MAX)) return HFILE_ERROR;
    HANDLE file = OpenProgramFile();
    if (file == INVALID_HANDLE_VALUE) return HFILE_ERROR;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(e->offset);
    if (!SetFilePointerEx(file, at, NULL, FILE_BEGIN)) {
        CloseHandle(file);
        return HFILE_ERROR;
    }
    return HandleToLong(file);
}
