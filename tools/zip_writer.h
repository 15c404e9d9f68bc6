// Writing the ZIP of the walked inputs: the entries as the compressor gives
// them (Deflate on worker threads), stored where that does not shrink them,
// optionally encrypted with the traditional cipher, with Unix permissions and
// DOS attributes; then the central directory and the end record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/sfx_layout.h"
#include "tools/dir_walker.h"
#include "tools/file_io.h"

struct ZipSettings {
    int level = 9;          // 0 stores every entry
    std::string password;   // empty: no encryption
    bool zipCrypto = false; // the traditional cipher instead of AES-256
    std::string comment;    // the archive comment
    bool progress = false;  // a bar on standard error when it is a terminal
    unsigned threads = 0;   // 0: one per processor
};

struct ZipSummary {
    std::uint32_t zipLength = 0;        // through the end record and comment
    std::uint32_t endRecordOffset = 0;  // from the first byte of the ZIP
    std::uint64_t compressedTotal = 0;  // all entries' compressed sizes
    std::uint64_t overheadTotal = 0;    // of them, the bytes that are no compressed data (EntryOverhead)
    // The entries are AES ones: the extractor's prompt tests the first
    // one's verifier, and the archive's check block holds zeros.
    bool aesFirst = false;
};

// Writes the archive from out's current position; its offsets count from there.
bool WriteZip(OutFile* out, const std::vector<ZipInput>& inputs, const ZipSettings& settings, ZipSummary* summary,
              std::string* error);

// DOS date and time words of a time, in local time (format/dos_time.h).
void DosDateTime(std::int64_t mtime, std::uint16_t* date, std::uint16_t* time);
