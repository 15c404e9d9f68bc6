// The free space of a file system, as GetDiskFreeSpaceEx reports it for a
// directory on it.
#include <sys/statvfs.h>

#include <string>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/kernel/kernel_internal.h"

// Maps the DOS directory to a host path, asks statvfs about it and turns the block counts into
// bytes; while this pointer is set, its function's result replaces both free figures but not the
// total.
long long (*kernel::testFreeBytes)() = nullptr;

BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
    std::string host = ".";
    // Null or empty skips the mapping and means the current directory.
    if (directory && *directory && !kernel::MapPath(directory, &host)) return FALSE;
    struct statvfs fs;
    if (statvfs(host.c_str(), &fs) != 0) return FALSE;
    // The block counts are in f_frsize units; f_bsize stands in when that is 0.
    std::uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    std::uint64_t available = static_cast<std::uint64_t>(fs.f_bavail) * unit;
    std::uint64_t free = static_cast<std::uint64_t>(fs.f_bfree) * unit;
    if (kernel::testFreeBytes) available = free = static_cast<std::uint64_t>(kernel::testFreeBytes());
    if (freeToCaller) freeToCaller->QuadPart = available;
    if (total) total->QuadPart = static_cast<std::uint64_t>(fs.f_blocks) * unit;
    if (totalFree) totalFree->QuadPart = free;
    return TRUE;
}
