// Plain POSIX file helpers for the builder: whole reads, positioned reads,
// a buffered output file that can patch what it wrote, and temporary
// output files that are renamed into place or removed.
#pragma once

#include "format/resource_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads exactly `size` bytes at `offset`; false on a short read or error.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size);
// The appended-resource directory of an open file; `fault` says why not.
bool ReadResourceDirectoryOfFile(int fd, ResourceDirectory* directory, ResourceFault* fault = nullptr);
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error);
// "text: strerror(errno)".
std::string ErrnoText(const std::string& text);
// A step that fails puts one line in `error` and answers with Fail (false)
// or Failed (the exit status given).
bool Fail(std::string* error, const std::string& text);
int Failed(std::string* error, const std::string& text, int status);

// Sequential writes through a buffer, plus patches of bytes already written.
class OutFile {
public:
    explicit OutFile(int fd) : fd_(fd) {}
    ~OutFile() = default;
    bool Write(const void* data, std::size_t size);
    // Rewrites bytes at an absolute position at or before Position().
    bool WriteAt(std::uint64_t position, const void* data, std::size_t size);
    // Moves the write position back and cuts the file there.
    bool Rewind(std::uint64_t position);
    bool Flush();
    std::uint64_t Position() const { return position_; }
    int Fd() const { return fd_; }
    const std::string& Error() const { return error_; }

private:
    int fd_;
    std::uint64_t position_ = 0;  // where the next byte goes
    std::uint64_t flushed_ = 0;   // file position of buffer_[0]
    std::vector<std::uint8_t> buffer_;
    std::string error_;
};

// A temporary file beside `target`, renamed onto it by Commit, removed by
// the destructor when not committed.
class TempOutput {
public:
    explicit TempOutput(std::string target) : target_(std::move(target)) {}
    ~TempOutput();
    bool Create(std::string* error);
    // Sets the mode (the run bits when `executable`, umask applied), then renames.
    bool Commit(bool executable, std::string* error);
    int Fd() const { return fd_; }

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};
