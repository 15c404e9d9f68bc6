/*
 * Builds archives that each carry a fault, paired with the box an extractor run shows and the
 * message the builder refuses with. Structure cases start from a fresh two-file archive and apply
 * one change; name and data cases mostly put a faulty entry before a sound one. Offsets and sizes
 * that must lie just past a limit come from a trial BuildArchive call, made before the override
 * that spoils the archive.
 */
#include "testing/hostile_archives.h"

#include <cstdint>

#include "format/sfx_layout.h"

namespace sfxtest {

namespace {

const unsigned char kRepeatFirst[] = {0x05, 0xe0, 0xd9, 0x92, 0x24, 0x49, 0xb2, 0x2c, 0xcb, 0xce, 0xff,
                                      0xff, 0xcf, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const unsigned char kCutShort[] = {0x0d, 0xe1, 0xd9, 0x92, 0x24, 0x49, 0xb2, 0x2c, 0xcb, 0x7e, 0x1b, 0xfd, 0xff,
                                   0x4f, 0x11, 0x22, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

const char kCorrupt[] = "Critical Error";

// FIRST.TXT uses FileEntry's default method and SECOND.TXT is stored (method 0). Several cases
// below count on the two name lengths, 9 and 10, and on SECOND.TXT being last before the central
// directory.
TestArchive TwoFiles() {
    TestArchive a;
    a.entries = {FileEntry("FIRST.TXT", "first"), FileEntry("SECOND.TXT", "second", 0)};
    return a;
}

// The sound entry comes second, so a run that skips the faulty one still has NEXT.TXT to deal
// with.
TestArchive ThenNext(const TestEntry& hostile) {
    TestArchive a;
    a.entries = {hostile, FileEntry("NEXT.TXT", "next")};
    return a;
}

// Bytes that Deflate cannot shrink much.
std::string Noise(std::size_t size, std::uint32_t seed) {
    std::string s(size, '\0');
    for (char& c : s) {
        // The 32-bit product wraps by design, and a given seed yields the same bytes on every run.
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return s;
}

}  // namespace

std::vector<std::string> WindowsOnlyNames() {
    return {"NUL",          "con.txt",   "sub/AUX/x.txt", "COM1.log",  "lpt9",         "prn .txt",
            "f.txt:stream", "trail.txt.", "space.txt ",   "dir./in.txt", "a<b>.txt",   "pipe|.txt",
            "say\"hi\".txt", "bell\x07.txt"};
}

std::string RepeatFirstStream() {
    // The length is passed because the array holds zero bytes; building from the pointer alone
    // would stop at the first one.
    return std::string(reinterpret_cast<const char*>(kRepeatFirst), sizeof kRepeatFirst);
}

std::string CutShortStream() { return std::string(reinterpret_cast<const char*>(kCutShort), sizeof kCutShort); }

// The data is only measured here, for its CRC and size, and is not appended: the caller adds it
// after the returned header and name. Both sizes are equal, as a stored entry needs.
std::string StoredLocalHeader(const std::string& name, const std::string& data) {
    LocalFileHeader h{};
    h.signature = LOCAL_SIGNATURE;
    h.versionNeeded = 20;
    h.crc32 = Crc32Of(data);
    h.compressedSize = h.uncompressedSize = static_cast<std::uint32_t>(data.size());
    h.nameLength = static_cast<std::uint16_t>(name.size());
    std::uint8_t bytes[LOCAL_HEADER_SIZE];
    WriteLocalHeader(h, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes) + name;
}

std::vector<HostileArchive> HostileArchives() {
    std::vector<HostileArchive> cases;
    // The unchanged archive, built once to learn its real offsets and sizes. The changes below
    // derive their wrong values from it, so they stay just off the mark if the layout moves.
    const BuiltArchive plain = BuildArchive(TwoFiles());
    // Where the ZIP data starts in the program file.
    const std::uint32_t zipBaseInFile = static_cast<std::uint32_t>(ProgramStubSize() + plain.zipBase);
    // The change is applied at once to a new copy, so cases cannot affect each other. The two
    // texts are kept as pointers and must outlive the list; pass string literals.
    auto structure = [&](const char* what, const char* message, auto change) {
        TestArchive a = TwoFiles();
        change(a);
        cases.push_back({what, a, kCorrupt, message});
    };

    // The end record's numbers against the central directory.
    structure("end record counts 1 of 2 records", "holds more than its entry count says",
              [](TestArchive& a) { a.totalEntries = a.diskEntries = 1; });
    // After the two real records the directory is used up, so looking for a third runs off its
    // end.
    structure("end record counts 3 of 2 records", "central directory cut short",
              [](TestArchive& a) { a.totalEntries = a.diskEntries = 3; });
    structure("counts on this disk and in all differ", "several disks", [](TestArchive& a) { a.diskEntries = 1; });
    // Added to the directory's offset in 32 bits, this size wraps to a small number. It stays
    // below 0xFFFFFFFF, which would be taken as the ZIP64 mark instead.
    structure("central directory size 0xFFFFFFF0", "does not end at the end record",
              [](TestArchive& a) { a.centralSize = 0xFFFFFFF0u; });
    // Exactly the first record: its fixed part plus the 9 letters of FIRST.TXT. The second record
    // is then left over between the directory's stated end and the end record.
    structure("central directory smaller than its records", "does not end at the end record",
              [](TestArchive& a) { a.centralSize = CENTRAL_HEADER_SIZE + 9; });
    // The size is unchanged, so offset plus size lands one byte beyond the start of the end
    // record.
    structure("central directory offset one byte on", "does not end at the end record",
              [&](TestArchive& a) { a.centralOffset = plain.centralOffset + 1; });
    structure("central record without its signature", "central record damaged",
              [](TestArchive& a) { a.entries[1].centralSignature = 0x12345678u; });
    // SECOND.TXT has 10 letters, so claiming 300 carries the last record 290 bytes too far.
    structure("central record runs past the directory", "central directory cut short",
              [](TestArchive& a) { a.entries[1].nameLengthOverride = 300; });
    // Local headers and data.
    structure("local header without its signature", "no local header at its offset",
              [](TestArchive& a) { a.entries[1].localSignature = 0x08074B50u; });
    // Offsets count from the start of the ZIP data. With that start at 0x5000, for example, the
    // offset is 0xFFFFB000 and their 32-bit sum is 0. The expected message is about the offset
    // itself, before any such sum can hide its size.
    structure("local header offset wraps to the program's first byte", "local header offset points past the entries",
              [&](TestArchive& a) { a.entries[1].localOffsetOverride = 0u - zipBaseInFile; });
    // The boundary value: the first offset that no longer lies among the entries.
    structure("local header offset at the central directory", "local header offset points past the entries",
              [&](TestArchive& a) { a.entries[1].localOffsetOverride = plain.centralOffset; });
    // One byte more than the real data, which claims the first byte of SECOND.TXT's local header.
    structure("data runs into the next entry", "entries share bytes",
              [&](TestArchive& a) { a.entries[0].compressedSizeOverride = plain.storedSizes[0] + 1; });
    structure("data runs into the central directory", "data runs past the start of the central directory",
              [](TestArchive& a) {
                  // Deflated, because a stored entry whose two sizes differ is a fault of its own.
                  // The method must be set before the trial build, so that the size measured is
                  // the deflated one.
                  a.entries[1].method = 8;
                  a.entries[1].compressedSizeOverride = BuildArchive(a).storedSizes[1] + 1;
              });
    structure("data claimed past the end of the archive", "data runs past the start of the central directory",
              [](TestArchive& a) {
                  // Both sizes get the same value, so this stored entry does not fail for
                  // differing sizes first.
                  a.entries[1].compressedSizeOverride = 50000000;
                  a.entries[1].uncompressedSizeOverride = 50000000;
              });
    // Readers that search back from the end of the file for the end record
    // must meet ours, and count the archive's start as we do.
    structure("another end record inside the comment", "another ZIP end record follows",
              [](TestArchive& a) { a.comment = "read me " + std::string("PK\5\6", 4) + std::string(18, '\0') + "then"; });
    // Offset plus size now ends three bytes short of the end record.
    structure("a gap between the central directory and the end record", "does not end at the end record",
              [](TestArchive& a) { a.beforeEndRecord = "gap"; });
    // ZIP64.
    structure("ZIP64 locator before the end record", "ZIP64 archives are not supported",
              [](TestArchive& a) { a.beforeEndRecord = std::string("PK\x06\x07", 4) + std::string(16, '\0'); });
    // In the ZIP format 0xFFFFFFFF in a 32-bit field says that the real value is in a ZIP64
    // record. This case and the two after it expect that reading, not a complaint about a huge
    // number.
    structure("ZIP64 central directory offset", "ZIP64 archives are not supported",
              [](TestArchive& a) { a.centralOffset = 0xFFFFFFFFu; });
    structure("ZIP64 compressed size", "ZIP64 sizes are not supported",
              [](TestArchive& a) { a.entries[0].compressedSizeOverride = 0xFFFFFFFFu; });
    structure("ZIP64 local header offset", "ZIP64 sizes are not supported",
              [](TestArchive& a) { a.entries[1].localOffsetOverride = 0xFFFFFFFFu; });
    {
        // Entries whose data all point at one kernel: a small file that
        // would write 64 times the kernel.
        TestArchive a;
        // 4 MiB of one letter, which deflates to very little; 64 entries of it would write 256
        // MiB.
        const std::string kernel(4u << 20, 'k');
        for (int i = 0; i < 64; ++i) {
            // The names run from BOMB100 to BOMB163, all different, so the duplicate-name check
            // does not answer first.
            TestEntry e = FileEntry("BOMB" + std::to_string(100 + i), i == 0 ? kernel : std::string());
            if (i != 0) {
                // Offset 0 is the first entry's local header. The CRC and size are those of the
                // kernel, so the output itself would pass.
                e.localOffsetOverride = 0;
                e.crcOverride = Crc32Of(kernel);
                e.uncompressedSizeOverride = static_cast<std::uint32_t>(kernel.size());
            }
            a.entries.push_back(e);
        }
        // Built only to learn the kernel's compressed size, which the other 63 entries then claim
        // as theirs.
        const BuiltArchive once = BuildArchive(a);
        for (int i = 1; i < 64; ++i) a.entries[i].compressedSizeOverride = once.storedSizes[0];
        cases.push_back({"64 entries on one kernel", a, kCorrupt, "entries share bytes"});
    }
    {
        // Quoted: the first entry's data holds the second's local header
        // and data, and the second points there.
        const std::string inner = "the second entry, quoted inside the first";
        TestEntry second = FileEntry("Q2", inner, 0);
        // The first entry's data starts after its 30-byte header and the 2 letters of Q1, at
        // offset 32, and the quoted header is the first thing there.
        second.localOffsetOverride = LOCAL_HEADER_SIZE + 2;
        TestArchive a;
        // Q1 is stored so that the quoted header stays readable byte for byte. That header agrees
        // with Q2's name, size and CRC, so the overlap is what gives the archive away.
        a.entries = {FileEntry("Q1", StoredLocalHeader("Q2", inner) + inner, 0), second};
        cases.push_back({"one entry's data quotes the next", a, kCorrupt, "entries share bytes"});
    }

    // Names.
    cases.push_back({"zero byte inside the name", ThenNext(FileEntry(std::string("OK.TXT\0.HOSTILE", 15), "hostile")),
                     "Unsafe File Name", "name holds a zero byte"});
    cases.push_back(
        {"'*' in the name", ThenNext(FileEntry("*.TXT", "hostile")), "Unsafe File Name", "name holds '*' or '?'"});
    cases.push_back(
        {"'?' in the name", ThenNext(FileEntry("OK?TXT", "hostile")), "Unsafe File Name", "name holds '*' or '?'"});
    // The depth goes to 1 at SUB, back to 0, then to -1, above the target.
    cases.push_back({"name leaves the target", ThenNext(FileEntry("SUB/../../EVIL.TXT", "hostile")), "Unsafe File Name",
                     "name leaves the target directory"});
    cases.push_back({"empty name", ThenNext(FileEntry("", "hostile")), "Unsafe File Name", "empty name"});
    // Normalising drops the '.' part and nothing is left, hence the same message as for an empty
    // name.
    cases.push_back({"name '.' for a file", ThenNext(FileEntry(".", "hostile")), "Unsafe File Name", "empty name"});
    {
        // Each push_back below copies the archive, so replacing its second entry afterwards leaves
        // the earlier cases as they were.
        TestArchive a;
        a.entries = {FileEntry("NEXT.TXT", "next"), FileEntry("NEXT.TXT", "the same name again")};
        cases.push_back({"two entries of one name", a, "Duplicate File Name", "an earlier entry has the same name"});
        a.entries[1] = FileEntry("./NEXT.TXT", "the same name, written otherwise");
        cases.push_back({"two entries of one name once normalised", a, "Duplicate File Name",
                         "an earlier entry has the same name"});
        a.entries[1] = DirectoryEntry("NEXT.TXT/");
        cases.push_back({"a directory of a file's name", a, "Duplicate File Name", "an earlier entry has the same name"});
        // The file comes first, so its name is already taken when the second entry needs it as a
        // folder.
        a.entries[1] = FileEntry("NEXT.TXT/IN.TXT", "inside a file");
        cases.push_back({"a file where a folder is needed", a, "Duplicate File Name",
                         "an earlier entry is a file where it needs a folder"});
    }
    // Methods.
    cases.push_back({"method 12, stored bytes with their CRC", ThenNext(FileEntry("M12.BIN", Noise(1234, 1), 12)),
                     "Unsupported Method", "compression method 12 is not supported"});
    // Data that cannot give the declared output.
    {
        TestEntry e = FileEntry("REPEAT.BIN", "");
        // The ready-made stream takes the place of the packed text, and the declared sizes are
        // then set by hand.
        e.storedBytes = RepeatFirstStream();
        e.compressedSizeOverride = static_cast<std::uint32_t>(e.storedBytes->size());
        e.uncompressedSizeOverride = 100000000;
        cases.push_back({"code 16 first, no literal lengths", ThenNext(e), "Bad File CRC", "decodes to 0 bytes"});
    }
    {
        const std::string zeros(1 << 20, '\0');
        TestEntry e = FileEntry("KILO.BIN", zeros);
        // A reader that stopped at the declared size would find a matching CRC, so the surplus
        // output has to be noticed.
        e.uncompressedSizeOverride = 1024;
        e.crcOverride = Crc32Of(zeros.substr(0, 1024));  // the CRC alone would pass it
        cases.push_back({"declares 1,024 bytes, decodes to 1 MiB", ThenNext(e), "Bad File CRC", "decodes to"});
    }
    {
        const std::string data = Noise(65000, 2);
        TestEntry e = FileEntry("SIXTYFOUR.BIN", data, 0);
        // Stored data must have equal sizes, so this is refused on the sizes although the CRC fits
        // the first 64 bytes.
        e.uncompressedSizeOverride = 64;
        e.crcOverride = Crc32Of(data.substr(0, 64));
        cases.push_back(
            {"stored, declares 64 of 65,000 bytes", ThenNext(e), "Bad File CRC", "stored entry whose sizes differ"});
    }
    {
        TestEntry e = FileEntry("CUT.BIN", "");
        e.storedBytes = CutShortStream();
        e.compressedSizeOverride = static_cast<std::uint32_t>(e.storedBytes->size());
        // The largest size that is not the ZIP64 mark, so the entry gets as far as being decoded.
        e.uncompressedSizeOverride = 0xFFFFFFFEu;
        cases.push_back({"25 bytes cut short, declares 4 GiB", ThenNext(e), "Bad File CRC", "decodes to 112 bytes"});
    }
    return cases;
}

}  // namespace sfxtest
