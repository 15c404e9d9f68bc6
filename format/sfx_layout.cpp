// Byte-exact little-endian readers and writers of the archive records.
#include "format/sfx_layout.h"

#include "format/le.h"

using le::Get16;
using le::Get32;
using le::Put16;
using le::Put32;

// Needs 21 readable bytes. Fields are taken one by one at fixed offsets, so neither the struct's
// padding nor the machine's byte order matters. The signature is copied unchecked;
// SfxSignatureValid tells whether the rest means anything.
void ReadSfxHeader(const std::uint8_t* bytes, SfxHeader* header) {
    for (int i = 0; i < 4; ++i) header->signature[i] = bytes[i];
    header->zipDataOffset = Get16(bytes + 4);
    header->options = Get16(bytes + 6);
    header->zipDataLength = Get32(bytes + 8);
    header->endRecordOffset = Get32(bytes + 12);
    header->totalCompressed = Get32(bytes + 16);
    header->commandLength = bytes[20];
}

// Fills exactly 21 bytes and must keep the offsets of ReadSfxHeader. The signature is written as
// it stands, so a new header needs SetSfxSignature first.
void WriteSfxHeader(const SfxHeader& header, std::uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = header.signature[i];
    Put16(bytes + 4, header.zipDataOffset);
    Put16(bytes + 6, header.options);
    Put32(bytes + 8, header.zipDataLength);
    Put32(bytes + 12, header.endRecordOffset);
    Put32(bytes + 16, header.totalCompressed);
    bytes[20] = header.commandLength;
}

// 13 bytes, all copied singly, so byte order plays no part. Nothing is compared here; judging the
// check byte is up to the caller.
void ReadPasswordCheckBlock(const std::uint8_t* bytes, PasswordCheckBlock* block) {
    for (int i = 0; i < 12; ++i) block->header[i] = bytes[i];
    block->checkByte = bytes[12];
}

void WritePasswordCheckBlock(const PasswordCheckBlock& block, std::uint8_t* bytes) {
    for (int i = 0; i < 12; ++i) bytes[i] = block.header[i];
    bytes[12] = block.checkByte;
}

// Covers the fixed 22 bytes. The comment that commentLength announces comes after them and is not
// read, and the signature is left for EndSignatureValid to test.
void ReadEndRecord(const std::uint8_t* bytes, EndOfCentralDirRecord* record) {
    record->signature = Get32(bytes);
    record->diskNumber = Get16(bytes + 4);
    record->centralDisk = Get16(bytes + 6);
    record->diskEntries = Get16(bytes + 8);
    record->totalEntries = Get16(bytes + 10);
    record->centralSize = Get32(bytes + 12);
    record->centralOffset = Get32(bytes + 16);
    record->commentLength = Get16(bytes + 20);
}

void WriteEndRecord(const EndOfCentralDirRecord& record, std::uint8_t* bytes) {
    Put32(bytes, record.signature);
    Put16(bytes + 4, record.diskNumber);
    Put16(bytes + 6, record.centralDisk);
    Put16(bytes + 8, record.diskEntries);
    Put16(bytes + 10, record.totalEntries);
    Put32(bytes + 12, record.centralSize);
    Put32(bytes + 16, record.centralOffset);
    Put16(bytes + 20, record.commentLength);
}

// Covers the fixed 46 bytes; name, extra field and comment follow in that order, so the next
// header starts at 46 + nameLength + extraLength + commentLength. With lengths 5, 0 and 0 that is
// 51 bytes on.
void ReadCentralHeader(const std::uint8_t* bytes, CentralFileHeader* header) {
    header->signature = Get32(bytes);
    header->versionMadeBy = Get16(bytes + 4);
    header->versionNeeded = Get16(bytes + 6);
    header->flags = Get16(bytes + 8);
    header->method = Get16(bytes + 10);
    header->dosTime = Get16(bytes + 12);
    header->dosDate = Get16(bytes + 14);
    header->crc32 = Get32(bytes + 16);
    header->compressedSize = Get32(bytes + 20);
    header->uncompressedSize = Get32(bytes + 24);
    header->nameLength = Get16(bytes + 28);
    header->extraLength = Get16(bytes + 30);
    header->commentLength = Get16(bytes + 32);
    header->diskStart = Get16(bytes + 34);
    header->internalAttributes = Get16(bytes + 36);
    // Offsets 38 and 42 are not multiples of 4, so a struct with ordinary alignment would not
    // match these bytes if copied whole.
    header->externalAttributes = Get32(bytes + 38);
    header->localHeaderOffset = Get32(bytes + 42);
}

