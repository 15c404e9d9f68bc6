// Runs with the program's own options, in-process on the scripted
// front-end: --yes answers every box with its default, --target,
// --quiet, --overwrite and --no-run; without options nothing changes.
#include <unistd.h>

#include <filesystem>

#include "testing/test_run.h"
#include "ui/resource_ids.h"

namespace {

using sfxtest::EncryptedEntry;
using sfxtest::FileEntry;
using sfxtest::TestArchive;

// The helpers here look at a finished run from outside: the files it left, the boxes it showed and
// the rows it painted. The later fixtures build on them, and a TearDown of their own must end by
// calling this one.
class CommandRun : public sfxtest::InProcessRun {
protected:
    void TearDown() override {
        // Done before the base's TearDown, so that a program started in one test is not found by
        // another that expects LayerStartedProgram(0) to be null.
        LayerForgetStartedPrograms();
        sfxtest::InProcessRun::TearDown();
    }
    // A file that cannot be read gives a marker instead of an error, so one comparison checks both
    // existence and content. An empty file gives "" and stays distinct from a missing one.
    std::string Content(const std::string& relative) {
        std::string content;
        return sfxtest::ReadHostFile(dir_.File(relative), &content) ? content : "<missing>";
    }
    static std::vector<std::string> Captions() {
        std::vector<std::string> c;
        for (const ScriptBox& b : ScriptBoxes()) c.push_back(b.caption);
        return c;
    }
    static const ScriptBox* Box(const std::string& caption) {
        for (const ScriptBox& b : ScriptBoxes())
            if (b.caption == caption) return &b;
        return nullptr;
    }
    // Every painted row, for what was on the screen.
    static std::string Screen() {
        // The rows are joined with line ends, so a search finds text within one row and never
        // across two.
        std::string all;
        for (int row = 0; row < 24; ++row) all += ScriptRowText(row) + "\n";
        return all;
    }
};

// One archive is built to raise each kind of box in turn, and no answer is scripted, so the
// answers must come from --yes itself.
TEST_F(CommandRun, YesAnswersEveryQuestionWithItsDefaultButton) {
    // The file already there is what brings up the "File Exists" question for the first entry.
    ASSERT_TRUE(sfxtest::WriteHostFile(dir_.File("OLD.TXT"), "old"));
    TestArchive a;
    a.options = OPT_CONFIRM | OPT_ANNOUNCE;
    // A program that does not exist lets the run get as far as starting it and then fail, which
    // gives the last box of the list.
    a.command = "NO_SUCH_PROGRAM";
    a.entries = {FileEntry("OLD.TXT", "new"), FileEntry("..\\EVIL.TXT", "evil"), FileEntry("BAD.TXT", "bad")};
    // The stored CRC no longer fits the data, so the entry decodes but fails its check; the
    // default answer then deletes the file.
    a.entries[2].crcOverride = 0x12345678;
    RunWith(a, "--yes");
    struct Expected {
        const char* caption;
        int answer;
    } expected[] = {
        {"C:", IDYES},  // the opening question, captioned with the program's name
        {"File Exists", IDYES}, {"Unsafe File Name", IDOK}, {"Bad File CRC", IDYES},
        {"Auto Start", IDYES},  {"WinExec Error", IDOK},
    };
    // Has to stop the test when the counts differ, since the loop below uses the same index for
    // both lists.
    ASSERT_EQ(ScriptBoxes().size(), sizeof expected / sizeof expected[0]) << ::testing::PrintToString(BoxTexts());
    for (std::size_t i = 0; i < ScriptBoxes().size(); ++i) {
        // rfind with position 0 tests for a beginning only. The first caption is the program's
        // name, of which just the start "C:" is fixed.
        EXPECT_EQ(ScriptBoxes()[i].caption.rfind(expected[i].caption, 0), 0u) << i << ": " << ScriptBoxes()[i].caption;
        EXPECT_EQ(ScriptBoxes()[i].answer, expected[i].answer) << ScriptBoxes()[i].caption;
    }
    EXPECT_TRUE(ScriptUnscripted().empty());
    EXPECT_EQ(Content("OLD.TXT"), "new");
    EXPECT_EQ(Content("BAD.TXT"), "<missing>");  // deleted, the default
    // The hook must be gone after the run: all tests share one process, and a hook left behind
    // could answer the boxes of the next run.
    EXPECT_EQ(extractRun.answerHook, nullptr);
}

TEST_F(CommandRun, YesTakesTheProposedTargetAndEndsWithoutAPasswordAtOnce) {
    TestArchive a;
    a.options = OPT_ASK_TARGET_DIR;
    a.entries = {FileEntry("A.TXT", "a")};
    // The target question is still shown under -y, so one input is recorded, closed with OK and
    // with the proposed directory unchanged.
    EXPECT_EQ(RunWith(a, "-y"), 0);
    ASSERT_EQ(ScriptInputs().size(), 1u);
    EXPECT_EQ(ScriptInputs()[0].button, IDOK);
    EXPECT_EQ(Content("A.TXT"), "a");

    // Clears what the first run recorded, so that the empty lists checked below speak for the
    // second run alone.
    ScriptReset();
    TestArchive secret;
    secret.options = OPT_PASSWORD;
    secret.password = "pw";
    secret.entries = {EncryptedEntry("S.TXT", "s", "pw")};
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunWith(secret, "-y"), EXIT_PASSWORD);
    // Nobody to type it: not asked, no box, one line that says what to do.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "This archive needs a password: give it with --password-file F or --password-stdin. "
              "Nothing was extracted.\n");
    EXPECT_TRUE(ScriptInputs().empty());
    // The text after << is evaluated only when the check fails, so the first box is not touched
    // while the list is empty. The same form is used in many checks below.
    EXPECT_TRUE(ScriptBoxes().empty()) << ScriptBoxes()[0].text;
    EXPECT_EQ(Content("S.TXT"), "<missing>");
}

