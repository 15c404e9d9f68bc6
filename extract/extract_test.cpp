// Extraction runs in-process through the scripted front-end: the progress
// dialog runs modally on a program file that carries a test archive, and
// each run extracts into a fresh current directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/sfx_layout.h"
#include "testing/hostile_archives.h"
#include "testing/small_file_system.h"
#include "testing/test_archive.h"
#include "testing/test_run.h"
#include "platform/posix/hooks/layer.h"
#include "platform/posix/hooks/scripted.h"
#include "platform/winapi.h"
#include "run/extract_run.h"
#include "ui/resource_ids.h"

namespace {

using sfxtest::DirectoryEntry;
using sfxtest::FileEntry;
using sfxtest::TestArchive;
using sfxtest::TestEntry;

// What the run showed after each extraction step.
struct StepRecord {
    // The percentage shown for the entry in progress. It follows the compressed bytes read, not
    // the bytes written, so it can stand at 100 while the decoder still has output to give.
    short filePercent;
    short totalPercent;
    // Counts the entries begun so far, the current one included, so after the first step of a run
    // with one or more entries it is 1.
    WORD entriesStarted;
    DWORD entryRead;
    DWORD entryWritten;
};
// One record for each step, in order, so index 0 holds the state after the first step. Prepare
// clears it, not Fresh, so the records of a finished run stay readable until the next run is
// readied.
std::vector<StepRecord> g_steps;
// No test archive needs anywhere near this many steps.
const std::size_t kStepLimit = 5000;

// The default observer, which the observed dialog calls after each step. It copies the counters
// out of the global extractRun, because the next step overwrites them. An observer that replaces
// this one must call it as well if the test looks at g_steps.
void RecordStep(HWND dialog) {
    const ExtractRun& run = extractRun;
    g_steps.push_back({run.filePercent, run.totalPercent, run.entriesStarted, run.entryRead, run.entryWritten});
    // The equality makes the cancel go out just once, at record 5000, while later steps are still
    // recorded. The status check keeps it from being posted to a run that has already ended. The
    // message is posted rather than sent, so the current step returns before the cancel is
    // handled.
    if (g_steps.size() == kStepLimit && extractRun.status == Running) {
        // A run that does not come to an end: stop it so the test fails.
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

// Bytes that Deflate cannot shrink much.
std::string Noise(std::size_t size, std::uint32_t seed = 1) {
    // The result depends only on size and seed, so a test can build an entry from one call and
    // compare the file with a second call. With equal seeds the shorter result is a prefix of the
    // longer one. Tests with several large entries pass different seeds so that mixed-up contents
    // would show.
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The unsigned arithmetic wraps modulo 2^32, which is well defined. From seed 1 the first
        // state is 1015568748.
        seed = seed * 1664525u + 1013904223u;
        // Takes the top eight bits, because the low bits of such a generator repeat after very few
        // steps and would compress well. For the state 1015568748 this gives byte 60.
        s[i] = static_cast<char>(seed >> 24);
    }
    return s;
}

// Builds the full text of a fatal box from its reason: "User aborted." becomes "User aborted.
// Cannot continue."
std::string Report(const std::string& reason) { return reason + " Cannot continue."; }

// Compares contents without printing megabytes of binary on a mismatch.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    std::size_t at = 0;
    // Stops at the first differing byte or at the end of the shorter string. When one content is a
    // prefix of the other, as with "abc" and "abcd", the position reported is the shorter length,
    // 3, and the two sizes tell the rest.
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << at;
}

// Each test works in the order Fresh, queue answers, Run, check. SetUp makes the first Fresh, so
// only tests with several cases call it again. Run readies the program file and the global run
// state through Prepare, then blocks in the modal dialog until the run is over. Everything the
// checks read, such as boxes, control texts, g_steps, extractRun and the files under out_, belongs
// to the latest run.
class ExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The current directory belongs to the whole process, so it is remembered here and put
        // back in TearDown. Otherwise the next test would start inside this one's directory.
        ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr);
        out_ = temp_.File("out");
        ASSERT_EQ(mkdir(out_.c_str(), 0755), 0);
        // With no target directory typed, the run extracts into the current directory, so the test
        // has to stand in out_ before the dialog opens.
        ASSERT_EQ(chdir(out_.c_str()), 0);
        Fresh();
    }
    void TearDown() override {
        // Takes back the module path that Prepare set, so that no later test runs on this test's
        // program file. It comes before the assertion, which would leave the function if it
        // failed.
        LayerSetModulePath(nullptr);
        ASSERT_EQ(chdir(saved_), 0);
    }

    // Builds the archive into the program file and readies a fresh run on it.
    void Prepare(const TestArchive& archive) {
        // Kept in a member because the checks compare the run with sizes and offsets that are
        // known only once the archive is laid out.
        built_ = sfxtest::BuildArchive(archive);
        std::string program = temp_.File("program.exe");
        ASSERT_TRUE(sfxtest::WriteProgramFile(program, built_.resource));
        LayerSetModulePath(program.c_str());
        // A whole new value, so that no status, count, warning or exit code of an earlier case can
        // reach this run.
        extractRun = ExtractRun{};
        g_steps.clear();
        // Registers the plain recorder. A test that wants another observer has to register it
        // after Prepare, since this call would replace it.
        sfxtest::ObserveSteps(RecordStep);
    }

    // Builds the archive into a program file and runs the progress dialog
    // on it. Queue the user's answers before calling.
    void Run(const TestArchive& archive) {
        // An ASSERT inside a helper leaves only that helper. The wrapper makes Run stop as well,
        // so the dialog is not opened on a program file that could not be written.
        ASSERT_NO_FATAL_FAILURE(Prepare(archive));
        // DialogBox is modal and returns when the dialog has ended. No test code runs in between
        // except the step observer, which is why answers and typed text must be queued beforehand.
        DialogBox(LayerInstance(), MAKEINTRESOURCE(IDD_PROGRESS), NULL, sfxtest::ObservedExtractDialog);
        // Zero stands for no open output file. Run checks this after completed, skipped and
        // aborted runs alike, so every path that ends a run must close the file.
        ASSERT_EQ(extractRun.outFile, 0) << "the output file was left open";
    }

    // An empty target directory and a fresh script for the next case.
    void Fresh() {
        std::error_code error;
        // Empties out_ but leaves the directory itself, because the process is standing in it. The
        // error code overload keeps remove_all from throwing in the middle of a test.
        for (const auto& item : std::filesystem::directory_iterator(out_)) {
            std::filesystem::remove_all(item.path(), error);
        }
        // Drops the answers and recorded boxes of the previous case. Leftover answers would
        // otherwise be given to the next run, and FindBox could return an old box.
        ScriptReset();
        // Names the message that counts as a step for the script. It has to follow ScriptReset,
        // which starts the script afresh.
        ScriptCountSteps(WM_EXTRACT_STEP);
    }

    // Turns a name below the target into an absolute host path, so the checks still work when a
    // test has changed the current directory. Names passed here use '/', whereas the program's own
    // boxes and controls show '\\'.
    std::string Host(const std::string& relative) const { return out_ + "/" + relative; }
    bool Exists(const std::string& relative) const {
        struct stat info;
        // lstat looks at the name itself, so a link counts as existing even when its target is
        // gone. A check that nothing was created is therefore not fooled by a dangling link.
        return lstat(Host(relative).c_str(), &info) == 0;
    }
    bool IsDirectory(const std::string& relative) const {
        struct stat info;
        // Unlike Exists this follows links, so a link to a directory also counts as one.
        return stat(Host(relative).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    std::string Content(const std::string& relative) const {
        std::string content;
        // A file that cannot be read records a failure, which keeps a missing file apart from an
        // empty one. The check is not fatal, because a function that returns a value cannot use
        // ASSERT, so the caller goes on with what was read.
        EXPECT_TRUE(sfxtest::ReadHostFile(Host(relative), &content)) << relative;
        return content;
    }
    void Put(const std::string& relative, const std::string& content) {
        ASSERT_TRUE(sfxtest::WriteHostFile(Host(relative), content));
    }
    // Lists the boxes in the order they were shown. Comparing the whole list also proves that no
    // further box appeared, which a FindBox check cannot do.
    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (const ScriptBox& box : ScriptBoxes()) {
            captions.push_back(box.caption);
        }
        return captions;
    }
    // Returns the first box with this caption, so repeated boxes need a loop over ScriptBoxes
    // instead. The pointer refers to the script's own record, so it must be used before the next
    // Fresh or Run. A null result means the box was not shown.
    const ScriptBox* FindBox(const std::string& caption) const {
        for (const ScriptBox& box : ScriptBoxes()) {
            if (box.caption == caption) {
                return &box;
            }
        }
        return nullptr;
    }
    // The one fatal report of the run, or "" when there was none.
    std::string CriticalReport() const {
        const ScriptBox* box = FindBox("Critical Error");
        return box ? box->text : std::string();
    }

    // After a question about one entry: the run either went on to the next
    // entry or ended with the user's abort before it.
    void ExpectWentOnOrAborted(bool aborted, const std::string& next, const std::string& nextData) const {
        // The abort side checks both the fatal report and that the next entry is absent, as a
        // report alone would not prove that the run stopped. The other side reads the next entry's
        // content, which shows that skipping one entry left the reading position of the following
        // one right.
        if (aborted) {
            EXPECT_EQ(CriticalReport(), Report("User aborted."));
            EXPECT_FALSE(Exists(next));
        } else {
            EXPECT_EQ(CriticalReport(), "");
            EXPECT_EQ(Content(next), nextData);
        }
    }

    // Holds the target directory "out" and program.exe side by side. The program file thus lies
    // outside the target and does not turn up when a test lists what was extracted.
    sfxtest::TempDir temp_;
    std::string out_;
    sfxtest::BuiltArchive built_;
    // Filled by SetUp and used by TearDown. A path that does not fit makes getcwd return null,
    // which ends SetUp at its assertion.
    char saved_[4096];
};

// --- Entry start --------------------------------------------------------------

