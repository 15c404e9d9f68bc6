// The licence before everything else, run in-process on the scripted
// front-end: accepted only by "I Agree" (never by Enter alone) or --accept.
#include "archive/license_prompt.h"

#include <unistd.h>

#include "testing/test_run.h"
#include "ui/resource_ids.h"

namespace {

using sfxtest::FileEntry;
using sfxtest::TestArchive;

const char kLicense[] = "You may use this.\nYou may not sell it.\n";

class License : public sfxtest::InProcessRun {
protected:
    static TestArchive Archive(WORD options = OPT_LICENSE) {
        TestArchive a;
        a.options = options;
        a.entries.push_back(FileEntry("A.TXT", "aaa"));
        return a;
    }
    int RunLicensed(const TestArchive& a, const std::string& license, const std::string& commandLine = "") {
        program_ = dir_.File("program.exe");
        EXPECT_TRUE(sfxtest::WriteProgramFileWithLicense(program_, sfxtest::BuildArchive(a).resource, license));
        return RunProgram(program_, nullptr, commandLine);
    }
    bool Written() { return access(dir_.File("A.TXT").c_str(), F_OK) == 0; }
    static bool LicenseShown() { return !ScriptDialogCaptions(IDD_LICENSE).empty(); }
};

TEST_F(License, ComesBeforeTheOpeningQuestionAndShowsTheWholeText) {
    // Tab to "I Agree", Enter on it. Were the question first, the keys
    // would answer it No.
    ScriptKeys("\t");
    ScriptKeys("\r");
    ScriptAnswer(IDYES);
    EXPECT_EQ(RunLicensed(Archive(OPT_LICENSE | OPT_CONFIRM), kLicense), 0);
    EXPECT_TRUE(Written());
    ASSERT_EQ(ScriptBoxes().size(), 1u);
    EXPECT_EQ(ScriptBoxes()[0].answer, IDYES);
    EXPECT_TRUE(ScriptUnscripted().empty());
    std::vector<std::string> texts = ScriptControlTexts(IDD_LICENSE, IDC_LICENSE_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "You may use this.\r\nYou may not sell it.\r\n");
}

TEST_F(License, OnlyIAgreeAccepts) {
    // Each string is typed when the program next waits (the focus moves
    // between them, as between a person's keys).
    struct Case {
        std::vector<const char*> keys;
        int exitCode;
        bool leftWaiting;  // the keys did not close it (then Ctrl-C cancels)
    } cases[] = {
        {{"\t", "\r"}, 0, false},  // Enter on the focused "I Agree"
        {{"\t", " "}, 0, false},    // Space on it
        {{"\t "}, 0, false},        // the same keys read at once
        {{"\r"}, UserAborted, true},  // Enter in the text: nothing
        {{"y", " "}, UserAborted, true},  // typing in the text: nothing
        {{"\x1b"}, UserAborted, false},
        {{"\t", "\t", "\r"}, UserAborted, false},  // Enter on Cancel
        {{"\t", "\t", "\t", "\r"}, UserAborted, true},  // round to the text again
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const char* k : c.keys) trace += std::string(k) + "|";
        SCOPED_TRACE(trace);
        ScriptReset();
        ScriptCountSteps(WM_EXTRACT_STEP);
        unlink(dir_.File("A.TXT").c_str());
        for (const char* k : c.keys) ScriptKeys(k);
        EXPECT_EQ(RunLicensed(Archive(), kLicense), c.exitCode);
        EXPECT_EQ(Written(), c.exitCode == 0);
        bool waiting = false;
        for (const std::string& u : ScriptUnscripted()) waiting = waiting || u == "Licence Agreement";
        EXPECT_EQ(waiting, c.leftWaiting);
        if (c.exitCode != 0) {
            ASSERT_EQ(ScriptBoxes().size(), 1u);
            EXPECT_EQ(ScriptBoxes()[0].text, "User aborted. Cannot continue.");
        }
    }
}

TEST_F(License, UnattendedNeedsAccept) {
    struct Case {
        const char* commandLine;
        int exitCode;
    } cases[] = {{"--yes", UserAborted}, {"--accept", 0}, {"--yes --accept", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        ScriptReset();
        ScriptCountSteps(WM_EXTRACT_STEP);
        unlink(dir_.File("A.TXT").c_str());
        EXPECT_EQ(RunLicensed(Archive(), kLicense, c.commandLine), c.exitCode);
        EXPECT_EQ(Written(), c.exitCode == 0);
        // Neither shows it; --yes ends with its line on standard error, no box.
        EXPECT_FALSE(LicenseShown());
        EXPECT_TRUE(ScriptBoxes().empty());
    }
}

TEST_F(License, TestingAsksNoLicence) {
    EXPECT_EQ(RunLicensed(Archive(), kLicense, "--test"), 0);
    EXPECT_FALSE(LicenseShown());
    EXPECT_FALSE(Written());
}

TEST_F(License, MissingOrDamagedLicenceIsRefusedBeforeAnything) {
    const std::string resource = sfxtest::BuildArchive(Archive()).resource;
    struct Case {
        const char* what;
        bool carried;
        std::string license;
    } cases[] = {
        {"none", false, ""},
        {"empty", true, ""},
        {"too large", true, std::string(SFX_LICENSE_MAX_SIZE + 1, 'a')},
        {"not UTF-8", true, "Caf\xE9\n"},
        {"zero byte", true, std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptReset();
        ScriptCountSteps(WM_EXTRACT_STEP);
        program_ = dir_.File("program.exe");
        ASSERT_TRUE(c.carried ? sfxtest::WriteProgramFileWithLicense(program_, resource, c.license)
                              : sfxtest::WriteProgramFile(program_, resource));
        EXPECT_EQ(RunProgram(program_, nullptr, "--accept"), BadEndRecord);
        EXPECT_FALSE(Written());
        EXPECT_FALSE(LicenseShown());
        ASSERT_EQ(ScriptBoxes().size(), 1u);
        EXPECT_EQ(ScriptBoxes()[0].text, "The licence this archive carries is missing or damaged. Cannot continue.");
    }
    // The largest licence is one.
    ScriptReset();
    ScriptCountSteps(WM_EXTRACT_STEP);
    EXPECT_EQ(RunLicensed(Archive(), std::string(SFX_LICENSE_MAX_SIZE, 'a'), "--accept"), 0);
    EXPECT_TRUE(Written());
}

TEST_F(License, ALicenceWithoutTheBitIsNotAsked) {
    EXPECT_EQ(RunLicensed(Archive(0), kLicense), 0);
    EXPECT_TRUE(Written());
    EXPECT_FALSE(LicenseShown());
}

}  // namespace
