// The run driver and the program entry, run in-process on the scripted
// front-end: reports, exit codes, the Cancel path, the 3-D controls.
#include "shell/extract_dialog.h"

#include <sys/stat.h>

#include <cstdio>

#include "codec/crypt.h"
#include "testing/test_run.h"
#include "ui/resource_ids.h"

namespace {

using sfxtest::FileEntry;
using sfxtest::InProcessRun;
using sfxtest::TestArchive;

using RunDriver = InProcessRun;

// Reads the global extractRun that EndRun clears: a null block handle shows that ReleaseBlock went
// through, and null text pointers show that nothing still points into the freed text block.
bool AllReleased() {
    return !extractRun.textBlock && !extractRun.inflateBlock && !extractRun.inputBlock && !extractRun.outputBlock &&
           !extractRun.archiveHandle && !extractRun.outFile && !extractRun.scratchText && !extractRun.password;
}

// With no archive to open, the status is neither Running nor UserAborted after OpenArchive, so
// StartRun skips the prompts and goes straight to EndRun. That is why no input is recorded and one
// box appears.
TEST_F(RunDriver, BareStubReportsInvalidArchiveAndNothingElse) {
    ASSERT_TRUE(sfxtest::WriteBareProgramFile(dir_.File("bare.exe")));
    EXPECT_EQ(RunProgram(dir_.File("bare.exe")), NoResource);
    ASSERT_EQ(ScriptBoxes().size(), 1u);
    EXPECT_EQ(ScriptBoxes()[0].text, "Invalid self-extracting archive. Cannot continue.");
    EXPECT_EQ(ScriptBoxes()[0].caption, "Critical Error");
    // 0x10 is MB_ICONSTOP | MB_OK, 0x10 | 0, the style Report passes to MessageBox.
    EXPECT_EQ(ScriptBoxes()[0].style, 0x10u);
    EXPECT_TRUE(ScriptInputs().empty());
    EXPECT_TRUE(AllReleased());
}

TEST_F(RunDriver, SecondCopyIsRefusedWithStatusNine) {
    ASSERT_TRUE(sfxtest::WriteBareProgramFile(dir_.File("bare.exe")));
    // The address of a local serves as a non-null instance handle; nothing needs to be behind it.
    int dummy = 0;
    EXPECT_EQ(RunProgram(dir_.File("bare.exe"), reinterpret_cast<HINSTANCE>(&dummy)), 9);
    ASSERT_EQ(ScriptBoxes().size(), 1u);
    EXPECT_EQ(ScriptBoxes()[0].text, "Sorry, but only one instance of this application is allowed.");
    // Report captions its boxes "Critical Error" and puts this phrase at the end of the text. Here
    // it is the caption, so the refusal does not come through EndRun.
    EXPECT_EQ(ScriptBoxes()[0].caption, " Cannot continue.");
    EXPECT_EQ(ScriptBoxes()[0].style, 0x10u);
    EXPECT_TRUE(ScriptDialogCaptions(101).empty());
}

TEST_F(RunDriver, CompletedRunShowsNoReportAndReturnsZero) {
    TestArchive a;
    a.entries.push_back(FileEntry("HELLO.TXT", "hello, world\n"));
    EXPECT_EQ(Run(a), 0);
    // The streamed text is evaluated just when the expectation fails, so indexing the empty list
    // on success does not happen.
    EXPECT_TRUE(ScriptBoxes().empty()) << ScriptBoxes()[0].text;
    std::string out;
    EXPECT_TRUE(sfxtest::ReadHostFile(dir_.File("HELLO.TXT"), &out));
    EXPECT_EQ(out, "hello, world\n");
    // WM_DESTROY ran EndRun a second time: nothing left open, no second box.
    EXPECT_TRUE(AllReleased());
    // DestroyRun sets Done before its own EndRun call. Done is not positive, so that call has no
    // status to report.
    EXPECT_EQ(extractRun.status, Done);
    SFX_LEAK_CHECK();
}

// The file has to be still open when Cancel arrives, because EndRun deletes the output just while
// outFile is set. Hence the large content and the early Cancel, after two steps.
TEST_F(RunDriver, CancelDuringExtractionStopsAfterTheChunkAndRemovesTheUnfinishedFile) {
    std::string big(400000, '\0');
    std::uint32_t x = 1;
    // A fixed seed gives the same bytes on every run. The product wraps modulo 2^32 and the top
    // byte is kept, as the low bits of such a generator repeat quickly. First byte: 1 * 1664525 +
    // 1013904223 = 1015568748, shifted right by 24 gives 60, the character '<'.
    for (char& c : big) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    TestArchive a;
    a.entries.push_back(FileEntry("BIG.BIN", big, 0));
    a.entries.push_back(FileEntry("AFTER.TXT", "never"));
    ScriptCancelAfterSteps(IDD_PROGRESS, 2);
    EXPECT_EQ(Run(a), UserAborted);
    ASSERT_EQ(ScriptBoxes().size(), 1u);
    EXPECT_EQ(ScriptBoxes()[0].text, "User aborted. Cannot continue.");
    struct stat st;
    EXPECT_NE(stat(dir_.File("BIG.BIN").c_str(), &st), 0) << "the unfinished file stayed";
    // The second entry was not begun: after the abort StatusTest or RunStep ends the run instead
    // of extracting further.
    EXPECT_NE(stat(dir_.File("AFTER.TXT").c_str(), &st), 0);
    EXPECT_TRUE(AllReleased());
}

// Keys typed while the steps run reach the dialog manager through the
// extraction's own draining: Escape is Cancel, Enter and Space press the
// focused Cancel button; any other key does nothing.
TEST_F(RunDriver, KeysDuringExtractionActOnTheDialog) {
    std::string big(400000, '\0');
    std::uint32_t x = 1;
    for (char& c : big) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    const struct {
        const char* keys;
        int status;
    } cases[] = {
        {"\x1b", UserAborted},
        {"\r", UserAborted},
        {" ", UserAborted},
        {"x\t", 0},  // a letter, and Tab back to the only button
    };
    for (const auto& c : cases) {
        // PrintToString shows escape and carriage return in readable form in a failure trace.
        SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
        ScriptReset();
        ScriptCountSteps(WM_EXTRACT_STEP);
        // Files of an earlier pass must go first, or the stat below could find an old AFTER.TXT
        // and mistake it for this run's output.
        std::remove(dir_.File("BIG.BIN").c_str());
        std::remove(dir_.File("AFTER.TXT").c_str());
        TestArchive a;
        a.entries.push_back(FileEntry("BIG.BIN", big, 0));
        a.entries.push_back(FileEntry("AFTER.TXT", "after"));
        ScriptKeysAfterSteps(IDD_PROGRESS, 2, c.keys);
        EXPECT_EQ(Run(a), c.status);
        struct stat st;
        // Compares two truth values, so it checks both directions: the second file exists after a
        // completed run and is absent after an aborted one.
        EXPECT_EQ(stat(dir_.File("AFTER.TXT").c_str(), &st) == 0, c.status == 0);
        if (c.status == UserAborted) {
            ASSERT_EQ(ScriptBoxes().size(), 1u);
            EXPECT_EQ(ScriptBoxes()[0].text, "User aborted. Cannot continue.");
        } else {
            EXPECT_TRUE(ScriptBoxes().empty());
        }
        EXPECT_TRUE(AllReleased());
    }
}

// The failure arises inside WM_INITDIALOG, where StatusTest calls EndRun. WM_DESTROY then brings a
// second EndRun, and the single box shows that runEnded and the Done status keep it silent.
TEST_F(RunDriver, FailedRunReportsOnceAndReleasesEverything) {
    TestArchive a;
    a.signature = "MHSX";
    EXPECT_EQ(Run(a), BadSignature);
    ASSERT_EQ(ScriptBoxes().size(), 1u);
    EXPECT_EQ(ScriptBoxes()[0].text, "Invalid SFX signature. Cannot continue.");
    EXPECT_TRUE(AllReleased());
    SFX_LEAK_CHECK();
}

// EndRun's report for every status, and the exit code it leaves.
TEST_F(RunDriver, EndRunReportsEachStatusInItsWords) {
    // The first six statuses pick their text from fixedReports by index; the last two are composed
    // around outputPath. ComposeReport appends " Cannot continue." to all of them, its leading
    // space separating the sentences.
    struct Case {
        RunStatus status;
        const char* text;
    } cases[] = {
        {NoResource, "Invalid self-extracting archive. Cannot continue."},
        {AccessFailed, "Fatal Error: AccessResource failed. Cannot continue."},
        {BadSignature, "Invalid SFX signature. Cannot continue."},
        {BadEndRecord, "Archive data (ECD) is corrupt! Cannot continue."},
        {OutOfMemory, "Insufficient memory. Cannot continue."},
        {UserAborted, "User aborted. Cannot continue."},
        {DirectoryFailed, "Unable to create directory 'C:\\X\\SUB'. Cannot continue."},
        {DiskFull, "Out of disk space writing file: 'PART.BIN'. Cannot continue."},
    };
    // With a file open for writing (the run ended inside it) that file is
    // removed, whatever the status; with none open nothing is.
    for (const Case& c : cases) {
        for (bool open : {false, true}) {
            if (open && c.status == DirectoryFailed) continue;  // its path names the directory
            SCOPED_TRACE(testing::Message() << c.status << (open ? ", a file open" : ""));
            ScriptReset();
            // Written anew for each pass, since the pass with an open file deletes it.
            ASSERT_TRUE(sfxtest::WriteHostFile(dir_.File("PART.BIN"), "partial"));
            // A fresh state also clears runEnded; left set from the previous pass, it would
            // suppress the report expected here.
            extractRun = ExtractRun{};
            // Scratch text, output path and password are offsets into one block, so EndRun must
            // finish the report, the deletion and the wiping before releasing it. It comes from
            // GlobalAlloc because ReleaseBlock hands it to GlobalUnlock and GlobalFree.
            extractRun.textBlock = GlobalAlloc(GMEM_ZEROINIT, TEXT_BLOCK_SIZE);
            char* text = static_cast<char*>(GlobalLock(extractRun.textBlock));
            extractRun.scratchText = text + SCRATCH_OFFSET;
            extractRun.outputPath = text + OUTPUT_PATH_OFFSET;
            extractRun.password = text + PASSWORD_OFFSET;
            lstrcpy(extractRun.outputPath, c.status == DirectoryFailed ? "C:\\X\\SUB" : "PART.BIN");
            if (open) {
                // Opened by the same relative name that EndRun later passes to _unlink, while the
                // stat uses dir_.File; both must lead to the same file.
                extractRun.outFile = _lopen("PART.BIN", 2 /* read and write */);
                ASSERT_NE(extractRun.outFile, HFILE_ERROR);
            }
            lstrcpy(extractRun.password, "hunter2");
            // Any non-zero value would do: it lets the check after EndRun tell wiped keys from
            // keys that were zero all along.
            CryptKeys.key0 = CryptKeys.key1 = CryptKeys.key2 = 0x12345678;
            extractRun.status = c.status;
            EndRun(nullptr);
            ASSERT_EQ(ScriptBoxes().size(), 1u);
            EXPECT_EQ(ScriptBoxes()[0].text, c.text);
            EXPECT_EQ(ScriptBoxes()[0].caption, "Critical Error");
            EXPECT_EQ(ScriptBoxes()[0].style, 0x10u);
            EXPECT_EQ(extractRun.exitCode, c.status);
            EXPECT_EQ(extractRun.textBlock, nullptr);
            EXPECT_EQ(extractRun.outFile, 0);
            // The OR of the three keys is zero just when each of them is zero.
            EXPECT_EQ(CryptKeys.key0 | CryptKeys.key1 | CryptKeys.key2, 0u);
            struct stat st;
            // With no file open, PART.BIN must survive even though outputPath may name it: an open
            // outFile, not the path, marks a file as unfinished.
            EXPECT_EQ(stat(dir_.File("PART.BIN").c_str(), &st) == 0, !open);
            // Run again, as WM_DESTROY does: no second report.
            extractRun.status = Done;
            // The exit code stays because Report, which sets it, is not entered again.
            EndRun(nullptr);
            EXPECT_EQ(ScriptBoxes().size(), 1u);
            EXPECT_EQ(extractRun.exitCode, c.status);
        }
    }
}

// The password and its copies are zero before the text block is released.
TEST_F(RunDriver, SecretsAreZeroedBeforeRelease) {
    extractRun = ExtractRun{};
    // A static buffer instead of a Global block: textBlock stays null, ReleaseBlock skips it, and
    // the bytes can still be read after EndRun. Static storage also starts at zero, so bytes in
    // the checked range that the test does not fill pass too.
    static char text[TEXT_BLOCK_SIZE];
    extractRun.scratchText = text + SCRATCH_OFFSET;
    extractRun.password = text + PASSWORD_OFFSET;
    lstrcpy(extractRun.scratchText, "typed secret");
    lstrcpy(extractRun.password, "typed secret");
    extractRun.status = Done;
    EndRun(nullptr);
    // Runs from the start of the scratch text to the end of the password field, checking whole
    // fields and not just the typed characters.
    for (int i = SCRATCH_OFFSET; i < PASSWORD_OFFSET + PASSWORD_SIZE; ++i) ASSERT_EQ(text[i], 0) << i;
    EXPECT_TRUE(ScriptBoxes().empty());
}

// A Cancel that arrives while no handler runs (the step it would meet was
// dropped with the queue) ends the run itself; inside a handler it only
// records the abort.
TEST_F(RunDriver, CancelBetweenHandlersEndsTheRun) {
    extractRun = ExtractRun{};
    // Plays a handler in progress: RecordAbort ends the run itself just at depth 0, otherwise
    // leaving that to the handler's closing StatusTest.
    extractRun.handlerDepth = 1;
    EXPECT_EQ(ExtractDialog(nullptr, WM_COMMAND, IDCANCEL, 0), TRUE);
    EXPECT_EQ(extractRun.status, UserAborted);
    EXPECT_FALSE(extractRun.runEnded);
    EXPECT_TRUE(ScriptBoxes().empty());
    extractRun.handlerDepth = 0;
    EXPECT_EQ(ExtractDialog(nullptr, WM_COMMAND, IDCANCEL, 0), TRUE);
    EXPECT_TRUE(extractRun.runEnded);
    ASSERT_EQ(ScriptBoxes().size(), 1u);
    EXPECT_EQ(ScriptBoxes()[0].text, "User aborted. Cannot continue.");
    EXPECT_EQ(extractRun.exitCode, UserAborted);
    // After the end a further press changes nothing.
    EXPECT_EQ(ExtractDialog(nullptr, WM_COMMAND, IDCANCEL, 0), TRUE);
    // The press sets the status to UserAborted again, which is positive, but runEnded keeps
    // RecordAbort from calling EndRun.
    EXPECT_EQ(ScriptBoxes().size(), 1u);
    // A step still delivered after the end does nothing.
    EXPECT_EQ(ExtractDialog(nullptr, WM_EXTRACT_STEP, 0, 0), TRUE);
    EXPECT_EQ(ScriptBoxes().size(), 1u);
}

// Destroyed before the run ended: no report, but no success either.
TEST_F(RunDriver, DestroyBeforeTheEndIsNoSuccess) {
    extractRun = ExtractRun{};
    EXPECT_EQ(ExtractDialog(nullptr, WM_DESTROY, 0, 0), TRUE);
    EXPECT_EQ(extractRun.status, Done);
    // DestroyRun reads runEnded before EndRun sets it, and stores the exit code itself, since
    // status Done produces no report that would.
    EXPECT_EQ(extractRun.exitCode, UserAborted);
    EXPECT_TRUE(ScriptBoxes().empty());
}

int colourChanges;
BOOL WINAPI CountColourChange() { return ++colourChanges; }

TEST_F(RunDriver, ColourChangeGoesToTheLibraryOnlyWithThreeD) {
    extractRun = ExtractRun{};
    // Set while have3d is still 0, so a call made without the flag would show up in the count.
    extractRun.ctl3dColorChange = CountColourChange;
    colourChanges = 0;
    EXPECT_EQ(ExtractDialog(nullptr, WM_SYSCOLORCHANGE, 0, 0), TRUE);
    EXPECT_EQ(colourChanges, 0);
    extractRun.have3d = 1;
    EXPECT_EQ(ExtractDialog(nullptr, WM_SYSCOLORCHANGE, 0, 0), TRUE);
    EXPECT_EQ(colourChanges, 1);
    EXPECT_EQ(extractRun.status, Running);
    // A message the procedure does not handle returns FALSE, which leaves it to the dialog
    // manager's default processing.
    EXPECT_EQ(ExtractDialog(nullptr, WM_TIMER, 0, 0), FALSE);
}

TEST_F(RunDriver, ReleaseBlockFreesOnceAndSkipsEmptyFields) {
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, 16);
    // Locked first, because ReleaseBlock unlocks the block before freeing it.
    ASSERT_NE(GlobalLock(block), nullptr);
    ReleaseBlock(&block);
    EXPECT_EQ(block, nullptr);
    ReleaseBlock(&block);  // nothing to do, nothing freed twice
    EXPECT_EQ(block, nullptr);
}