TEST_F(ExtractTest, PlainArchiveComesOutWithNamesCommentsDatesAndAttributes) {
    TestArchive archive;
    // This entry leaves the method at the helper's default, while others pass 0 for stored or 8
    // for Deflate.
    TestEntry readme = FileEntry("README.TXT", "read me first\r\n");
    readme.comment = "the first file";
    // A DOS time packs hours, minutes and two-second units into 16 bits: 20480 + 960 + 22 = 21462.
    // Odd seconds cannot be held, so the test uses an even value to get back exactly what it put
    // in.
    readme.dosTime = (10 << 11) | (30 << 5) | (44 / 2);     // 10:30:44
    // A DOS date counts years from 1980: 39 << 9 is 19968, plus 224 for July and 14 for the day,
    // 20206 in all.
    readme.dosDate = ((2019 - 1980) << 9) | (7 << 5) | 14;  // 2019-07-14
    TestEntry locked = FileEntry("DOCS/SUB/LOCKED.TXT", std::string(5000, 'L'), 0);
    locked.externalAttributes = 0x21;  // archive, read-only
    // The name is stored with a backslash, while the entry before it uses slashes. Both separators
    // must lead into the same DOCS directory.
    TestEntry hidden = FileEntry("DOCS\\HIDDEN.DAT", Noise(3000));
    // The archive and hidden bits. Together with the 0x21 above, each attribute is set on one file
    // and clear on the other, so a mix-up of the two would show.
    hidden.externalAttributes = 0x22;
    archive.entries = {readme, DirectoryEntry("EMPTY/"), locked, hidden, FileEntry("NOTE.TXT", "", 0)};
    Run(archive);

    EXPECT_EQ(CriticalReport(), "");
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_EQ(extractRun.exitCode, 0);
    EXPECT_EQ(Content("README.TXT"), "read me first\r\n");
    EXPECT_TRUE(SameBytes(Content("DOCS/SUB/LOCKED.TXT"), std::string(5000, 'L')));
    EXPECT_TRUE(SameBytes(Content("DOCS/HIDDEN.DAT"), Noise(3000)));
    EXPECT_EQ(Content("NOTE.TXT"), "");
    EXPECT_TRUE(IsDirectory("EMPTY"));

    // The texts the path control was given during the run, one for each entry. They use
    // backslashes whatever the archive held, and a directory keeps its trailing separator.
    std::vector<std::string> paths = ScriptControlTexts(IDD_PROGRESS, IDC_FILE_PATH);
    std::vector<std::string> comments = ScriptControlTexts(IDD_PROGRESS, IDC_FILE_COMMENT);
    std::vector<std::string> expectedPaths = {"README.TXT", "EMPTY\\", "DOCS\\SUB\\LOCKED.TXT", "DOCS\\HIDDEN.DAT",
                                              "NOTE.TXT"};
    EXPECT_EQ(paths, expectedPaths);
    ASSERT_EQ(comments.size(), 5u);
    EXPECT_EQ(comments[0], "the first file");
    EXPECT_EQ(comments[1], "No file comment available.");

    HFILE file = _lopen("README.TXT", OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    unsigned date = 0, time = 0;
    // Reads the stamp back through the same DOS-style call family the program uses, so the
    // comparison is with the packed values and needs no time zone conversion.
    _dos_getftime(file, &date, &time);
    _lclose(file);
    EXPECT_EQ(date, readme.dosDate);
    EXPECT_EQ(time, readme.dosTime);

    unsigned attributes = 0;
    ASSERT_EQ(_dos_getfileattr("DOCS\\SUB\\LOCKED.TXT", &attributes), 0u);
    // The mask leaves out the archive bit and others, which this test does not settle. The cast
    // gives both sides the same unsigned type.
    EXPECT_EQ(attributes & (_A_RDONLY | _A_HIDDEN), unsigned(_A_RDONLY));
    ASSERT_EQ(_dos_getfileattr("DOCS\\HIDDEN.DAT", &attributes), 0u);
    EXPECT_EQ(attributes & (_A_RDONLY | _A_HIDDEN), unsigned(_A_HIDDEN));
    ASSERT_EQ(_dos_getfileattr("README.TXT", &attributes), 0u);
    EXPECT_EQ(attributes & (_A_RDONLY | _A_HIDDEN), 0u);
}

// Three entries are directories although none has the DOS directory bit 0x10. UNIXDIR/ and "./"
// carry a Unix directory mode in the upper half of the attributes, and SLASHDIR/ has nothing but
// its trailing slash.
TEST_F(ExtractTest, DirectoriesKnownByUnixModeOrTrailingSeparator) {
    TestArchive archive;
    TestEntry unixDir = FileEntry("UNIXDIR/", "", 0);
    unixDir.externalAttributes = 0x41ED0000u;  // drwxr-xr-x, no DOS bits
    // The high byte 3 says that the entry was made on Unix, which gives the upper 16 bits of the
    // external attributes their meaning as a mode.
    unixDir.versionMadeBy = 0x031E;
    TestEntry slashDir = FileEntry("SLASHDIR/", "", 0);
    slashDir.externalAttributes = 0;
    TestEntry inside = FileEntry("UNIXDIR/F.TXT", "inside");
    archive.entries = {FileEntry("./", "", 0), unixDir, slashDir, inside};
    archive.entries[0].externalAttributes = 0x41ED0000u;
    archive.entries[0].versionMadeBy = 0x031E;
    Run(archive);
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_TRUE(IsDirectory("UNIXDIR"));
    // With all attributes zero, the separator at the end of the name is the only sign of a
    // directory.
    EXPECT_TRUE(IsDirectory("SLASHDIR"));
    EXPECT_EQ(Content("UNIXDIR/F.TXT"), "inside");
}

// Permission bits from the archive less the umask; a link written as a
// plain file gets none of the link's; a directory that was there keeps its.
TEST_F(ExtractTest, UnixModesAreLessTheUmaskAndNeverALinks) {
    // Made before the run with a mode that differs from the archive's 0777 for it, so any change
    // by the extraction would be visible.
    ASSERT_EQ(mkdir(Host("OLDDIR").c_str(), 0700), 0);
    auto unixEntry = [](const std::string& name, std::uint32_t mode, bool directory) {
        TestEntry e = directory ? DirectoryEntry(name) : FileEntry(name, "content of " + name);
        e.versionMadeBy = 0x031E;
        // The Unix mode goes into the upper 16 bits and the DOS attributes into the lower ones.
        // For TOOL.SH, octal 0100777 is 0x81FF, so the field becomes 0x81FF0020.
        e.externalAttributes = (mode << 16) | (directory ? 0x10u : 0x20u);
        return e;
    };
    TestArchive archive;
    // TOOL.SH has its regular-file type bits and PLAIN.TXT has none, yet both are taken as files.
    // LINK and PIPE carry the types of a symbolic link and a named pipe, which must not be created
    // as such.
    archive.entries = {unixEntry("TOOL.SH", 0100777, false),      unixEntry("PLAIN.TXT", 0644, false),
                       unixEntry("LINK", 0120777, false),         unixEntry("PIPE", 0010777, false),
                       unixEntry("NEWDIR/", 0040777, true),       unixEntry("OLDDIR/", 0040777, true),
                       unixEntry("OLDDIR/IN.TXT", 0100666, false)};
    // With this umask, 0777 becomes 0750 and 0666 becomes 0640. It denies the group only writing
    // and others everything, so a lost or a doubly applied umask can be told from the right result
    // in the modes below.
    mode_t saved = umask(027);
    Run(archive);
    // Put back before the first check, because the umask belongs to the process and a failed
    // assertion must not leave it changed for later tests.
    umask(saved);
    EXPECT_TRUE(ScriptBoxes().empty());
    // Uses lstat so that a symbolic link, had one been made, would be reported as a link and not
    // as whatever it points to.
    auto mode = [&](const std::string& name) {
        struct stat info;
        EXPECT_EQ(lstat(Host(name).c_str(), &info), 0) << name;
        return info.st_mode;
    };
    EXPECT_EQ(mode("TOOL.SH") & 07777, 0750u);
    EXPECT_EQ(mode("PLAIN.TXT") & 07777, 0640u);
    EXPECT_TRUE(S_ISREG(mode("LINK")));
    EXPECT_EQ(mode("LINK") & 07777, 0640u);  // 0666 less the umask
    // The archive gave this entry 0777. As its type is not a regular file, those bits are dropped
    // and the file gets the default 0666 less the umask, just like LINK.
    EXPECT_EQ(mode("PIPE") & 07777, 0640u);
    EXPECT_EQ(mode("NEWDIR") & 07777, 0750u);
    EXPECT_EQ(mode("OLDDIR") & 07777, 0700u);  // was there before
    EXPECT_EQ(mode("OLDDIR/IN.TXT") & 07777, 0640u);
    EXPECT_EQ(Content("LINK"), "content of LINK");
}

// An entry whose only attribute is the DOS volume label bit, 0x08, names a disk and not a file. It
// must be passed over without a box, and the entry after it must still come out.
TEST_F(ExtractTest, VolumeLabelCreatesNothingAndTheRunGoesOn) {
    TestArchive archive;
    TestEntry label = FileEntry("MYDISK", "", 0);
    label.externalAttributes = 0x08;
    archive.entries = {label, FileEntry("AFTER.TXT", "after")};
    Run(archive);
    EXPECT_FALSE(Exists("MYDISK"));
    EXPECT_EQ(Content("AFTER.TXT"), "after");
    EXPECT_TRUE(ScriptBoxes().empty());
}

TEST_F(ExtractTest, ArchiveWithoutEntriesCompletesAtOnce) {
    TestArchive archive;
    archive.options = OPT_ANNOUNCE;
    Run(archive);
    ASSERT_EQ(Captions(), std::vector<std::string>{"Extraction Complete!"});
    // The one step finds no entry to start and completes the run by itself, so even an empty
    // archive passes through the normal completion with its announcement.
    EXPECT_EQ(g_steps.size(), 1u);
}

// Windows's dialog manager sends DM_GETDEFID (the number of WM_USER) to
// dialogs itself. Asked after every step, it must run no step of its own.
int g_queriesThatMoved = 0;
// The step is recorded first and the counters are read just before the query. SendMessage returns
// only when the dialog has handled the message, so any movement seen right afterwards was caused
// by the query itself.
void AskForTheDefaultButton(HWND dialog) {
    RecordStep(dialog);
    WORD started = extractRun.entriesStarted;
    DWORD read = extractRun.totalRead;
    SendMessage(dialog, DM_GETDEFID, 0, 0);
    // Counts rather than asserts, because this runs as a callback inside the modal dialog. The
    // test checks the total after the dialog has closed.
    if (extractRun.entriesStarted != started || extractRun.totalRead != read) ++g_queriesThatMoved;
}

TEST_F(ExtractTest, DialogManagerQueriesRunNoStep) {
    TestArchive archive;
    // 70,000 bytes of noise stay above 65,000 when deflated, so the first entry needs two chunks.
    // One of the queries therefore arrives in the middle of a file.
    archive.entries = {FileEntry("A.TXT", Noise(70000)), FileEntry("B.TXT", "second")};
    ASSERT_NO_FATAL_FAILURE(Prepare(archive));
    // A global that keeps its value between tests, so it is cleared before the run.
    g_queriesThatMoved = 0;
    // Replaces the recorder that Prepare registered, so the order of these two calls matters. The
    // replacement still fills g_steps, because it calls RecordStep.
    sfxtest::ObserveSteps(AskForTheDefaultButton);
    DialogBox(LayerInstance(), MAKEINTRESOURCE(IDD_PROGRESS), NULL, sfxtest::ObservedExtractDialog);
    EXPECT_EQ(g_queriesThatMoved, 0);
    EXPECT_EQ(g_steps.size(), 3u);  // two chunks of A, then B and the completion
    EXPECT_TRUE(SameBytes(Content("A.TXT"), Noise(70000)));
    EXPECT_EQ(Content("B.TXT"), "second");
    EXPECT_EQ(CriticalReport(), "");
}

TEST_F(ExtractTest, DirectoryThatCannotBeMadeEndsTheRun) {
    // A plain file with the name of the parent directory makes the creation of BLOCK\\INNER fail
    // for certain, whatever rights the test runs with.
    Put("BLOCK", "a plain file where a directory should go");
    TestArchive archive;
    archive.entries = {DirectoryEntry("BLOCK/INNER/"), FileEntry("LATER.TXT", "never")};
    Run(archive);
    // The report gives the directory with a backslash and without the trailing separator that the
    // archive name had. A directory that cannot be made is fatal, unlike a file, for which the
    // user may choose to skip.
    EXPECT_EQ(CriticalReport(), Report("Unable to create directory 'BLOCK\\INNER'."));
    EXPECT_FALSE(Exists("LATER.TXT"));
}

// The four overwrite policies against what is already there.
TEST_F(ExtractTest, OverwritePolicies) {
    enum Existing { NONE, PLAIN, READ_ONLY, HIDDEN };
    struct Case {
        int policy;
        Existing existing;
        // Zero also asserts the absence: the test then requires that no "File Exists" box was
        // shown.
        int answer;            // to "File Exists", 0 when no box is expected
        // Only a marker, "new" or "old". The real old content is the longer text put in place
        // below.
        const char* expected;  // content afterwards
        bool aborted;
    } cases[] = {
        {OVERWRITE_ASK, NONE, 0, "new", false},           {OVERWRITE_ASK, PLAIN, IDYES, "new", false},
        {OVERWRITE_ASK, PLAIN, IDNO, "old", false},       {OVERWRITE_ASK, PLAIN, IDCANCEL, "old", true},
        {OVERWRITE_ASK, HIDDEN, 0, "new", false},  // the existence test does not see hidden files
        {OVERWRITE_ASK, READ_ONLY, IDNO, "old", false},   {OVERWRITE_DELETE_FIRST, NONE, 0, "new", false},
        {OVERWRITE_DELETE_FIRST, PLAIN, 0, "new", false}, {OVERWRITE_DELETE_FIRST, HIDDEN, 0, "new", false},
        {OVERWRITE_NEVER, NONE, 0, "new", false},         {OVERWRITE_NEVER, PLAIN, 0, "old", false},
        {OVERWRITE_NEVER, READ_ONLY, 0, "old", false},    {OVERWRITE_IN_PLACE, NONE, 0, "new", false},
        {OVERWRITE_IN_PLACE, PLAIN, 0, "new", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("policy " + std::to_string(c.policy) + " existing " + std::to_string(c.existing));
        Fresh();
        if (c.existing != NONE) {
            // Longer than the new content on purpose. If an overwrite failed to shorten the file,
            // the result would be "new, and longer than the new content", and the comparison would
            // catch it.
            Put("F.TXT", "old, and longer than the new content");
            if (c.existing == READ_ONLY) _dos_setfileattr("F.TXT", _A_RDONLY);
            if (c.existing == HIDDEN) _dos_setfileattr("F.TXT", _A_HIDDEN);
        }
        if (c.answer != 0) ScriptAnswerCaption("File Exists", c.answer);

        TestArchive archive;
        // The policy is a small number kept in its own bits of the option word, so it has to be
        // shifted into place. The cast brings the int result back to 16 bits.
        archive.options = static_cast<std::uint16_t>(c.policy << OVERWRITE_SHIFT);
        archive.entries = {FileEntry("F.TXT", "new"), FileEntry("NEXT.TXT", "next")};
        Run(archive);

        std::string expectedText = "old, and longer than the new content";
        if (std::string(c.expected) == "new") expectedText = "new";
        // Clears the read-only or hidden attribute that the case may have set, before the file is
        // read through its host path.
        _dos_setfileattr("F.TXT", 0);
        EXPECT_EQ(Content("F.TXT"), expectedText);
        const ScriptBox* box = FindBox("File Exists");
        if (c.answer != 0) {
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text, "File: 'F.TXT' already exists.\n\nOverwrite it?");
            EXPECT_EQ(box->style, unsigned(MB_ICONERROR | MB_YESNOCANCEL));
        } else {
            // Proves that the policy settled the case without asking, and not merely that the
            // content came out right.
            EXPECT_EQ(box, nullptr);
        }
        ExpectWentOnOrAborted(c.aborted, "NEXT.TXT", "next");
    }
}

// Links planted in the target, under every policy: nothing outside changes
// or appears. A link (or a second name of a file) where a file comes out is
// replaced by the file wherever the policy writes over an existing one;
// what lies behind a linked folder is refused with the creation box.
TEST_F(ExtractTest, LinksPlantedInTheTargetAreNeverWrittenThrough) {
    // Lies beside out_ under the same temporary directory, so Fresh does not clear it and the loop
    // has to rebuild it.
    std::string outside = temp_.File("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    for (int policy : {OVERWRITE_ASK, OVERWRITE_DELETE_FIRST, OVERWRITE_NEVER, OVERWRITE_IN_PLACE}) {
        SCOPED_TRACE("policy " + std::to_string(policy));
        Fresh();
        std::filesystem::remove_all(outside);
        ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
        ASSERT_TRUE(sfxtest::WriteHostFile(outside + "/secret", "secret"));
        ASSERT_TRUE(sfxtest::WriteHostFile(outside + "/other", "other"));
        // Four plants, each a different way out: a link to an existing file, a dangling link whose
        // target would be created by writing through it, a second hard link to an outside file,
        // and a link to the outside directory itself.
        ASSERT_EQ(symlink((outside + "/secret").c_str(), Host("F.TXT").c_str()), 0);
        ASSERT_EQ(symlink((outside + "/new").c_str(), Host("D.TXT").c_str()), 0);
        ASSERT_EQ(link((outside + "/other").c_str(), Host("H.TXT").c_str()), 0);
        ASSERT_EQ(symlink(outside.c_str(), Host("DIR").c_str()), 0);
        // At most F, D and H can raise the question, and only under the asking policy. Under the
        // others the answers stay unused and the next Fresh drops them.
        for (int i = 0; i < 3; ++i) ScriptAnswerCaption("File Exists", IDYES);
        ScriptAnswerCaption("File Creation Error", IDOK);

        TestArchive archive;
        archive.options = static_cast<std::uint16_t>(policy << OVERWRITE_SHIFT);
        archive.entries = {FileEntry("F.TXT", "f"), FileEntry("D.TXT", "d"), FileEntry("H.TXT", "h"),
                           FileEntry("DIR/V.TXT", "v"), FileEntry("NEXT.TXT", "next")};
        Run(archive);

        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(outside)) names.push_back(item.path().filename());
        std::sort(names.begin(), names.end());
        // Sorted first, because a directory is listed in no fixed order. A third name would mean
        // that something was created outside: "new" through the dangling link, or V.TXT through
        // the linked directory.
        EXPECT_EQ(names, (std::vector<std::string>{"other", "secret"}));
        std::string content;
        EXPECT_TRUE(sfxtest::ReadHostFile(outside + "/secret", &content));
        EXPECT_EQ(content, "secret");
        EXPECT_TRUE(sfxtest::ReadHostFile(outside + "/other", &content));
        EXPECT_EQ(content, "other");
        for (const char* name : {"F.TXT", "D.TXT", "H.TXT"}) {
            struct stat info;
            ASSERT_EQ(lstat(Host(name).c_str(), &info), 0) << name;
            if (policy == OVERWRITE_NEVER) {
                // F and D must still be links. H is a regular file in its own right, so it is
                // recognised by the link count of 2 that it shares with outside/other.
                EXPECT_TRUE(S_ISLNK(info.st_mode) || info.st_nlink == 2) << name << " kept";
            } else {
                // A link count of 1 shows that the file was replaced by a new one. Writing into
                // the existing H.TXT would leave the count at 2 and change outside/other as well.
                EXPECT_TRUE(S_ISREG(info.st_mode) && info.st_nlink == 1) << name;
                // Each entry holds its own name's first letter in lower case: 'F' - 'A' + 'a'
                // gives 'f'.
                EXPECT_EQ(Content(name), std::string(1, static_cast<char>(name[0] - 'A' + 'a')));
            }
        }
        const ScriptBox* box = FindBox("File Creation Error");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text, "Error creating file 'DIR\\V.TXT'.\n\nSkip this file and continue with extraction?");
        EXPECT_TRUE(std::filesystem::is_symlink(Host("DIR")));
        // Only DIR/V.TXT counts as a warning. Files kept because of the policy do not, so the
        // number is the same in all four rounds.
        EXPECT_EQ(extractRun.warnings, 1);
        ExpectWentOnOrAborted(false, "NEXT.TXT", "next");
    }
}

