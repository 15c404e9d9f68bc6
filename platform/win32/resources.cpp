// The resources appended to the program file after its PE image
// (docs/resources.md), read with the shared reader of the format.
#include <climits>
#include <vector>

#include "format/resource_file.h"
#include "platform/win32/layer.h"
#include "platform/winapi.h"

namespace {

// Resources found so far; an HRSRC is an index into this list plus one.
std::vector<ResourceEntry>& Found() {
    static std::vector<ResourceEntry> found;
    return found;
}

// A resource string, or "#n" for an integer resource, as Windows names them.
std::string ResourceString(LPCSTR s) {
    if (IS_INTRESOURCE(s)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(s));
    return s;
}

const ResourceEntry* Entry(HRSRC resource) {
    std::size_t index = reinterpret_cast<std::uintptr_t>(resource);
    if (index == 0 || index > Found().size()) return nullptr;
    return &Found()[index - 1];
}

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
    const ResourceEntry* e = FindResourceEntry(directory, ResourceString(type), ResourceString(name));
    if (!e) return NULL;
    for (std::size_t i = 0; i < Found().size(); ++i) {
        const ResourceEntry& f = Found()[i];
        if (f.offset == e->offset && f.size == e->size && f.type == e->type && f.name == e->name)
            return reinterpret_cast<HRSRC>(i + 1);
    }
    Found().push_back(*e);
    return reinterpret_cast<HRSRC>(Found().size());
}

DWORD SfxSizeofResource(HINSTANCE, HRSRC resource) {
    const ResourceEntry* e = Entry(resource);
    if (!e) return 0;
    return e->size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(e->size);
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
