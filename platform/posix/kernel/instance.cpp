// Single instance: an exclusive lock on the program file, held while the
// program runs. Another copy of the same file cannot take it; a copy of the
// file under another name is another program.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/kernel/kernel_internal.h"
#include "platform/posix/hooks/layer.h"

namespace {

struct InstanceRecord {
    int unused;
};
InstanceRecord thisInstance, otherInstance;
int lockFd = -1;

}  // namespace

HINSTANCE LayerInstance() { return reinterpret_cast<HINSTANCE>(&thisInstance); }

HINSTANCE LayerAcquireInstance() {
    if (lockFd >= 0) return nullptr;
    int fd = open(kernel::ModuleHostPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;  // cannot tell: let it run
    int r;
    do r = flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        close(fd);
        return errno == EWOULDBLOCK ? reinterpret_cast<HINSTANCE>(&otherInstance) : nullptr;
    }
    lockFd = fd;
    return nullptr;
}

void LayerReleaseInstance() {
    if (lockFd < 0) return;
    close(lockFd);  // closing drops the lock
    lockFd = -1;
}
