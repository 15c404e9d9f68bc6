// The one pass over a ZIP archive's structure that the extractor makes
// before it writes anything, and that the builder makes before it carries a
// ZIP: the end record's numbers, every central record, every local header
// and the place of every entry's data, checked against each other. Nothing
// here allocates: the caller lends a read function, a window for the
// central directory and room for one EntrySpan per entry.
#pragma once

#include <cstdint>

#include "format/sfx_layout.h"

#define ZIP64_LOCATOR_SIGNATURE 0x07064B50u
#define ZIP64_LOCATOR_SIZE 20

// What is wrong with the archive's structure, ZIP_OK when nothing is.
enum ZipFault {
    ZIP_OK = 0,
    ZIP_UNREADABLE,         // bytes it claims cannot be read
    ZIP_ZIP64,              // a ZIP64 end record, or a size, offset or disk kept there (0xFFFFFFFF, 0xFFFF)
    ZIP_CENTRAL_OUTSIDE,    // the central directory does not lie before the end record
    ZIP_CENTRAL_SIGNATURE,  // a central record lacks "PK\1\2"
    ZIP_CENTRAL_CUT,        // a central record runs past the end of the central directory
    ZIP_CENTRAL_COUNT,      // the records do not fill the directory exactly, or their number is not the end record's
    ZIP_LOCAL_OFFSET,       // a local header does not lie before the central directory
    ZIP_LOCAL_SIGNATURE,    // no "PK\3\4" where a local header should be
    ZIP_DATA_OUTSIDE,       // an entry's data runs into the central directory
    ZIP_OVERLAP,            // two entries share bytes
};

// From an entry's local header to the end of its data, as offsets from the
// ZIP data's first byte: [start, end). Eight bytes per entry.
struct EntrySpan {
    std::uint32_t start;
    std::uint32_t end;
};

// Reads `count` bytes at `offset` (from the ZIP data's first byte) into
// `buffer`. False when they cannot all be read.
typedef bool (*ZipReadAt)(void* context, std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count);

struct ZipSource {
    ZipReadAt read;
    void* context;
    std::uint8_t* window;      // for the central directory, read a window at a time
    std::uint32_t windowSize;  // at least CENTRAL_HEADER_SIZE
};

struct ZipScanResult {
    ZipFault fault;
    std::uint32_t entry;  // the central record at fault, counted from 0 (for ZIP_CENTRAL_* and later)
    // Without a fault: the entries' declared uncompressed sizes added up
    // (what extracting them writes at most).
    std::uint64_t uncompressedTotal;
    // Without a fault: the entries whose flags say they are encrypted.
    std::uint32_t encryptedEntries;
    // Without a fault: the entries of method 99 (AES, format/aes_entry.h),
    // and where the first encrypted entry's central record lies (from the
    // ZIP data's first byte; valid when encryptedEntries is not 0).
    std::uint32_t aesEntries;
    std::uint32_t firstEncrypted;
};

// True when the end record itself says the archive is ZIP64: its central
// directory size or offset kept in a ZIP64 end record, or a ZIP64 locator
// right before it (read through `source`).
bool EndRecordIsZip64(const EndOfCentralDirRecord& end, std::uint32_t endOffset, const ZipSource& source);

// The whole check, for the end record found at `endOffset`: ZIP64 markers;
// the central directory between the entries and the end record; every
// record with its signature, inside the directory, the records filling it
// exactly and as many as both counts of the end record say; every local
// header, computed without wrap-around, before the central directory and
// with its signature; every entry's data before the central directory; no
// two entries' spans sharing a byte, in whatever order they are listed.
// `spans` has room for end.totalEntries entries; on return they are sorted
// by start.
ZipScanResult ScanZipStructure(const EndOfCentralDirRecord& end, std::uint32_t endOffset, const ZipSource& source,
                               EntrySpan* spans);

// --- Names that meet ---------------------------------------------------------
// Two entries meet when they come out under the same name: their names
// decoded (format/entry_name.h) and normalised (format/zip_rules.h), a
// directory's trailing separator dropped, and where the file system takes
// names in any case (Windows) compared in one case. The later one would
// replace or write into the earlier: it is a duplicate, skipped with a
// warning. Two directory entries of one name are no fault (the directory
// is made once).

// Where this extractor runs, names that differ only in case meet.
#ifdef _WIN32
constexpr bool kNamesMeetInAnyCase = true;
#else
constexpr bool kNamesMeetInAnyCase = false;
#endif

// One entry's name for the check: 16 bytes per entry, lent by the caller.
struct EntryName {
    std::uint32_t hash;           // of the name as it comes out (FNV-1a)
    std::uint32_t check;          // and a second hash of it (CRC-32)
    std::uint32_t centralOffset;  // its central record, from the ZIP data's first byte
    std::uint16_t entry;          // its place in the central directory, from 0
    std::uint16_t mark;           // NAME_MARK_*
};
#define NAME_MARK_DIRECTORY 1  // a directory entry
#define NAME_MARK_UNJUDGED 2   // unsafe, empty or too long a name: refused or skipped as such, never met
#define NAME_MARK_DUPLICATE 4  // an earlier entry comes out under the same name
#define NAME_MARK_FILE_FOLDER 8  // an earlier entry is a file where this one needs a folder, or the reverse

// Room for two decoded names (`size` bytes each; a name that does not fit
// is too long for any target and is not judged here).
struct NameRoom {
    char* first;
    char* second;
    std::uint32_t size;
};

// For an archive that passed ScanZipStructure: fills `names` (room for
// end.totalEntries), in central-directory order on return, and marks every
// entry that an earlier one meets: one of the same name (a duplicate), or
// a file and a folder of one name (a/b after the file a, the file a after
// a/b), where the later cannot be made. Returns how many were marked. Reads each
// central record through `source`'s window; the names of equal hashes are
// compared in full with the first of them, in the order they lie, and only
// names that differ under equal hashes (made so on purpose) are sorted by
// their text: n log n comparisons at most. Allocates nothing.
std::uint32_t FindDuplicateNames(const EndOfCentralDirRecord& end, const ZipSource& source, const NameRoom& room,
                                 bool anyCase, EntryName* names);

// For messages: what the fault means, in a few words.
const char* ZipFaultText(ZipFault fault);