TEST_F(CommandRun, TargetIsMadeAndIsTheCommandsPrefixWithoutAQuestion) {
    // A script of the same name, but for its case, lies in the starting directory. The last check
    // would notice if the command were found there instead of in the target.
    ASSERT_TRUE(sfxtest::WriteHostFile(dir_.File("run.sh"), "#!/bin/sh\nexit 0\n"));
    TestArchive a;
    a.options = OPT_ASK_TARGET_DIR | OPT_PREFIX_COMMAND;
    // The command names the script without a directory; OPT_PREFIX_COMMAND has the target put
    // before it.
    a.command = "RUN.SH first";
    a.entries = {FileEntry("RUN.SH", "#!/bin/sh\nexit 0\n"), FileEntry("SUB/B.TXT", "b")};
    // In the ZIP format the high byte tells the system the entry was made on, and 3 is Unix. Only
    // with that do the upper 16 bits of the attributes below count as a file mode.
    a.entries[0].versionMadeBy = 3 << 8;
    // The mode of a regular file with permissions 755. The execute bits are what allow the
    // extracted script to be started.
    a.entries[0].externalAttributes = 0100755u << 16;
    // The target has a blank in its name, lies two levels deep and does not exist yet, so quoting
    // and the making of parents are tried together.
    EXPECT_EQ(RunWith(a, "--target \"new dir/deeper\" -- \"x y\""), 0);
    EXPECT_TRUE(ScriptInputs().empty());
    EXPECT_TRUE(ScriptBoxes().empty()) << ScriptBoxes()[0].text;
    EXPECT_EQ(Content("new dir/deeper/SUB/B.TXT"), "b");
    ASSERT_NE(LayerStartedProgram(0), nullptr);
    EXPECT_EQ(std::string(LayerStartedProgram(0)), dir_.File("new dir/deeper/RUN.SH"));
}

TEST_F(CommandRun, TargetThatCannotBeMadeIsReported) {
    // A plain file stands where the parent directory would have to be, so the directory cannot be
    // made, whatever rights the test runs with.
    ASSERT_TRUE(sfxtest::WriteHostFile(dir_.File("FILE"), "a file, not a folder"));
    TestArchive a;
    a.entries = {FileEntry("A.TXT", "a")};
    EXPECT_EQ(RunWith(a, "-d FILE/SUB"), DirectoryFailed);
    ASSERT_EQ(ScriptBoxes().size(), 1u);
    // The path appears with a backslash though it was typed with a slash, because the option
    // reader converts the target before the run uses it.
    EXPECT_EQ(ScriptBoxes()[0].text, "Unable to create directory 'FILE\\SUB'. Cannot continue.");
    EXPECT_EQ(Content("A.TXT"), "<missing>");
}

