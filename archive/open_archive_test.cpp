// Opening the archive, run in-process: the statuses 1 to 5 with their
// reports, the bounds of the header's numbers, caption and description.
#include "archive/open_archive.h"

#include <cstdio>

#include "format/resource_file.h"
#include "format/sfx_layout.h"
#include "testing/test_run.h"

namespace {

using sfxtest::BuildArchive;
using sfxtest::BuiltArchive;
using sfxtest::FileEntry;
using sfxtest::TestArchive;

using OpenArchiveRun = sfxtest::InProcessRun;

// Runs repeat in one directory: existing files are replaced without a question.
TestArchive OneFile() {
    // The overwrite policy sits in a bit field of the options word, so it is shifted into place.
    // Tests that need more options or entries add them to the archive returned here.
    TestArchive a;
    a.options = OVERWRITE_DELETE_FIRST << OVERWRITE_SHIFT;
    a.entries.push_back(FileEntry("A.TXT", "contents of a"));
    return a;
}

// The critical box shows the reason followed by this fixed ending, so the cases only have to name
// the reason.
std::string Report(const char* reason) { return std::string(reason) + " Cannot continue."; }

// Archives that must not open, each with its status and report.
TEST_F(OpenArchiveRun, DamagedArchivesEndWithTheirReport) {
    // Each row spoils one thing in a fresh archive, so a wrong status points at one check. In the
    // wrapping row 0xFFFFFFF0 acts as minus 16: with the ZIP data 21 bytes into the resource, the
    // sum lands on byte 5, still inside the resource, and it is the comparison with zipBase in
    // ReadEndOfCentralDir that refuses it.
    struct Case {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything; a row
        // that needs a measured value, such as the end record's real offset, builds the archive
        // itself.
        void (*spoil)(TestArchive&);
        RunStatus status;
    } cases[] = {
        {"signature byte 0", [](TestArchive& a) { a.signature = "XHSE"; }, BadSignature},
        {"signature byte 1", [](TestArchive& a) { a.signature = "MXSE"; }, BadSignature},
        {"signature byte 2", [](TestArchive& a) { a.signature = "MHXE"; }, BadSignature},
        {"signature byte 3", [](TestArchive& a) { a.signature = "MHSX"; }, BadSignature},
        {"end record one byte on", [](TestArchive& a) { a.endRecordOffset = BuildArchive(a).endRecordOffset + 1; },
         BadEndRecord},
        {"end signature", [](TestArchive& a) { a.endSignature = 0x06064B50u; }, BadEndRecord},
        // The header's numbers must stay inside the resource.
        {"end record past the resource", [](TestArchive& a) { a.endRecordOffset = 0x7FFFFF00u; }, BadEndRecord},
        {"end record wraps around", [](TestArchive& a) { a.endRecordOffset = 0xFFFFFFF0u; }, BadEndRecord},
        {"command past the resource", [](TestArchive& a) { a.commandLength = 255; }, BadEndRecord},
        {"zip data offset past the resource", [](TestArchive& a) { a.zipDataOffset = 0xFFFF; }, BadEndRecord},
        {"zip data length past the resource", [](TestArchive& a) { a.zipDataLength = 1u << 20; }, BadEndRecord},
    };
    for (const Case& c : cases) {
        ScriptReset();
        TestArchive a = OneFile();
        // Set before spoil runs, so that a row which calls BuildArchive to measure an offset
        // measures the same layout that Run then builds.
        a.trailingBytes = 0;
        c.spoil(a);
        EXPECT_EQ(Run(a), c.status) << c.name;
        ASSERT_EQ(ScriptBoxes().size(), 1u) << c.name;
        EXPECT_EQ(ScriptBoxes()[0].text,
                  Report(c.status == BadSignature ? "Invalid SFX signature." : "Archive data (ECD) is corrupt!"))
            << c.name;
        EXPECT_TRUE(ScriptInputs().empty()) << c.name;
        // OpenArchive returns on these faults with the handle still stored in extractRun, so a
        // zero here shows that the end of the run closed it and cleared the field.
        EXPECT_EQ(extractRun.archiveHandle, 0) << c.name;
        std::string out;
        // No case in this table extracts anything, so a file found here means that a damaged
        // archive got as far as writing.
        EXPECT_FALSE(sfxtest::ReadHostFile(dir_.File("A.TXT"), &out)) << c.name;
    }
}

// A resource followed by another one: an end record offset into the next
// resource is refused although a valid record lies there.
TEST_F(OpenArchiveRun, EndRecordBeyondTheResourceIsNotRead) {
    // The archive is built twice: the first build gives the sizes, the second carries the offset
    // computed from them. The offset field has a fixed width, so changing it does not move
    // anything.
    TestArchive a = OneFile();
    a.trailingBytes = 0;
    BuiltArchive inner = BuildArchive(a);
    // The offset counts from the first byte of the ZIP data, so size minus zipBase leads exactly
    // to the resource's end. With a resource of 200 bytes and zipBase 21 it is 179, and 21 + 179
    // is byte 200, the first byte of the next resource.
    a.endRecordOffset = static_cast<std::uint32_t>(inner.resource.size() - inner.zipBase);
    BuiltArchive outer = BuildArchive(a);
    // A genuine end record, whose signature would pass if it were read. InsideResource accepts an
    // offset equal to the resource's end, so the refusal has to come from its length test, where
    // no bytes remain.
    std::string endRecord = inner.zip.substr(inner.endRecordOffset);
    std::vector<unsigned char> image(8, 'M');
    std::vector<ResourceItem> items = {
        {SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME,
         std::vector<unsigned char>(outer.resource.begin(), outer.resource.end())},
        {"OTHER", "NEXT", std::vector<unsigned char>(endRecord.begin(), endRecord.end())}};
    ASSERT_TRUE(AppendResourcesToImage(image, items));
    ResourceDirectory directory;
    ASSERT_TRUE(ReadResourceDirectoryFromImage(image.data(), image.size(), &directory));
    ASSERT_EQ(directory.entries.size(), 2u);
    // The test means something only if the second resource starts where the first one ends; with a
    // gap between them the offset would not point at the valid record.
    ASSERT_EQ(directory.entries[1].offset, directory.entries[0].offset + directory.entries[0].size);
    ASSERT_TRUE(sfxtest::WriteHostFile(dir_.File("p.exe"), std::string(image.begin(), image.end())));
    EXPECT_EQ(RunProgram(dir_.File("p.exe")), BadEndRecord);
    ASSERT_EQ(ScriptBoxes().size(), 1u);
    EXPECT_EQ(ScriptBoxes()[0].text, Report("Archive data (ECD) is corrupt!"));
}

// Other ZIP readers search back from the end of the program file for an end
// record: a program holding a second archive after ours, or a directory
// naming the archive twice, would show them another payload. Neither
// opens; an ordinary resource after ours does.
TEST_F(OpenArchiveRun, EveryReaderMustFindTheArchiveWeExtract) {
    TestArchive mine = OneFile();
    TestArchive theirs;
    theirs.entries.push_back(FileEntry("OTHER.TXT", "another payload"));
    const BuiltArchive ours = BuildArchive(mine), other = BuildArchive(theirs);
    auto bytes = [](const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
    // The refusals come from two places. EveryReaderFindsThisArchive scans from just after our
    // record's signature to the end of the file, so it meets a signature in a later resource and
    // in the resource directory alike. Two resources of the same type and name already fail in
    // FindResource, which gives NoResource.
    struct Case {
        const char* what;
        std::vector<ResourceItem> items;
        std::string after;  // bytes put after the whole file
        RunStatus status;
    } cases[] = {
        {"another resource after ours", {{SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, bytes(ours.resource)}, {"ICON", "1", bytes("icon")}},
         "", Running},
        {"a ZIP in the resource after ours",
         {{SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, bytes(ours.resource)}, {"OTHER", "ZIP", bytes(other.zip)}}, "",
         BadEndRecord},
        {"a second archive resource",
         {{SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, bytes(ours.resource)}, {"ZIPRESOURCX", SFX_RESOURCE_NAME, bytes(other.resource)}},
         "", NoResource},
        {"an end record's signature in the resource directory",
         {{SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, bytes(ours.resource)}, {"ICON", std::string("PK\5\6", 4), bytes("i")}},
         "", BadEndRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptReset();
        // The first case extracts this file, and the later ones assert that it is absent; left in
        // place, it would make them fail.
        std::remove(dir_.File("A.TXT").c_str());
        std::vector<unsigned char> image(8, 'M');
        ASSERT_TRUE(AppendResourcesToImage(image, c.items));
        if (std::string(c.what) == "a second archive resource") {
            // The second's type made the archive's own, the hash made right.
            ResourceDirectory directory;
            ASSERT_TRUE(ReadResourceDirectoryFromImage(image.data(), image.size(), &directory));
            std::string file(image.begin(), image.end());
            // The search runs backwards to take the last occurrence in the file, and position 10
            // is the final letter of the eleven, the one that differs from the archive's type.
            std::size_t at = file.rfind("ZIPRESOURCX");
            ASSERT_NE(at, std::string::npos);
            image[at + 10] = 'E';
            std::size_t t = image.size() - kResourceTrailerSize;
            std::uint64_t start = 0;
            std::uint32_t size = 0;
            // The trailer's numbers are stored lowest byte first, so the loops run from the
            // highest byte down: the bytes 34 12 00 00 (hexadecimal) give 0x1234. The start takes
            // eight bytes, the size four.
            for (int b = 7; b >= 0; --b) start = start << 8 | image[t + 8 + b];
            for (int b = 3; b >= 0; --b) size = size << 8 | image[t + 16 + b];
            std::uint32_t h = 2166136261u;
            // This is 32-bit FNV-1a over the directory's bytes, xor first and then multiply,
            // wrapping at 32 bits. It must come after the letter is changed, since it has to cover
            // the changed byte; the result goes back into the trailer lowest byte first.
            for (std::uint32_t i = 0; i < size; ++i) h = (h ^ image[start + i]) * 16777619u;
            for (int b = 0; b < 4; ++b) image[t + 24 + b] = static_cast<unsigned char>(h >> (8 * b));
        }
        image.insert(image.end(), c.after.begin(), c.after.end());
        ASSERT_TRUE(sfxtest::WriteHostFile(dir_.File("p.exe"), std::string(image.begin(), image.end())));
        // Running in the table stands for an archive that opens; such a run goes on to its end and
        // returns 0.
        EXPECT_EQ(RunProgram(dir_.File("p.exe")), c.status == Running ? 0 : c.status);
        std::string out;
        if (c.status == Running) {
            EXPECT_TRUE(sfxtest::ReadHostFile(dir_.File("A.TXT"), &out));
            continue;
        }
        ASSERT_EQ(ScriptBoxes().size(), 1u);
        EXPECT_EQ(ScriptBoxes()[0].text, Report(c.status == NoResource ? "Invalid self-extracting archive."
                                                                        : "Archive data (ECD) is corrupt!"));
        // Neither payload may appear: a refused program must extract neither our archive nor the
        // other one.
        EXPECT_FALSE(sfxtest::ReadHostFile(dir_.File("A.TXT"), &out));
        EXPECT_FALSE(sfxtest::ReadHostFile(dir_.File("OTHER.TXT"), &out));
    }
}

// Each of the four allocations failing in turn.
TEST_F(OpenArchiveRun, AllocationFailuresReleaseWhatWasTaken) {
    sfxtest::BuiltArchive built = BuildArchive(OneFile());
    // The order is that of TakeMemory: text, inflate state, input buffer, output buffer. With nth
    // at 3 the first two blocks are already held when the third fails, and the run must still give
    // them back.
    for (int nth = 1; nth <= 4; ++nth) {
        ScriptReset();
        LayerFailAllocation(nth);
        EXPECT_EQ(RunResource(built.resource), OutOfMemory) << nth;
        ASSERT_EQ(ScriptBoxes().size(), 1u) << nth;
        EXPECT_EQ(ScriptBoxes()[0].text, Report("Insufficient memory.")) << nth;
        EXPECT_EQ(ScriptBoxes()[0].caption, "Critical Error");
        EXPECT_TRUE(!extractRun.textBlock && !extractRun.inflateBlock && !extractRun.inputBlock &&
                    !extractRun.outputBlock)
            << nth;
        // The archive was never opened.
        EXPECT_EQ(extractRun.archiveHandle, 0);
        // OneFile sets overwrite bits in the header's options, so a zero shows that the header was
        // not read.
        EXPECT_EQ(extractRun.sfxHeader.options, 0);
        SFX_LEAK_CHECK();
    }
    // The fifth, the entries' spans, once the end record gives their count.
    ScriptReset();
    // This allocation is made in CheckStructure, when the archive is already open and the four
    // blocks are held, so the handle has to be released here as well as the memory.
    LayerFailAllocation(5);
    EXPECT_EQ(RunResource(built.resource), OutOfMemory);
    ASSERT_EQ(ScriptBoxes().size(), 1u);
    EXPECT_EQ(ScriptBoxes()[0].text, Report("Insufficient memory."));
    EXPECT_TRUE(!extractRun.textBlock && !extractRun.inflateBlock && !extractRun.inputBlock &&
                !extractRun.outputBlock && !extractRun.spanBlock);
    EXPECT_EQ(extractRun.archiveHandle, 0);
    SFX_LEAK_CHECK();
    LayerFailAllocation(6);  // a sixth allocation is none of the run's
    ScriptReset();
    EXPECT_EQ(RunResource(built.resource), 0);
}

TEST_F(OpenArchiveRun, CaptionNamesTheProgramFile) {
    EXPECT_EQ(Run(OneFile()), 0);
    char name[256];
    DWORD n = GetModuleFileName(LayerInstance(), name, sizeof name);
    // An empty or tiny name would let the caption comparison pass without showing much.
    ASSERT_GT(n, 2u);
    // A caption can be set more than once in a run; the last one is what the user is left with.
    std::vector<std::string> captions = ScriptDialogCaptions(101);
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), std::string("Self-Extracting: ") + name);
}

TEST_F(OpenArchiveRun, DescriptionIsTheCommentCutToItsBuffer) {
    // The 2048-character comment ends in a letter of its own, so a cut made one character too late
    // would show an L at the end.
    std::string c2047(2047, 'x'), c2048(2047, 'y'), c3000(3000, 'z');
    c2048 += 'L';
    struct Case {
        std::string comment;
        std::string shown;
        // With 100 declared and three characters present, ReadDescription first keeps 100, as it
        // is below the capacity, then cuts it to the 3 bytes left before the resource's end.
        std::uint16_t lengthField = 0;  // 0: the comment's own length
    } cases[] = {
        {"", "This self-extracting archive includes no description."},
        // A length running past the resource reads no byte beyond it.
        {"abc", "abc", 100},
        {"A short description.", "A short description."},
        {c2047, c2047},
        {c2048, c2048.substr(0, 2047)},
        {c3000, c3000.substr(0, 2047)},
    };
    for (const Case& c : cases) {
        ScriptReset();
        TestArchive a = OneFile();
        a.comment = c.comment;
        if (c.lengthField) {
            a.archiveCommentLength = c.lengthField;
            // The resource must end right after the comment, or bytes behind it would count as
            // part of the description.
            a.trailingBytes = 0;
        }
        EXPECT_EQ(Run(a), 0);
        std::vector<std::string> texts = ScriptControlTexts(101, 1002);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.shown) << c.comment.size();
    }
}

