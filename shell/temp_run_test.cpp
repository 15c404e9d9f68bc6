// An archive that runs its program from a temporary folder, in-process on
// the scripted front-end: the folder is the target without a question, the
// program is queued to start there, and the folder goes at the end of the
// process (LayerEndTempFolder, as the start-up code calls it) unless kept.
#include <sys/stat.h>

#include <filesystem>

#include "platform/posix/hooks/test_hooks.h"
#include "testing/test_run.h"
#include "ui/resource_ids.h"

namespace {

namespace fs = std::filesystem;
using sfxtest::FileEntry;
using sfxtest::TestArchive;

class TempRun : public sfxtest::InProcessRun {
protected:
    void SetUp() override {
        sfxtest::InProcessRun::SetUp();
        tmp_ = dir_.File("tmp");
        ASSERT_TRUE(fs::create_directory(tmp_));
        setenv("TMPDIR", tmp_.c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        LayerEndTempFolder();
        LayerForgetStartedPrograms();
        LayerSetNoExecFolders(nullptr);
        LayerSetFreeSpace(-1);
        unsetenv("TMPDIR");
        sfxtest::InProcessRun::TearDown();
    }
    // The folders made under $TMPDIR.
    std::vector<std::string> Made() const {
        std::vector<std::string> made;
        for (const auto& e : fs::directory_iterator(tmp_)) made.push_back(e.path().string());
        return made;
    }
    static TestArchive Installer(std::uint16_t options = OPT_TEMP_RUN) {
        TestArchive a;
        a.options = options;
        a.command = "SETUP.SH --quiet";
        a.entries = {FileEntry("SETUP.SH", "#!/bin/sh\nexit 0\n"), FileEntry("DATA/PART.TXT", "part")};
        a.entries[0].versionMadeBy = 3 << 8;
        a.entries[0].externalAttributes = 0100755u << 16;
        return a;
    }
    std::string tmp_;
};

// The target question of the archive is not asked; the program is the one
// extracted into the fresh folder (with OPT_TEMP_RUN alone too) and starts
// there; the folder is private and goes at the end.
TEST_F(TempRun, ExtractsIntoAFreshPrivateFolderAndStartsTheProgramThere) {
    for (std::uint16_t options : {OPT_TEMP_RUN, OPT_TEMP_RUN | OPT_PREFIX_COMMAND | OPT_ASK_TARGET_DIR}) {
        ScriptReset();
        EXPECT_EQ(RunWith(Installer(static_cast<std::uint16_t>(options)), ""), 0);
        EXPECT_TRUE(ScriptInputs().empty()) << "no target question";
        EXPECT_TRUE(ScriptBoxes().empty()) << ScriptBoxes()[0].text;
        std::vector<std::string> made = Made();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(fs::path(made[0]).filename().string().rfind("sfx-", 0), 0u);
        struct stat st;
        ASSERT_EQ(stat(made[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        std::string part;
        EXPECT_TRUE(sfxtest::ReadHostFile(made[0] + "/DATA/PART.TXT", &part));
        EXPECT_EQ(part, "part");
        ASSERT_NE(LayerStartedProgram(0), nullptr);
        EXPECT_EQ(std::string(LayerStartedProgram(0)), made[0] + "/SETUP.SH");
        EXPECT_FALSE(fs::exists(dir_.File("SETUP.SH"))) << "nothing in the current folder";
        LayerForgetStartedPrograms();
        EXPECT_EQ(LayerEndTempFolder(), 0);
        EXPECT_TRUE(Made().empty());
    }
}

// A run that ends early (an answer of No to the space question, here) still
// made the folder in the temporary place, whose free space was asked; it goes at the end.
TEST_F(TempRun, ARunThatEndsEarlyLeavesTheFolderForRemoval) {
    LayerSetFreeSpace(1);
    ScriptAnswer(IDNO);
    EXPECT_EQ(RunWith(Installer(), ""), UserAborted);
    ASSERT_GE(ScriptBoxes().size(), 1u);
    EXPECT_EQ(ScriptBoxes()[0].caption, "Not Enough Space");
    EXPECT_EQ(LayerStartedProgram(0), nullptr);
    EXPECT_EQ(Made().size(), 1u);
    EXPECT_EQ(LayerEndTempFolder(), 0);
    EXPECT_TRUE(Made().empty());
}

TEST_F(TempRun, KeepSaysWhereAndKeeps) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunWith(Installer(), "--keep"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> made = Made();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(out.find("The temporary folder is kept after the run (--keep): " + made[0] + "\n"), std::string::npos)
        << out;
    EXPECT_EQ(LayerEndTempFolder(), 0);
    EXPECT_EQ(Made().size(), 1u);
    fs::remove_all(made[0]);
}

TEST_F(TempRun, TargetIsUsedInsteadAndKept) {
    EXPECT_EQ(RunWith(Installer(), "--target out"), 0);
    EXPECT_TRUE(Made().empty());
    ASSERT_NE(LayerStartedProgram(0), nullptr);
    EXPECT_EQ(std::string(LayerStartedProgram(0)), dir_.File("out/SETUP.SH"));
    EXPECT_EQ(LayerEndTempFolder(), 0);
    EXPECT_TRUE(fs::exists(dir_.File("out/DATA/PART.TXT")));
}

TEST_F(TempRun, NoRunIsAUsageError) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunWith(Installer(), "--no-run"), EXIT_USAGE);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("--no-run cannot be given for this archive: it runs its program from a temporary folder"),
              std::string::npos)
        << err;
    EXPECT_TRUE(Made().empty());
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_EQ(LayerStartedProgram(0), nullptr);
    // An archive of another kind takes --no-run as ever.
    EXPECT_EQ(RunWith(Installer(OPT_PREFIX_COMMAND), "--no-run --target out"), 0);
}

// No place lets programs run: one line, its own status, nothing extracted.
TEST_F(TempRun, NoPlaceThatRunsProgramsEndsWithItsOwnStatus) {
    std::string program = dir_.path();
    const char* noexec[] = {tmp_.c_str(), program.c_str(), nullptr};
    LayerSetNoExecFolders(noexec);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunWith(Installer(), ""), EXIT_NO_TEMP_FOLDER);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "No folder to run this installer's program from: each temporary folder is missing, not writable, or "
              "on a file system that does not let programs run (noexec). Nothing was extracted.\n");
    EXPECT_TRUE(Made().empty());
    EXPECT_FALSE(fs::exists(dir_.File("SETUP.SH")));
    EXPECT_EQ(LayerStartedProgram(0), nullptr);

    // The installer's own folder serves when the temporary places do not.
    const char* onlyTmp[] = {tmp_.c_str(), nullptr};
    LayerSetNoExecFolders(onlyTmp);
    EXPECT_EQ(RunWith(Installer(), ""), 0);
    ASSERT_NE(LayerStartedProgram(0), nullptr);
    EXPECT_EQ(fs::path(LayerStartedProgram(0)).parent_path().parent_path().string(), program);
    EXPECT_EQ(LayerEndTempFolder(), 0);
}

TEST_F(TempRun, ListSaysItRunsFromATemporaryFolder) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunWith(Installer(OPT_TEMP_RUN | OPT_PREFIX_COMMAND | OPT_ASK_TARGET_DIR), "--list"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Starts:         SETUP.SH --quiet, runs from a temporary folder, removed afterwards\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Asks:           nothing\n"), std::string::npos) << out;
    EXPECT_TRUE(Made().empty());
}

}  // namespace
