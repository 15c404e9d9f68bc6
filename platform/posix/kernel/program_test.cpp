// The probe program run as a real process: resources of its own file found
// through the kernel, the single-instance lock, the exit status.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <vector>

#include "testing/kernel_test_support.h"
#include "format/resource_file.h"
#include "format/sfx_layout.h"

namespace {

// Exit statuses run from 0 to 255, so -1 stays free for a run that gave none: the pipe could not
// be made, or a signal ended the program.
struct Result {
    int status = -1;
    std::string out;
};

// Runs `program` with `args` in `cwd`, standard output captured.
Result RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const std::string& argv0 = "") {
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        // A program that reads standard input meets its end at once instead of waiting on the
        // terminal.
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        // 126 and 127 mark a child that never became the program, so they are not the probe's own
        // results.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        std::string zero = argv0.empty() ? program : argv0;
        argv.push_back(zero.data());
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The file run is always `program`; argv[0] is only what it is told, which lets a test
        // pass a false name.
        execv(program.c_str(), argv.data());
        // _exit, not exit: the forked copy of the test must not run its exit handlers or write out
        // its buffered output a second time.
        _exit(127);
    }
    // The read loop ends only when no write end is open, the parent's own included. Output is
    // drained before waitpid, since a child facing a full pipe would block and never exit.
    close(out[1]);
    Result r;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) r.out.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Each test gets its own probe, a copy of the stub with two resources appended, so a lookup has to
// choose by type and name.
class Program : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        probe = Host("probe");
        std::string error;
        ASSERT_TRUE(AppendResources(
            SFX_KERNEL_PROBE, probe,
            {{"ICON", "103", Bytes("icon")}, {SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, Bytes("MHSE archive bytes")}},
            &error))
            << error;
    }
    std::string probe;
};

TEST_F(Program, FindsItsResourceFromAnyDirectoryAndThroughALink) {
    mkdir(Host("elsewhere").c_str(), 0777);
    symlink(probe.c_str(), Host("elsewhere/link").c_str());
    Result direct = RunProgram(probe, {"resource", SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME}, root);
    EXPECT_EQ(direct.status, 0) << direct.out;
    // 18 is the length of the text appended in SetUp: 4 + 1 + 7 + 1 + 5.
    EXPECT_NE(direct.out.find("found 18 18 MHSE archive bytes"), std::string::npos) << direct.out;
    EXPECT_NE(direct.out.find("module " + Dos("probe")), std::string::npos) << direct.out;

    Result other = RunProgram(probe, {"resource", "zipresource", "zipdata"}, "/");
    EXPECT_EQ(other.status, 0) << other.out;
    // The link stands in another folder, yet the resources are those of the file it points to.
    Result linked =
        RunProgram(Host("elsewhere/link"), {"resource", SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME}, Host("elsewhere"));
    EXPECT_EQ(linked.status, 0) << linked.out;
    EXPECT_NE(linked.out.find("found 18 18 MHSE archive bytes"), std::string::npos) << linked.out;
    // argv[0] is not what the program goes by.
    Result lying = RunProgram(probe, {"resource", SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME}, "/", "/bin/true");
    EXPECT_EQ(lying.status, 0) << lying.out;
    Result missing = RunProgram(probe, {"resource", SFX_RESOURCE_TYPE, "OTHER"}, root);
    EXPECT_EQ(missing.status, 3) << missing.out;
}

TEST_F(Program, AStubWithoutOrWithDamagedResourcesHasNone) {
    Result plain = RunProgram(SFX_KERNEL_PROBE, {"resource", SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME}, root);
    EXPECT_EQ(plain.status, 3) << plain.out;

    std::string image = Read(probe);
    std::string cut = Host("cut"), garbled = Host("garbled");
    // The stream is a temporary, closed at the end of the statement; Linux refuses to run a file
    // still open for writing.
    std::ofstream(cut, std::ios::binary) << image.substr(0, image.size() - 7);
    std::string g = image;
    // Flipping one bit changes the byte whatever it was, and the file keeps its length, unlike the
    // cut one.
    g[g.size() - 30] ^= 0x40;  // the trailer's directory offset
    std::ofstream(garbled, std::ios::binary) << g;
    for (const std::string& f : {cut, garbled}) {
        // A file made by ofstream has no execute permission.
        chmod(f.c_str(), 0755);
        Result r = RunProgram(f, {"resource", SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME}, root);
        EXPECT_EQ(r.status, 3) << f << ": " << r.out;
        EXPECT_NE(r.out.find("none"), std::string::npos) << r.out;
    }
}

