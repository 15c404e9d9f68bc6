// The prompts before extraction, run in-process: opening question,
// password loop, target directory loop.
#include "archive/prompts.h"

#include <sys/stat.h>

#include "testing/test_run.h"
#include "ui/resource_ids.h"

namespace {

using sfxtest::EncryptedEntry;
using sfxtest::FileEntry;
using sfxtest::TestArchive;

// These texts are spelled out again rather than shared with prompts.cpp, so a changed wording
// there fails here until both agree.
const char kEmptyPassword[] = "A password is required before any files can be extracted. Please try again.";
const char kWrongPassword[] = "An incorrect password was given. Please try again.";
const char kEmptyPath[] = "A target path is required. Please try again.";
const char kBadDrive[] = "The drive you specified is invalid. Please try again.";
const char kMissing[] = "That directory does not exist. Create it?";
const char kNotMade[] = "Unable to create the directory. Please check your entry and try a new path.";
// No prompt shows this one: it is the report that follows once a run ends with the status
// UserAborted, so it comes last in the box lists below.
const char kAborted[] = "User aborted. Cannot continue.";

// Each test queues its answers with ScriptType (text boxes) and ScriptAnswer (yes/no boxes) before
// the run, since the prompts block inside it. Afterwards ScriptInputs and ScriptBoxes tell what
// was shown, in order.
class Prompts : public sfxtest::InProcessRun {
protected:
    // The DOS spelling of a host path, as the layer's drive C: maps it.
    static std::string Dos(const std::string& host) {
        // "/tmp/x" becomes "C:\tmp\x". The host path has to be absolute: a relative one would give
        // "C:x", which names no place from the root.
        std::string dos = "C:";
        for (char c : host) dos += c == '/' ? '\\' : c;
        return dos;
    }
    static bool IsDirectory(const std::string& host) {
        struct stat st;
        return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    // Tests that need more options add them with |=, as a plain assignment would drop
    // OPT_ASK_TARGET_DIR and with it the target prompt.
    static TestArchive TargetArchive() {
        TestArchive a;
        a.options = OPT_ASK_TARGET_DIR;
        a.entries.push_back(FileEntry("A.TXT", "aaa"));
        return a;
    }
    static std::vector<std::string> Captions() {
        std::vector<std::string> c;
        for (const ScriptBox& b : ScriptBoxes()) c.push_back(b.caption);
        return c;
    }
    // The record of started programs outlives a run, so it is emptied here; otherwise a later test
    // asking for program 0 could be given one from this test.
    void TearDown() override {
        LayerForgetStartedPrograms();
        sfxtest::InProcessRun::TearDown();
    }
};

// With no option set and no encrypted entry, RunPrompts goes straight to the space check and posts
// the first step. The file then lands in the current directory, as no target was chosen.
TEST_F(Prompts, NoOptionsAskNothing) {
    TestArchive a;
    a.entries.push_back(FileEntry("A.TXT", "aaa"));
    EXPECT_EQ(Run(a), 0);
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_TRUE(ScriptInputs().empty());
    std::string out;
    EXPECT_TRUE(sfxtest::ReadHostFile(dir_.File("A.TXT"), &out));
}

TEST_F(Prompts, OpeningQuestionShowsTheDescription) {
    struct Case {
        std::string comment;
        int answer;
        int exitCode;
    } cases[] = {{"", IDYES, 0}, {"Tools for you.", IDNO, UserAborted}};
    for (const Case& c : cases) {
        ScriptReset();
        // The first case answers Yes and extracts A.TXT into the same directory. Left there, it
        // would make the second case's check that nothing was extracted fail.
        unlink(dir_.File("A.TXT").c_str());
        TestArchive a;
        a.options = OPT_CONFIRM;
        a.comment = c.comment;
        a.entries.push_back(FileEntry("A.TXT", "aaa"));
        ScriptAnswer(c.answer);
        EXPECT_EQ(Run(a), c.exitCode);
        ASSERT_GE(ScriptBoxes().size(), 1u);
        std::string description =
            c.comment.empty() ? "This self-extracting archive includes no description." : c.comment;
        EXPECT_EQ(ScriptBoxes()[0].text, description + "\n\n Would you like to proceed with the extraction?");
        // 0x24 is MB_ICONQUESTION (0x20) with MB_YESNO (0x04).
        EXPECT_EQ(ScriptBoxes()[0].style, 0x24u);
        EXPECT_EQ(ScriptBoxes()[0].caption, Dos(program_));
        EXPECT_TRUE(ScriptBoxes()[0].ownerWasDisabled);
        if (c.answer == IDNO) {
            // After No there are two boxes, the question and the abort report. The size is
            // asserted, not just expected, because the next line indexes the second box.
            ASSERT_EQ(ScriptBoxes().size(), 2u);
            EXPECT_EQ(ScriptBoxes()[1].text, kAborted);
            std::string out;
            EXPECT_FALSE(sfxtest::ReadHostFile(dir_.File("A.TXT"), &out));
        } else {
            EXPECT_EQ(ScriptBoxes().size(), 1u);
        }
    }
}

// One run goes three times round the loop in AskPassword. The two refused answers bring one box
// each and the third brings none, hence three inputs but two boxes.
TEST_F(Prompts, EmptyThenWrongThenRightPassword) {
    TestArchive a;
    a.options = OPT_PASSWORD;
    a.password = "Secret";
    a.entries.push_back(EncryptedEntry("S.TXT", "the secret text", "Secret"));
    ScriptType("", IDOK);
    ScriptType("wrong", IDOK);
    ScriptType("Secret", IDOK);
    EXPECT_EQ(Run(a), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kEmptyPassword, kWrongPassword}));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Password Error", "Password Error"}));
    ASSERT_EQ(ScriptInputs().size(), 3u);
    for (const ScriptInput& in : ScriptInputs()) {
        EXPECT_EQ(in.caption, "Enter The Password");
        EXPECT_EQ(in.message, "This archive has been encrypted. Please enter the password below.");
        // The loop empties scratchText before each prompt, so a refused password such as "wrong"
        // is not offered again for editing.
        EXPECT_EQ(in.initialText, "");
        EXPECT_TRUE(in.masked);
    }
    std::string out;
    ASSERT_TRUE(sfxtest::ReadHostFile(dir_.File("S.TXT"), &out));
    EXPECT_EQ(out, "the secret text");
}