// One entry is kept by policy, one is read in several chunks and one is encrypted. Together they
// show that the total bar reaches its end whichever way an entry is dealt with.
TEST_F(ExtractTest, SkippedEntriesCountTowardsTheArchiveTotal) {
    Put("KEEP.TXT", "kept");
    TestArchive archive;
    archive.options = OVERWRITE_NEVER << OVERWRITE_SHIFT;
    TestEntry secret = FileEntry("SECRET.TXT", Noise(2000));
    // The password is given twice: on the entry, to encrypt its data, and on the archive, which is
    // what the typed password is meant to match.
    secret.password = "pw";
    archive.password = "pw";
    archive.options |= OPT_PASSWORD;
    archive.entries = {FileEntry("KEEP.TXT", Noise(1000), 0), FileEntry("NEW.TXT", Noise(70000)), secret};
    ScriptType("pw", IDOK);
    Run(archive);
    EXPECT_EQ(CriticalReport(), "");
    EXPECT_EQ(Content("KEEP.TXT"), "kept");
    EXPECT_TRUE(SameBytes(Content("SECRET.TXT"), Noise(2000)));
    // Every compressed byte counted, skipped ones included, encryption headers not.
    EXPECT_EQ(extractRun.totalRead, built_.totalCompressed);
    ASSERT_FALSE(g_steps.empty());
    EXPECT_EQ(g_steps.front().filePercent, 100);  // the skipped entry shows full
    // The skipped entry is stored, so it counts for exactly 1,000 bytes after the first step. The
    // division truncates: with a total of about 73,000 the bar shows 1. Multiplying first is
    // essential, since 1000 / 73000 would already be 0.
    EXPECT_EQ(g_steps.front().totalPercent, static_cast<short>(1000ull * 100 / built_.totalCompressed));
    // Starts at 1 because each record is compared with the one before it. The bar may stand still
    // but must not run backwards or pass 100.
    for (std::size_t i = 1; i < g_steps.size(); ++i) {
        EXPECT_GE(g_steps[i].totalPercent, g_steps[i - 1].totalPercent);
        EXPECT_LE(g_steps[i].totalPercent, 100);
    }
}

// The first attempt to create DEEP.TXT fails for want of its directories, which are then made
// before a second attempt. That first failure must stay silent. SIDE.TXT goes into a directory
// that the entry before it has already brought about.
TEST_F(ExtractTest, MissingParentsAreMadeOnTheSecondAttemptWithoutABox) {
    TestArchive archive;
    archive.entries = {FileEntry("X/Y/Z/DEEP.TXT", "deep"), FileEntry("X/Y/SIDE.TXT", "side", 0)};
    Run(archive);
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_EQ(Content("X/Y/Z/DEEP.TXT"), "deep");
    EXPECT_EQ(Content("X/Y/SIDE.TXT"), "side");
}

// Runs the same archive with both answers: OK passes over the entry and leaves a warning, Cancel
// ends the run as a user abort.
TEST_F(ExtractTest, CreationErrorAsksToSkip) {
    for (int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        Fresh();
        // A directory stands where the file should go: it cannot be created.
        ASSERT_EQ(mkdir(Host("TAKEN").c_str(), 0755), 0);
        ScriptAnswerCaption("File Creation Error", answer);
        TestArchive archive;
        // This policy raises no question about an existing name, so the creation error is the only
        // box that can come first.
        archive.options = OVERWRITE_IN_PLACE << OVERWRITE_SHIFT;
        archive.entries = {FileEntry("TAKEN", "x"), FileEntry("AFTER.TXT", "after")};
        Run(archive);
        const ScriptBox* box = FindBox("File Creation Error");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text, "Error creating file 'TAKEN'.\n\nSkip this file and continue with extraction?");
        EXPECT_EQ(box->style, unsigned(MB_ICONERROR | MB_OKCANCEL));
        EXPECT_TRUE(IsDirectory("TAKEN"));
        ExpectWentOnOrAborted(answer != IDOK, "AFTER.TXT", "after");
        // Skipped, the entry leaves the run with warnings.
        EXPECT_EQ(extractRun.exitCode, answer == IDOK ? EXIT_COMPLETED_WITH_WARNINGS : int(UserAborted));
        // Not shown in either round: after OK the second file was created, and after Cancel the
        // run ended before it reached its completion.
        EXPECT_EQ(FindBox("Nothing Extracted"), nullptr);
    }
}

// When not one file could be created, the run says so and ends with its
// own status; one made is enough for a run with warnings.
TEST_F(ExtractTest, ARunThatCouldCreateNothingSaysSo) {
    struct Case {
        // Adds a file that can be created after the two that cannot.
        bool oneMade;
        // Adds a directory entry. Making it counts as having made something, so the run ends with
        // warnings although not one file came out.
        bool withDirectory;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oneMade << c.withDirectory);
        Fresh();
        // Directories stand where the files should go.
        ASSERT_EQ(mkdir(Host("ONE").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Host("TWO").c_str(), 0755), 0);
        TestArchive archive;
        archive.options = OVERWRITE_IN_PLACE << OVERWRITE_SHIFT;
        archive.entries = {FileEntry("ONE", "1"), FileEntry("TWO", "2")};
        if (c.oneMade) archive.entries.push_back(FileEntry("MADE.TXT", "made"));
        if (c.withDirectory) archive.entries.insert(archive.entries.begin(), DirectoryEntry("D/"));
        // Only the first case leaves the target untouched by the run. The other two must behave as
        // ordinary runs with warnings.
        bool nothing = !c.oneMade && !c.withDirectory;
        if (nothing) archive.command = "setup.sh";  // never started: nothing came out
        // One answer for each of ONE and TWO, since an answer serves a single box.
        ScriptAnswerCaption("File Creation Error", IDOK);
        ScriptAnswerCaption("File Creation Error", IDOK);
        Run(archive);
        EXPECT_EQ(CriticalReport(), "");
        const ScriptBox* box = FindBox("Nothing Extracted");
        if (nothing) {
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text, "Nothing was extracted: no file could be created in the current directory.");
            EXPECT_EQ(box->style, unsigned(MB_ICONERROR | MB_OK));
            EXPECT_EQ(extractRun.exitCode, EXIT_NOTHING_WRITTEN);
            // The missing start error matters because the archive carries a command in this case.
            // A run that wrote nothing ends before the auto-start is even tried.
            EXPECT_EQ(FindBox("WinExec Error"), nullptr);  // nothing is started
        } else {
            EXPECT_EQ(box, nullptr);
            EXPECT_EQ(extractRun.exitCode, EXIT_COMPLETED_WITH_WARNINGS);
        }
    }
}

// --- Passwords ----------------------------------------------------------------

