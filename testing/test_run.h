// In-process runs of the extractor for tests: a fresh working directory, a
// program file that carries the archive, the scripted front-end, and
// WinMain called the way the layer's start-up code calls it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "testing/test_archive.h"
#include "platform/posix/hooks/layer.h"
#include "platform/posix/hooks/test_hooks.h"
#include "platform/posix/hooks/scripted.h"
#include "run/extract_run.h"

// Under the address sanitizer: nothing the run allocated is still held.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define SFX_LEAK_CHECK() EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0)
#else
#define SFX_LEAK_CHECK() ((void)0)
#endif

namespace sfxtest {

class InProcessRun : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldCwd_ = cwd;
        ASSERT_FALSE(dir_.path().empty());
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        ScriptReset();
        ScriptCountSteps(WM_EXTRACT_STEP);
        LayerResetLibraries();
        LayerFailAllocation(0);
    }
    void TearDown() override {
        LayerSetModulePath(nullptr);
        LayerFailAllocation(0);
        LayerResetLibraries();
        if (!oldCwd_.empty()) {
            EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
        }
    }

    // Builds the archive, writes the program file and runs it.
    int Run(const TestArchive& archive) { return RunResource(BuildArchive(archive).resource); }
    int RunResource(const std::string& resource) {
        program_ = dir_.File("program.exe");
        EXPECT_TRUE(WriteProgramFile(program_, resource));
        return RunProgram(program_);
    }
    // `commandLine`: the program's arguments as a Windows command line.
    int RunProgram(const std::string& path, HINSTANCE previous = nullptr, const std::string& commandLine = "") {
        extractRun = ExtractRun{};
        LayerSetModulePath(path.c_str());
        commandLine_ = commandLine;
        return WinMain(LayerInstance(), previous, commandLine_.data(), 1);
    }
    int RunWith(const TestArchive& archive, const std::string& commandLine) {
        program_ = dir_.File("program.exe");
        EXPECT_TRUE(WriteProgramFile(program_, BuildArchive(archive).resource));
        return RunProgram(program_, nullptr, commandLine);
    }

    // The texts of the boxes shown, in order.
    static std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const ScriptBox& b : ScriptBoxes()) texts.push_back(b.text);
        return texts;
    }

    TempDir dir_;
    std::string program_;
    std::string oldCwd_;
    std::string commandLine_;  // lives as long as the run: the run keeps pointers into it
};

// The extraction dialog's procedure, with `observe` called after each step
// message it handled (nullptr: none).
void ObserveSteps(void (*observe)(HWND dialog));
INT_PTR CALLBACK ObservedExtractDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace sfxtest
