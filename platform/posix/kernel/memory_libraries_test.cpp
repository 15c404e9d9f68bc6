/*
 * Checks the memory blocks, the registered fake libraries and the error mode. Blocks go through
 * allocate, lock, unlock and free, with failures injected by count. Fake libraries must be
 * registered before they load; calling an entry point found by GetProcAddress adds a line to a
 * shared log, which the tests compare as text. Registry, log and error mode belong to the whole
 * process, so tests put them in a known state first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/hooks/layer.h"
#include "platform/posix/hooks/test_hooks.h"

namespace {

TEST(Memory, ZeroInitialisedBlocksLockUnlockFree) {
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, 100000);
    ASSERT_NE(block, nullptr);
    unsigned char* p = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(p, nullptr);
    // ASSERT stops at the first byte that is not zero instead of reporting up to 100000 failures.
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(p[i], 0) << i;
    std::memset(p, 0xAB, 100000);
    EXPECT_EQ(GlobalUnlock(block), FALSE);  // no longer locked
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    // A block of no bytes is still a real block with a handle to free, not a failure.
    HGLOBAL empty = GlobalAlloc(GMEM_ZEROINIT, 0);
    ASSERT_NE(empty, nullptr);
    GlobalFree(empty);
}

TEST(Memory, TheNthAllocationFailsOnceWhenAsked) {
    // Counting starts here: the third allocation from now fails, and the fourth succeeds again.
    LayerFailAllocation(3);
    HGLOBAL a = GlobalAlloc(GPTR, 10), b = GlobalAlloc(GPTR, 10), c = GlobalAlloc(GPTR, 10), d = GlobalAlloc(GPTR, 10);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    for (HGLOBAL h : {a, b, d}) GlobalFree(h);
    LayerFailAllocation(1);
    EXPECT_EQ(GlobalAlloc(GPTR, 1), nullptr);
    LayerFailAllocation(0);
    HGLOBAL e = GlobalAlloc(GPTR, 1);
    EXPECT_NE(e, nullptr);
    GlobalFree(e);
}

// Clears the process-wide registry and log on both sides of a test, so neither earlier nor later
// tests see its libraries.
class Libraries : public ::testing::Test {
protected:
    void SetUp() override { LayerResetLibraries(); }
    void TearDown() override { LayerResetLibraries(); }
};

// The closing null ends the list; registration walks the names until it meets it.
const char* const kCtl3dExports[] = {"Ctl3dRegister", "Ctl3dAutoSubClass", "Ctl3dUnregister", "Ctl3dColorChange",
                                     nullptr};

TEST_F(Libraries, OnlyRegisteredLibrariesLoad) {
    // Windows callers treat a result of 32 or less as failure, so the handle is compared as a
    // number; the null returned for an unregistered name counts as 0.
    EXPECT_LE(reinterpret_cast<std::uintptr_t>(LoadLibraryA("CTL3DV2.DLL")), 32u);
    EXPECT_LE(reinterpret_cast<std::uintptr_t>(LoadLibraryA("libc.so.6")), 32u);
    EXPECT_LE(reinterpret_cast<std::uintptr_t>(LoadLibraryA("./CTL3D.DLL")), 32u);
    LayerRegisterLibrary("CTL3D.DLL", kCtl3dExports);
    EXPECT_LE(reinterpret_cast<std::uintptr_t>(LoadLibraryA("CTL3DV2.DLL")), 32u);
    // Library names match without regard to case, unlike export names.
    HMODULE lib = LoadLibraryA("ctl3d.dll");
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(lib), 32u);
    EXPECT_TRUE(LayerLibraryLoaded("CTL3D.DLL"));
    EXPECT_EQ(LayerLibraryLoads("CTL3D.DLL"), 1);
    EXPECT_TRUE(FreeLibrary(lib));
    EXPECT_FALSE(LayerLibraryLoaded("CTL3D.DLL"));
    // The one reference is already gone, so a second free is refused; the load count, by contrast,
    // does not drop on a free.
    EXPECT_FALSE(FreeLibrary(lib));
    EXPECT_EQ(LayerLibraryLoads("CTL3DV2.DLL"), 0);
}

TEST_F(Libraries, EntryPointsRecordTheirCalls) {
    LayerRegisterLibrary("CTL3DV2.DLL", kCtl3dExports);
    const char* const partial[] = {"Ctl3dRegister", "Ctl3dAutoSubClass", "Ctl3dUnregister", nullptr};
    // Slots are numbered across libraries: the first takes 0 to 3 and this one 4 to 6, so an
    // export name they share still logs under its own library.
    LayerRegisterLibrary("CTL3D.DLL", partial);
    HMODULE v2 = LoadLibraryA("CTL3DV2.DLL"), v1 = LoadLibraryA("CTL3D.DLL");
    typedef BOOL(WINAPI * InstanceProc)(HINSTANCE);
    typedef BOOL(WINAPI * PlainProc)();
    typedef void (*AnyProc)();  // the neutral type a procedure address goes through
    auto reg = reinterpret_cast<InstanceProc>(reinterpret_cast<AnyProc>(GetProcAddress(v2, "Ctl3dRegister")));
    auto sub = reinterpret_cast<InstanceProc>(reinterpret_cast<AnyProc>(GetProcAddress(v2, "Ctl3dAutoSubClass")));
    auto color = reinterpret_cast<PlainProc>(reinterpret_cast<AnyProc>(GetProcAddress(v2, "Ctl3dColorChange")));
    auto unreg1 = reinterpret_cast<InstanceProc>(reinterpret_cast<AnyProc>(GetProcAddress(v1, "Ctl3dUnregister")));
    ASSERT_TRUE(reg && sub && color && unreg1);
    EXPECT_EQ(GetProcAddress(v1, "Ctl3dColorChange"), nullptr);
    EXPECT_EQ(GetProcAddress(v2, "ctl3dregister"), nullptr);  // export names are exact
    EXPECT_EQ(GetProcAddress(nullptr, "Ctl3dRegister"), nullptr);
    HINSTANCE instance = LayerInstance();
    reg(instance);
    sub(instance);
    color();
    color();
    unreg1(instance);
    EXPECT_STREQ(LayerLibraryCalls(),
                 "CTL3DV2.DLL:Ctl3dRegister\nCTL3DV2.DLL:Ctl3dAutoSubClass\nCTL3DV2.DLL:Ctl3dColorChange\n"
                 "CTL3DV2.DLL:Ctl3dColorChange\nCTL3D.DLL:Ctl3dUnregister\n");
    // Handles point into the registry, so v1 and v2 must not be used after this.
    LayerResetLibraries();
    EXPECT_STREQ(LayerLibraryCalls(), "");
    EXPECT_LE(reinterpret_cast<std::uintptr_t>(LoadLibraryA("CTL3DV2.DLL")), 32u);
}

TEST(ErrorMode, ReturnsThePreviousMode) {
    // Sets a known starting mode, since whatever ran earlier in the process may have changed it.
    SetErrorMode(0);
    EXPECT_EQ(SetErrorMode(SEM_NOOPENFILEERRORBOX), 0u);
    EXPECT_EQ(SetErrorMode(0), unsigned(SEM_NOOPENFILEERRORBOX));
}

}  // namespace
