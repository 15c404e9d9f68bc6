// Zipping files and folders: the entries are Deflate-compressed through
// zlib on worker threads (large files in pieces that continue one stream),
// stored where that does not shrink them, optionally encrypted with the
// traditional cipher, and written with Unix permissions and DOS attributes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/sfx_layout.h"
#include "tools/file_io.h"

struct ZipInput {
    std::string hostPath;
    std::string name;  // '/' separators; a directory's name ends in '/'
    bool directory = false;
    std::uint64_t size = 0;
    std::uint32_t mode = 0;  // st_mode
    std::int64_t mtime = 0;  // seconds since the epoch
};

// Lists what the sources hold, sorted by name within each folder. One
// folder given alone contributes its contents; otherwise each source keeps
// its own last name. Files that are neither regular nor folders are skipped
// with a line in `warnings`. Fails on a name or size the archive cannot hold.
bool CollectInputs(const std::vector<std::string>& sources, std::vector<ZipInput>* inputs,
                   std::vector<std::string>* warnings, std::string* error);

struct ZipSettings {
    int level = 9;          // 0 stores every entry
    std::string password;   // empty: no encryption
    std::string comment;    // the archive comment
    bool progress = false;  // a bar on standard error when it is a terminal
    unsigned threads = 0;   // 0: one per processor
};

struct ZipSummary {
    std::uint32_t zipLength = 0;        // through the end record and comment
    std::uint32_t endRecordOffset = 0;  // from the first byte of the ZIP
    std::uint64_t compressedTotal = 0;  // all entries' compressed sizes
    std::uint32_t encryptedEntries = 0;
    bool haveCheck = false;  // an entry gave its encryption header
    PasswordCheckBlock check{};
};

// Writes the archive from out's current position; its offsets count from there.
bool WriteZip(OutFile* out, const std::vector<ZipInput>& inputs, const ZipSettings& settings, ZipSummary* summary,
              std::string* error);

// DOS date and time words of a time, in local time, clamped to 1980..2107.
void DosDateTime(std::int64_t mtime, std::uint16_t* date, std::uint16_t* time);
