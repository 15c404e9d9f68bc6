// The run's temporary folder on Windows: made fresh under %TEMP%, removed
// with everything in it, never through a link (a hard link's other name
// and what a symbolic link leads to stay), kept when asked; a file still
// held open is tried again, then named; its name is random, and none is
// made without the system's random source. (Unix links, which only the Linux
// side can plant, are the Wine journey's.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/layer.h"
#include "platform/win32/win32_test_support.h"

namespace {

// Each test process gets a %TEMP% of its own: the tests look at what is
// made there, and ctest runs them side by side.
class OwnTempFolder : public ::testing::Environment {
  public:
    void SetUp() override {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        own_ = std::string(base) + "layer-tests-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(own_.c_str(), NULL);
        SetEnvironmentVariableA("TMP", own_.c_str());
        SetEnvironmentVariableA("TEMP", own_.c_str());
    }
    void TearDown() override { RemoveDirectoryA(own_.c_str()); }

  private:
    std::string own_;
};
[[maybe_unused]] ::testing::Environment* const ownTemp = ::testing::AddGlobalTestEnvironment(new OwnTempFolder);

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
    EXPECT_EQ(made.size(), std::string(base).size() + 20);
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

// The folder's name: "sfx-" and sixteen lowercase hex digits.
bool RandomForm(const std::string& name) {
    if (name.size() != 20 || name.rfind("sfx-", 0) != 0) return false;
    for (char c : name.substr(4))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string NameOf(const std::string& made) { return made.substr(made.rfind('\\') + 1); }

// The names of the sfx-* folders under %TEMP%.
std::vector<std::string> TempFolders() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((std::string(base) + "sfx-*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// Each folder's name comes from the system's random source: two differ,
// and neither follows from the clock or the process.
TEST(TempFolder, NamedFromTheRandomSource) {
    char one[MAX_PATH], two[MAX_PATH];
    ASSERT_EQ(_sfx_maketemp(one, sizeof one, 1), 0u);
    ASSERT_EQ(_sfx_maketemp(two, sizeof two, 1), 0u);
    std::string first = Made(one), second = Made(two);
    EXPECT_TRUE(RandomForm(NameOf(first))) << first;
    EXPECT_TRUE(RandomForm(NameOf(second))) << second;
    EXPECT_NE(first, second);
    RemoveDirectoryA(first.c_str());
    RemoveDirectoryA(second.c_str());
}

// Sources for the test: one that fails, one whose first name is taken.
int calls = 0;
NTSTATUS WINAPI FailingSource(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG) {
    ++calls;
    return static_cast<NTSTATUS>(0xC0000001L);
}
NTSTATUS WINAPI ZerosFirst(BCRYPT_ALG_HANDLE algorithm, PUCHAR buffer, ULONG size, ULONG flags) {
    if (calls++ > 0) return BCryptGenRandom(algorithm, buffer, size, flags);
    std::memset(buffer, 0, size);
    return 0;
}
struct Source {
    explicit Source(NTSTATUS(WINAPI* source)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG)) {
        calls = 0;
        win32TestRandomSource = source;
    }
    ~Source() { win32TestRandomSource = NULL; }
};

// Without random bytes no folder is made (the run then ends with "No
// folder to run this installer's program from"), never one of a name to
// guess; a name that is there already is passed over for another.
TEST(TempFolder, NoneWithoutTheRandomSourceAndATakenNamePassedOver) {
    std::vector<std::string> before = TempFolders();
    {
        Source failing(FailingSource);
        char folder[MAX_PATH] = "unchanged";
        EXPECT_EQ(_sfx_maketemp(folder, sizeof folder, 0), static_cast<unsigned>(ERROR_GEN_FAILURE));
        EXPECT_STREQ(folder, "");
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(TempFolders(), before) << "a folder made without the random source";
        EXPECT_EQ(Win32EndTempFolder(NULL, 0), 0);
    }
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    std::string taken = std::string(base) + "sfx-0000000000000000";
    bool planted = CreateDirectoryA(taken.c_str(), NULL) != 0;
    ASSERT_TRUE(planted || GetLastError() == ERROR_ALREADY_EXISTS);
    WriteFile(taken + "\\theirs.txt", "theirs");
    {
        Source zeros(ZerosFirst);
        char folder[MAX_PATH];
        ASSERT_EQ(_sfx_maketemp(folder, sizeof folder, 0), 0u);
        EXPECT_EQ(calls, 2) << "the taken name tried, then a random one";
        std::string made = Made(folder);
        EXPECT_NE(made, taken);
        EXPECT_TRUE(RandomForm(NameOf(made))) << made;
        EXPECT_EQ(Win32EndTempFolder(NULL, 0), 0);
        EXPECT_FALSE(Exists(made));
    }
    EXPECT_EQ(ReadAll(taken + "\\theirs.txt"), "theirs") << "the folder that was there is untouched";
    DeleteFileA((taken + "\\theirs.txt").c_str());
    RemoveDirectoryA(taken.c_str());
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
