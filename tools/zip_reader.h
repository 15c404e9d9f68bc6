// Reading a ZIP archive that lies somewhere in a file (a plain .zip, or the
// ZIP inside an archive resource) and checking it against what the
// extractor can take: one disk, no ZIP64, at most 65,535 entries, methods 0
// and 8, names and comments within its buffers, names inside the target
// directory, sizes and offsets consistent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/entry_decoder.h"
#include "format/sfx_layout.h"
#include "format/zip_rules.h"

struct ZipEntryInfo {
    CentralFileHeader header{};
    std::string name;
    std::string comment;
    std::uint64_t dataOffset = 0;  // from the ZIP's first byte: after the local header
    EntryForm form{};              // its cipher and the method of its data

    bool Encrypted() const { return header.flags & FLAG_ENCRYPTED; }
    bool Aes() const { return form.cipher == CIPHER_AES; }
};

struct ZipView {
    int fd = -1;
    std::uint64_t base = 0;       // file position of the ZIP's first byte
    std::uint64_t available = 0;  // bytes that may be read from base on
    std::uint32_t endOffset = 0;  // the end record, from base
    EndOfCentralDirRecord end{};
    std::string comment;
    std::vector<ZipEntryInfo> entries;
    // A ZIP with data put in front of it and its offsets left as they were
    // (`cat prefix a.zip`), when opened to be adjusted: the bytes in front,
    // and the central directory, end record and comment with every offset
    // moved on by them, as `zip -A` writes them. They stand for the file's
    // bytes from `rewrittenStart` (from base) to the end of the comment.
    std::uint32_t prefix = 0;
    std::uint32_t rewrittenStart = 0;
    std::vector<std::uint8_t> rewritten;

    std::uint32_t Length() const { return endOffset + END_RECORD_SIZE + end.commentLength; }
    // Reads `count` bytes at `offset` from base: the rewritten ones where
    // they stand, else the file's. False when they cannot all be read.
    bool Read(std::uint64_t offset, void* buffer, std::size_t count) const;
};

// The end record of a plain ZIP, searched from the end of the bytes.
bool FindEndRecord(int fd, std::uint64_t base, std::uint64_t available, std::uint32_t* endOffset, std::string* error);

// Reads the end record at endOffset and the central directory, and checks
// every entry. `error` names the entry and the rule it breaks. With
// `adjustDataInFront`, a central directory that ends before the end record
// by as many bytes as lie in front of the entries (found as unzip finds it:
// its stated offset plus that amount is where it really is) is taken with
// its offsets adjusted (ZipView::prefix). `anyCase`: for Windows, where
// names that differ only in case are one name.
bool OpenZip(int fd, std::uint64_t base, std::uint64_t available, std::uint32_t endOffset, ZipView* zip,
             std::string* error, bool adjustDataInFront = false, bool anyCase = false);

// Where the first end-record signature at or after `from` (a file position)
// begins, before `to`, into `found`; `to` when there is none. Other ZIP
// readers would take such a one for the archive's end (format/zip_end.h).
// False when the bytes cannot be read.
bool FindEndSignature(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t* found);

// The rule for a ZIP that ends a file or lies in a program file of
// `fileSize` bytes: no end-record signature after its own. False with
// `error` when one follows.
bool NoEndRecordFollows(const ZipView& zip, std::uint64_t fileSize, std::string* error);

// No two entries come out under one name (format/zip_scan.h); `anyCase`:
// in any case, as on Windows. False with `error` naming the later entry.
bool NoNamesMeet(const ZipView& zip, bool anyCase, std::string* error);

// Reads an encrypted entry's encryption header.
bool ReadEncryptionHeader(const ZipView& zip, const ZipEntryInfo& entry, std::uint8_t header[ENCRYPTION_HEADER_SIZE]);

// True when `password` opens an encrypted entry: the traditional cipher's
// check byte, or an AES entry's verifier. False too when its first bytes
// cannot be read.
bool PasswordOpensEntry(const ZipView& zip, const ZipEntryInfo& entry, const std::string& password);

// What an entry is called in listings: "Stored", "Deflate".
const char* MethodName(const ZipEntryInfo& entry);
// Its cipher in listings: "", "encrypted", "AES-128" ... "AES-256".
std::string CipherName(const ZipEntryInfo& entry);

// Decodes one entry with the system's own decoder and cipher (and the
// builder's AES primitives) and checks its size, its CRC-32 and, for an
// AES entry, its authentication code. `password` is used for encrypted
// entries.
bool TestEntry(const ZipView& zip, const ZipEntryInfo& entry, const std::string& password, std::string* error);