TEST_F(CommandRun, QuietNeverShowsTheDialogButShowsItsBoxes) {
    TestArchive a;
    a.options = OPT_CONFIRM;
    a.comment = "Quiet description";
    a.entries = {FileEntry("A.TXT", "a")};
    // --quiet hides the progress dialog but answers nothing, so the opening question still needs
    // its scripted answer.
    ScriptAnswer(IDYES);
    EXPECT_EQ(RunWith(a, "--quiet"), 0);
    ASSERT_EQ(ScriptBoxes().size(), 1u);
    EXPECT_EQ(Content("A.TXT"), "a");
    std::string screen = Screen();
    EXPECT_EQ(screen.find("sfxkit self-extractor"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Percent Complete"), std::string::npos) << screen;

    // The same run without --quiet leaves the dialog's picture.
    ASSERT_EQ(unlink(dir_.File("A.TXT").c_str()), 0);
    // A.TXT was removed just above: the one answer scripted next is meant for the opening
    // question, and an existing file would raise a second one.
    ScriptReset();
    ScriptAnswer(IDYES);
    EXPECT_EQ(RunWith(a, ""), 0);
    // Shows that the words looked for above do appear in an ordinary run; without this, a changed
    // dialog text would let the first half pass for nothing.
    EXPECT_NE(Screen().find("Percent Complete"), std::string::npos);
}

// The archive's own choice is to ask, so a run that kept to it would show a box. No box together
// with the right content proves that the option took over.
TEST_F(CommandRun, OverwriteReplacesTheArchivesPolicy) {
    TestArchive a;
    a.options = OVERWRITE_ASK << OVERWRITE_SHIFT;
    a.entries = {FileEntry("A.TXT", "new")};
    ASSERT_TRUE(sfxtest::WriteHostFile(dir_.File("A.TXT"), "old"));
    EXPECT_EQ(RunWith(a, "--overwrite never"), 0);
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_EQ(Content("A.TXT"), "old");
    // Goes on from the state the first run left: the file still holds "old", so replacing it can
    // be seen.
    EXPECT_EQ(RunWith(a, "--overwrite replace"), 0);
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_EQ(Content("A.TXT"), "new");
}

// The archive would normally ask before the start and then fail to find the program. Neither box
// may appear, and the run counts as a full success.
TEST_F(CommandRun, NoRunStartsNothingAndAsksNothing) {
    TestArchive a;
    a.options = OPT_ANNOUNCE;
    a.command = "NO_SUCH_PROGRAM";
    a.entries = {FileEntry("A.TXT", "a")};
    EXPECT_EQ(RunWith(a, "-n"), 0);
    EXPECT_TRUE(ScriptBoxes().empty()) << ScriptBoxes()[0].caption;
    EXPECT_EQ(LayerStartedProgram(0), nullptr);
}

TEST_F(CommandRun, AUsageErrorRunsNothing) {
    TestArchive a;
    // With this option a run that went on in spite of the error would show its question, which the
    // checks below would catch.
    a.options = OPT_CONFIRM;
    a.entries = {FileEntry("A.TXT", "a")};
    // The number is written out because the help text promises it to scripts; the constant alone
    // would hide a change of its value.
    EXPECT_EQ(RunWith(a, "--bogus"), 64);
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_TRUE(ScriptDialogCaptions(IDD_PROGRESS).empty());
    EXPECT_EQ(Content("A.TXT"), "<missing>");
}

}  // namespace

namespace {

// --password-file (standard input is the journeys' to try): final when
// refused, used by the entries whether or not the archive asks.
class GivenPassword : public CommandRun {
protected:
    // Writes the password file and runs with it, standard error captured.
    int RunWithFile(const TestArchive& a, const std::string& content, const std::string& more, std::string* error) {
        // EXPECT and not ASSERT: an ASSERT that fails returns without a value, which a function
        // returning int does not allow.
        EXPECT_TRUE(sfxtest::WriteHostFile(dir_.File("pw"), content));
        testing::internal::CaptureStderr();
        // The file is named without a directory, so the run has to find it in the test's own
        // directory, where it was just written.
        int status = RunWith(a, "--password-file pw " + more);
        *error = testing::internal::GetCapturedStderr();
        return status;
    }
    void Clear() {
        // Forgets the recorded boxes and inputs and removes the files of earlier rows. A file left
        // over would raise "File Exists" or pass for the output of the next run. Names that do not
        // exist are no error, so the result of unlink is ignored.
        ScriptReset();
        for (const char* name : {"S.TXT", "A.TXT", "P.TXT", "D/B.TXT"}) unlink(dir_.File(name).c_str());
    }
};

TEST_F(GivenPassword, ARefusedOneEndsTheRunWithOneLineAndNoPrompt) {
    TestArchive a;
    a.options = OPT_PASSWORD;
    a.password = "Secret";
    a.entries = {EncryptedEntry("S.TXT", "the secret text", "Secret")};
    const std::string wrong = "The password given with --password-file is wrong. Nothing was extracted.\n";
    // The rows try the first line ended by LF, by CRLF and by the end of the file, then a first
    // line that is empty, and one of 128 characters, a single one over the limit. The second line
    // of a file must not count, even when it holds the right password.
    struct Case {
        std::string content;
        const char* more;
        int status;
        std::string error;
    } cases[] = {
        {"Secret\n", "", 0, ""},
        {"Secret\r\nthe next line\n", "-y", 0, ""},
        {"wrong\n", "", EXIT_PASSWORD, wrong},
        {"wrong\n", "-y", EXIT_PASSWORD, wrong},
        {"wrong", "--test", EXIT_PASSWORD, wrong},
        {"\nSecret\n", "", EXIT_PASSWORD,
         "The password given with --password-file is empty. Nothing was extracted.\n"},
        {std::string(128, 'p') + "\n", "", EXIT_PASSWORD,
         "The password given with --password-file is longer than 127 characters. Nothing was extracted.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content + " " + c.more);
        Clear();
        std::string error;
        // The status and the text on standard error are checked together: a right password leaves
        // that stream empty, a refused one leaves a single line.
        EXPECT_EQ(RunWithFile(a, c.content, c.more, &error), c.status);
        EXPECT_EQ(error, c.error);
        // Never asked again, no "Please try again" box, no "User aborted".
        EXPECT_TRUE(ScriptInputs().empty());
        EXPECT_TRUE(ScriptBoxes().empty()) << ScriptBoxes()[0].text;
        // Testing never writes, so even a row with a right password and --test would have to leave
        // no file.
        bool written = c.status == 0 && std::string(c.more) != "--test";
        EXPECT_EQ(Content("S.TXT"), written ? "the secret text" : "<missing>");
    }
}

// A ZIP made with its own password and carried as it was: its entries are
// encrypted, the archive's options ask for nothing.
TestArchive EncryptedWithoutAsking() {
    TestArchive a;
    // The plain entry stands between the two encrypted ones, so a run that stops at the first
    // encrypted entry, or asks a password of each, is noticed.
    a.entries = {EncryptedEntry("A.TXT", "alpha text", "pw"), FileEntry("P.TXT", "plain"),
                 EncryptedEntry("D/B.TXT", std::string(100000, 'b'), "pw", 0)};
    return a;
}

TEST_F(GivenPassword, OpensEncryptedEntriesOfAnArchiveThatDoesNotAsk) {
    // With the password in hand there is nothing to ask, so attended and unattended runs must
    // behave alike.
    for (const char* more : {"", "--yes"}) {
        SCOPED_TRACE(more);
        Clear();
        std::string error;
        EXPECT_EQ(RunWithFile(EncryptedWithoutAsking(), "pw\n", more, &error), 0);
        EXPECT_EQ(error, "");
        EXPECT_TRUE(ScriptBoxes().empty()) << ScriptBoxes()[0].caption;
        EXPECT_TRUE(ScriptInputs().empty());
        EXPECT_EQ(Content("A.TXT"), "alpha text");
        EXPECT_EQ(Content("P.TXT"), "plain");
        EXPECT_EQ(Content("D/B.TXT"), std::string(100000, 'b'));
    }
    // Nothing encrypted: the given password is not needed, whatever it is.
    Clear();
    // The file holds just a line end, an empty password that is refused when the archive asks for
    // one. Here no entry needs it, so it must not matter.
    TestArchive plain;
    plain.entries = {FileEntry("P.TXT", "plain")};
    std::string error;
    EXPECT_EQ(RunWithFile(plain, "\n", "", &error), 0);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Content("P.TXT"), "plain");
}

TEST_F(GivenPassword, EncryptedEntriesWithoutAPasswordGiven) {
    // --yes: nobody can give it; the run ends before anything is written.
    testing::internal::CaptureStderr();
    // Unattended, the need for a password must be found out before the first entry is written;
    // that is why the plain P.TXT has to be missing too.
    EXPECT_EQ(RunWith(EncryptedWithoutAsking(), "--yes"), EXIT_PASSWORD);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The archive's entries are encrypted: give the password with --password-file F or --password-stdin. "
              "Nothing was extracted.\n");
    EXPECT_TRUE(ScriptBoxes().empty()) << ScriptBoxes()[0].caption;
    EXPECT_EQ(Content("P.TXT"), "<missing>");

    // Someone at the dialog: each encrypted entry's own check asks.
    Clear();
    // Two answers for the two encrypted entries, each of which shows its own box and is then
    // skipped. The plain entry between them is still extracted.
    ScriptAnswer(IDOK);
    ScriptAnswer(IDOK);
    int status = RunWith(EncryptedWithoutAsking(), "");
    EXPECT_TRUE(status == 0 || status == EXIT_COMPLETED_WITH_WARNINGS) << status;  // the skips' own rule
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Password Mismatch", "Password Mismatch"}));
    EXPECT_TRUE(ScriptUnscripted().empty());
    EXPECT_EQ(Content("A.TXT"), "<missing>");
    EXPECT_EQ(Content("P.TXT"), "plain");
}

TEST_F(GivenPassword, AnEmptyFileIsAUsageError) {
    TestArchive a;
    // The opening question is asked for as well, so the check for no boxes shows that the run ends
    // before it.
    a.options = OPT_PASSWORD | OPT_CONFIRM;
    a.password = "pw";
    a.entries = {EncryptedEntry("S.TXT", "s", "pw")};
    std::string error;
    // A file without content is a wrong use of the option, whereas one with an empty first line is
    // a wrong password and gives EXIT_PASSWORD. The option reader only stores the name, so this
    // can be found only once the file is opened.
    EXPECT_EQ(RunWithFile(a, "", "", &error), EXIT_USAGE);
    EXPECT_EQ(error, "program.exe: the password file 'pw' is empty (see --help)\n");
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_TRUE(ScriptInputs().empty());
    EXPECT_TRUE(ScriptDialogCaptions(IDD_PROGRESS).empty());
    EXPECT_EQ(Content("S.TXT"), "<missing>");
}

}  // namespace

