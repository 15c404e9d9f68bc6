// Reading a ZIP archive that lies somewhere in a file (a plain .zip, or the
// ZIP inside an archive resource) and checking it against what the
// extractor can take: one disk, no ZIP64, at most 65,535 entries, methods 0
// and 8, names and comments within its buffers, names inside the target
// directory, sizes and offsets consistent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/sfx_layout.h"

struct ZipEntryInfo {
    CentralFileHeader header{};
    std::string name;
    std::string comment;
    std::uint64_t dataOffset = 0;  // from the ZIP's first byte: after the local header

    bool Encrypted() const { return header.flags & 1; }
};

struct ZipView {
    int fd = -1;
    std::uint64_t base = 0;       // file position of the ZIP's first byte
    std::uint64_t available = 0;  // bytes that may be read from base on
    std::uint32_t endOffset = 0;  // the end record, from base
    EndOfCentralDirRecord end{};
    std::string comment;
    std::vector<ZipEntryInfo> entries;

    std::uint32_t Length() const { return endOffset + END_RECORD_SIZE + end.commentLength; }
};

// The end record of a plain ZIP, searched from the end of the bytes.
bool FindEndRecord(int fd, std::uint64_t base, std::uint64_t available, std::uint32_t* endOffset, std::string* error);

// Reads the end record at endOffset and the central directory, and checks
// every entry. `error` names the entry and the rule it breaks.
bool OpenZip(int fd, std::uint64_t base, std::uint64_t available, std::uint32_t endOffset, ZipView* zip,
             std::string* error);

// Reads an encrypted entry's 12-byte encryption header.
bool ReadEncryptionHeader(const ZipView& zip, const ZipEntryInfo& entry, std::uint8_t header[12]);

// Decodes one entry with the system's own decoder and cipher and checks its
// size and CRC-32. `password` is used for encrypted entries.
bool TestEntry(const ZipView& zip, const ZipEntryInfo& entry, const std::string& password, std::string* error);
