// What makes every ZIP reader find the archive the extractor finds. The
// extractor reaches its end record through the header; other readers search
// back from the last byte of the file for the end record's signature and
// take the first they meet, then count the archive's start from where that
// record says its central directory ends. They meet the same archive only
// when no byte after the record's signature, to the end of the program file
// (the record's own fields, the comment, whatever follows the resource, the
// resource directory, a certificate table), starts the signature again, and
// when the central directory ends right where the record begins.
#pragma once

#include <cstdint>

#include "format/sfx_layout.h"

// A search for the end record's signature over bytes given piece by piece.
struct EndSignatureSearch {
    std::uint32_t recent = 0;  // the last four bytes given, the newest lowest
    // The count of bytes of this piece up to and including the signature's
    // last byte (which may have begun in an earlier piece); 0 when none ends
    // here.
    std::uint32_t Feed(const std::uint8_t* bytes, std::uint32_t count);
};

// True when the central directory ends where the end record at `endOffset`
// begins (a gap would be taken for data in front of the archive).
bool CentralDirectoryMeetsEndRecord(const EndOfCentralDirRecord& end, std::uint32_t endOffset);
