// Prints how fast the DOS file services create many files: the work the
// extractor does per entry (existence test, create, write, time, close,
// attributes), for 16,000 files in 160 directories, against the same with
// plain POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/posix/api/kernel_api.h"

namespace {

// Builds two sets of empty directories under one temporary root, then fills one through the DOS
// calls and the other through POSIX calls, timing each loop on its own. Setup and the final
// removal stay outside both timings.
constexpr int kDirectories = 160, kFilesEach = 100;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sfx_bench_XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so root can only be copied from
    // pattern afterwards.
    if (!mkdtemp(pattern.data())) return 1;
    std::string root = pattern;
    std::string dosRoot = "C:";
    // Drive C: is the host root, so /tmp/x becomes C:\tmp\x.
    for (char c : root) dosRoot += c == '/' ? '\\' : c;
    for (int d = 0; d < kDirectories; ++d) {
        // Plain mkdir bypasses _mkdir, so its NoteDirectoryMade call does not happen for these
        // directories.
        mkdir((root + "/layer" + std::to_string(d)).c_str(), 0777);
        mkdir((root + "/posix" + std::to_string(d)).c_str(), 0777);
    }
    const char data[512] = {};

    auto start = std::chrono::steady_clock::now();
    for (int d = 0; d < kDirectories; ++d) {
        for (int f = 0; f < kFilesEach; ++f) {
            std::string path = dosRoot + "\\layer" + std::to_string(d) + "\\file" + std::to_string(f) + ".txt";
            find_t record;
            _dos_findfirst(path.c_str(), 32, &record);
            HFILE h = _lcreat(path.c_str(), 0);
            _lwrite(h, data, sizeof data);
            // Packed DOS date: years since 1980, month, day, so 20, 1, 1 is 1 January 2000, at
            // midnight.
            _dos_setftime(h, (20 << 9) | (1 << 5) | 1, 0);
            _lclose(h);
            // The archive bit is kept in an extended attribute, a step the POSIX loop does not
            // have.
            _dos_setfileattr(path.c_str(), _A_ARCH);
        }
    }
    double layer = Seconds(start);

    start = std::chrono::steady_clock::now();
    for (int d = 0; d < kDirectories; ++d) {
        for (int f = 0; f < kFilesEach; ++f) {
            std::string path = root + "/posix" + std::to_string(d) + "/file" + std::to_string(f) + ".txt";
            struct stat st;
            stat(path.c_str(), &st);
            int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
            if (write(fd, data, sizeof data) < 0) return 1;
            struct timespec times[2] = {{0, 0}, {0, 0}};
            futimens(fd, times);
            close(fd);
            chmod(path.c_str(), 0644);
        }
    }
    double posix = Seconds(start);

    int files = kDirectories * kFilesEach;
    // Seconds become microseconds per file: 0.8 s over 16,000 files is 50 us.
    std::printf("%d files: layer %.3f s (%.1f us/file), plain POSIX %.3f s (%.1f us/file)\n", files, layer,
                layer * 1e6 / files, posix, posix * 1e6 / files);
    std::filesystem::remove_all(root);
    return 0;
}
