// GetDiskFreeSpaceEx: the file system's own figures, and the test hook
// that stands in for a nearly full disk.
#include <sys/statvfs.h>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/hooks/layer.h"
#include "platform/posix/hooks/test_hooks.h"
#include "testing/kernel_test_support.h"

namespace {

// Compares the reported figures with what statvfs gives for the same file system, then checks that
// LayerSetFreeSpace replaces the free figures, that -1 brings the real ones back and that an
// environment variable changes nothing.
class DiskSpace : public TempDirTest {
protected:
    void TearDown() override {
        // Runs even after a failed ASSERT, so a forced figure can't reach the next test.
        LayerSetFreeSpace(-1);
        unsetenv("SFX_TEST_FREE_BYTES");  // named by an older layer's hook
        TempDirTest::TearDown();
    }
};

TEST_F(DiskSpace, ReportsTheFileSystemOfTheDirectory) {
    mkdir(Host("sub").c_str(), 0755);
    struct statvfs fs;
    ASSERT_EQ(statvfs(root.c_str(), &fs), 0);
    ULARGE_INTEGER caller{}, total{}, free{};
    for (const std::string& dir : {Dos("sub"), Dos(), std::string("sub"), std::string()}) {
        ASSERT_TRUE(GetDiskFreeSpaceExA(dir.empty() ? nullptr : dir.c_str(), &caller, &total, &free)) << dir;
        EXPECT_EQ(total.QuadPart, static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize) << dir;
        // Free counts can move between calls, so only their order is checked; blocks reserved for
        // root are free but not the caller's.
        EXPECT_LE(caller.QuadPart, free.QuadPart) << dir;
        EXPECT_LE(free.QuadPart, total.QuadPart) << dir;
    }
    // This one fails in statvfs, the next already in MapPath, which takes no drive but C:.
    EXPECT_FALSE(GetDiskFreeSpaceExA(Dos("missing").c_str(), &caller, nullptr, nullptr));
    EXPECT_FALSE(GetDiskFreeSpaceExA("Q:\\", &caller, nullptr, nullptr));
}

TEST_F(DiskSpace, TheTestHookSetsTheFreeFigureAndNothingElseDoes) {
    struct statvfs fs;
    ASSERT_EQ(statvfs(".", &fs), 0);
    ULARGE_INTEGER caller{}, free{};
    // 5000 is no multiple of a block size such as 4096, so a real figure counted in such blocks
    // can't equal it.
    LayerSetFreeSpace(5000);
    ASSERT_TRUE(GetDiskFreeSpaceExA(nullptr, &caller, nullptr, &free));
    EXPECT_EQ(caller.QuadPart, 5000u);
    EXPECT_EQ(free.QuadPart, 5000u);
    LayerSetFreeSpace(-1);
    ASSERT_TRUE(GetDiskFreeSpaceExA(nullptr, &caller, nullptr, nullptr));
    EXPECT_NE(caller.QuadPart, 5000u);
    EXPECT_GT(caller.QuadPart, 0u);
    // The environment is outside input: it never stands in for the disk.
    setenv("SFX_TEST_FREE_BYTES", "5000", 1);
    ASSERT_TRUE(GetDiskFreeSpaceExA(nullptr, &caller, nullptr, nullptr));
    EXPECT_NE(caller.QuadPart, 5000u);
    EXPECT_GT(caller.QuadPart, 0u);
}

}  // namespace