// A password longer than its buffer is refused even when it is the right
// one: cutting it would keep another text than the one checked.
TEST_F(Prompts, OverlongPasswordIsRefusedNotCut) {
    // 127 is the longest password accepted and 128 the first refused; 300 is far past the buffer.
    for (std::size_t length : {127u, 128u, 300u}) {
        ScriptReset();
        std::string pw(length, 'p');
        // Only the last character differs, so a cut shows. 128 characters cut to 127 would leave
        // nothing but 'p', which is another password.
        pw[length - 1] = 'q';
        TestArchive a;
        a.options = OPT_PASSWORD;
        a.password = pw;
        a.entries.push_back(EncryptedEntry("S.TXT", "ok", pw));
        ScriptType(pw.c_str(), IDOK);
        // Needed for 128 and 300, where the refusal leads to a second prompt. At 127 it stays
        // unused, and the ScriptReset of the next round drops it.
        ScriptType("", IDCANCEL);
        int code = Run(a);
        if (length <= 127) {
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(ScriptBoxes().empty());
            std::string out;
            EXPECT_TRUE(sfxtest::ReadHostFile(dir_.File("S.TXT"), &out));
        } else {
            EXPECT_EQ(code, UserAborted) << length;
            EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kWrongPassword, kAborted})) << length;
        }
        // Every password here contains "ppp", so finding it in a box would mean that the typed
        // password had been repeated on screen.
        for (const ScriptBox& b : ScriptBoxes()) EXPECT_EQ(b.text.find("ppp"), std::string::npos);
    }
}

// AskPassword sets UserAborted, and RunPrompts tests the status before it comes to the target. A
// single input proves that the second prompt was not reached.
TEST_F(Prompts, CancelledPasswordEndsBeforeTheTargetPrompt) {
    TestArchive a = TargetArchive();
    a.options |= OPT_PASSWORD;
    a.password = "pw";
    ScriptType("", IDCANCEL);
    EXPECT_EQ(Run(a), UserAborted);
    ASSERT_EQ(ScriptInputs().size(), 1u);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kAborted}));
}