TEST_F(Program, WinMainsResultAndAStartedProgramsStatusBecomeTheExitStatus) {
    EXPECT_EQ(RunProgram(probe, {"exit", "5"}, root).status, 5);
    EXPECT_EQ(RunProgram(probe, {"exit", "0"}, root).status, 0);
    // Inherited twice: by the probe, then by the recorder it starts. The 17 replaces the 9 the
    // probe would return; a status of 0 or a failed start leaves the 9.
    setenv("SFX_EXIT_STATUS", "17", 1);
    Result r = RunProgram(probe, {"exec", std::string("C:") + SFX_ARG_RECORDER}, root);
    unsetenv("SFX_EXIT_STATUS");
    EXPECT_EQ(r.status, 17) << r.out;
    EXPECT_NE(r.out.find("winexec 33"), std::string::npos) << r.out;
    // A program that succeeds leaves WinMain's result (the probe's 9): a
    // run's warning is not lost behind it.
    setenv("SFX_EXIT_STATUS", "0", 1);
    Result clean = RunProgram(probe, {"exec", std::string("C:") + SFX_ARG_RECORDER}, root);
    unsetenv("SFX_EXIT_STATUS");
    EXPECT_EQ(clean.status, 9) << clean.out;
    EXPECT_NE(clean.out.find("winexec 33"), std::string::npos) << clean.out;
    Result failed = RunProgram(probe, {"exec", "C:\\no\\such\\program"}, root);
    EXPECT_EQ(failed.status, 9) << failed.out;
    EXPECT_NE(failed.out.find("winexec 2"), std::string::npos) << failed.out;
}

// argv joined into the command line by the start-up code, split again by
// WinExec: every word arrives exactly.
TEST_F(Program, ArgumentsPassedOnThroughTheCommandLineArriveExactly) {
    // A blank or tab would split a word, an empty word would vanish without quotes, and a
    // backslash before a quote can change what the quote means.
    std::vector<std::string> words = {"a b", "q\"uote", "end\\", "", "$HOME;x", "\\\"", "tab\tin", "--x=\"y z\""};
    std::vector<std::string> args = {"exec", std::string("C:") + SFX_ARG_RECORDER};
    args.insert(args.end(), words.begin(), words.end());
    std::string record = Host("record");
    setenv("SFX_RECORD", record.c_str(), 1);
    Result r = RunProgram(probe, args, root);
    unsetenv("SFX_RECORD");
    EXPECT_EQ(r.status, 9) << r.out;  // the recorder succeeded: the probe's own result
    std::string bytes = Read(record);
    std::vector<std::string> got;
    std::size_t start = 0;
    // Each zero ends a word, so the empty fourth word shows as two zeros in a row.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') got.push_back(bytes.substr(start, i - start)), start = i + 1;
    EXPECT_EQ(got, words);
}

TEST_F(Program, ASecondCopyOfTheSameFileSeesThePreviousInstance) {
    std::filesystem::copy_file(probe, Host("copy"));
    chmod(Host("copy").c_str(), 0755);
    // The first copy holds the lock until it reads a line.
    int in[2], out[2];
    // `in` feeds the first copy's standard input, `out` carries what it prints.
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // Descriptors 0 and 1 remain. A write end of `in` kept here would stop the child from ever
        // seeing the end of its input.
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        execl(probe.c_str(), probe.c_str(), "instance", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    char line[32] = {};
    // Blocks until the first copy has reported, so the second cannot start ahead of it and take
    // the lock.
    ssize_t n = read(out[0], line, sizeof line - 1);
    ASSERT_GT(n, 0);
    EXPECT_STREQ(line, "first\n");

    Result second = RunProgram(probe, {"instance"}, "/");
    EXPECT_EQ(second.out, "previous\n");
    EXPECT_EQ(second.status, 0);
    // Same bytes but another file: the lock goes by the file, not its contents.
    Result copy = RunProgram(Host("copy"), {"instance"}, root);  // standard input at its end: returns
    EXPECT_EQ(copy.out, "first\n");

    ASSERT_EQ(write(in[1], "go\n", 3), 3);
    close(in[1]);
    close(out[0]);
    int status = 0;
    // The next run must wait for this, or it could still find the lock held.
    waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    // Once the first copy is gone, the file runs again.
    EXPECT_EQ(RunProgram(probe, {"instance"}, root).out, "first\n");
}

}  // namespace
