// GetDiskFreeSpaceEx: the file system's own figures, and the two test
// hooks that stand in for a nearly full disk.
#include <sys/statvfs.h>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/hooks/layer.h"
#include "testing/kernel_test_support.h"

namespace {

class DiskSpace : public TempDirTest {
protected:
    void TearDown() override {
        LayerSetFreeSpace(-1);
        unsetenv("SFX_TEST_FREE_BYTES");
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
        EXPECT_LE(caller.QuadPart, free.QuadPart) << dir;
        EXPECT_LE(free.QuadPart, total.QuadPart) << dir;
    }
    EXPECT_FALSE(GetDiskFreeSpaceExA(Dos("missing").c_str(), &caller, nullptr, nullptr));
    EXPECT_FALSE(GetDiskFreeSpaceExA("Q:\\", &caller, nullptr, nullptr));
}

TEST_F(DiskSpace, TestHooksSetTheFreeFigure) {
    ULARGE_INTEGER caller{}, free{};
    setenv("SFX_TEST_FREE_BYTES", "5000", 1);
    ASSERT_TRUE(GetDiskFreeSpaceExA(nullptr, &caller, nullptr, &free));
    EXPECT_EQ(caller.QuadPart, 5000u);
    EXPECT_EQ(free.QuadPart, 5000u);
    LayerSetFreeSpace(123);  // the in-process hook comes first
    ASSERT_TRUE(GetDiskFreeSpaceExA(nullptr, &caller, nullptr, nullptr));
    EXPECT_EQ(caller.QuadPart, 123u);
    LayerSetFreeSpace(-1);
    setenv("SFX_TEST_FREE_BYTES", "lots", 1);  // not a number: the real figure
    ASSERT_TRUE(GetDiskFreeSpaceExA(nullptr, &caller, nullptr, nullptr));
    struct statvfs fs;
    ASSERT_EQ(statvfs(".", &fs), 0);
    EXPECT_GT(caller.QuadPart, 0u);
    EXPECT_NE(caller.QuadPart, 5000u);
}

}  // namespace
