// The structure check on hand-made ZIP data, read from memory through a
// small window, so that records straddle the window's edges.
#include "format/zip_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/test_archive.h"

namespace {

using sfxtest::FileEntry;
using sfxtest::TestArchive;
using sfxtest::TestEntry;

// "f0", "f1", ...: appended, since "f" + std::to_string(i) trips a false
// -Wrestrict of GCC 12 in Release builds.
std::string NumberedName(int i) {
    std::string name = "f";
    name += std::to_string(i);
    return name;
}

// Serves as the context behind ZipSource for ReadMemory. Offset 0 is the first byte of `bytes`, as
// ZipReadAt counts offsets. A test must keep the object alive for as long as the source pointing
// at it is used.
struct Memory {
    std::string bytes;
    int reads = 0;
};

// Follows the ZipReadAt contract: either all `count` bytes are copied or the answer is false and
// `buffer` is left untouched.
bool ReadMemory(void* context, std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) {
    Memory* m = static_cast<Memory*>(context);
    ++m->reads;
    // The offset is tested first so that the subtraction cannot wrap, and the remaining bytes are
    // compared instead of adding offset and count, which could wrap in 32 bits: 0xFFFFFFF0 + 46
    // would come out as 30 and look readable. With 100 bytes held, offset 90 and count 20 fail
    // because 10 < 20.
    if (offset > m->bytes.size() || m->bytes.size() - offset < count) return false;
    std::memcpy(buffer, m->bytes.data() + offset, count);
    return true;
}

// Builds the archive, runs the scan on it through a window of `windowSize` bytes and returns the
// result as it is, fault or not. The default of 100 bytes is smaller than some central records the
// tests build, so the scan has to refill the window. When `out` is given it receives the spans
// even after a fault.
ZipScanResult Scan(const TestArchive& archive, std::uint32_t windowSize = 100, std::vector<EntrySpan>* out = nullptr) {
    sfxtest::BuiltArchive built = sfxtest::BuildArchive(archive);
    Memory memory{built.zip};
    EndOfCentralDirRecord end;
    // The builder tells where the end record lies, so no search for it takes part in these tests.
    ReadEndRecord(reinterpret_cast<const std::uint8_t*>(built.zip.data()) + built.endRecordOffset, &end);
    std::vector<std::uint8_t> window(windowSize);
    // One span more than the end record counts serves as a guard. The room follows that count even
    // where a test falsifies it: with three records and a count of 2 there is room for two spans,
    // and a third one would overwrite the guard. The extra element also gives an empty archive a
    // non-empty vector.
    std::vector<EntrySpan> spans(end.totalEntries + 1u, EntrySpan{0xEEEEEEEEu, 0xEEEEEEEEu});
    ZipSource source{ReadMemory, &memory, window.data(), windowSize};
    ZipScanResult result = ScanZipStructure(end, built.endRecordOffset, source, spans.data());
    EXPECT_EQ(spans.back().start, 0xEEEEEEEEu) << "a span written past the room for the count";
    // The copy includes the guard as its last element, so callers index by entry and do not rely
    // on the vector's size.
    if (out) *out = spans;
    return result;
}

// Three entries that differ in size, name length and variable fields. The fault cases change one
// thing in this archive at a time and count on its order: entry 2 is the last in the data, right
// before the central directory.
TestArchive Three() {
    TestArchive a;
    a.entries = {FileEntry("one.txt", "one"), FileEntry("dir/two.bin", std::string(300, 't'), 0),
                 FileEntry("three", std::string(5000, 'x'))};
    // With its 46-byte header and 11-byte name the record takes 177 bytes, so the default window
    // of 100 cannot hold it whole.
    a.entries[1].comment = std::string(120, 'c');  // longer than the window
    // The extra field is 40 bytes in the central record but 9 in the local header. A scan that
    // placed the data by the central length would end this span 31 bytes too far, inside the
    // central directory.
    a.entries[2].extra = std::string(40, 'e');
    a.entries[2].localExtra = std::string(9, 'l');
    return a;
}

TEST(ZipScan, SoundArchivesPassAndGiveEverySpan) {
    // 46 is the smallest window allowed, exactly one fixed central header; 47 shifts the records
    // against the window's edge; 65000 takes the whole directory in one piece.
    for (std::uint32_t window : {46u, 47u, 100u, 65000u}) {
        SCOPED_TRACE(window);
        std::vector<EntrySpan> spans;
        TestArchive a = Three();
        ZipScanResult r = Scan(a, window, &spans);
        EXPECT_EQ(r.fault, ZIP_OK) << ZipFaultText(r.fault);
        sfxtest::BuiltArchive built = sfxtest::BuildArchive(a);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(spans[i].start, built.localOffsets[i]);
            std::uint32_t end = i < 2 ? built.localOffsets[i + 1] : built.centralOffset;
            EXPECT_EQ(spans[i].end, end);  // the entries lie back to back
        }
    }
    // With no entries the central directory is empty, which is a sound archive and not a count
    // fault.
    TestArchive empty;
    EXPECT_EQ(Scan(empty).fault, ZIP_OK);
}