// An accepted password writes nothing by itself: the first step is posted only after the target is
// settled, so a Cancel there still leaves the directory without A.TXT.
TEST_F(Prompts, CancelInTargetPromptAfterAcceptedPassword) {
    TestArchive a = TargetArchive();
    a.options |= OPT_PASSWORD;
    a.password = "pw";
    ScriptType("pw", IDOK);
    ScriptType("", IDCANCEL);
    EXPECT_EQ(Run(a), UserAborted);
    ASSERT_EQ(ScriptInputs().size(), 2u);
    EXPECT_EQ(ScriptInputs()[1].caption, "Enter Target Path");
    EXPECT_FALSE(ScriptInputs()[1].masked);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kAborted}));
    std::string out;
    EXPECT_FALSE(sfxtest::ReadHostFile(dir_.File("A.TXT"), &out));
}

// The target box starts at the current directory; an existing directory
// typed in lower case with a trailing backslash receives the files.
TEST_F(Prompts, ExistingTargetDirectoryReceivesTheFiles) {
    ASSERT_EQ(mkdir(dir_.File("out").c_str(), 0755), 0);
    // TrimBackslash takes the last backslash off before the directory is looked up, and
    // AskTargetDirectory appends one again for the stored target.
    ScriptType((Dos(dir_.path()) + "\\out\\").c_str(), IDOK);
    EXPECT_EQ(Run(TargetArchive()), 0);
    ASSERT_EQ(ScriptInputs().size(), 1u);
    EXPECT_EQ(ScriptInputs()[0].initialText, Dos(dir_.path()));
    EXPECT_EQ(ScriptInputs()[0].message,
              "Please enter the drive:\\path where the files will be placed as they are extracted.");
    EXPECT_TRUE(ScriptBoxes().empty());
    std::string out;
    EXPECT_TRUE(sfxtest::ReadHostFile(dir_.File("out/A.TXT"), &out));
    EXPECT_FALSE(sfxtest::ReadHostFile(dir_.File("A.TXT"), &out));
}

// The accepted text as the auto-start command's prefix shows it: the root
// keeps its one backslash, others get exactly one appended.
TEST_F(Prompts, AcceptedTargetBecomesThePrefixWithOneBackslash) {
    // Dropping "C:" leaves a text whose second character is no colon, so TargetAccepted skips the
    // drive test and judges the directory alone.
    std::string noDrive = Dos(dir_.path()).substr(2);  // "\tmp\sfxtest-..."
    struct Case {
        std::string typed;
        std::string commandLine;  // the program's own options
        std::string command;
        std::string shown;  // the prefixed command that --no-run tells, or "" when it is started
    } cases[] = {
        {"c:\\", "--no-run", "bin\\sh", "'C:\\bin\\sh' was not started"},  // C:\ + bin\sh
        {Dos(dir_.path()) + "\\", "", "run.sh", ""},                          // C:\tmp\...\ + run.sh
        {noDrive, "", "run.sh", ""},                                          // \tmp\... without drive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptReset();
        // Emptied for each case, so that program 0 below is the one this case started, or null
        // when it started none.
        LayerForgetStartedPrograms();
        TestArchive a;
        // The third case finds the run.sh that the second one wrote. An overwrite question would
        // break the check that no box was shown, so the mode is set here.
        a.options = OPT_ASK_TARGET_DIR | OPT_PREFIX_COMMAND | (OVERWRITE_DELETE_FIRST << OVERWRITE_SHIFT);
        a.command = c.command;
        // The case that only tells its command targets the root of the drive, so it carries no
        // entry and writes nothing there.
        if (c.shown.empty()) a.entries.push_back(sfxtest::ProgramEntry("run.sh", "#!/bin/sh\nexit 0\n"));
        ScriptType(c.typed.c_str(), IDOK);
        testing::internal::CaptureStdout();
        int status = RunWith(a, c.commandLine);
        // The capture is closed before the checks, so their own output is not swallowed and the
        // next case can open a new one.
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(ScriptBoxes().empty()) << (ScriptBoxes().empty() ? "" : ScriptBoxes()[0].text);
        const char* started = LayerStartedProgram(0);
        if (!c.shown.empty()) {
            EXPECT_EQ(started, nullptr);
            EXPECT_NE(said.find(c.shown), std::string::npos) << said;
        } else {
            ASSERT_NE(started, nullptr);
            // Both typed forms, with and without the drive, have to lead to the same host file.
            EXPECT_EQ(std::string(started), dir_.File("run.sh"));
        }
    }
}

