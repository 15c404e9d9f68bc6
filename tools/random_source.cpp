/*
 * Takes bytes from getrandom first and, if that stops short, reads the remainder from the device,
 * keeping what was already filled.
 */
#include "tools/random_source.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

bool FillRandom(std::uint8_t* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // A call may give fewer bytes than asked, so the next one goes on at done; an interrupted
        // call is repeated.
        ssize_t n = getrandom(buffer + done, size - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (done == size) return true;
    // Kernels without getrandom: the device.
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (done < size) {
        ssize_t n = read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return done == size;
}