// Writes the 46 fixed bytes only; the caller adds the strings, whose lengths must agree with the
// three length fields.
void WriteCentralHeader(const CentralFileHeader& header, std::uint8_t* bytes) {
    Put32(bytes, header.signature);
    Put16(bytes + 4, header.versionMadeBy);
    Put16(bytes + 6, header.versionNeeded);
    Put16(bytes + 8, header.flags);
    Put16(bytes + 10, header.method);
    Put16(bytes + 12, header.dosTime);
    Put16(bytes + 14, header.dosDate);
    Put32(bytes + 16, header.crc32);
    Put32(bytes + 20, header.compressedSize);
    Put32(bytes + 24, header.uncompressedSize);
    Put16(bytes + 28, header.nameLength);
    Put16(bytes + 30, header.extraLength);
    Put16(bytes + 32, header.commentLength);
    Put16(bytes + 34, header.diskStart);
    Put16(bytes + 36, header.internalAttributes);
    Put32(bytes + 38, header.externalAttributes);
    Put32(bytes + 42, header.localHeaderOffset);
}

// Covers the fixed 30 bytes. From versionNeeded to extraLength the fields run as in the central
// header but 2 bytes earlier, as there is no versionMadeBy: the CRC is at 14 here and at 16 there.
void ReadLocalHeader(const std::uint8_t* bytes, LocalFileHeader* header) {
    header->signature = Get32(bytes);
    header->versionNeeded = Get16(bytes + 4);
    header->flags = Get16(bytes + 6);
    header->method = Get16(bytes + 8);
    header->dosTime = Get16(bytes + 10);
    header->dosDate = Get16(bytes + 12);
    header->crc32 = Get32(bytes + 14);
    header->compressedSize = Get32(bytes + 18);
    header->uncompressedSize = Get32(bytes + 22);
    header->nameLength = Get16(bytes + 26);
    header->extraLength = Get16(bytes + 28);
}

// Writes 30 bytes, with the name and extra field left to the caller. The offsets must change
// together with those in ReadLocalHeader.
void WriteLocalHeader(const LocalFileHeader& header, std::uint8_t* bytes) {
    Put32(bytes, header.signature);
    Put16(bytes + 4, header.versionNeeded);
    Put16(bytes + 6, header.flags);
    Put16(bytes + 8, header.method);
    Put16(bytes + 10, header.dosTime);
    Put16(bytes + 12, header.dosDate);
    Put32(bytes + 14, header.crc32);
    Put32(bytes + 18, header.compressedSize);
    Put32(bytes + 22, header.uncompressedSize);
    Put16(bytes + 26, header.nameLength);
    Put16(bytes + 28, header.extraLength);
}

// Sets the four signature bytes and leaves every other field as it was.
void SetSfxSignature(SfxHeader* header) {
    Put16(header->signature, SFX_SIGNATURE_LOW);
    Put16(header->signature + 2, SFX_SIGNATURE_HIGH);
}

// The signature is kept as bytes, so each half is assembled low byte first, mirroring
// SetSfxSignature.
bool SfxSignatureValid(const SfxHeader& header) {
    return Get16(header.signature) == SFX_SIGNATURE_LOW && Get16(header.signature + 2) == SFX_SIGNATURE_HIGH;
}

// Here the signature is already one 32-bit number, so the halves are split by mask and shift: the
// file bytes 50 4B 05 06 are read as 0x06054B50, giving 0x4B50 low and 0x0605 high.
bool EndSignatureValid(const EndOfCentralDirRecord& record) {
    return (record.signature & 0xFFFF) == END_SIGNATURE_LOW && (record.signature >> 16) == END_SIGNATURE_HIGH;
}
