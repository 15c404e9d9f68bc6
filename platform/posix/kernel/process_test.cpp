/*
 * Starts real child processes through WinExec and WinExecIn and checks the arguments they get, the
 * directory they run in, their exit status and the number a refused start gives. Settings reach
 * the child through the environment: SFX_RECORD names the file it writes. The child works on its
 * own time, so a test waits with LayerWaitStartedProgram before it reads that file. The layer's
 * list of started programs outlives a test, so the fixture empties it before and after.
 */
#include <sys/stat.h>

#include <vector>

#include "platform/posix/api/kernel_api.h"
#include "testing/kernel_test_support.h"
#include "platform/posix/hooks/layer.h"

namespace {

// A zero byte ends an argument rather than separating two: "one\0\0after\0" gives "one", "" and
// "after". An empty record therefore gives no arguments, and bytes after the last zero are
// dropped.
std::vector<std::string> Recorded(const std::string& path) {
    std::string bytes = TempDirTest::Read(path);
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') args.push_back(bytes.substr(start, i - start)), start = i + 1;
    return args;
}

class WinExecTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        LayerForgetStartedPrograms();
        record = Host("record");
        setenv("SFX_RECORD", record.c_str(), 1);
        // The exit status test leaves 42 set; the tests that expect 0 rely on this.
        unsetenv("SFX_EXIT_STATUS");
        // The recorder under a DOS name with a blank in its directory.
        mkdir(Host("My Programs").c_str(), 0777);
        std::filesystem::copy_file(SFX_ARG_RECORDER, Host("My Programs/recorder"));
        chmod(Host("My Programs/recorder").c_str(), 0755);
        // The quotes keep the blank in the directory from ending the program's name.
        recorder = "\"" + Dos("My Programs\\recorder") + "\"";
    }
    void TearDown() override {
        LayerForgetStartedPrograms();
        unsetenv("SFX_RECORD");
        TempDirTest::TearDown();
    }
    std::string record, recorder;
};

// Double quotes group and are then removed, so a"b c"d is the one word "ab cd" and a bare "" is an
// empty word. Single quotes, $HOME and backquotes stay as typed.
TEST_F(WinExecTest, ArgumentsArriveAsSplitAndShellCharactersArePlainText) {
    struct Case {
        std::string arguments;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {}},
        {"one  two\tthree", {"one", "two", "three"}},
        {"\"C:\\Program Files\\x\" \"\" after", {"C:\\Program Files\\x", "", "after"}},
        {"a\"b c\"d", {"ab cd"}},
        {"; rm -rf x | cat `id` $(id) && echo >out <in *",
         {";", "rm", "-rf", "x", "|", "cat", "`id`", "$(id)", "&&", "echo", ">out", "<in", "*"}},
        {"'single quoted' $HOME", {"'single", "quoted'", "$HOME"}},
    };
    for (const Case& c : cases) {
        // Without this, a program that wrote nothing would pass on the record of the case before.
        std::remove(record.c_str());
        UINT result = WinExec((recorder + " " + c.arguments).c_str(), SW_SHOW);
        ASSERT_GE(result, 32u) << c.arguments;
        EXPECT_EQ(LayerWaitStartedProgram(), 0);
        EXPECT_EQ(Recorded(record), c.expected) << c.arguments;
    }
    // A shell would have taken >out as a redirection and made this file.
    EXPECT_FALSE(Exists(Host("out")));
}

TEST_F(WinExecTest, TheStartedProgramsExitStatusIsPassedOn) {
    EXPECT_EQ(LayerWaitStartedProgram(), -1);  // none started
    setenv("SFX_EXIT_STATUS", "42", 1);
    ASSERT_GE(WinExec(recorder.c_str(), SW_SHOW), 32u);
    EXPECT_STREQ(LayerStartedProgram(0), Host("My Programs/recorder").c_str());
    EXPECT_EQ(LayerStartedProgram(1), nullptr);
    EXPECT_EQ(LayerWaitStartedProgram(), 42);
    // A status is handed out once; after that the layer again has nothing to wait for.
    EXPECT_EQ(LayerWaitStartedProgram(), -1);
}

