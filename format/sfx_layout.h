// The archive resource, byte by byte: the program's own header, the
// optional auto-start command and password check block, then an unchanged
// single-disk ZIP archive. All numbers are little-endian; each record is
// read from and written to its byte form field by field.
#pragma once

#include <cstdint>

#define SFX_HEADER_SIZE 21
// The traditional cipher's header in front of an entry's data, and the
// archive's check block: one such header and its decrypted twelfth byte.
#define ENCRYPTION_HEADER_SIZE 12
#define PASSWORD_CHECK_SIZE (ENCRYPTION_HEADER_SIZE + 1)
#define END_RECORD_SIZE 22
#define CENTRAL_HEADER_SIZE 46
#define LOCAL_HEADER_SIZE 30

// The archive resource among the program file's resources (FindResource
// takes the name, then the type).
#define SFX_RESOURCE_TYPE "ZIPRESOURCE"
#define SFX_RESOURCE_NAME "ZIPDATA"

// Option bits of SfxHeader.options.
#define OPT_ASK_TARGET_DIR 0x01
#define OPT_PASSWORD 0x02
#define OPT_OVERWRITE_MASK 0x0C
#define OPT_ANNOUNCE 0x10
#define OPT_CONFIRM 0x20
#define OPT_PREFIX_COMMAND 0x40
#define OVERWRITE_SHIFT 2
// Bits beyond the classic set: a reader that knows only the set above
// never looks at them, and no archive made for such a reader sets them.
#define OPT_TEMP_RUN 0x80  // extract to a fresh private folder, run the program there, remove the folder
#define OPT_LICENSE 0x100  // a licence (resource SFX_LICENSE_NAME) is accepted before anything else

// The auto-start command is put behind the folder the entries went to (the
// target directory, or the temporary folder of a temporary run): its program
// is an entry of the archive.
inline constexpr bool CommandRunsInTarget(std::uint16_t options) {
    return (options & (OPT_PREFIX_COMMAND | OPT_TEMP_RUN)) != 0;
}

// The licence text: UTF-8, a resource of type SFX_RESOURCE_TYPE beside the archive.
#define SFX_LICENSE_NAME "LICENSE"
#define SFX_LICENSE_MAX_SIZE (64 * 1024)

// Overwrite policies: the value of bits 2-3 of the options.
#define OVERWRITE_ASK 0
#define OVERWRITE_DELETE_FIRST 1
#define OVERWRITE_NEVER 2
#define OVERWRITE_IN_PLACE 3

// Signatures as the reader compares them, 16-bit words.
#define SFX_SIGNATURE_LOW 0x484D   // "MH"
#define SFX_SIGNATURE_HIGH 0x4553  // "SE"
#define END_SIGNATURE_LOW 0x4B50   // "PK"
#define END_SIGNATURE_HIGH 0x0605  // 5, 6
// The header's first four bytes as text, the words above in file order.
inline constexpr char SFX_SIGNATURE_TEXT[5] = "MHSE";
static_assert((SFX_SIGNATURE_TEXT[0] | SFX_SIGNATURE_TEXT[1] << 8) == SFX_SIGNATURE_LOW &&
                  (SFX_SIGNATURE_TEXT[2] | SFX_SIGNATURE_TEXT[3] << 8) == SFX_SIGNATURE_HIGH,
              "the signature text is the signature words");
#define CENTRAL_SIGNATURE 0x02014B50u
#define LOCAL_SIGNATURE 0x04034B50u

struct SfxHeader {
    std::uint8_t signature[4];  // SFX_SIGNATURE_TEXT
    std::uint16_t zipDataOffset;
    std::uint16_t options;
    std::uint32_t zipDataLength;
    std::uint32_t endRecordOffset;
    std::uint32_t totalCompressed;
    std::uint8_t commandLength;
};

struct PasswordCheckBlock {
    std::uint8_t header[ENCRYPTION_HEADER_SIZE];  // an encryption header made with the password
    std::uint8_t checkByte;   // its twelfth byte, decrypted
};

struct EndOfCentralDirRecord {
    std::uint32_t signature;
    std::uint16_t diskNumber;
    std::uint16_t centralDisk;
    std::uint16_t diskEntries;
    std::uint16_t totalEntries;
    std::uint32_t centralSize;
    std::uint32_t centralOffset;
    std::uint16_t commentLength;
};

struct CentralFileHeader {
    std::uint32_t signature;
    std::uint16_t versionMadeBy;
    std::uint16_t versionNeeded;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint16_t dosTime;
    std::uint16_t dosDate;
    std::uint32_t crc32;
    std::uint32_t compressedSize;
    std::uint32_t uncompressedSize;
    std::uint16_t nameLength;
    std::uint16_t extraLength;
    std::uint16_t commentLength;
    std::uint16_t diskStart;
    std::uint16_t internalAttributes;
    std::uint32_t externalAttributes;
    std::uint32_t localHeaderOffset;
};

struct LocalFileHeader {
    std::uint32_t signature;
    std::uint16_t versionNeeded;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint16_t dosTime;
    std::uint16_t dosDate;
    std::uint32_t crc32;
    std::uint32_t compressedSize;
    std::uint32_t uncompressedSize;
    std::uint16_t nameLength;
    std::uint16_t extraLength;
};

// The bytes in front of the ZIP: the header, the command, and the check
// block when the password option is set. A command is at most 255 bytes
// (its length is a byte), so the front is never more than SFX_FRONT_MAX_SIZE.
inline constexpr std::uint32_t SfxFrontSize(std::uint32_t commandLength, bool password) {
    return SFX_HEADER_SIZE + commandLength + (password ? PASSWORD_CHECK_SIZE : 0);
}
inline constexpr std::uint32_t SfxFrontSize(const SfxHeader& header) {
    return SfxFrontSize(header.commandLength, (header.options & OPT_PASSWORD) != 0);
}
inline constexpr std::uint32_t SFX_FRONT_MAX_SIZE = SfxFrontSize(0xFF, true);

// Readers take exactly the record's size in bytes; writers produce it.
void ReadSfxHeader(const std::uint8_t* bytes, SfxHeader* header);
void WriteSfxHeader(const SfxHeader& header, std::uint8_t* bytes);
void ReadPasswordCheckBlock(const std::uint8_t* bytes, PasswordCheckBlock* block);
void WritePasswordCheckBlock(const PasswordCheckBlock& block, std::uint8_t* bytes);
void ReadEndRecord(const std::uint8_t* bytes, EndOfCentralDirRecord* record);
void WriteEndRecord(const EndOfCentralDirRecord& record, std::uint8_t* bytes);
void ReadCentralHeader(const std::uint8_t* bytes, CentralFileHeader* header);
void WriteCentralHeader(const CentralFileHeader& header, std::uint8_t* bytes);
void ReadLocalHeader(const std::uint8_t* bytes, LocalFileHeader* header);
void WriteLocalHeader(const LocalFileHeader& header, std::uint8_t* bytes);

// Puts SFX_SIGNATURE_TEXT in the header's first four bytes.
void SetSfxSignature(SfxHeader* header);
// True when the header's first four bytes are SFX_SIGNATURE_TEXT (compared as words).
bool SfxSignatureValid(const SfxHeader& header);
// True when the record's signature is "PK", 5, 6 (compared as words).
bool EndSignatureValid(const EndOfCentralDirRecord& record);