TEST(ZipScan, EachFaultIsFound) {
    const sfxtest::BuiltArchive plain = sfxtest::BuildArchive(Three());
    // `change` gets a fresh archive to spoil and the layout of the unspoilt one, because offsets
    // and stored sizes are known only after building. The lambdas capture nothing, which is what
    // lets them convert to plain function pointers.
    struct Case {
        const char* what;
        void (*change)(TestArchive& a, const sfxtest::BuiltArchive& plain);
        ZipFault fault;
        std::uint32_t entry;
    };
    // For ZIP_CENTRAL_COUNT, `entry` is the number of records passed before the fault: 2 when a
    // third record exceeds the count, 3 when a fourth is missing. Values such as 0xFFFFFFF0 and
    // 0xFFFFFFFE stay below the ZIP64 marker 0xFFFFFFFF, so they are judged as real numbers; a
    // local header at 0xFFFFFFF0 would wrap to end at 14 in 32 bits. The locator case puts 4 + 16
    // = 20 bytes, ZIP64_LOCATOR_SIZE, right before the end record.
    const Case cases[] = {
        {"count short", [](TestArchive& a, const sfxtest::BuiltArchive&) { a.totalEntries = 2; }, ZIP_CENTRAL_COUNT, 2},
        {"count long", [](TestArchive& a, const sfxtest::BuiltArchive&) { a.totalEntries = a.diskEntries = 4; },
         ZIP_CENTRAL_COUNT, 3},
        {"disk count", [](TestArchive& a, const sfxtest::BuiltArchive&) { a.diskEntries = 2; }, ZIP_CENTRAL_COUNT, 3},
        {"size past end", [](TestArchive& a, const sfxtest::BuiltArchive&) { a.centralSize = 0xFFFFFFF0u; },
         ZIP_CENTRAL_OUTSIDE, 0},
        {"size short by one",
         [](TestArchive& a, const sfxtest::BuiltArchive& p) {
             // The directory now ends one byte before the last record does, so records 0 and 1
             // pass and record 2 is cut.
             a.centralSize = p.endRecordOffset - p.centralOffset - 1;
         },
         ZIP_CENTRAL_CUT, 2},
        {"junk after the records",
         [](TestArchive& a, const sfxtest::BuiltArchive& p) {
             // Fifty bytes would hold a whole 46-byte header, yet the fault expected is the count
             // and not a missing signature: after the three counted records the directory must be
             // used up.
             a.beforeEndRecord = std::string(50, 'j');
             a.centralSize = p.endRecordOffset - p.centralOffset + 50;
         },
         ZIP_CENTRAL_COUNT, 3},
        {"offset into a record",
         [](TestArchive& a, const sfxtest::BuiltArchive& p) {
             // The start moves past the first signature and the size shrinks by the same 4 bytes,
             // so the directory still ends at the end record and only the signature can be at
             // fault.
             a.centralOffset = p.centralOffset + 4;
             a.centralSize = p.endRecordOffset - p.centralOffset - 4;
         },
         ZIP_CENTRAL_SIGNATURE, 0},
        {"central signature",
         [](TestArchive& a, const sfxtest::BuiltArchive&) { a.entries[1].centralSignature = 0x02014B51u; },
         ZIP_CENTRAL_SIGNATURE, 1},
        {"name past the directory",
         [](TestArchive& a, const sfxtest::BuiltArchive&) { a.entries[2].nameLengthOverride = 0xFFFF; },
         ZIP_CENTRAL_CUT, 2},
        {"local signature", [](TestArchive& a, const sfxtest::BuiltArchive&) { a.entries[2].localSignature = 0; },
         ZIP_LOCAL_SIGNATURE, 2},
        {"local offset wraps",
         [](TestArchive& a, const sfxtest::BuiltArchive&) { a.entries[1].localOffsetOverride = 0xFFFFFFF0u; },
         ZIP_LOCAL_OFFSET, 1},
        {"local header reaches the directory",
         [](TestArchive& a, const sfxtest::BuiltArchive& p) {
             // A fixed local header is 30 bytes, so starting 29 before the directory puts its last
             // byte on the directory's first.
             a.entries[0].localOffsetOverride = p.centralOffset - 29;
         },
         ZIP_LOCAL_OFFSET, 0},
        {"data reaches the directory",
         [](TestArchive& a, const sfxtest::BuiltArchive& p) {
             // Entry 2 lies last, so a single byte more already belongs to the central directory.
             a.entries[2].compressedSizeOverride = p.storedSizes[2] + 1;
         },
         ZIP_DATA_OUTSIDE, 2},
        {"data claims 4 GiB",
         [](TestArchive& a, const sfxtest::BuiltArchive&) { a.entries[0].compressedSizeOverride = 0xFFFFFFFEu; },
         ZIP_DATA_OUTSIDE, 0},
        {"two records, one local header",
         [](TestArchive& a, const sfxtest::BuiltArchive& p) { a.entries[2].localOffsetOverride = p.localOffsets[1]; },
         ZIP_OVERLAP, 0},
        {"one byte shared",
         [](TestArchive& a, const sfxtest::BuiltArchive& p) {
             // Entry 0 is followed by entry 1, so the extra byte falls on that entry's local
             // header, well before the directory.
             a.entries[0].compressedSizeOverride = p.storedSizes[0] + 1;
         },
         ZIP_OVERLAP, 0},
        {"locator",
         [](TestArchive& a, const sfxtest::BuiltArchive&) { a.beforeEndRecord = "PK\x06\x07" + std::string(16, '\0'); },
         ZIP_ZIP64, 0},
        {"central size marker", [](TestArchive& a, const sfxtest::BuiltArchive&) { a.centralSize = 0xFFFFFFFFu; },
         ZIP_ZIP64, 0},
        {"uncompressed size marker",
         [](TestArchive& a, const sfxtest::BuiltArchive&) { a.entries[1].uncompressedSizeOverride = 0xFFFFFFFFu; },
         ZIP_ZIP64, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestArchive a = Three();
        c.change(a, plain);
        ZipScanResult r = Scan(a);
        EXPECT_EQ(r.fault, c.fault) << ZipFaultText(r.fault);
        // An EntrySpan holds no record number, so an overlap found among sorted spans points to no
        // record, and a misplaced directory concerns no single one. The 0 in the table is a filler
        // for these two faults.
        if (c.fault != ZIP_OVERLAP && c.fault != ZIP_CENTRAL_OUTSIDE) {
            EXPECT_EQ(r.entry, c.entry);
        }
    }
}

// Spans are judged in the order of the data, not of the records.
TEST(ZipScan, OverlapsAreFoundInAnyListingOrder) {
    // Entries of one size and name length, so that any record may point at
    // any local header.
    TestArchive a;
    for (int i = 0; i < 8; ++i) a.entries.push_back(FileEntry(NumberedName(i), std::string(100, 'a'), 0));
    const sfxtest::BuiltArchive plain = sfxtest::BuildArchive(a);
    // `order[k]` is the place in the data that record k points to. It must stay a permutation of 0
    // to 7: a place named twice would itself be an overlap.
    const int order[8] = {5, 2, 7, 0, 3, 6, 1, 4};
    for (int k = 0; k < 8; ++k) a.entries[k].localOffsetOverride = plain.localOffsets[order[k]];
    std::vector<EntrySpan> spans;
    ZipScanResult r = Scan(a, 100, &spans);
    EXPECT_EQ(r.fault, ZIP_OK) << ZipFaultText(r.fault);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(spans[i].start, plain.localOffsets[i]);  // sorted by place
    // The record listed first (data sixth) claims one byte of the seventh.
    a.entries[0].compressedSizeOverride = 101;
    // Record 0 owns place 5 and record 5 owns place 6, so the two spans that touch are far apart
    // in the listing. Comparing neighbouring records without sorting would miss them.
    EXPECT_EQ(Scan(a).fault, ZIP_OVERLAP);
    // The record listed third (data last) claims one byte too: into the
    // central directory.
    a.entries[0].compressedSizeOverride.reset();
    a.entries[2].compressedSizeOverride = 101;
    EXPECT_EQ(Scan(a).fault, ZIP_DATA_OUTSIDE);
}

TEST(ZipScan, ASoundArchiveGivesTheTotalOfItsDeclaredSizes) {
    EXPECT_EQ(Scan(Three()).uncompressedTotal, 3u + 300u + 5000u);
    TestArchive big;
    for (int i = 0; i < 3; ++i) big.entries.push_back(FileEntry(NumberedName(i), "x", 0));
    // The value lies just under the ZIP64 marker, so it counts as a size. Three of them make
    // 0x2FFFFFFD0, where a 32-bit total would keep only 0xFFFFFFD0. The entries hold one byte
    // each: the total adds up what the records declare, not what the data unpacks to.
    for (TestEntry& e : big.entries) e.uncompressedSizeOverride = 0xFFFFFFF0u;  // the sum passes 32 bits
    ZipScanResult result = Scan(big);
    // The total has a meaning only without a fault, so the test stops here if there is one.
    ASSERT_EQ(result.fault, ZIP_OK);
    EXPECT_EQ(result.uncompressedTotal, 3ull * 0xFFFFFFF0u);
    TestArchive none;
    EXPECT_EQ(Scan(none).uncompressedTotal, 0u);
}

}  // namespace