// The 3-D controls library: which is loaded, which calls it gets.
TEST_F(RunDriver, ThreeDControlsLibraryCases) {
    const char* const full[] = {"Ctl3dRegister", "Ctl3dAutoSubClass", "Ctl3dUnregister", "Ctl3dColorChange", nullptr};
    // Lacks just Ctl3dColorChange, to make a library that is present but incomplete.
    const char* const noColour[] = {"Ctl3dRegister", "Ctl3dAutoSubClass", "Ctl3dUnregister", nullptr};
    // A null export list means that the library is not registered at all. CTL3D.DLL is tried when
    // CTL3DV2.DLL is absent, but not when it is present and incomplete: that case expects no calls
    // and no load of the older one.
    struct Case {
        const char* name;
        const char* const* v2;
        const char* const* v1;
        std::string calls;
        int v1Loads;
    } cases[] = {
        {"none", nullptr, nullptr, "", 0},
        {"v2 full", full, full,
         "CTL3DV2.DLL:Ctl3dRegister\nCTL3DV2.DLL:Ctl3dAutoSubClass\nCTL3DV2.DLL:Ctl3dUnregister\n", 0},
        {"only v1", nullptr, full, "CTL3D.DLL:Ctl3dRegister\nCTL3D.DLL:Ctl3dAutoSubClass\nCTL3D.DLL:Ctl3dUnregister\n",
         1},
        {"v2 incomplete", noColour, full, "", 0},
    };
    TestArchive a;
    a.options = OVERWRITE_DELETE_FIRST << OVERWRITE_SHIFT;  // the same file each run
    a.entries.push_back(FileEntry("A.TXT", "a"));
    sfxtest::BuiltArchive built = sfxtest::BuildArchive(a);
    for (const Case& c : cases) {
        ScriptReset();
        LayerResetLibraries();
        if (c.v2) LayerRegisterLibrary("CTL3DV2.DLL", c.v2);
        if (c.v1) LayerRegisterLibrary("CTL3D.DLL", c.v1);
        EXPECT_EQ(RunResource(built.resource), 0) << c.name;
        std::string calls = LayerLibraryCalls();
        // Each expected line ends in a newline, so one is added where the log lacks it; an empty
        // log stays empty to match the cases without calls.
        if (!calls.empty() && calls.back() != '\n') calls += '\n';
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(LayerLibraryLoads("CTL3D.DLL"), c.v1Loads) << c.name;
        EXPECT_FALSE(LayerLibraryLoaded("CTL3DV2.DLL")) << c.name;
        EXPECT_FALSE(LayerLibraryLoaded("CTL3D.DLL")) << c.name;
        // have3d still holds its value after the run, as EndRun does not clear it. Compared with a
        // bool, it must be exactly 1 when the library was used.
        EXPECT_EQ(extractRun.have3d, !c.calls.empty()) << c.name;
    }
}

}  // namespace