namespace {

using sfxtest::DirectoryEntry;

class ListRun : public CommandRun {};

// The archive sets each option that would make a run ask something, and a listing has to name them
// without asking any. The whole output is compared, so column widths and wording are fixed here
// too.
TEST_F(ListRun, ListsTheArchiveAndWritesNothing) {
    TestArchive a;
    a.options = OPT_CONFIRM | OPT_PASSWORD | OPT_ASK_TARGET_DIR | OPT_PREFIX_COMMAND | OPT_ANNOUNCE |
                (OVERWRITE_NEVER << OVERWRITE_SHIFT);
    a.password = "pw";
    a.comment = "First line\r\nsecond line";
    a.command = "SETUP.EXE /Q";
    // The size has seven digits, enough to show both separators in "1,234,567"; the name with a
    // control character must come out with a replacement mark in its place.
    a.entries = {DirectoryEntry("DOCS/"), FileEntry("DOCS/A.TXT", std::string(1234567, 'a')),
                 EncryptedEntry("S.TXT", "secret", "pw"), FileEntry("BELL\x07.TXT", "b")};
    // A DOS date counts years from 1980 in the bits from 9 up, so 45 is 2025; the month is in bits
    // 5 to 8 and the day in the lowest five.
    a.entries[1].dosDate = (45 << 9) | (6 << 5) | 7;     // 2025-06-07
    // DOS time stores the seconds halved, so 15 stands for 30 and odd seconds cannot occur.
    a.entries[1].dosTime = (13 << 11) | (14 << 5) | 15;  // 13:14:30
    testing::internal::CaptureStdout();
    int status = RunWith(a, "--list");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    // The encrypted entry is listed with the 6 bytes of its plain text, not with its larger stored
    // size. The last line adds up 0 + 1,234,567 + 6 + 1 = 1,234,574.
    EXPECT_EQ(out,
              "Description:    First line\n"
              "                second line\n"
              "Asks:           whether to go on, the password, the target directory\n"
              "Existing files: kept\n"
              "Starts:         SETUP.EXE /Q, from the target directory, after asking\n"
              "\n"
              "          Size  Date       Time      Name\n"
              "             0  2025-01-01 12:00:00  DOCS/\n"
              "     1,234,567  2025-06-07 13:14:30  DOCS/A.TXT\n"
              "             6  2025-01-01 12:00:00  S.TXT  (encrypted)\n"
              "             1  2025-01-01 12:00:00  BELL\xEF\xBF\xBD.TXT\n"
              "     1,234,574                       4 entries\n");
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_TRUE(ScriptInputs().empty());
    EXPECT_EQ(Content("DOCS/A.TXT"), "<missing>");
    EXPECT_EQ(LayerStartedProgram(0), nullptr);
    EXPECT_EQ(Screen().find("Percent Complete"), std::string::npos);  // the dialog stayed hidden
}

// What a run would not extract is marked, judged as a run judges it.
// The archive's texts reach the console shown: UTF-8, every control
// character but line feed and tab as U+FFFD, so no sequence a terminal acts
// on; --list and --test alike.
TEST_F(ListRun, ArchiveTextsReachTheConsoleShown) {
    TestArchive a;
    a.comment = "Clear \x1b[2J title \x1b]0;pwned\x07 hidden\rline";
    a.command = "RUN\x1b[8m.SH";
    // The last name is written as two literals because a hex escape takes in as many hex digits as
    // follow: joined, the "2" would become part of it. The bytes C2 9B are U+009B, a single
    // character that terminals may take for ESC and "[" together.
    a.entries = {FileEntry("\x1b]52;c;eA==\x07.txt", "x"), FileEntry("caf\xC3\xA9\n.txt", "y"),
                 FileEntry("csi\xC2\x9B" "2J.txt", "z")};
    const std::string mark = "\xEF\xBF\xBD";
    // Both options print names from the archive. The loop over the bytes holds for both, while the
    // exact texts are compared only for the listing.
    for (const char* option : {"--list", "--test"}) {
        ScriptReset();
        testing::internal::CaptureStdout();
        RunWith(a, option);
        std::string out = testing::internal::GetCapturedStdout();
        for (std::size_t i = 0; i < out.size(); ++i) {
            auto b = static_cast<unsigned char>(out[i]);
            // Rejects the control characters below 0x20 except line feed and tab, and DEL, which
            // lies apart at 0x7f.
            EXPECT_FALSE((b < 0x20 && b != '\n' && b != '\t') || b == 0x7f) << option << ": byte " << int(b) << " at " << i;
            // In UTF-8 the control characters U+0080 to U+009F are C2 followed by 80 to 9F. A
            // second byte of A0 or more is therefore an ordinary character, and "é" is not
            // affected, as it begins with C3.
            if (b == 0xC2 && i + 1 < out.size()) {
                EXPECT_GE(static_cast<unsigned char>(out[i + 1]), 0xA0) << option;
            }
        }
        EXPECT_FALSE(out.empty()) << option;
        if (std::string(option) == "--list") {
            EXPECT_NE(out.find(mark + "]52;c;eA==" + mark + ".txt"), std::string::npos) << out;
            EXPECT_NE(out.find("caf\xC3\xA9" + mark + ".txt"), std::string::npos) << out;
            EXPECT_NE(out.find("csi" + mark + "2J.txt"), std::string::npos) << out;
            // The listing drops the description's CR (its lines are its own).
            EXPECT_NE(out.find("Clear " + mark + "[2J title " + mark + "]0;pwned" + mark + " hiddenline"),
                      std::string::npos)
                << out;
            EXPECT_NE(out.find("RUN" + mark + "[8m.SH"), std::string::npos) << out;
        }
    }
}

TEST_F(ListRun, MarksTheEntriesARunWouldNotExtract) {
    TestArchive a;
    // Each entry stands for one judgement: "./A.TXT" comes to the same name as A.TXT, "../OUT"
    // leaves the target, the third has no name and method 12 is not supported. A directory given
    // twice does no harm, but a file named like that directory clashes with it.
    a.entries = {DirectoryEntry("D/"),     FileEntry("A.TXT", "a"),      FileEntry("./A.TXT", "again"),
                 FileEntry("../OUT", "o"), FileEntry("", "nameless"),    FileEntry("M.BZ2", "bz", 12),
                 DirectoryEntry("D/"),     FileEntry("D", "a file on D")};
    testing::internal::CaptureStdout();
    int status = RunWith(a, "--list");
    std::string out = testing::internal::GetCapturedStdout();
    // Marked entries do not change the status of a listing. Under --test the same kinds of entry
    // count as faults and lead to EXIT_COMPLETED_WITH_WARNINGS.
    EXPECT_EQ(status, 0);
    // Drops all up to the heading of the table; the 5 is the length of "Name" and its line end.
    std::string entries = out.substr(out.find("Name\n") + 5);
    // The total takes in the marked entries too: 0 + 1 + 5 + 1 + 8 + 2 + 0 + 11 = 28.
    EXPECT_EQ(entries,
              "             0  2025-01-01 12:00:00  D/\n"
              "             1  2025-01-01 12:00:00  A.TXT\n"
              "             5  2025-01-01 12:00:00  ./A.TXT  (not extracted: an earlier entry has this name)\n"
              "             1  2025-01-01 12:00:00  ../OUT  (not extracted: name points outside the target directory)\n"
              "             8  2025-01-01 12:00:00    (not extracted: no valid file name)\n"
              "             2  2025-01-01 12:00:00  M.BZ2  (not extracted: compression method not supported)\n"
              "             0  2025-01-01 12:00:00  D/\n"
              "            11  2025-01-01 12:00:00  D  (not extracted: an earlier entry has this name)\n"
              "            28                       8 entries\n");
    EXPECT_TRUE(ScriptBoxes().empty());
}

// A central record's name and extra field may together pass the input
// buffer the listing reads them into: what does not fit is passed over.
TEST_F(ListRun, ALongExtraFieldIsCutToTheBuffer) {
    TestArchive a;
    a.entries = {FileEntry("LONG.TXT", "x"), FileEntry("AFTER.TXT", "y")};
    // Still fits the 16-bit length field of a ZIP record, yet with the 8 characters of the name it
    // comes to 65,538 bytes.
    a.entries[0].extra = std::string(65530, 'e');
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunWith(a, "--list"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("  LONG.TXT\n"), std::string::npos) << out;
    // The second name is found only if the reader passed over exactly the rest of the long field;
    // a wrong count would leave it in the middle of the first record.
    EXPECT_NE(out.find("  AFTER.TXT\n"), std::string::npos) << out;
}

TEST_F(ListRun, ABrokenArchiveIsReportedOnTheConsole) {
    TestArchive a;
    a.entries = {FileEntry("A.TXT", "a")};
    a.signature = std::string("XXXX");
    testing::internal::CaptureStderr();
    // The archive is refused before any entry is listed. With --list the error goes to standard
    // error and not to a box, so a script can read it.
    EXPECT_EQ(RunWith(a, "-l"), BadSignature);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid SFX signature. Cannot continue.\n");
    EXPECT_TRUE(ScriptBoxes().empty());
}

}  // namespace

