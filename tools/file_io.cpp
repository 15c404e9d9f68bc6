/*
 * Reads and writes files by explicit position, retrying interrupted calls and continuing after
 * partial ones. OutFile gathers small writes in a buffer and keeps its first error, after which
 * its writing calls fail. TempOutput supplies the descriptor for such output: Create makes a
 * hidden file beside the target, the caller writes and flushes, and Commit renames it into place.
 * Until then the file is removed by the destructor, or by a signal handler that reads the path
 * from a global buffer.
 */
#include "tools/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBufferSize = 1u << 20;

// The temporary output being written, removed when a signal ends the program.
char gPendingTemp[4096];

// Calls just functions that POSIX allows in a signal handler, which is why the path sits in a
// plain array and not a std::string. Restoring the default action and raising the signal again
// makes the program end by that signal, so its parent sees the true cause.
void RemovePendingAndRaise(int sig) {
    if (gPendingTemp[0]) unlink(gPendingTemp);
    signal(sig, SIG_DFL);
    raise(sig);
}

// There is one slot, so a new path replaces the one before. An empty path clears it and restores
// the default actions. A path too long for the array does the same: a signal then leaves the file
// behind, though the destructor still removes it.
void SetPending(const std::string& path) {
    static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    if (path.empty() || path.size() >= sizeof gPendingTemp) {
        gPendingTemp[0] = 0;
        for (int sig : kSignals) signal(sig, SIG_DFL);
        return;
    }
    // The path is in place, with its terminating zero, before the handlers that read it are
    // installed.
    std::memcpy(gPendingTemp, path.c_str(), path.size() + 1);
    for (int sig : kSignals) signal(sig, RemovePendingAndRaise);
}

bool WriteAll(int fd, std::uint64_t position, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = pwrite(fd, data, size, static_cast<off_t>(position));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of nothing sets no errno, so one is supplied for the message that callers
            // build with ErrnoText.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        position += static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace

bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

int Failed(std::string* error, const std::string& text, int status) {
    *error = text;
    return status;
}

std::string ErrnoText(const std::string& text) { return text + ": " + std::strerror(errno); }

bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the end of the file came before `size` bytes were read, which counts as
        // failure. A request for zero bytes succeeds without a read.
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = ErrnoText("cannot open '" + path + "'");
        return false;
    }
    struct stat st;
    // Opening a folder for reading succeeds on Linux, so the type is checked before st_size is
    // used as a length.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "'" + path + "' is not a regular file";
        close(fd);
        return false;
    }
    bytes->resize(static_cast<std::size_t>(st.st_size));
    bool ok = ReadAt(fd, 0, bytes->data(), bytes->size());
    // The message is made before close, which could change errno.
    if (!ok) *error = ErrnoText("cannot read '" + path + "'");
    close(fd);
    return ok;
}

// Keeps position_ equal to flushed_ plus the bytes in the buffer. With 1,000,000 bytes held,
// another 100,000 would pass the 1,048,576 limit, so the buffer is flushed first and the new bytes
// start it again. A block of a whole buffer or more goes straight to the file, after whatever was
// waiting before it.
bool OutFile::Write(const void* data, std::size_t size) {
    if (!error_.empty()) return false;
    const auto* in = static_cast<const std::uint8_t*>(data);
    if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
    if (buffer_.size() + size > kBufferSize && !Flush()) return false;
    if (size >= kBufferSize) {
        if (!WriteAll(fd_, position_, in, size)) {
            error_ = ErrnoText("cannot write the output");
            return false;
        }
        position_ += size;
        flushed_ = position_;
        return true;
    }
    buffer_.insert(buffer_.end(), in, in + size);
    position_ += size;
    return true;
}

bool OutFile::WriteAt(std::uint64_t position, const void* data, std::size_t size) {
    // Without this flush the bytes to patch might still be in the buffer, and a later flush would
    // write the old ones over the patch. The write position stays where it was.
    if (!Flush()) return false;
    if (!WriteAll(fd_, position, static_cast<const std::uint8_t*>(data), size)) {
        error_ = ErrnoText("cannot write the output");
        return false;
    }
    return true;
}

bool OutFile::Rewind(std::uint64_t position) {
    if (!Flush()) return false;
    if (ftruncate(fd_, static_cast<off_t>(position)) != 0) {
        error_ = ErrnoText("cannot write the output");
        return false;
    }
    // Both positions move together because the buffer is empty after the flush. No seek is needed,
    // since writes name their own position.
    position_ = flushed_ = position;
    return true;
}

// After a failed write the buffer is kept, but error_ makes later calls return false before they
// could write it again.
bool OutFile::Flush() {
    if (!error_.empty()) return false;
    if (!buffer_.empty()) {
        if (!WriteAll(fd_, flushed_, buffer_.data(), buffer_.size())) {
            error_ = ErrnoText("cannot write the output");
            return false;
        }
        buffer_.clear();
    }
    flushed_ = position_;
    return true;
}

TempOutput::~TempOutput() {
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
    // Comes after the unlink, so that a signal arriving in between still finds the path to remove.
    if (!temp_.empty()) SetPending("");
}

bool TempOutput::Create(std::string* error) {
    std::string dir = ".";
    std::string base = target_;
    std::size_t slash = target_.rfind('/');
    if (slash != std::string::npos) {
        dir = slash == 0 ? "/" : target_.substr(0, slash);
        base = target_.substr(slash + 1);
    }
    // Target "out/a" gives "out/.a.XXXXXX", "a" gives "./.a.XXXXXX" and "/a" gives "/.a.XXXXXX".
    // The file must be in the target's own folder because rename cannot cross file systems.
    std::string pattern = (dir == "/" ? "" : dir) + "/." + base + ".XXXXXX";
    // mkostemp writes the chosen name over the X's, so it needs a writable, zero-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        *error = ErrnoText("cannot create a file in '" + dir + "'");
        return false;
    }
    temp_ = name.data();
    SetPending(temp_);
    return true;
}

// The caller must have flushed its OutFile first, as the descriptor is closed here.
bool TempOutput::Commit(bool executable, std::string* error) {
    // The mask can be read only by setting it, so it is put back at once. mkostemp creates files
    // with mode 0600, hence the explicit mode: with a mask of 022 an executable gets 0755 and
    // other output 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = (executable ? 0777 : 0666) & ~mask;
    if (fchmod(fd_, mode) != 0 || close(fd_) != 0) {
        fd_ = -1;
        *error = ErrnoText("cannot finish '" + target_ + "'");
        return false;
    }
    // Keeps the destructor from closing the same number a second time, when it might belong to
    // another file.
    fd_ = -1;
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        *error = ErrnoText("cannot rename onto '" + target_ + "'");
        return false;
    }
    committed_ = true;
    return true;
}

bool ReadResourceDirectoryOfFile(int fd, ResourceDirectory* directory, ResourceFault* fault) {
    // A file that cannot be examined or is not regular returns false with the fault still
    // RESOURCE_NONE, so callers must look at the result and not just at the fault.
    if (fault) *fault = RESOURCE_NONE;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ReadResourceDirectoryWith(
        static_cast<std::uint64_t>(st.st_size),
        [fd](unsigned char* buffer, std::size_t count, std::uint64_t offset) { return ReadAt(fd, offset, buffer, count); },
        directory, fault);
}