TEST_F(ExtractTest, PerEntryPasswordCheck) {
    for (int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        Fresh();
        TestArchive archive;
        archive.options = OPT_PASSWORD;
        // The password belongs to the archive, but each entry is encrypted on its own. An entry
        // made with a different one can therefore sit between two good ones.
        archive.password = "right";
        // Large enough for more than one chunk, so the check of OTHER.TXT is made after a
        // multi-step entry.
        TestEntry good = FileEntry("GOOD.TXT", Noise(90000, 3));
        good.password = "right";
        TestEntry other = FileEntry("OTHER.TXT", "made with another password");
        other.password = "wrong";
        TestEntry last = FileEntry("LAST.TXT", "last", 0);
        last.password = "right";
        archive.entries = {good, other, last};
        ScriptType("right", IDOK);
        ScriptAnswerCaption("Password Mismatch", answer);
        Run(archive);

        EXPECT_TRUE(SameBytes(Content("GOOD.TXT"), Noise(90000, 3)));
        // The mismatch is found before the output file is created, so there is nothing to remove
        // on either answer.
        EXPECT_FALSE(Exists("OTHER.TXT"));
        const ScriptBox* box = FindBox("Password Mismatch");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text, "Warning: Encryption password mismatch with file: 'OTHER.TXT'. Skip this file only?");
        EXPECT_EQ(box->style, unsigned(MB_ICONERROR | MB_OKCANCEL));
        // After OK, LAST.TXT must decrypt properly, which shows that the rejected entry leaves no
        // trace in the key used for the next one.
        ExpectWentOnOrAborted(answer != IDOK, "LAST.TXT", "last");
        EXPECT_EQ(extractRun.exitCode, answer == IDOK ? EXIT_COMPLETED_WITH_WARNINGS : int(UserAborted));
    }
}

// The last byte of the encryption header serves as the password check. It normally equals the
// CRC's high byte, but with flag bit 3 (0x08) set, the high byte of the DOS time is accepted as
// well. Without that flag the time byte counts as a mismatch, as the third case shows.
TEST_F(ExtractTest, DataDescriptorEntriesMayCarryTheTimeByteAsCheck) {
    struct Case {
        std::uint16_t flags;
        bool timeByte;  // check byte is the DOS time's high byte, not the CRC's
        bool accepted;
    } cases[] = {
        {0x08, true, true},
        {0x08, false, true},
        {0x00, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + (c.timeByte ? " time" : " crc"));
        Fresh();
        TestArchive archive;
        archive.options = OPT_PASSWORD;
        archive.password = "pw";
        TestEntry plain = FileEntry("A.TXT", "plain check");
        plain.password = "pw";
        TestEntry entry = FileEntry("D.TXT", "descriptor entry");
        entry.password = "pw";
        entry.flags = c.flags;
        // Its high byte is 0x7A, the value that the override below writes as the check byte.
        entry.dosTime = 0x7A3C;
        std::uint8_t crcByte = static_cast<std::uint8_t>(sfxtest::Crc32Of(entry.data) >> 24);
        // Guards the test itself. If the CRC happened to have the same high byte, the cases with
        // and without the time byte would be indistinguishable.
        ASSERT_NE(crcByte, 0x7A);
        if (c.timeByte) entry.checkByteOverride = 0x7A;
        archive.entries = {plain, entry};
        ScriptType("pw", IDOK);
        // Queued for all cases but used by the third one only. In the other two, FindBox proves
        // that the question was not asked.
        ScriptAnswerCaption("Password Mismatch", IDOK);
        Run(archive);
        if (c.accepted) {
            EXPECT_EQ(FindBox("Password Mismatch"), nullptr);
            EXPECT_EQ(Content("D.TXT"), "descriptor entry");
        } else {
            EXPECT_NE(FindBox("Password Mismatch"), nullptr);
            EXPECT_FALSE(Exists("D.TXT"));
        }
    }
}

// --- Data transfer ------------------------------------------------------------