TEST(ZipScan, ASoundArchiveCountsItsEncryptedEntries) {
    EXPECT_EQ(Scan(Three()).encryptedEntries, 0u);
    TestArchive a = Three();
    a.entries.push_back(sfxtest::EncryptedEntry("four", "four", "pw"));
    a.entries.push_back(sfxtest::EncryptedEntry("five", std::string(700, 'f'), "pw", 0));
    ZipScanResult r = Scan(a);
    ASSERT_EQ(r.fault, ZIP_OK) << ZipFaultText(r.fault);
    EXPECT_EQ(r.encryptedEntries, 2u);
}

// --- Names that meet ----------------------------------------------------------

// The entries marked as duplicates, read through a window of `windowSize`.
std::vector<int> Duplicates(const TestArchive& archive, bool anyCase, std::uint32_t windowSize = 100,
                            std::uint16_t mark = NAME_MARK_DUPLICATE) {
    sfxtest::BuiltArchive built = sfxtest::BuildArchive(archive);
    Memory memory{built.zip};
    EndOfCentralDirRecord end;
    ReadEndRecord(reinterpret_cast<const std::uint8_t*>(built.zip.data()) + built.endRecordOffset, &end);
    std::vector<std::uint8_t> window(windowSize);
    ZipSource source{ReadMemory, &memory, window.data(), windowSize};
    std::vector<EntrySpan> spans(end.totalEntries + 1u);
    // FindDuplicateNames asks for an archive that passed the structure scan, so the scan comes
    // first. Its spans are not used afterwards.
    EXPECT_EQ(ScanZipStructure(end, built.endRecordOffset, source, spans.data()).fault, ZIP_OK);
    // The last element is a guard against writing past the count, as in Scan; its `entry` value
    // 0xEEEE is far above any index these tests use.
    std::vector<EntryName> names(end.totalEntries + 1u, EntryName{0xEEEEEEEEu, 0, 0, 0xEEEE, 0xEEEE});
    char first[300], second[300];
    NameRoom room{first, second, sizeof first};
    std::uint32_t marked = FindDuplicateNames(end, source, room, anyCase, names.data());
    EXPECT_EQ(names.back().entry, 0xEEEE) << "a name written past the room for the count";
    std::vector<int> found;
    for (int i = 0; i < end.totalEntries; ++i) {
        // The search may reorder the names while it works, but must hand them back so that index i
        // is central record i again.
        EXPECT_EQ(names[i].entry, i);  // in central-directory order again
        if (names[i].mark & mark) found.push_back(i);
    }
    // The returned number covers every marked entry, whichever mark it has. For "a", "a", "a/b" it
    // is 2, one duplicate and one file-folder clash, so it can be compared with the list only when
    // the archive has duplicates alone.
    if (mark == NAME_MARK_DUPLICATE) {
        EXPECT_EQ(marked, found.size());
    }
    return found;
}