namespace {

class SpaceRun : public CommandRun {
protected:
    void TearDown() override {
        // Takes back the figure a test has set, which would otherwise go on to decide the space
        // question in the tests that follow.
        LayerSetFreeSpace(-1);
        CommandRun::TearDown();
    }
    static TestArchive ThreeMegabytes() {
        TestArchive a;
        // The 5 bytes taken off the first file are the 5 of "small" in the second, so both
        // together declare exactly 3 MB, or 3,145,728 bytes.
        a.entries = {FileEntry("BIG.BIN", std::string(3 * 1024 * 1024 - 5, 'b')), FileEntry("SMALL.TXT", "small")};
        return a;
    }
};

const char kShortText[] = "The files need 3 MB, but only 1 MB are free where they go.\n\nExtract anyway?";

TEST_F(SpaceRun, ShortSpaceAsksBeforeAnythingIsWrittenNoBeingTheDefault) {
    // A little over 1 MB, so the size in the message is a rounded figure: the extra 1,000 bytes do
    // not show.
    LayerSetFreeSpace(1024 * 1024 + 1000);
    // The rows give the same question each possible end: refused, accepted, left to --yes, and
    // refused with a target that would first have to be made.
    struct Case {
        const char* commandLine;
        int answer;  // 0: none scripted (--yes answers)
        int status;
        bool written;
    } cases[] = {
        {"", IDNO, UserAborted, false},
        {"", IDYES, 0, true},
        {"--yes", 0, DiskFull, false},  // the default taken: a disk too small, not an abort
        {"--target new/deeper", IDNO, UserAborted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.commandLine) + " " + std::to_string(c.answer));
        ScriptReset();
        // Bound to the caption, so the answer cannot be used up by some other box. The row with
        // --yes scripts none, which leaves the choice to the option.
        if (c.answer) ScriptAnswerCaption("Not Enough Space", c.answer);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunWith(ThreeMegabytes(), c.commandLine), c.status);
        std::string error = testing::internal::GetCapturedStderr();
        // Only the unattended row gives DiskFull: nobody chose to stop, so the cause is reported
        // in place of an abort.
        if (c.status == DiskFull) {
            // The box's text as one line, and no "User aborted" report.
            EXPECT_EQ(error, "The files need 3 MB, but only 1 MB are free where they go. Nothing was extracted.\n");
            EXPECT_EQ(ScriptBoxes().size(), 1u);
        } else {
            EXPECT_EQ(error, "");
        }
        ASSERT_GE(ScriptBoxes().size(), 1u);
        const ScriptBox& box = ScriptBoxes()[0];
        EXPECT_EQ(box.caption, "Not Enough Space");
        EXPECT_EQ(box.text, kShortText);
        // MB_DEFBUTTON2 makes No the default button. That is why --yes gives up here although it
        // agrees to questions whose default is Yes.
        EXPECT_EQ(box.style, unsigned(MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2));
        EXPECT_EQ(box.answer, c.answer ? c.answer : IDNO);
        EXPECT_EQ(Content("SMALL.TXT") != "<missing>", c.written);
        // The question has to come before the directories are made, so after a No even the first
        // part of "new/deeper" must not exist.
        EXPECT_NE(access(dir_.File("new").c_str(), F_OK), 0);  // not even the target was made
        if (c.written) {
            // The next row extracts the same names; files left here would bring up "File Exists"
            // and make the check of what was written meaningless.
            ASSERT_EQ(unlink(dir_.File("BIG.BIN").c_str()), 0);
            ASSERT_EQ(unlink(dir_.File("SMALL.TXT").c_str()), 0);
        }
    }
}

