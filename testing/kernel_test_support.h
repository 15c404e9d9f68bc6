// Helpers for the kernel-side tests: a temporary directory that the test
// works in (and leaves), and small file utilities.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Each test gets its own new directory and runs inside it. The working directory belongs to the
// whole process, so these tests cannot share a process with threads that rely on it.
class TempDirTest : public ::testing::Test {
public:
    // A file that cannot be opened gives an empty string, just as an empty file does; use Exists
    // to tell them apart.
    static std::string Read(const std::string& hostPath) {
        std::ifstream in(hostPath, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "sfx_kernel_XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
        // afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = std::filesystem::canonical(pattern).string();
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        previousCwd = buffer;
        ASSERT_EQ(chdir(root.c_str()), 0);
    }
    void TearDown() override {
        // Empty when SetUp failed early, since TearDown still runs then.
        if (!previousCwd.empty()) (void)chdir(previousCwd.c_str());
        std::error_code ignored;
        // Read-only leftovers must not stop the clean-up.
        for (auto& e : std::filesystem::recursive_directory_iterator(root, ignored))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root, ignored);
    }
    // The DOS form of a host path below the temporary directory.
    std::string Dos(const std::string& relative = "") const {
        // With root /tmp/t, "a/b" becomes C:\tmp\t\a\b.
        std::string dos = "C:";
        for (char c : root + (relative.empty() ? "" : "/" + relative)) dos += c == '/' ? '\\' : c;
        return dos;
    }
    std::string Host(const std::string& relative) const { return root + "/" + relative; }
    void Write(const std::string& relative, const std::string& text) const {
        std::ofstream(Host(relative), std::ios::binary) << text;
    }
    static bool Exists(const std::string& hostPath) {
        struct stat st;
        // lstat does not follow links, so a dangling link counts as existing.
        return lstat(hostPath.c_str(), &st) == 0;
    }
    std::string root, previousCwd;
};
