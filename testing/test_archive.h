// Test support: builds archives for the extractor, well-formed or hostile.
// Describe the entries and the archive, build the ZIP bytes and the resource
// bytes (SfxHeader, command, PasswordCheckBlock, ZIP), and write a program
// file that carries the resource. For tests and tools only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sfxtest {

// One entry of the archive. Sizes, CRC, offsets and lengths are computed;
// the optional fields override what goes into the records, for archives
// that lie about themselves.
struct TestEntry {
    std::string name;                         // written as given ('/' or '\' as you like)
    std::string data;                         // the uncompressed content
    std::uint16_t method = 8;                 // 8: raw Deflate by zlib; anything else: data stored as is
    int level = 6;                            // zlib level for method 8
    std::string password;                     // non-empty: encrypted with the traditional cipher
    std::uint16_t dosTime = 0x6000;           // 12:00:00
    std::uint16_t dosDate = 0x5A21;           // 2025-01-01
    std::uint32_t externalAttributes = 0x20;  // archive; 0x10 for a directory entry
    std::uint16_t versionMadeBy = 20;
    std::uint16_t versionNeeded = 20;
    std::uint16_t flags = 0;  // ORed in; bit 0 is set for encrypted entries
    std::string comment;      // entry comment (central directory)
    std::string extra;        // central extra field
    std::string localExtra;   // local extra field
    std::string localName;    // local header's name; empty: the same as name

    // Overrides of what the records say (the stored data stays as built).
    std::optional<std::uint32_t> crcOverride;               // central and local CRC-32
    std::optional<std::uint32_t> compressedSizeOverride;    // central compressed size
    std::optional<std::uint32_t> uncompressedSizeOverride;  // central uncompressed size
    std::optional<std::uint32_t> localOffsetOverride;       // central local header offset
    std::optional<std::uint32_t> centralSignature;          // default "PK\1\2"
    std::optional<std::uint32_t> localSignature;            // default "PK\3\4"
    std::optional<std::uint16_t> nameLengthOverride;        // central name length field
    std::optional<std::uint16_t> commentLengthOverride;     // central comment length field
    std::optional<std::uint8_t> checkByteOverride;          // plain 12th byte of the encryption header
    std::optional<std::string> storedBytes;                 // replaces the bytes after the local header entirely
};

// Shorthands (designated initialisers trip -Wmissing-field-initializers):
// a Deflate file, a stored file, an encrypted file, a directory entry.
TestEntry FileEntry(const std::string& name, const std::string& data, std::uint16_t method = 8);
TestEntry EncryptedEntry(const std::string& name, const std::string& data, const std::string& password,
                         std::uint16_t method = 8);
TestEntry DirectoryEntry(const std::string& name);  // attributes 0x10, no data, stored
// A file made on Unix with mode 0755: a program the extractor may start.
TestEntry ProgramEntry(const std::string& name, const std::string& data);

// The archive around the entries and the header in front of it.
struct TestArchive {
    std::vector<TestEntry> entries;
    std::uint16_t options = 0;  // OPT_* bits
    std::string command;        // auto-start command (at most 255 bytes)
    std::string password;       // for the PasswordCheckBlock (with OPT_PASSWORD)
    std::string comment;        // the archive comment: the description
    // Bytes of padding after the ZIP data; default: to a whole 16-byte unit.
    std::optional<std::size_t> trailingBytes;

    // Overrides for hostile archives.
    std::optional<std::string> signature;  // 4 bytes, default SFX_SIGNATURE_TEXT
    std::optional<std::uint16_t> zipDataOffset;
    std::optional<std::uint32_t> zipDataLength;
    std::optional<std::uint32_t> endRecordOffset;
    std::optional<std::uint32_t> totalCompressed;
    std::optional<std::uint8_t> commandLength;          // header field only
    std::optional<std::uint32_t> endSignature;          // default "PK\5\6"
    std::optional<std::uint16_t> totalEntries;          // end record's entry count
    std::optional<std::uint16_t> diskEntries;           // end record's entry count on this disk
    std::optional<std::uint32_t> centralSize;           // end record's central directory size
    std::string beforeEndRecord;                        // bytes between central directory and end record
    std::optional<std::uint32_t> centralOffset;         // end record's central offset
    std::optional<std::uint16_t> archiveCommentLength;  // end record's comment length field
    std::optional<std::string> checkBlock;              // 13 bytes instead of the computed block
    std::string resourceTail;                           // extra bytes appended after the padding (out of bounds tests)
};

// What was built, with the figures a test compares against.
struct BuiltArchive {
    std::string zip;                    // the ZIP data alone (local entries, central directory, end record, comment)
    std::string resource;               // SfxHeader + command + check block + zip + padding
    std::uint32_t zipBase = 0;          // offset of the ZIP data inside the resource
    std::uint32_t endRecordOffset = 0;  // from the ZIP data's first byte
    std::uint32_t centralOffset = 0;    // from the ZIP data's first byte
    std::uint32_t totalCompressed = 0;  // as the header says it (override applied)
    std::vector<std::uint32_t> localOffsets;  // per entry, from the ZIP data's first byte
    std::vector<std::uint32_t> crcs;          // real CRC-32 of each entry's data
    std::vector<std::uint32_t> storedSizes;   // bytes after each local header (incl. 12-byte header)
};

BuiltArchive BuildArchive(const TestArchive& archive);

// Raw Deflate (no zlib header) of `data`.
std::string RawDeflate(const std::string& data, int level = 6);
std::uint32_t Crc32Of(const std::string& data);

// A program file at `path`: a few bytes standing for the program, then the
// resource appended as the archive resource (SFX_RESOURCE_TYPE, _NAME). Returns false
// when it cannot be written.
bool WriteProgramFile(const std::string& path, const std::string& resource);
// The same with a licence (the resource SFX_LICENSE_NAME) beside the archive.
bool WriteProgramFileWithLicense(const std::string& path, const std::string& resource, const std::string& license);
// The same without any resource: a bare stub.
bool WriteBareProgramFile(const std::string& path);
// The bytes in front of the resource in such a file.
std::size_t ProgramStubSize();

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Whole-file helpers for checks.
bool ReadHostFile(const std::string& path, std::string* content);
bool WriteHostFile(const std::string& path, const std::string& content);

}  // namespace sfxtest