TEST_F(SpaceRun, EnoughSpaceAsksNothing) {
    // The boundary case: need and space are equal, and that must count as enough.
    LayerSetFreeSpace(3 * 1024 * 1024);  // exactly what the entries declare
    EXPECT_EQ(RunWith(ThreeMegabytes(), ""), 0);
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_EQ(Content("SMALL.TXT"), "small");
}

}  // namespace

namespace {

class TestRun : public CommandRun {
protected:
    // Runs --test with standard output captured.
    int Test(const TestArchive& a, const std::string& more, std::string* out) {
        // Only standard output is captured, as that is where the faults and the closing line are
        // expected.
        testing::internal::CaptureStdout();
        int status = RunWith(a, "--test " + more);
        *out = testing::internal::GetCapturedStdout();
        return status;
    }
    // Nothing but the program file in the test directory.
    void NothingWritten() {
        int entries = 0;
        // Each path other than the program's own adds one, so files and directories both count,
        // whatever their names.
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) entries += e.path() != program_;
        EXPECT_EQ(entries, 0);
        EXPECT_EQ(LayerStartedProgram(0), nullptr);
    }
};

TEST_F(TestRun, ASoundArchiveIsDecodedAndNothingIsWrittenOrStarted) {
    TestArchive a;
    // In an ordinary run each of these options would bring up a question. No answer is scripted,
    // and none may be needed.
    a.options = OPT_CONFIRM | OPT_ASK_TARGET_DIR | OPT_ANNOUNCE;
    a.command = "NO_SUCH_PROGRAM";
    // The second "D/" repeats a directory, which is no fault, and directories count among the 4
    // entries tested.
    a.entries = {sfxtest::DirectoryEntry("D/"), FileEntry("D/BIG.BIN", std::string(200000, 'z')),
                 FileEntry("S.TXT", "stored", 0), sfxtest::DirectoryEntry("D/")};
    std::string out;
    EXPECT_EQ(Test(a, "", &out), 0);
    EXPECT_EQ(out, "Tested 4 entries: no faults.\n");
    EXPECT_TRUE(ScriptBoxes().empty()) << ScriptBoxes()[0].caption;  // no question
    EXPECT_TRUE(ScriptInputs().empty());
    NothingWritten();
}