// Where the reader finds the ZIP data, and what it takes from the header.
TEST_F(OpenArchiveRun, ZipBaseAndEntryCountFromTheFrontMatter) {
    // The expected bases add up from the front matter: 21 bytes of header, then the command, then
    // the password check. So 21 + 13 = 34 with a password, 21 + 9 = 30 for setup.exe, and 21 + 255
    // = 276 for the long command.
    struct Case {
        std::uint16_t options;
        std::string command;
        std::uint32_t zipBase;
    } cases[] = {{0, "", 21}, {OPT_PASSWORD, "", 34}, {0, "setup.exe", 30}, {0, std::string(255, 'c'), 276}};
    for (const Case& c : cases) {
        ScriptReset();
        TestArchive a = OneFile();
        a.entries.push_back(FileEntry("B.TXT", "b"));
        // Added to the options rather than assigned, which keeps OneFile's overwrite policy;
        // without it the later runs would ask about the files the first one wrote.
        a.options |= c.options;
        a.command = c.command;
        a.password = "pw";
        // The answer has to be queued before the run starts, because the password question comes
        // up inside it.
        if (c.options & OPT_PASSWORD) ScriptType("pw", IDOK);
        // With a command the run would start it: decline the start.
        a.options |= c.command.empty() ? 0 : OPT_ANNOUNCE;
        Run(a);
        // zipBase is a position in the whole program file, so the resource's start is taken off to
        // compare it with the table.
        EXPECT_EQ(extractRun.zipBase - extractRun.resourceStart, c.zipBase) << c.zipBase;
        EXPECT_EQ(extractRun.entryCount, 2) << c.zipBase;
        EXPECT_EQ(extractRun.sfxHeader.commandLength, c.command.size());
    }
}

}  // namespace
