// The program's own file: its resources (docs/resources.md), its DOS name.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/kernel/kernel_internal.h"
#include "platform/posix/kernel/text_codes.h"
#include "platform/posix/hooks/layer.h"
#include "format/resource_file.h"

namespace {

std::string& ModulePathOverride() {
    static std::string path;
    return path;
}

// Resources found so far; an HRSRC is the number FoundResources gives.
FoundResources& Found() {
    static FoundResources found;
    return found;
}

}  // namespace

namespace kernel {

// The kernel's link to the running file, never argv[0] or PATH. Without
// /proc (a bare chroot), the name the kernel was given to run (AT_EXECFN),
// taken at the first call (at start-up), from the folder the program was
// started in.
std::string ModuleHostPath() {
    if (!ModulePathOverride().empty()) return ModulePathOverride();
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
    static std::string executed = [] {
        const char* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
        if (!name || !*name) return std::string();
        if (name[0] == '/') return std::string(name);
        char folder[PATH_MAX];
        if (!getcwd(folder, sizeof folder)) return std::string();
        return std::string(folder) + "/" + name;
    }();
    return executed;
}

}  // namespace kernel

namespace {

// The resource directory of the program's own file, by positioned reads.
bool ReadModuleDirectory(ResourceDirectory* directory) {
    int fd = open(kernel::ModuleHostPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              ReadResourceDirectoryWith(
                  static_cast<std::uint64_t>(st.st_size),
                  [fd](unsigned char* buffer, std::size_t count, std::uint64_t offset) {
                      return pread(fd, buffer, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
                  },
                  directory);
    close(fd);
    return ok;
}

}  // namespace

void LayerSetModulePath(const char* hostPath) { ModulePathOverride() = hostPath ? hostPath : ""; }

HRSRC FindResourceA(HINSTANCE, LPCSTR name, LPCSTR type) {
    if (!name || !type) return nullptr;
    ResourceDirectory directory;
    if (!ReadModuleDirectory(&directory)) return nullptr;
    const ResourceEntry* e = FindResourceEntry(directory, ResourceNameOf(type), ResourceNameOf(name));
    if (!e) return nullptr;
    return reinterpret_cast<HRSRC>(Found().Keep(*e));
}

HFILE AccessResource(HINSTANCE, HRSRC resource) {
    const ResourceEntry* e = Found().Find(reinterpret_cast<std::uintptr_t>(resource));
    if (!e || e->offset > static_cast<std::uint64_t>(LONG_MAX)) return HFILE_ERROR;
    std::string host = kernel::ModuleHostPath();
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return HFILE_ERROR;
    int handle = kernel::AdoptHandle(fd, static_cast<off_t>(e->offset), host);
    if (kernel::OpenFile* open = kernel::FindHandle(handle)) {
        open->holdsState = true;
        kernel::HoldProcessState();
    }
    return handle;
}

DWORD SizeofResource(HINSTANCE, HRSRC resource) {
    const ResourceEntry* e = Found().Find(reinterpret_cast<std::uintptr_t>(resource));
    return e ? ResourceSize32(*e) : 0;
}

// "C:" and the host path with backslashes; at most size - 1 characters and
// a terminating zero; returns the count stored.
DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    std::string host = kernel::ModuleHostPath();
    std::string dos = "C:";
    for (char c : host) dos += c == '/' ? '\\' : c;
    display_paths::NoteShownPath(dos);  // shown in the caption as the host's path
    std::size_t n = dos.size() < size ? dos.size() : size - 1;
    std::memcpy(buffer, dos.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}