// 2 is file not found, 5 access denied and 11 a bad program format.
TEST_F(WinExecTest, FailuresGiveWindowsResults) {
    Write("data.txt", "not a program");
    chmod(Host("data.txt").c_str(), 0644);
    Write("garbage", "neither a program nor a script");
    // Executable by its mode, so that the contents alone cause the 11; data.txt has no execute
    // permission and gives 5.
    chmod(Host("garbage").c_str(), 0755);
    mkdir(Host("folder").c_str(), 0777);
    struct Case {
        std::string command;
        UINT result;
    } cases[] = {
        {"", 2},
        {"   ", 2},
        {Dos("missing.exe"), 2},
        {"missing\\setup.exe", 2},
        {"D:\\setup.exe", 2},
        {"sfx-no-such-program-anywhere", 2},
        {Dos("data.txt"), 5},
        {Dos("folder"), 5},
        {Dos("garbage"), 11},
    };
    for (const Case& c : cases) EXPECT_EQ(WinExec(c.command.c_str(), SW_SHOW), c.result) << c.command;
    // A refused start leaves no entry in the list.
    EXPECT_EQ(LayerStartedProgram(0), nullptr);
}

TEST_F(WinExecTest, AProgramWithoutDirectoryIsSearchedInPathOnly) {
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    mkdir(Host("bin").c_str(), 0777);
    std::filesystem::copy_file(SFX_ARG_RECORDER, Host("bin/sfx-recorder"));
    chmod(Host("bin/sfx-recorder").c_str(), 0755);
    // Also in the current directory, which is not searched.
    std::filesystem::copy_file(SFX_ARG_RECORDER, Host("here-only"));
    // By POSIX custom the empty entry between the two colons means the current directory, where
    // here-only stands; the 2 below shows that it is skipped.
    setenv("PATH", ("/nonexistent::" + Host("bin")).c_str(), 1);
    UINT found = WinExec("sfx-recorder x", SW_SHOW);
    UINT notHere = WinExec("here-only", SW_SHOW);
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_GE(found, 32u);
    EXPECT_EQ(notHere, 2u);
    EXPECT_STREQ(LayerStartedProgram(0), Host("bin/sfx-recorder").c_str());
    EXPECT_EQ(LayerWaitStartedProgram(), 0);
    EXPECT_EQ(Recorded(record), std::vector<std::string>{"x"});
}

TEST_F(WinExecTest, AScriptExtractedWithItsModeRuns) {
    Write("install.sh", "#!/bin/sh\necho \"$@\" > \"$SFX_RECORD.sh\"\nexit 7\n");
    ASSERT_EQ(_sfx_setunixmode("install.sh", 0755), 0u);
    EXPECT_EQ(WinExec("install.sh", SW_SHOW), 2u);               // no directory part: PATH only
    EXPECT_EQ(WinExec(Dos("INSTALL.SH").c_str(), SW_SHOW), 2u);  // names are exact
    // "a;b" must reach the script as one word; a shell would have run b as a second command.
    ASSERT_GE(WinExec((Dos("install.sh") + " a;b").c_str(), SW_SHOW), 32u);
    EXPECT_EQ(LayerWaitStartedProgram(), 7);
    EXPECT_EQ(Read(record + ".sh"), "a;b\n");
}

// WinExecIn: the program is found from the caller's current directory and
// starts in the one named; a directory that is none is refused.
TEST_F(WinExecTest, WinExecInStartsTheProgramInTheDirectoryNamed) {
    Write("where.sh", "#!/bin/sh\npwd > \"$SFX_RECORD.where\"\n");
    ASSERT_EQ(_sfx_setunixmode("where.sh", 0755), 0u);
    mkdir(Host("work dir").c_str(), 0777);
    Write("plain", "a file");
    struct Case {
        std::string directory;
        UINT result;
    } refused[] = {{Dos("missing"), 3}, {Dos("plain"), 3}, {"D:\\", 3}};
    // The program exists in every case, so the 3, path not found, comes from the directory alone.
    for (const Case& c : refused)
        EXPECT_EQ(WinExecIn(Dos("where.sh").c_str(), SW_SHOW, c.directory.c_str()), c.result) << c.directory;
    EXPECT_EQ(LayerStartedProgram(0), nullptr);

    // The trailing backslash is accepted, and the blank needs no quotes because the directory is
    // not part of the command line.
    ASSERT_GE(WinExecIn(Dos("where.sh").c_str(), SW_SHOW, (Dos("work dir") + "\\").c_str()), 32u);
    EXPECT_EQ(LayerWaitStartedProgram(), 0);
    EXPECT_EQ(Read(record + ".where"), Host("work dir") + "\n");

    // Without a directory: the caller's, as WinExec.
    ASSERT_GE(WinExecIn(Dos("where.sh").c_str(), SW_SHOW, nullptr), 32u);
    EXPECT_EQ(LayerWaitStartedProgram(), 0);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(Read(record + ".where"), std::string(here) + "\n");
}

}  // namespace