// Entries a run would skip for their names are faults of the test, told
// on the console (no box), as --list marks them.
TEST_F(TestRun, NamesARunWouldSkipAreFaults) {
    TestArchive a;
    a.entries = {FileEntry("..\\OUT.TXT", "outside"), FileEntry("A.TXT", "a"), FileEntry("", "nameless"),
                 FileEntry("./A.TXT", "again"), FileEntry("B.TXT", "b")};
    std::string out;
    // The good entries behind the faulty ones are still tested: the closing line counts all 5, and
    // the status tells of a warning, not of a failed run.
    EXPECT_EQ(Test(a, "", &out), EXIT_COMPLETED_WITH_WARNINGS);
    // The duplicate is told by the name it comes to, "A.TXT", whereas --list shows it as stored,
    // "./A.TXT".
    EXPECT_EQ(out,
              "..\\OUT.TXT: not extracted, its name points outside the target directory\n"
              ": not extracted, it has no valid file name\n"
              "A.TXT: not extracted, an earlier entry has the same name\n"
              "Tested 5 entries: 3 with faults.\n");
    EXPECT_TRUE(ScriptBoxes().empty()) << ScriptBoxes()[0].caption;
    NothingWritten();
}

TEST_F(TestRun, FaultsAreToldAndTheRunCompletesWithWarnings) {
    TestArchive a;
    a.entries = {FileEntry("GOOD.TXT", "good"), FileEntry("BAD.TXT", "bad data"), FileEntry("ODD.BZ2", "bz", 12),
                 FileEntry("CUT.TXT", std::string(5000, 'c'))};
    // The data itself is intact and only the stored CRC is wrong, so the fault shows once the
    // entry is fully decoded.
    a.entries[1].crcOverride = 0xDEADBEEF;
    // The entry declares 6,000 bytes but holds 5,000. Coming up short must be found as a fault and
    // must not end the run.
    a.entries[3].uncompressedSizeOverride = 6000;  // the stream ends first
    std::string out;
    EXPECT_EQ(Test(a, "", &out), EXIT_COMPLETED_WITH_WARNINGS);
    // The entry that cannot be decoded for its method is called "not tested" and not "corrupt",
    // but it still counts among the 3 with faults. The good one is not mentioned.
    EXPECT_EQ(out,
              "BAD.TXT: corrupt (its data does not decode to what the archive says)\n"
              "ODD.BZ2: not tested, its compression method is not supported\n"
              "CUT.TXT: corrupt (its data does not decode to what the archive says)\n"
              "Tested 4 entries: 3 with faults.\n");
    EXPECT_TRUE(ScriptBoxes().empty()) << ScriptBoxes()[0].caption;
    NothingWritten();
}

