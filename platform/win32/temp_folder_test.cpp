// The run's temporary folder on Windows: made fresh under %TEMP%, removed
// with everything in it, never through a link (a hard link's other name
// and what a symbolic link leads to stay), kept when asked; a file still
// held open is tried again, then named. (Unix links, which only the Linux
// side can plant, are the Wine journey's.)
#include <gtest/gtest.h>

#include "platform/win32/layer.h"
#include "platform/win32/win32_test_support.h"

namespace {

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The folder made, without its trailing backslash.
std::string Made(const char* folder) {
    std::string made = folder;
    if (!made.empty() && made.back() == '\\') made.pop_back();
    return made;
}

TEST(TempFolder, MadeUnderTempAndRemovedWithEverythingInIt) {
    TempFolder outside;
    WriteFile(outside / "keep.txt", "precious");
    char folder[MAX_PATH];
    ASSERT_EQ(_sfx_maketemp(folder, sizeof folder, 0), 0u);
    std::string made = Made(folder);
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    EXPECT_EQ(made.rfind(std::string(base) + "sfx-", 0), 0u) << made;
    EXPECT_EQ(made.size(), std::string(base).size() + 10);
    EXPECT_EQ(_sfx_maketemp(folder, sizeof folder, 0), static_cast<unsigned>(ERROR_ACCESS_DENIED)) << "one per run";
    ASSERT_TRUE(CreateDirectoryA((made + "\\sub").c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((made + "\\sub\\deeper").c_str(), NULL));
    WriteFile(made + "\\sub\\deeper\\f.txt", "f");
    WriteFile(made + "\\readonly.txt", "r");
    ASSERT_TRUE(SetFileAttributesA((made + "\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA((made + "\\sub").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateHardLinkA((made + "\\hard").c_str(), (outside / "keep.txt").c_str(), NULL));
    bool linked = CreateSymbolicLinkA((made + "\\to-outside").c_str(), outside.path().c_str(),
                                      SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;
    char left[512];
    EXPECT_EQ(Win32EndTempFolder(left, sizeof left), 0) << left;
    EXPECT_FALSE(Exists(made));
    EXPECT_EQ(ReadAll(outside / "keep.txt"), "precious");
    if (!linked) std::printf("note: no symbolic link could be made here; the Wine journey plants Unix links\n");
}

TEST(TempFolder, KeptWhenAsked) {
    char folder[MAX_PATH];
    ASSERT_EQ(_sfx_maketemp(folder, sizeof folder, 1), 0u);
    EXPECT_EQ(Win32EndTempFolder(NULL, 0), 0);
    EXPECT_TRUE(Exists(Made(folder)));
    RemoveDirectoryA(Made(folder).c_str());
}

// A file that a program left running still holds (no delete sharing):
// tried again for a while, then named.
TEST(TempFolder, AFileStillHeldIsNamed) {
    char folder[MAX_PATH];
    ASSERT_EQ(_sfx_maketemp(folder, sizeof folder, 0), 0u);
    std::string made = Made(folder);
    WriteFile(made + "\\free.txt", "free");
    HANDLE held = CreateFileA((made + "\\held.log").c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    char left[512];
    DWORD start = GetTickCount();
    EXPECT_EQ(Win32EndTempFolder(left, sizeof left), 1);
    EXPECT_GE(GetTickCount() - start, 1000u) << "tried again before naming it";
    EXPECT_STREQ(left, (made + "\\held.log").c_str());
    EXPECT_FALSE(Exists(made + "\\free.txt"));
    CloseHandle(held);
    DeleteFileA((made + "\\held.log").c_str());
    RemoveDirectoryA(made.c_str());
}

}  // namespace