// Answers the loop refuses, and what the next prompt shows after each.
TEST_F(Prompts, RefusedTargetsAreAskedAgainWithTheEditedText) {
    std::string base = Dos(dir_.path());
    // 303 characters in all. The length is judged before the directory is looked up, so this case
    // gets the "Unable to create" box without being asked whether to create it.
    std::string longPath = "C:\\" + std::string(300, 'a');
    struct Case {
        const char* name;
        std::string typed;
        std::vector<int> answers;  // to message boxes, in order
        std::vector<std::string> boxes;
        std::string nextShown;
    } cases[] = {
        {"bad drive", "q:\\Data", {}, {kBadDrive}, "Q:\\Data"},
        {"other drive root", "d:\\", {}, {kBadDrive}, "D:\\"},
        {"empty", "", {}, {kEmptyPath}, base},
        {"missing, No", "c" + base.substr(1) + "\\NewDir\\", {IDNO}, {kMissing}, base + "\\NewDir"},
        {"parent missing", base + "\\No\\such", {IDYES}, {kMissing, kNotMade}, base + "\\No\\such"},
        {"too long", "c" + longPath.substr(1), {}, {kNotMade}, longPath},
    };
    // The next prompt starts from what TargetAccepted left in scratchText. "d:\" comes back as
    // "D:\" because the drive is upper-cased before it is tested; "NewDir\" has also lost its
    // backslash; an empty answer is replaced by the current directory. "No\such" fails after Yes
    // because _mkdir makes one level only.
    for (const Case& c : cases) {
        ScriptReset();
        ScriptType(c.typed.c_str(), IDOK);
        // Only the yes/no boxes take a scripted answer; boxes with just an OK button are listed
        // without one.
        for (int answer : c.answers) ScriptAnswer(answer);
        ScriptType("", IDCANCEL);
        EXPECT_EQ(Run(TargetArchive()), UserAborted) << c.name;
        std::vector<std::string> expected = c.boxes;
        expected.push_back(kAborted);
        EXPECT_EQ(BoxTexts(), expected) << c.name;
        ASSERT_EQ(ScriptInputs().size(), 2u) << c.name;
        EXPECT_EQ(ScriptInputs()[1].initialText, c.nextShown) << c.name;
        // The last box, the abort report, is left out. Writing i + 1 < size keeps the bound right
        // for an empty list, where size - 1 would wrap round.
        for (std::size_t i = 0; i + 1 < ScriptBoxes().size(); ++i) {
            // 0x14 is MB_ICONSTOP (0x10) with MB_YESNO (0x04); 0x10 is the same icon with a plain
            // OK.
            EXPECT_EQ(ScriptBoxes()[i].style, ScriptBoxes()[i].text == kMissing ? 0x14u : 0x10u) << c.name;
        }
    }
    EXPECT_FALSE(IsDirectory(dir_.File("NewDir")));
}

TEST_F(Prompts, MissingTargetIsMadeOnYes) {
    ScriptType((Dos(dir_.path()) + "\\made").c_str(), IDOK);
    ScriptAnswer(IDYES);
    EXPECT_EQ(Run(TargetArchive()), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kMissing}));
    char host[4096];
    // Asserted because the buffer is not set beforehand and is read next.
    ASSERT_TRUE(LayerHostPath((Dos(dir_.path()) + "\\made\\A.TXT").c_str(), host, sizeof host));
    std::string out;
    EXPECT_TRUE(sfxtest::ReadHostFile(host, &out)) << host;
    EXPECT_EQ(out, "aaa");
}