TEST_F(ExtractTest, StoredEntriesAtTheChunkBoundary) {
    // A chunk holds 65,000 bytes, so these sizes stand just at and just above one and two full
    // chunks. One byte too many costs a further step.
    struct Case {
        std::size_t size;
        // The expected bar after each step, truncated to whole percent. For 130,001 bytes the
        // steps read 65,000, 130,000 and 130,001, which gives 49, 99 and 100. The length of the
        // list also fixes the number of steps.
        std::vector<short> filePercents;
    } cases[] = {
        {65000, {100}},
        {65001, {99, 100}},
        {130001, {49, 99, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Fresh();
        TestArchive archive;
        archive.entries = {FileEntry("S.BIN", Noise(c.size, 7), 0)};
        Run(archive);
        EXPECT_TRUE(SameBytes(Content("S.BIN"), Noise(c.size, 7)));
        std::vector<short> percents;
        for (const StepRecord& s : g_steps) percents.push_back(s.filePercent);
        EXPECT_EQ(percents, c.filePercents);
        EXPECT_EQ(g_steps.back().totalPercent, 100);
    }
}

// An empty file must be finished within the step that starts it, so three entries take three
// steps. An extra step for an entry with nothing to move would show in the count.
TEST_F(ExtractTest, EmptyFilesFinishInTheirFirstStep) {
    TestArchive archive;
    TestEntry deflatedEmpty = FileEntry("DEFL.TXT", "", 8);
    // Even an empty Deflate stream takes up two bytes: a three-bit block header and a seven-bit
    // end code make ten bits. This is why the entry's compressed size is not zero.
    ASSERT_EQ(sfxtest::RawDeflate("").size(), 2u);
    archive.entries = {FileEntry("STORED.TXT", "", 0), deflatedEmpty, FileEntry("LAST.TXT", "x", 0)};
    Run(archive);
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_EQ(Content("STORED.TXT"), "");
    EXPECT_EQ(Content("DEFL.TXT"), "");
    ASSERT_EQ(g_steps.size(), 3u);
    EXPECT_EQ(g_steps[0].entriesStarted, 1);
    EXPECT_EQ(g_steps[1].entriesStarted, 2);
    // The declared output size is zero, so the entry ends without its two compressed bytes being
    // read. They still have to count towards the archive total, as the sum below shows.
    EXPECT_EQ(g_steps[1].entryRead, 0u);
    EXPECT_EQ(extractRun.totalRead, 0u + 2u + 1u);
}

TEST_F(ExtractTest, DeflatedOutputLargerThanOneBuffer) {
    // 1 MB of one byte deflates to about a kilobyte: the one chunk expands
    // into many output pieces, and the decoder still holds output after all
    // input is read, so further steps run on an empty chunk.
    std::string zeros(1 << 20, 'z');
    // Noise, then a long run, then noise again. The compressed data thus spans several chunks,
    // while the amount of output for each input byte changes sharply within the entry.
    std::string mixed = Noise(200000, 5) + std::string(300000, 'm') + Noise(100000, 6);
    TestArchive archive;
    archive.entries = {FileEntry("ZEROS.BIN", zeros), FileEntry("MIXED.BIN", mixed, 8)};
    archive.entries[1].level = 9;
    Run(archive);
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_TRUE(SameBytes(Content("ZEROS.BIN"), zeros));
    EXPECT_TRUE(SameBytes(Content("MIXED.BIN"), mixed));
    ASSERT_GE(g_steps.size(), 2u);
    // Steps of the first entry: all input read in the first, output still due.
    EXPECT_EQ(g_steps[0].entryRead, built_.storedSizes[0]);
    // Holds only while the first step does not drain the decoder, so further steps without new
    // input have to bring out the rest of the megabyte.
    EXPECT_LT(g_steps[0].entryWritten, zeros.size());
    EXPECT_GT(g_steps[0].entryWritten, 65000u);  // more than one piece in one step
    // The bar is already full although output is still due, because it measures input. It says
    // nothing about whether the file is complete.
    EXPECT_EQ(g_steps[0].filePercent, 100);
    EXPECT_EQ(extractRun.totalRead, built_.totalCompressed);
}

// Each key of the traditional zip cipher depends on all the bytes before it, so the state must be
// carried from one chunk to the next. The 150,000 stored bytes need three chunks. The deflated
// entry adds a decoder working behind the decryption, and a lost state would end in the CRC box.
TEST_F(ExtractTest, EncryptedEntriesDecryptAcrossChunks) {
    TestArchive archive;
    archive.options = OPT_PASSWORD;
    archive.password = "secret";
    TestEntry stored = FileEntry("STORED.BIN", Noise(150000, 9), 0);
    stored.password = "secret";
    TestEntry deflated = FileEntry("DEFL.BIN", Noise(100000, 10) + std::string(100000, 'a'), 8);
    deflated.password = "secret";
    archive.entries = {stored, deflated};
    ScriptType("secret", IDOK);
    Run(archive);
    EXPECT_EQ(CriticalReport(), "");
    EXPECT_EQ(FindBox("Bad File CRC"), nullptr);
    EXPECT_TRUE(SameBytes(Content("STORED.BIN"), Noise(150000, 9)));
    EXPECT_TRUE(SameBytes(Content("DEFL.BIN"), Noise(100000, 10) + std::string(100000, 'a')));
    EXPECT_EQ(extractRun.totalRead, built_.totalCompressed);
}

// Only stored and Deflate entries are written; any other method gets its
// own question, whatever the stored bytes' CRC says.
TEST_F(ExtractTest, OtherMethodsAreNeverWritten) {
    for (int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        Fresh();
        TestArchive archive;
        TestEntry raw = FileEntry("M12.BIN", Noise(1234), 12);  // the stored bytes' own CRC
        archive.entries = {raw, FileEntry("NEXT.TXT", "next")};
        ScriptAnswerCaption("Unsupported Method", answer);
        Run(archive);
        // The exact list of boxes. An abort adds the fatal report after the question, while a skip
        // leaves the question as the only box.
        std::vector<std::string> expected = {"Unsupported Method"};
        if (answer != IDOK) expected.push_back("Critical Error");
        EXPECT_EQ(Captions(), expected);
        const ScriptBox* box = FindBox("Unsupported Method");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text,
                  "The file 'M12.BIN' is compressed with a method this program cannot extract.\n\nSkip this file "
                  "and continue with extraction?");
        EXPECT_EQ(box->style, unsigned(MB_ICONERROR | MB_OKCANCEL));
        // The entry is refused before an output file is created, so no empty file is left behind.
        EXPECT_FALSE(Exists("M12.BIN"));
        ExpectWentOnOrAborted(answer != IDOK, "NEXT.TXT", "next");
        EXPECT_EQ(extractRun.exitCode, answer == IDOK ? EXIT_COMPLETED_WITH_WARNINGS : int(UserAborted));
    }
    // A directory entry's method is never looked at: nothing of it is decoded.
    Fresh();
    TestArchive archive;
    TestEntry dir = DirectoryEntry("D/");
    dir.method = 12;
    archive.entries = {dir};
    Run(archive);
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_TRUE(IsDirectory("D"));
}

// Method 99 is an AES entry only with its flag and a sound 0x9901 field
// whose method is stored or Deflate: anything else about it is the
// "Unsupported Method" box, and nothing of it is decrypted or written.
TEST_F(ExtractTest, MethodNinetyNineWithoutASoundAesFieldIsUnsupported) {
    auto field = [](std::uint16_t size, std::uint16_t version, const char* vendor, std::uint8_t strength,
                    std::uint16_t method) {
        std::string f = {'\x01', '\x99', char(size & 0xFF), char(size >> 8), char(version & 0xFF), char(version >> 8),
                         vendor[0], vendor[1], char(strength), char(method & 0xFF), char(method >> 8)};
        return f.substr(0, 4 + size);
    };
    const struct {
        const char* why;
        std::string extra;
        bool encrypted;
    } cases[] = {
        {"no field", "", true},
        {"a field of 6 bytes", field(6, 2, "AE", 3, 8), true},
        {"strength 4", field(7, 2, "AE", 4, 8), true},
        {"strength 0", field(7, 2, "AE", 0, 8), true},
        {"version 3", field(7, 3, "AE", 3, 8), true},
        {"vendor AX", field(7, 2, "AX", 3, 8), true},
        {"method 12 inside", field(7, 2, "AE", 3, 12), true},
        {"method 99 inside", field(7, 2, "AE", 3, 99), true},
        {"not flagged encrypted", field(7, 2, "AE", 3, 8), false},
        {"a field cut off", field(7, 2, "AE", 3, 8).substr(0, 9), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Fresh();
        TestArchive archive;
        TestEntry aes = FileEntry("AES.BIN", Noise(100), 99);
        aes.flags = c.encrypted ? 1 : 0;
        aes.extra = aes.localExtra = c.extra;
        archive.entries = {aes, FileEntry("NEXT.TXT", "next")};
        ScriptAnswerCaption("Unsupported Method", IDOK);
        Run(archive);
        EXPECT_EQ(Captions(), std::vector<std::string>{"Unsupported Method"});
        EXPECT_FALSE(Exists("AES.BIN"));
        EXPECT_EQ(Content("NEXT.TXT"), "next");
        EXPECT_EQ(extractRun.exitCode, EXIT_COMPLETED_WITH_WARNINGS);
    }
}

// Windows cannot hold these names; on Linux they are names like any other.
TEST_F(ExtractTest, WindowsOnlyNamesAreWrittenOnLinux) {
    TestArchive archive;
    // Each file's content is its own name, so the check below would also notice two entries whose
    // names had been mapped to the same file.
    for (const std::string& name : sfxtest::WindowsOnlyNames()) archive.entries.push_back(FileEntry(name, name));
    Run(archive);
    EXPECT_TRUE(ScriptBoxes().empty()) << ::testing::PrintToString(Captions());
    for (const std::string& name : sfxtest::WindowsOnlyNames()) EXPECT_EQ(Content(name), name);
    EXPECT_EQ(extractRun.exitCode, 0);
}

// The verdict comes when the file has been written in full. Yes deletes it, No keeps it, and
// Cancel ends the run but keeps the file too, because it is finished. This differs from a cancel
// in the middle of a file, which removes it.
TEST_F(ExtractTest, CrcVerdict) {
    struct Case {
        int answer;
        bool kept;
        bool aborted;
    } cases[] = {{IDYES, false, false}, {IDNO, true, false}, {IDCANCEL, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Fresh();
        TestArchive archive;
        TestEntry bad = FileEntry("BAD.TXT", "content that does not match");
        // Written into the archive in place of the real CRC, so the data itself is intact and
        // arrives complete. Only the comparison at the end fails.
        bad.crcOverride = 0x12345678;
        archive.entries = {bad, FileEntry("NEXT.TXT", "next")};
        ScriptAnswerCaption("Bad File CRC", c.answer);
        Run(archive);
        const ScriptBox* box = FindBox("Bad File CRC");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text, "The file 'BAD.TXT' is corrupt.\n\nWould you like to delete it?");
        EXPECT_EQ(box->style, unsigned(MB_ICONERROR | MB_YESNOCANCEL));
        EXPECT_EQ(Exists("BAD.TXT"), c.kept);
        if (c.kept) {
            EXPECT_EQ(Content("BAD.TXT"), "content that does not match");
        }
        EXPECT_EQ(CriticalReport(), c.aborted ? Report("User aborted.") : "");
        // Present after Yes and No, absent after Cancel.
        EXPECT_EQ(Exists("NEXT.TXT"), !c.aborted);
        // Kept or deleted, the run completes with warnings.
        EXPECT_EQ(extractRun.exitCode, c.aborted ? int(UserAborted) : EXIT_COMPLETED_WITH_WARNINGS);
    }
}

// A Cancel in the middle of a file removes that unfinished file, whatever
// the overwrite policy did to a file of that name before (its content is
// neither the old nor the new); the file finished before it stays.
TEST_F(ExtractTest, CancelInTheMiddleOfALargeEntryRemovesTheUnfinishedFile) {
    // Walks through all four policies and relies on their numbers following each other from
    // OVERWRITE_ASK to OVERWRITE_IN_PLACE.
    for (int policy = OVERWRITE_ASK; policy <= OVERWRITE_IN_PLACE; ++policy) {
        for (bool oldFile : {false, true}) {
            SCOPED_TRACE(testing::Message() << "policy " << policy << (oldFile ? ", an old file there" : ""));
            Fresh();
            if (oldFile) {
                // The stream is a temporary, so it is flushed and closed at the end of this
                // statement, before the run looks at the file.
                std::ofstream(Host("LARGE.BIN")) << "old content";
            }
            TestArchive archive;
            archive.options = (std::uint16_t)(policy << OVERWRITE_SHIFT);
            // Stored noise of 400,000 bytes needs seven chunks of up to 65,000, so a cancel a few
            // steps into the run is sure to meet this file half done.
            archive.entries = {FileEntry("FIRST.TXT", "first"), FileEntry("LARGE.BIN", Noise(400000, 11), 0),
                               FileEntry("AFTER.TXT", "after")};
            // Used only when the asking policy finds the old file. In the other rounds it stays in
            // the queue until the next Fresh.
            ScriptAnswerCaption("File Exists", IDYES);
            // The first step finishes FIRST.TXT, the next two move 130,000 of the 400,000 bytes,
            // and then the cancel arrives.
            ScriptCancelAfterSteps(IDD_PROGRESS, 3);
            Run(archive);
            if (policy == OVERWRITE_NEVER && oldFile) {
                // Kept as it was: the run never wrote it, so nothing is removed.
                EXPECT_EQ(Content("LARGE.BIN"), "old content");
                // In this round LARGE.BIN is skipped in one step, so the third step already brings
                // out AFTER.TXT and completes the run. None of the checks for an abort apply.
                continue;
            }
            EXPECT_EQ(CriticalReport(), Report("User aborted."));
            EXPECT_EQ(extractRun.exitCode, int(UserAborted));
            EXPECT_FALSE(Exists("LARGE.BIN"));
            EXPECT_EQ(Content("FIRST.TXT"), "first");
            EXPECT_FALSE(Exists("AFTER.TXT"));
        }
    }
}

// A short write in the middle of an entry is fatal and offers no question. The file that was cut
// off must be removed, the one finished earlier must stay, and the report must name the file with
// its path.
TEST_F(ExtractTest, DiskFullRemovesTheUnfinishedFileAndNamesIt) {
    // A file-size limit makes writes come up short as a full disk would.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    TestArchive archive;
    archive.entries = {FileEntry("SMALL.TXT", "fits"), FileEntry("DIR/HUGE.BIN", Noise(500000, 12), 0),
                       FileEntry("AFTER.TXT", "after")};
    // Prepare comes before the limit is set, because the program file carries the 500,000 bytes of
    // noise and could not itself be written under a limit of 200,000.
    ASSERT_NO_FATAL_FAILURE(Prepare(archive));

    // By default SIGXFSZ would kill the test process at the first write over the limit. When it is
    // ignored, the write comes up short or fails, which is what the run has to handle.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Three chunks of 65,000 bytes make 195,000 and still fit, and the fourth does not. Only the
    // soft limit is lowered, so the process may raise it again afterwards.
    limit.rlim_cur = 200000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // Opened directly and not through Run, which would call Prepare again under the limit.
    DialogBox(LayerInstance(), MAKEINTRESOURCE(IDD_PROGRESS), NULL, sfxtest::ObservedExtractDialog);
    // Limit and signal handler are restored before the first check, since a fatal assertion would
    // otherwise leave both in force for the rest of the test program.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    EXPECT_EQ(CriticalReport(), Report("Out of disk space writing file: 'DIR\\HUGE.BIN'."));
    EXPECT_FALSE(Exists("DIR/HUGE.BIN"));
    EXPECT_EQ(Content("SMALL.TXT"), "fits");
    EXPECT_FALSE(Exists("AFTER.TXT"));
}

// A creation that fails because no inode (or no room) is left is a full
// disk, as a short write is: the run ends there with status 8.
TEST_F(ExtractTest, CreationOnAFullDiskIsDiskFull) {
    std::string small = Host("small");
    ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
    std::string why;
    // Four inodes cannot hold six files, so creation must fail part of the way through. Where such
    // a file system cannot be mounted, the test is skipped with the reason and does not fail.
    if (!sfxtest::MountSmallFileSystem(small, "size=1m,nr_inodes=4", &why)) GTEST_SKIP() << why;
    TestArchive archive;
    for (int i = 0; i < 6; ++i) archive.entries.push_back(FileEntry("F" + std::to_string(i) + ".TXT", "x"));
    // Entered only after mounting. A current directory taken earlier would still refer to the
    // directory underneath the mount.
    ASSERT_EQ(chdir(small.c_str()), 0);
    Run(archive);
    // Left again before the unmount at the end, because a file system that is some process's
    // current directory counts as busy.
    ASSERT_EQ(chdir(out_.c_str()), 0);
    // Some files fit (the root directory takes an inode, and so may what
    // the layer keeps); the first that does not ends the run.
    int failed = 0;
    while (failed < 6 && Exists("small/F" + std::to_string(failed) + ".TXT")) ++failed;
    // These two bounds keep the test meaningful: at least one file must have come out, and at
    // least one must have failed.
    ASSERT_GT(failed, 0);
    ASSERT_LT(failed, 6);
    EXPECT_EQ(CriticalReport(), Report("Out of disk space writing file: 'F" + std::to_string(failed) + ".TXT'."));
    EXPECT_EQ(extractRun.exitCode, int(DiskFull));
    // A creation error would let the user skip entry after entry, each failing alike. A full disk
    // must take the fatal path instead.
    EXPECT_EQ(FindBox("File Creation Error"), nullptr);
    // Files that were finished before the disk filled up are kept, and from the failing one
    // onwards nothing exists.
    for (int i = 0; i < failed; ++i) EXPECT_EQ(Content("small/F" + std::to_string(i) + ".TXT"), "x");
    for (int i = failed; i < 6; ++i) EXPECT_FALSE(Exists("small/F" + std::to_string(i) + ".TXT"));
    sfxtest::UnmountSmallFileSystem(small);
}

// --- Hostile archives ---------------------------------------------------------

TEST_F(ExtractTest, NamesThatLeaveTheTargetAreNeverWritten) {
    // The names go up with either separator, go up after first going down, start at the root,
    // carry a drive letter, or resolve to the target itself or its parent. "SUB/.." is refused
    // too, although it ends where it began.
    const char* names[] = {"../EVIL.TXT",  "..\\EVIL.TXT", "SUB/../../EVIL.TXT",
                           "/EVIL.TXT",    "\\EVIL.TXT",   "C:EVIL.TXT",
                           "c:\\EVIL.TXT", "SUB/..",       "../"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Fresh();
        TestArchive archive;
        TestEntry evil = FileEntry(name, "evil");
        // A name ending in a slash is also marked as a DOS directory, so that the refusal is
        // tested for a directory entry and not only for files.
        if (name[std::string(name).size() - 1] == '/') evil.externalAttributes = 0x10;
        archive.entries = {evil, FileEntry("SAFE.TXT", "safe")};
        archive.totalCompressed = 100;
        ScriptAnswerCaption("Unsafe File Name", IDOK);
        Run(archive);
        // The box shows the stored name with backslashes, so the expected text is converted the
        // same way: "../EVIL.TXT" appears as "..\\EVIL.TXT".
        std::string shown = name;
        for (char& ch : shown)
            if (ch == '/') ch = '\\';
        const ScriptBox* box = FindBox("Unsafe File Name");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text, "The file name '" + shown +
                                 "' points outside the target directory.\n\nSkip this file and continue with "
                                 "extraction?");
        EXPECT_EQ(box->style, unsigned(MB_ICONERROR | MB_OKCANCEL));
        EXPECT_EQ(CriticalReport(), "");
        EXPECT_EQ(Content("SAFE.TXT"), "safe");
        EXPECT_EQ(extractRun.exitCode, EXIT_COMPLETED_WITH_WARNINGS);
        struct stat info;
        // The target is temp_/out, so a name that goes up one level would have landed in temp_
        // itself. The root and the target are checked next, for the absolute names and for names
        // that were merely stripped of their prefix.
        EXPECT_NE(stat(temp_.File("EVIL.TXT").c_str(), &info), 0);
        EXPECT_NE(stat("/EVIL.TXT", &info), 0);
        EXPECT_FALSE(Exists("EVIL.TXT"));
        // Even the harmless first part of "SUB/../../EVIL.TXT" must not be created, so the name
        // has to be judged as a whole before any parent directory is made.
        EXPECT_FALSE(Exists("SUB"));
    }

    Fresh();
    TestArchive archive;
    archive.entries = {FileEntry("../EVIL.TXT", "evil"), FileEntry("SAFE2.TXT", "safe")};
    ScriptAnswerCaption("Unsafe File Name", IDCANCEL);
    Run(archive);
    EXPECT_EQ(CriticalReport(), Report("User aborted."));
    EXPECT_FALSE(Exists("SAFE2.TXT"));
}

// Only a component that is exactly ".." leads upwards. Two dots at the start of a longer name or
// inside one are ordinary characters, and a leading "./" is simply dropped.
TEST_F(ExtractTest, SafeNamesWithDotsAreWritten) {
    TestArchive archive;
    archive.entries = {FileEntry("..HIDDEN/A.TXT", "a"), FileEntry("B..TXT", "b"), FileEntry("./C.TXT", "c")};
    Run(archive);
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_EQ(Content("..HIDDEN/A.TXT"), "a");
    EXPECT_EQ(Content("B..TXT"), "b");
    EXPECT_EQ(Content("C.TXT"), "c");
}

// Names that no file can have: a zero byte inside, '*' or '?'. They are
// never cut, never taken as a search pattern and never written; the run
// completes with warnings.
TEST_F(ExtractTest, NamesThatAreNoFileNamesAreNeverWritten) {
    const struct {
        // A std::string rather than a plain literal, because one of the names holds a zero byte.
        // It is built with its length of 15: six characters, the zero and eight more.
        std::string stored;
        // The name as the box displays it: the zero byte appears as '?' and slashes become
        // backslashes.
        const char* shown;
    } cases[] = {
        {std::string("OK.TXT\0.HOSTILE", 15), "OK.TXT?.HOSTILE"},
        {"*.TXT", "*.TXT"},
        {"OK?TXT", "OK?TXT"},
        {"SUB/*", "SUB\\*"},
    };
    for (const auto& c : cases) {
        // Under the asking policy a name taken as a pattern would find OK.TXT and raise "File
        // Exists". Under delete-first it could delete that file. Running both covers the lookup
        // and the deletion.
        for (int policy : {OVERWRITE_ASK, OVERWRITE_DELETE_FIRST}) {
            SCOPED_TRACE(std::string(c.shown) + " policy " + std::to_string(policy));
            Fresh();
            Put("OK.TXT", "the real one");
            ASSERT_EQ(mkdir(Host("SUB").c_str(), 0755), 0);
            Put("SUB/IN.TXT", "inside");
            TestArchive archive;
            archive.options = static_cast<std::uint16_t>(policy << OVERWRITE_SHIFT);
            archive.entries = {FileEntry(c.stored, "hostile"), FileEntry("SAFE.TXT", "safe")};
            ScriptAnswerCaption("Unsafe File Name", IDOK);
            Run(archive);
            EXPECT_EQ(Captions(), std::vector<std::string>{"Unsafe File Name"});
            const ScriptBox* box = FindBox("Unsafe File Name");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text, std::string("The file name '") + c.shown +
                                     "' is not a valid file name.\n\nSkip this file and continue with extraction?");
            EXPECT_EQ(box->style, unsigned(MB_ICONERROR | MB_OKCANCEL));
            EXPECT_EQ(Content("OK.TXT"), "the real one");
            EXPECT_EQ(Content("SUB/IN.TXT"), "inside");
            EXPECT_EQ(Content("SAFE.TXT"), "safe");
            std::size_t count = 0;
            // Counts everything below the target, directories included, so a file created under
            // some unexpected name is noticed too.
            for (const auto& item : std::filesystem::recursive_directory_iterator(out_)) {
                (void)item;
                ++count;
            }
            EXPECT_EQ(count, 4u);  // OK.TXT, SUB, SUB/IN.TXT, SAFE.TXT
            EXPECT_EQ(extractRun.exitCode, EXIT_COMPLETED_WITH_WARNINGS);
        }
    }
}