// A name ending in "/" becomes a directory entry, any other a file entry, listed in the order
// given.
TestArchive Named(std::initializer_list<const char*> names) {
    TestArchive a;
    for (const char* n : names) {
        std::string name = n;
        // The empty name is a case of its own in the tests, and back() on an empty string is
        // undefined, so emptiness is tested first.
        if (!name.empty() && name.back() == '/')
            a.entries.push_back(sfxtest::DirectoryEntry(name));
        else
            a.entries.push_back(FileEntry(name, "data of " + name));
    }
    return a;
}

TEST(ZipScan, NamesThatMeetAreFoundAndTheLaterOnesMarked) {
    // A hex escape runs on through every hex digit after it. It ends here because "t" and "." are
    // none; a letter from a to f in that place would be swallowed into the escape.
    const std::string upperE = "\xC3\x89t\xC3\xA9.txt";  // "Été.txt"
    const std::string lowerE = "\xC3\xA9t\xC3\xA9.txt";  // "été.txt"
    // The lists hold entry numbers from 0. In "a", "b", "a", "a", "B" both repeats of "a" meet
    // entry 0, giving 2 and 3, and "B" at 4 joins them only when case is ignored, because of "b"
    // at 1.
    struct Case {
        TestArchive archive;
        std::vector<int> exact;   // Linux
        std::vector<int> anyCase; // Windows
    } cases[] = {
        {Named({"a.txt", "b.txt", "c/a.txt"}), {}, {}},
        {Named({"a.txt", "a.txt"}), {1}, {1}},
        {Named({"a.txt", "A.TXT"}), {}, {1}},
        {Named({"a", "b", "a", "a", "B"}), {2, 3}, {2, 3, 4}},
        {Named({"x/./y", "x/y", "x//y"}), {1, 2}, {1, 2}},  // as they come out
        {Named({"d/", "d/", "D/"}), {}, {}},                // one directory, made once
        {Named({"d/", "d"}), {1}, {1}},                     // a file where the directory is
        {Named({"f", "f/"}), {1}, {1}},
        {Named({"../evil", "../evil", "", ""}), {}, {}},    // refused as unsafe, never met
        {Named({upperE.c_str(), lowerE.c_str()}), {}, {1}},
        {Named({"\xD0\x96.txt", "\xD0\xB6.txt", "\xCE\xA9", "\xCF\x89", "\xC4\x80", "\xC4\x81"}), {}, {1, 3, 5}},
    };
    for (Case& c : cases) {
        // Without this flag the bytes would be decoded as code page 437, and the accented,
        // Cyrillic and Greek pairs would be other names.
        for (TestEntry& e : c.archive.entries) e.flags |= 0x0800;  // UTF-8 names
        for (std::uint32_t window : {46u, 100u, 65000u}) {
            SCOPED_TRACE(testing::Message() << c.archive.entries[0].name << ", window " << window);
            // The case rule is passed in and not taken from kNamesMeetInAnyCase, so both
            // platforms' results are checked on whichever one runs the test.
            EXPECT_EQ(Duplicates(c.archive, false, window), c.exact);
            EXPECT_EQ(Duplicates(c.archive, true, window), c.anyCase);
        }
    }
    // A code page 437 name and its UTF-8 twin come out as one name.
    TestArchive twins = Named({"\x8E.txt", "\xC3\x84.txt"});  // "Ä.txt" both
    // Only the second name is flagged as UTF-8: byte 8E is "Ä" in code page 437 but no valid UTF-8
    // on its own. The comparison below is case-exact, so the two meet through decoding alone.
    twins.entries[1].flags |= 0x0800;
    EXPECT_EQ(Duplicates(twins, false), std::vector<int>{1});
}