// A typed target keeps its spelling; only the drive letter is upper-cased.
// A directory that exists only in another case is another directory: it is
// reported missing and made as typed. The auto-start prefix shows it so.
TEST_F(Prompts, TypedTargetKeepsItsSpelling) {
    std::string typed = "c" + Dos(dir_.path()).substr(1) + "\\New Folder";
    ScriptType(typed.c_str(), IDOK);
    ScriptAnswer(IDYES);
    EXPECT_EQ(Run(TargetArchive()), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kMissing}));
    std::string out;
    EXPECT_TRUE(sfxtest::ReadHostFile(dir_.File("New Folder/A.TXT"), &out));
    EXPECT_EQ(out, "aaa");

    // The second run differs only in case and must again be told that the directory is missing, so
    // the test needs a host file system that tells case apart.
    ScriptReset();
    ScriptType((Dos(dir_.path()) + "\\new folder").c_str(), IDOK);
    ScriptAnswer(IDYES);
    EXPECT_EQ(Run(TargetArchive()), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kMissing}));
    EXPECT_TRUE(sfxtest::ReadHostFile(dir_.File("new folder/A.TXT"), &out));
    EXPECT_TRUE(IsDirectory(dir_.File("New Folder")));

    // "New Folder" exists since the first run, so no question about creating it comes up, and the
    // one box left is the announcement of the command.
    ScriptReset();
    TestArchive a = TargetArchive();
    a.options |= OPT_PREFIX_COMMAND | OPT_ANNOUNCE | (OVERWRITE_DELETE_FIRST << OVERWRITE_SHIFT);
    a.command = "run.sh";
    a.entries.push_back(sfxtest::ProgramEntry("run.sh", "#!/bin/sh\nexit 0\n"));
    ScriptType(typed.c_str(), IDOK);
    // No declines the start of the program, not the extraction, so the run still exits with 0.
    ScriptAnswer(IDNO);
    EXPECT_EQ(Run(a), 0);
    ASSERT_EQ(BoxTexts().size(), 1u);
    // Typed with "c:", shown with "C:"; the rest has to match letter for letter.
    std::string shown = "C" + typed.substr(1) + "\\run.sh";
    EXPECT_NE(BoxTexts()[0].find(shown), std::string::npos) << BoxTexts()[0];
}

// A current directory too long for the 128-byte query leaves the box empty.
TEST_F(Prompts, OverlongCurrentDirectoryLeavesTheBoxEmpty) {
    std::string deep = dir_.path();
    // Each level adds 17 characters, so the loop stops between 140 and 156, safely past 128. The
    // levels are made one by one because mkdir needs the parent to exist.
    while (Dos(deep).size() < 140) {
        deep += "/abcdefghijklmnop";
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    ASSERT_EQ(chdir(deep.c_str()), 0);
    ScriptType("", IDCANCEL);
    EXPECT_EQ(Run(TargetArchive()), UserAborted);
    ASSERT_EQ(ScriptInputs().size(), 1u);
    // FillCurrentDirectory empties the text before the query, so a query that fails leaves an
    // empty box and not older text.
    EXPECT_EQ(ScriptInputs()[0].initialText, "");
}

// A Cancel pressed while the dialog is first drawn: the due prompts are
// still shown, then the run ends with the abort, nothing extracted.
TEST_F(Prompts, CancelDuringFirstDrawIsActedOnAfterThePrompts) {
    TestArchive a;
    a.options = OPT_CONFIRM;
    a.entries.push_back(FileEntry("A.TXT", "aaa"));
    ScriptCancelAfterSteps(IDD_PROGRESS, 0);
    // Yes is scripted so that the abort can only come from the recorded Cancel. RunPrompts looks
    // at the status after the password step, which has nothing to ask here, and returns without
    // posting the first step.
    ScriptAnswer(IDYES);
    EXPECT_EQ(Run(a), UserAborted);
    ASSERT_EQ(ScriptBoxes().size(), 2u);
    EXPECT_EQ(ScriptBoxes()[0].style, 0x24u);
    EXPECT_EQ(ScriptBoxes()[1].text, kAborted);
    std::string out;
    EXPECT_FALSE(sfxtest::ReadHostFile(dir_.File("A.TXT"), &out));
}

}  // namespace
