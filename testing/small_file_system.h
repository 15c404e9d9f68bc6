// A small file system for a test: a tmpfs with the options given (a size,
// a number of inodes, read-only), mounted in a mount namespace of the test
// process's own, so that nothing outside sees it and it goes with the
// process. Mounting needs the right to (root, as CI runs); without it the
// test is skipped with the reason.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace sfxtest {

// False, with the reason in `why`, when it cannot be mounted here.
inline bool MountSmallFileSystem(const std::string& dir, const std::string& options, std::string* why) {
    static bool ownNamespace = false;
    if (!ownNamespace) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            *why = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return false;
        }
        ownNamespace = true;
    }
    if (mount("sfxtest", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        *why = "cannot mount a tmpfs (" + options + "): " + std::strerror(errno);
        return false;
    }
    return true;
}

inline void UnmountSmallFileSystem(const std::string& dir) { umount2(dir.c_str(), MNT_DETACH); }

}  // namespace sfxtest