// A file and a folder of one name: the later of the two cannot be made.
TEST(ZipScan, AFileWhereAFolderIsNeededIsFoundAndTheLaterMarked) {
    // An entry that cannot be made does not count against later ones: in "a/b", "a", "a/c" the
    // file "a" is marked, and "a/c" still finds its folder and stays unmarked.
    struct Case {
        TestArchive archive;
        std::vector<int> exact;    // Linux
        std::vector<int> anyCase;  // Windows
    } cases[] = {
        {Named({"a", "a/b", "c", "a/c/d"}), {1, 3}, {1, 3}},  // under the file a
        {Named({"a/b", "a", "a/c"}), {1}, {1}},               // the file a after its folder is needed
        {Named({"a", "a/b/c", "a/b", "a/d/"}), {1, 2, 3}, {1, 2, 3}},
        {Named({"a/", "a/b", "a/b/c"}), {2}, {2}},            // a folder entry is a folder
        {Named({"A", "a/b"}), {}, {1}},
        {Named({"a", "a", "a/b"}), {2}, {2}},                 // the first a is written
        {Named({"ab", "a/b", "a.b/c"}), {}, {}},
    };
    for (Case& c : cases) {
        for (std::uint32_t window : {46u, 100u, 65000u}) {
            SCOPED_TRACE(testing::Message() << c.archive.entries[1].name << ", window " << window);
            // Only the file-folder mark is asked for, so in "a", "a", "a/b" the second "a", a
            // duplicate, is missing from the list and only entry 2 is expected.
            EXPECT_EQ(Duplicates(c.archive, false, window, NAME_MARK_FILE_FOLDER), c.exact);
            EXPECT_EQ(Duplicates(c.archive, true, window, NAME_MARK_FILE_FOLDER), c.anyCase);
        }
    }
}

// Many names, some met many times: every later one is found, in any order.
TEST(ZipScan, ManyNamesMeetingMeetOnlyTheirOwn) {
    TestArchive a;
    std::vector<int> expected;
    for (int i = 0; i < 600; ++i) {
        // Entries 0 to 249 bring each name first, 250 to 499 repeat them all and 500 to 599 repeat
        // f0 to f99, which makes 350 duplicates. Names met three times show that each later one is
        // marked, not just the second.
        a.entries.push_back(FileEntry(NumberedName(i % 250), "x", 0));
        if (i >= 250) expected.push_back(i);
    }
    EXPECT_EQ(Duplicates(a, false), expected);
}