TEST_F(TestRun, ThePasswordIsAskedAsARunAsksIt) {
    TestArchive a;
    a.options = OPT_PASSWORD;
    a.password = "right";
    // The second entry is encrypted with another password, so the one that opens the archive
    // cannot fit it.
    a.entries = {EncryptedEntry("A.TXT", "a", "right"), EncryptedEntry("B.TXT", "b", "other")};
    // The script runs in this order: a wrong password typed, the error box closed, then the right
    // one typed. That makes two inputs and one box, as checked below.
    ScriptType("wrong", IDOK);
    ScriptAnswer(IDOK);
    ScriptType("right", IDOK);
    std::string out;
    EXPECT_EQ(Test(a, "", &out), EXIT_COMPLETED_WITH_WARNINGS);
    EXPECT_EQ(ScriptInputs().size(), 2u);
    ASSERT_EQ(ScriptBoxes().size(), 1u);
    EXPECT_EQ(ScriptBoxes()[0].caption, "Password Error");
    // With a single fault the closing line changes to "with a fault".
    EXPECT_EQ(out, "B.TXT: not tested, the password does not fit it\nTested 2 entries: 1 with a fault.\n");
    NothingWritten();
}

TEST_F(TestRun, ADamagedStructureIsReportedBeforeAnyEntry) {
    TestArchive a;
    a.entries = {FileEntry("A.TXT", "a"), FileEntry("B.TXT", "b")};
    a.totalEntries = 1;  // the end record counts one where there are two
    std::string out;
    // A wrong count in the end record puts the whole archive in doubt, so the run ends with an
    // error of its own instead of a warning, and no entry is tested.
    EXPECT_EQ(Test(a, "", &out), BadEndRecord);
    EXPECT_EQ(out, "");
    // Unlike the faults of single entries, this error is shown in a box under --test.
    ASSERT_EQ(ScriptBoxes().size(), 1u);
    EXPECT_EQ(ScriptBoxes()[0].text, "Archive data (ECD) is corrupt! Cannot continue.");
    NothingWritten();
}

}  // namespace