// "." components are dropped; what then names the target directory itself
// is skipped, and its mode never reaches the target.
TEST_F(ExtractTest, DotComponentsAreDroppedAndTheTargetItselfIsLeftAlone) {
    // Differs from the 0777 that the "./" entry carries, so a mode applied to the target would
    // change the result of the check below.
    ASSERT_EQ(chmod(out_.c_str(), 0750), 0);
    TestArchive archive;
    TestEntry dot = FileEntry("./", "", 0);
    dot.externalAttributes = 0x41FF0010u;  // drwxrwxrwx, made on Unix
    dot.versionMadeBy = 0x031E;
    TestEntry bare = dot;
    // The same directory entry without a trailing slash. Once the dot is dropped, both names come
    // out empty, which is what marks the target itself.
    bare.name = ".";
    archive.entries = {dot, bare, FileEntry("SUB/./IN.TXT", "in"), FileEntry("./TOP.TXT", "top")};
    Run(archive);
    EXPECT_TRUE(ScriptBoxes().empty());
    EXPECT_EQ(Content("SUB/IN.TXT"), "in");
    EXPECT_EQ(Content("TOP.TXT"), "top");
    struct stat info;
    ASSERT_EQ(stat(out_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_EQ(extractRun.exitCode, 0);
    std::vector<std::string> paths = ScriptControlTexts(IDD_PROGRESS, IDC_FILE_PATH);
    // The two skipped entries still update the path control, with an empty text, so the list keeps
    // one element for each entry.
    EXPECT_EQ(paths, (std::vector<std::string>{"", "", "SUB\\IN.TXT", "TOP.TXT"}));
}

// Entries that can never be completed end at once with the verdict box.
TEST_F(ExtractTest, EntriesThatCannotFinish) {
    // Each case declares more output than its data can give, or is too short to be decrypted. The
    // danger lies in a run that keeps stepping and waits for bytes that do not come, so the number
    // of steps is limited as well as the outcome.
    std::string data = Noise(50000, 13) + std::string(50000, 'q');
    std::string deflated = sfxtest::RawDeflate(data);
    struct Case {
        const char* what;
        TestEntry entry;
    };
    std::vector<Case> cases;
    {
        TestEntry e = FileEntry("CUT.BIN", data);
        // Replaces the compressed data with the first half of a valid stream. The size is
        // overridden to match, so the archive's structure stays sound and only the decoder runs
        // dry.
        e.storedBytes = deflated.substr(0, deflated.size() / 2);
        e.compressedSizeOverride = static_cast<std::uint32_t>(deflated.size() / 2);
        cases.push_back({"deflate stream cut short", e});
    }
    {
        TestEntry e = FileEntry("GARBAGE.BIN", data);
        // With all bits set, the first block has type 3, which Deflate reserves as invalid, so the
        // decoder fails at once and not at the end of its input.
        e.storedBytes = std::string(5000, '\xff');
        e.compressedSizeOverride = 5000;
        cases.push_back({"corrupt deflate stream", e});
    }
    {
        TestEntry e = FileEntry("SHORT.BIN", "0123456789", 0);
        // Ten stored bytes stand for 100,000 declared ones. After the first chunk there is no
        // input left and 99,990 bytes are still missing.
        e.uncompressedSizeOverride = 100000;
        cases.push_back({"stored, fewer compressed than uncompressed bytes", e});
    }
    {
        TestEntry e = FileEntry("NOTHING.BIN", "", 0);
        e.uncompressedSizeOverride = 10;
        cases.push_back({"no compressed bytes, output due", e});
    }
    {
        TestEntry e = FileEntry("NOTHING8.BIN", "", 8);
        // An explicitly empty string replaces the data, because otherwise the entry would hold the
        // two bytes of an empty Deflate stream.
        e.storedBytes = std::string();
        e.compressedSizeOverride = 0;
        e.uncompressedSizeOverride = 10;
        cases.push_back({"deflate, no compressed bytes, output due", e});
    }
    {
        TestEntry e = FileEntry("TINY.BIN", "abc", 0);
        e.flags = 0x01;  // marked encrypted, but shorter than an encryption header
        e.storedBytes = std::string("abcde");
        // Five bytes cannot hold the 12-byte encryption header. Taking 12 from 5 in unsigned
        // arithmetic would give a huge size, so the run has to compare before it subtracts.
        e.compressedSizeOverride = 5;
        cases.push_back({"encrypted, compressed size below 12", e});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        TestArchive archive;
        archive.entries = {c.entry, FileEntry("NEXT.TXT", "next")};
        // No keeps the broken file, which lets the test check that it exists and that the run then
        // went on to the next entry.
        ScriptAnswerCaption("Bad File CRC", IDNO);
        Run(archive);
        const ScriptBox* box = FindBox("Bad File CRC");
        ASSERT_NE(box, nullptr) << ::testing::PrintToString(Captions()) << " steps " << g_steps.size();
        EXPECT_EQ(box->text, "The file '" + c.entry.name + "' is corrupt.\n\nWould you like to delete it?");
        EXPECT_EQ(CriticalReport(), "");
        EXPECT_EQ(Content("NEXT.TXT"), "next");
        EXPECT_TRUE(Exists(c.entry.name));  // No keeps it
        // A generous bound for two entries. It fails long before the limit in RecordStep when an
        // entry goes on stepping without progress.
        EXPECT_LE(g_steps.size(), 10u);
    }
}

// An entry never writes more than it declares, and a stream that cannot
// give its declared output ends the entry at once with the verdict box.
TEST_F(ExtractTest, OutputIsCappedAtTheDeclaredSize) {
    struct Case {
        const char* what;
        TestEntry entry;
        // The size is checked because the file is kept on answering No. It must be neither more
        // than declared nor more than the stream really yields.
        std::size_t kept;  // bytes the file holds afterwards
    };
    std::vector<Case> cases;
    {
        TestEntry e = FileEntry("REPEAT.BIN", "");
        // The description in the table says what is wrong with this stream. No byte of output can
        // come of it, whatever size the entry declares.
        e.storedBytes = sfxtest::RepeatFirstStream();
        e.compressedSizeOverride = static_cast<std::uint32_t>(e.storedBytes->size());
        e.uncompressedSizeOverride = 100000000;
        cases.push_back({"code 16 first, no literal lengths", e, 0});
    }
    {
        std::string zeros(1 << 20, '\0');
        TestEntry e = FileEntry("KILO.BIN", zeros);
        e.uncompressedSizeOverride = 1024;
        // The CRC matches the first 1,024 bytes, so a run that stopped there and compared only the
        // CRC would accept the file. The box must appear because the stream holds more than the
        // entry declares.
        e.crcOverride = sfxtest::Crc32Of(zeros.substr(0, 1024));  // the CRC alone would pass it
        cases.push_back({"declares 1,024 bytes, decodes to 1 MiB", e, 1024});
    }
    {
        std::string data = Noise(65000, 21);
        TestEntry e = FileEntry("SIXTYFOUR.BIN", data, 0);
        // The same question for a stored entry: the data fills exactly one chunk of 65,000 bytes,
        // of which only the first 64 may be written.
        e.uncompressedSizeOverride = 64;
        e.crcOverride = sfxtest::Crc32Of(data.substr(0, 64));
        cases.push_back({"stored, declares 64 of 65,000 bytes", e, 64});
    }
    {
        TestEntry e = FileEntry("CUT.BIN", "");
        e.storedBytes = sfxtest::CutShortStream();
        e.compressedSizeOverride = static_cast<std::uint32_t>(e.storedBytes->size());
        e.uncompressedSizeOverride = 0xFFFFFFFEu;
        // The kept size works out at 112 bytes, which is all the output there is before the stream
        // breaks off. The declared size lies just below the 32-bit maximum, so the end must come
        // from the decoder and not from a counter reaching its goal.
        cases.push_back({"25 bytes cut short, declares 4 GiB", e, 1 + 3 * 37});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        TestArchive archive;
        archive.entries = {c.entry, FileEntry("NEXT.TXT", "next")};
        ScriptAnswerCaption("Bad File CRC", IDNO);
        Run(archive);
        EXPECT_EQ(Captions(), std::vector<std::string>{"Bad File CRC"});
        EXPECT_EQ(Content(c.entry.name).size(), c.kept);
        EXPECT_EQ(Content("NEXT.TXT"), "next");
        // Includes the step for NEXT.TXT, which leaves two at most for the broken entry.
        EXPECT_LE(g_steps.size(), 3u);
        EXPECT_EQ(extractRun.exitCode, EXIT_COMPLETED_WITH_WARNINGS);
    }
}

// Runs the shared collection of hostile archives. Each names the one box it must lead to. A
// structural fault is found when the archive is opened and ends the run before a single step,
// while a fault in one entry costs that entry only.
TEST_F(ExtractTest, HostileArchivesOfEveryClass) {
    for (const sfxtest::HostileArchive& c : sfxtest::HostileArchives()) {
        SCOPED_TRACE(c.what);
        Fresh();
        bool structure = std::string(c.box) == "Critical Error";
        // A file with a bad CRC is deleted by answering Yes, and the other boxes are answered with
        // OK to skip. Either way NEXT.TXT must be the only thing left in the target. The fatal
        // report gets no answer queued here.
        if (!structure) ScriptAnswerCaption(c.box, std::string(c.box) == "Bad File CRC" ? IDYES : IDOK);
        Run(c.archive);
        EXPECT_EQ(Captions(), std::vector<std::string>{c.box});
        std::vector<std::string> left;
        for (const auto& item : std::filesystem::recursive_directory_iterator(out_))
            left.push_back(item.path().filename().string());
        if (structure) {
            EXPECT_EQ(CriticalReport(), Report("Archive data (ECD) is corrupt!"));
            EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
            // No step was recorded, so the fault was found while opening and not on reaching the
            // entry.
            EXPECT_TRUE(g_steps.empty());
            EXPECT_EQ(extractRun.exitCode, BadEndRecord);
        } else {
            EXPECT_EQ(left, std::vector<std::string>{"NEXT.TXT"});
            EXPECT_EQ(Content("NEXT.TXT"), "next");
            EXPECT_LE(g_steps.size(), 3u);
            EXPECT_EQ(extractRun.exitCode, EXIT_COMPLETED_WITH_WARNINGS);
        }
    }
}

// A local header that loses its signature after the opening check (the
// program file changed under the run) still ends the run at its entry.
std::string g_changedFile;
// An offset in the whole program file, not in the archive, since the observer opens that file from
// the outside.
std::size_t g_changedAt = 0;
void SpoilLocalHeaderAfterFirstStep(HWND dialog) {
    RecordStep(dialog);
    // Acts once, when the first entry is out and before the second is started. By then the opening
    // check has passed, so only the check made at the entry itself can notice the change.
    if (g_steps.size() != 1) return;
    // Opening for both reading and writing keeps the existing content. Output mode alone would
    // empty the program file. The stream closes on return, so the change is on disk before the
    // next step.
    std::fstream file(g_changedFile, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(g_changedAt));
    file.write("XXXX", 4);
}

TEST_F(ExtractTest, LocalHeaderSpoiledAfterOpeningEndsTheRun) {
    TestArchive archive;
    archive.entries = {FileEntry("FIRST.TXT", "first"), FileEntry("SECOND.TXT", "second")};
    ASSERT_NO_FATAL_FAILURE(Prepare(archive));
    g_changedFile = temp_.File("program.exe");
    // Three parts add up: the program in front of the resource, the start of the zip data within
    // the resource, and the second local header's offset within the zip data. It can only be
    // computed after Prepare has filled built_.
    g_changedAt = sfxtest::ProgramStubSize() + built_.zipBase + built_.localOffsets[1];
    // Has to follow Prepare, which registers the plain recorder.
    sfxtest::ObserveSteps(SpoilLocalHeaderAfterFirstStep);
    DialogBox(LayerInstance(), MAKEINTRESOURCE(IDD_PROGRESS), NULL, sfxtest::ObservedExtractDialog);
    EXPECT_EQ(CriticalReport(), Report("Archive data (ECD) is corrupt!"));
    EXPECT_EQ(Content("FIRST.TXT"), "first");
    EXPECT_FALSE(Exists("SECOND.TXT"));
}

// The central directory may list the entries in any order of their data.
TEST_F(ExtractTest, CentralOrderNeedNotBeTheDataOrder) {
    TestArchive archive;
    TestEntry a = FileEntry("A.TXT", "bbbb", 0);  // holds B's data; its record points at the second
    TestEntry b = FileEntry("B.TXT", "aaaa", 0);
    archive.entries = {a, b};
    // Built once only to learn where each local header lies. The final build in Run uses the same
    // names and sizes, and the overrides change only field values, so these offsets still hold
    // there.
    const sfxtest::BuiltArchive first = sfxtest::BuildArchive(archive);
    archive.entries[0].localOffsetOverride = first.localOffsets[1];
    // The CRC in A's record has to fit the data it now points at, or the run would ask about a
    // corrupt file.
    archive.entries[0].crcOverride = sfxtest::Crc32Of("aaaa");
    archive.entries[1].localOffsetOverride = first.localOffsets[0];
    archive.entries[1].crcOverride = sfxtest::Crc32Of("bbbb");
    Run(archive);
    EXPECT_TRUE(ScriptBoxes().empty());
    // The names come from the central records and the data from wherever they point, so the
    // contents are swapped against the order in which they were built.
    EXPECT_EQ(Content("A.TXT"), "aaaa");
    EXPECT_EQ(Content("B.TXT"), "bbbb");
    EXPECT_EQ(extractRun.exitCode, 0);
}

// The middle one of three entries is damaged. Since FIRST.TXT does not come out either, all
// central records must be checked before extraction begins, not one by one as the run gets to
// them.
TEST_F(ExtractTest, BadCentralSignatureEndsTheRun) {
    TestArchive archive;
    TestEntry damaged = FileEntry("SECOND.TXT", "second");
    damaged.centralSignature = 0x12345678;
    archive.entries = {FileEntry("FIRST.TXT", "first"), damaged, FileEntry("THIRD.TXT", "third")};
    Run(archive);
    EXPECT_EQ(CriticalReport(), Report("Archive data (ECD) is corrupt!"));
    EXPECT_FALSE(Exists("FIRST.TXT"));  // found before anything is written
    EXPECT_FALSE(Exists("SECOND.TXT"));
    EXPECT_FALSE(Exists("THIRD.TXT"));
}

// Names and comments longer than the program's buffers are cut, not overrun. A cut name cannot be
// created and leads to the skip question, while a cut comment does no harm to its file.
TEST_F(ExtractTest, OversizedNamesAndComments) {
    std::string longName(2400, 'N');
    // One character more than fits, so this is the smallest excess. The 2,400-character name is
    // the gross one.
    std::string pathLongName = "D/" + std::string(254, 'P');  // 256 characters with the directory
    std::string longComment = Noise(3000, 15);
    // Maps the noise to the letters a to z so that the comment is plain text. The unsigned cast
    // matters: a negative char would give a negative remainder and a character below 'a'.
    for (char& ch : longComment) ch = static_cast<char>('a' + static_cast<unsigned char>(ch) % 26);
    TestEntry commented = FileEntry("C.TXT", "commented");
    commented.comment = longComment;
    TestArchive archive;
    archive.entries = {FileEntry(longName, "x"), FileEntry(pathLongName, "y"), commented};
    ScriptAnswerCaption("File Creation Error", IDOK);
    ScriptAnswerCaption("File Creation Error", IDOK);
    Run(archive);

    std::vector<std::string> creation;
    for (const ScriptBox& box : ScriptBoxes())
        if (box.caption == "File Creation Error") creation.push_back(box.text);
    // Fatal, because the two elements are indexed below.
    ASSERT_EQ(creation.size(), 2u);
    EXPECT_EQ(creation[0],
              "Error creating file '" + std::string(255, 'N') + "'.\n\nSkip this file and continue with extraction?");
    EXPECT_EQ(creation[1], "Error creating file 'D\\" + std::string(253, 'P') +
                               "'.\n\nSkip this file and continue with extraction?");
    // The cut name still contains its directory part, yet the directory is not made: an over-long
    // name must be given up before its parents are created.
    EXPECT_FALSE(Exists("D"));
    EXPECT_EQ(CriticalReport(), "");
    EXPECT_EQ(Content("C.TXT"), "commented");
    std::vector<std::string> comments = ScriptControlTexts(IDD_PROGRESS, IDC_FILE_COMMENT);
    ASSERT_EQ(comments.size(), 3u);
    // The control gets at most 2,047 characters, which leaves room for the closing zero in a
    // buffer of 2,048.
    EXPECT_EQ(comments[2], longComment.substr(0, 2047));
}

// With a declared total of zero, the percentage cannot be worked out by division. Both bars must
// show 100 from the first step on.
TEST_F(ExtractTest, ArchiveOfOnlyEmptyEntriesDividesByNothing) {
    TestArchive archive;
    archive.entries = {DirectoryEntry("D/"), FileEntry("E.TXT", "", 0)};
    archive.totalCompressed = 0;
    Run(archive);
    EXPECT_TRUE(ScriptBoxes().empty());
    ASSERT_EQ(g_steps.size(), 2u);
    EXPECT_EQ(g_steps[0].totalPercent, 100);
    EXPECT_EQ(g_steps[0].filePercent, 100);
}

// --- Completion -----------------------------------------------------------------

TEST_F(ExtractTest, CompletionCases) {
    struct Case {
        const char* what;
        std::uint16_t options;
        std::string command;
        int autoStartAnswer;  // 0: no "Auto Start" box expected
        // The complete sequence of boxes expected, so the table also records which boxes must stay
        // away.
        std::vector<std::string> captions;
        int exitCode;
    };
    // None of these cases sets OPT_PREFIX_COMMAND, so the command is handed on as it stands and
    // the run does not ask whether it wrote the program itself.
    const std::string missing = "NO_SUCH_PROGRAM.EXE /Q";
    std::vector<Case> cases = {
        {"no command, no announcement", 0, "", 0, {}, 0},
        {"announcement only", OPT_ANNOUNCE, "", 0, {"Extraction Complete!"}, 0},
        {"command declined", OPT_ANNOUNCE, missing, IDNO, {"Auto Start"}, 0},
        {"command accepted, program missing", OPT_ANNOUNCE, missing, IDYES, {"Auto Start", "WinExec Error"},
         EXIT_START_FAILED},
        {"missing program, no question", 0, missing, 0, {"WinExec Error"}, EXIT_START_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        TestArchive archive;
        archive.options = c.options;
        archive.command = c.command;
        archive.entries = {FileEntry("A.TXT", "a")};
        if (c.autoStartAnswer) ScriptAnswerCaption("Auto Start", c.autoStartAnswer);
        Run(archive);
        // With a command present, the "Auto Start" question takes the place of the announcement,
        // so OPT_ANNOUNCE never leads to both boxes here.
        EXPECT_EQ(Captions(), c.captions);
        // The detail checks run only when the box was shown. Whether it should have been is
        // already settled by the caption list.
        if (const ScriptBox* box = FindBox("Extraction Complete!")) {
            EXPECT_EQ(box->text, "Click OK to exit.");
            EXPECT_EQ(box->style, unsigned(MB_OK));
        }
        if (const ScriptBox* box = FindBox("Auto Start")) {
            EXPECT_EQ(box->text, "Extraction complete.\n\nReady to auto-start the application '" + missing +
                                     "'.\n\nWould you like to continue?");
            EXPECT_EQ(box->style, unsigned(MB_ICONERROR | MB_YESNO));
        }
        if (const ScriptBox* box = FindBox("WinExec Error")) {
            EXPECT_EQ(box->text, "Unable to auto-start the application '" + missing + "'.\n\nClick 'Ok' to exit");
            EXPECT_EQ(box->style, unsigned(MB_ICONERROR));
        }
        // The run counts as done even when the program could not be started. That failure shows
        // only in the exit code.
        EXPECT_EQ(extractRun.status, Done);
        EXPECT_EQ(extractRun.exitCode, c.exitCode);
        EXPECT_EQ(CriticalReport(), "");
        EXPECT_EQ(Content("A.TXT"), "a");
    }
}

// A script that tells where it ran and as what, then exits with 7.
const char kWhereScript[] = "#!/bin/sh\necho \"$PWD\" > where.txt\necho \"$0\" >> where.txt\nexit 7\n";

// The typed target directory is put in front of the command, in the question as well as in the
// error. The archive does contain NOAPP.EXE, so the run may try to start it, and it fails only
// because its content is no program.
TEST_F(ExtractTest, PrefixedCommandNamesTheTargetDirectory) {
    ASSERT_EQ(mkdir(Host("DEST").c_str(), 0755), 0);
    TestArchive archive;
    archive.options = OPT_PREFIX_COMMAND | OPT_ASK_TARGET_DIR | OPT_ANNOUNCE;
    archive.command = "NOAPP.EXE /Q";
    archive.entries = {FileEntry("IN.TXT", "in"), FileEntry("NOAPP.EXE", "written, verified, but no program")};
    ScriptType("DEST", IDOK);
    ScriptAnswerCaption("Auto Start", IDYES);
    Run(archive);
    EXPECT_EQ(Content("DEST/IN.TXT"), "in");
    const ScriptBox* ask = FindBox("Auto Start");
    ASSERT_NE(ask, nullptr);
    EXPECT_NE(ask->text.find("'DEST\\NOAPP.EXE /Q'"), std::string::npos) << ask->text;
    const ScriptBox* failed = FindBox("WinExec Error");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text, "Unable to auto-start the application 'DEST\\NOAPP.EXE /Q'.\n\nClick 'Ok' to exit");
    EXPECT_EQ(extractRun.exitCode, EXIT_START_FAILED);
    // Null means that no program was started.
    EXPECT_EQ(LayerStartedProgram(0), nullptr);
}

// Without a target directory the entries go to the current directory, and
// that directory, absolute, is the prefix: the file just written starts,
// not one of the name on PATH, and it runs in the target directory.
TEST_F(ExtractTest, PrefixedCommandStartsTheFileWrittenInTheTargetDirectory) {
    ASSERT_EQ(mkdir(Host("PATHDIR").c_str(), 0755), 0);
    // A decoy of the same name at the head of PATH. It leaves planted.txt behind if it ever runs.
    Put("PATHDIR/START.SH", "#!/bin/sh\necho planted > planted.txt\n");
    ASSERT_EQ(chmod(Host("PATHDIR/START.SH").c_str(), 0755), 0);
    const char* oldPath = std::getenv("PATH");
    // Copied at once, because the pointer from getenv may become invalid when setenv changes the
    // variable below.
    std::string savedPath = oldPath ? oldPath : "";
    struct Case {
        const char* what;
        std::uint16_t options;
        const char* typed;   // nullptr: no question
        std::string folder;  // where the entries go, relative to out_
    } cases[] = {
        {"no target directory", OPT_ANNOUNCE, nullptr, ""},
        {"a relative target typed", OPT_ANNOUNCE | OPT_ASK_TARGET_DIR, "DEST", "DEST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the script is reset and not the directory, because Fresh would also delete the
        // decoy in PATHDIR. What the previous case left behind is therefore removed by hand.
        ScriptReset();
        LayerForgetStartedPrograms();
        unlink(Host("START.SH").c_str());
        if (c.typed) {
            // The result is not checked. If the directory could not be made, the checks on the
            // started program below would fail.
            mkdir(Host(c.folder).c_str(), 0755);
            ScriptType(c.typed, IDOK);
        }
        ASSERT_EQ(setenv("PATH", (Host("PATHDIR") + ":" + savedPath).c_str(), 1), 0);
        TestArchive archive;
        archive.options = OPT_PREFIX_COMMAND | c.options;
        archive.command = "START.SH first";
        archive.entries = {sfxtest::ProgramEntry("START.SH", kWhereScript)};
        ScriptAnswerCaption("Auto Start", IDYES);
        Run(archive);
        std::string folder = c.folder.empty() ? out_ : Host(c.folder);
        const ScriptBox* ask = FindBox("Auto Start");
        ASSERT_NE(ask, nullptr);
        // The prefix is the absolute current directory in DOS form: for /tmp/x/out the command
        // reads C:\\tmp\\x\\out\\START.SH first. The argument stays behind it, separated by a
        // space.
        std::string dos = "C:" + folder + "\\START.SH first";
        for (char& ch : dos) ch = ch == '/' ? '\\' : ch;
        if (c.folder.empty()) {
            EXPECT_NE(ask->text.find("'" + dos + "'"), std::string::npos) << ask->text;
        }
        EXPECT_EQ(FindBox("WinExec Error"), nullptr);
        ASSERT_NE(LayerStartedProgram(0), nullptr);
        EXPECT_EQ(std::string(LayerStartedProgram(0)), folder + "/START.SH");
        EXPECT_EQ(extractRun.exitCode, 0);
        // Run here, from elsewhere: it starts in the target directory.
        ASSERT_EQ(chdir(temp_.path().c_str()), 0);
        // Waits for the script to end, so where.txt is complete before it is read. The test stands
        // in another directory meanwhile, which shows that the start directory does not depend on
        // the caller's.
        int status = LayerWaitStartedProgram();
        ASSERT_EQ(chdir(out_.c_str()), 0);
        ASSERT_EQ(setenv("PATH", savedPath.c_str(), 1), 0);
        EXPECT_EQ(status, 7);
        // The first line is the directory the script ran in and the second the path it was started
        // as. Both must name the place where the entry was written.
        EXPECT_EQ(Content((c.folder.empty() ? "" : c.folder + "/") + "where.txt"), folder + "\n" + folder + "/START.SH\n");
        EXPECT_FALSE(Exists("planted.txt"));
    }
}

// A current directory too long for DOS's 128-byte query is named ".\" in
// front of the command: still the file just written, still no search.
TEST_F(ExtractTest, PrefixedCommandInADeepCurrentDirectory) {
    std::string deep = out_;
    // Adds 17 characters at a time until the path has at least 140, clearly above the 128 of the
    // query. Each level must be created before the next one can be.
    while (deep.size() < 140) {
        deep += "/abcdefghijklmnop";
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    ASSERT_EQ(chdir(deep.c_str()), 0);
    LayerForgetStartedPrograms();
    TestArchive archive;
    archive.options = OPT_PREFIX_COMMAND | OPT_ANNOUNCE;
    archive.command = "START.SH";
    archive.entries = {sfxtest::ProgramEntry("START.SH", kWhereScript)};
    ScriptAnswerCaption("Auto Start", IDYES);
    Run(archive);
    // Back to the target before the checks, so a failing one does not leave the test deep down in
    // the tree.
    ASSERT_EQ(chdir(out_.c_str()), 0);
    const ScriptBox* ask = FindBox("Auto Start");
    ASSERT_NE(ask, nullptr);
    EXPECT_NE(ask->text.find("'.\\START.SH'"), std::string::npos) << ask->text;
    ASSERT_NE(LayerStartedProgram(0), nullptr);
    // The box shows the short form ".\\START.SH", but the program actually started is the absolute
    // path of the file just written.
    EXPECT_EQ(std::string(LayerStartedProgram(0)), deep + "/START.SH");
    EXPECT_EQ(extractRun.exitCode, 0);
    LayerForgetStartedPrograms();
}

// With the prefix, only the program this run wrote and verified is started:
// never a file of that name that was there before, nor one outside.
TEST_F(ExtractTest, PrefixedCommandStartsOnlyTheProgramThisRunWroteAndVerified) {
    // The end of the refusal text, starting with the quote that closes the command. The table uses
    // one of two such texts, which keeps "this run did not produce it" apart from "it may not be
    // named at all".
    const std::string notWritten =
        "': this run did not write and verify it (it was skipped, refused, not in the archive, or failed its CRC "
        "check).\n\nClick 'Ok' to exit";
    const std::string outside = "': it does not name a file of the archive inside the target directory.\n\nClick 'Ok' "
                                "to exit";
    TestEntry program = sfxtest::ProgramEntry("START.SH", kWhereScript);
    TestEntry corrupt = program;
    // The content is the right script and only the recorded CRC is wrong, so the two cases using
    // it differ from the good one in nothing but the failed check.
    corrupt.crcOverride = 0x12345678;
    TestEntry unsupported = program;
    unsupported.method = 99;
    TestEntry other = sfxtest::ProgramEntry("OTHER.SH", kWhereScript);
    struct Case {
        const char* what;
        std::string command;
        std::vector<TestEntry> entries;
        std::uint16_t overwrite;
        // The boxes that come up before the start is attempted, with their answers in the order
        // they are needed.
        std::vector<std::pair<const char*, int>> answers;  // caption, answer
        std::string why;                                   // "" when it starts
    } cases[] = {
        {"written and verified", "START.SH", {program}, OVERWRITE_DELETE_FIRST, {}, ""},
        {"in a folder, written and verified", "BIN/START.SH -x", {sfxtest::ProgramEntry("BIN/START.SH", kWhereScript)},
         OVERWRITE_DELETE_FIRST, {}, ""},
        {"kept: existing files are never replaced", "START.SH", {program}, OVERWRITE_NEVER, {}, notWritten},
        {"skipped at the question", "START.SH", {program}, OVERWRITE_ASK, {{"File Exists", IDNO}}, notWritten},
        {"not in the archive", "START.SH", {other}, OVERWRITE_DELETE_FIRST, {}, notWritten},
        {"another case is another name", "start.sh", {program}, OVERWRITE_DELETE_FIRST, {}, notWritten},
        {"failed its CRC check, kept", "START.SH", {corrupt}, OVERWRITE_DELETE_FIRST, {{"Bad File CRC", IDNO}},
         notWritten},
        {"failed its CRC check, deleted", "START.SH", {corrupt}, OVERWRITE_DELETE_FIRST, {{"Bad File CRC", IDYES}},
         notWritten},
        {"unsupported method, skipped", "START.SH", {unsupported}, OVERWRITE_DELETE_FIRST,
         {{"Unsupported Method", IDOK}}, notWritten},
        {"leads out of the target", "..\\OUT\\START.SH", {program}, OVERWRITE_DELETE_FIRST, {}, outside},
        {"a \"..\" part", "BIN\\..\\START.SH", {program}, OVERWRITE_DELETE_FIRST, {}, outside},
        {"absolute", "/bin/sh -c true", {program}, OVERWRITE_DELETE_FIRST, {}, outside},
        {"a drive", "C:START.SH", {program}, OVERWRITE_DELETE_FIRST, {}, outside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        LayerForgetStartedPrograms();
        // A program of the name was there before (planted).
        Put("START.SH", "#!/bin/sh\necho planted > planted.txt\n");
        ASSERT_EQ(chmod(Host("START.SH").c_str(), 0755), 0);
        // Needed by the case that extracts into the folder, and it makes "BIN\\..\\START.SH" a
        // path that really leads to the planted file.
        ASSERT_EQ(mkdir(Host("BIN").c_str(), 0755), 0);
        TestArchive archive;
        archive.options = OPT_PREFIX_COMMAND | static_cast<std::uint16_t>(c.overwrite << OVERWRITE_SHIFT);
        archive.command = c.command;
        archive.entries = c.entries;
        for (const auto& answer : c.answers) ScriptAnswerCaption(answer.first, answer.second);
        if (!c.why.empty()) ScriptAnswerCaption("WinExec Error", IDOK);
        Run(archive);
        EXPECT_EQ(CriticalReport(), "");
        EXPECT_EQ(extractRun.status, Done);
        const ScriptBox* refused = FindBox("WinExec Error");
        if (c.why.empty()) {
            // The text behind the check is evaluated only when it fails, and then the pointer is
            // not null.
            EXPECT_EQ(refused, nullptr) << refused->text;
            ASSERT_NE(LayerStartedProgram(0), nullptr);
            // The program name is the part before the first space. Without a space, find returns
            // npos and substr takes the whole command.
            std::string name = c.command.substr(0, c.command.find(' '));
            EXPECT_EQ(std::string(LayerStartedProgram(0)), Host(name));
            EXPECT_EQ(extractRun.exitCode, 0);
        } else {
            ASSERT_NE(refused, nullptr);
            EXPECT_EQ(refused->text, "Unable to auto-start the application '" + c.command + c.why);
            EXPECT_EQ(refused->style, unsigned(MB_ICONERROR));
            EXPECT_EQ(LayerStartedProgram(0), nullptr);
            EXPECT_EQ(extractRun.exitCode, EXIT_START_FAILED);
        }
        // Every box that appeared must have had its answer queued, so a question the table does
        // not foresee fails the case.
        EXPECT_TRUE(ScriptUnscripted().empty());
    }
    LayerForgetStartedPrograms();
}

// The prefix, the separator and the command come to 200 + 1 + 106 = 307 characters. C.EXE is
// written and verified by this very run, so the length is the only ground for not starting it.
TEST_F(ExtractTest, PrefixedCommandTooLongIsNotStarted) {
    std::string dir(200, 'T');
    ASSERT_EQ(mkdir(Host(dir).c_str(), 0755), 0);
    TestArchive archive;
    archive.options = OPT_PREFIX_COMMAND | OPT_ASK_TARGET_DIR | OPT_ANNOUNCE;
    archive.command = "C.EXE " + std::string(100, 'a');
    archive.entries = {FileEntry("IN.TXT", "in"), sfxtest::ProgramEntry("C.EXE", kWhereScript)};
    ScriptType(dir.c_str(), IDOK);
    Run(archive);
    EXPECT_EQ(Content(dir + "/IN.TXT"), "in");
    // The command is given up before the user is asked, so no answer is queued for the question.
    EXPECT_EQ(FindBox("Auto Start"), nullptr);
    const ScriptBox* failed = FindBox("WinExec Error");
    ASSERT_NE(failed, nullptr);
    // The error still shows the full command, although it was too long to be started.
    EXPECT_EQ(failed->text,
              "Unable to auto-start the application '" + dir + "\\" + archive.command + "'.\n\nClick 'Ok' to exit");
    EXPECT_EQ(CriticalReport(), "");
    EXPECT_EQ(extractRun.exitCode, EXIT_START_FAILED);
    EXPECT_EQ(LayerStartedProgram(0), nullptr);
}

}  // namespace
