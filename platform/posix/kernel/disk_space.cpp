// The free space of a file system, as GetDiskFreeSpaceEx reports it for a
// directory on it.
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/hooks/layer.h"
#include "platform/posix/kernel/kernel_internal.h"

namespace {

long long testFreeBytes = -1;

// The free space a test asks for: LayerSetFreeSpace, else the environment
// variable SFX_TEST_FREE_BYTES (a test hook: only this layer reads it).
long long TestFreeBytes() {
    if (testFreeBytes >= 0) return testFreeBytes;
    const char* text = std::getenv("SFX_TEST_FREE_BYTES");
    if (!text || !*text) return -1;
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    return errno == 0 && *end == '\0' && value >= 0 ? value : -1;
}

}  // namespace

void LayerSetFreeSpace(long long bytes) { testFreeBytes = bytes; }

BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
    std::string host = ".";
    if (directory && *directory && !kernel::MapPath(directory, &host)) return FALSE;
    struct statvfs fs;
    if (statvfs(host.c_str(), &fs) != 0) return FALSE;
    std::uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    std::uint64_t available = static_cast<std::uint64_t>(fs.f_bavail) * unit;
    std::uint64_t free = static_cast<std::uint64_t>(fs.f_bfree) * unit;
    long long test = TestFreeBytes();
    if (test >= 0) available = free = static_cast<std::uint64_t>(test);
    if (freeToCaller) freeToCaller->QuadPart = available;
    if (total) total->QuadPart = static_cast<std::uint64_t>(fs.f_blocks) * unit;
    if (totalFree) totalFree->QuadPart = free;
    return TRUE;
}
