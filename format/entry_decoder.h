// An entry's data, decoded piece by piece: decrypted as read, inflated or
// taken as stored, and checked against its CRC-32. The extractor's
// transfer runs it one input chunk per step into its fixed buffers; the
// builder's check of a carried ZIP runs it over whole entries. The caller
// owns every buffer: nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format/aes_entry.h"
#include "format/buffer_sizes.h"
#include "format/sfx_layout.h"

// The codecs count in 16 bits: the cipher and the CRC take the low 16 bits
// of their counts, and the Deflate decoder takes and gives back only the
// low 16 bits of its input and output counts (it leaves the high bits of
// what it was given). So every piece handed to them is at most
// ENTRY_PIECE_LIMIT bytes, and the counts they give back are read in their
// low 16 bits.
inline constexpr std::uint32_t ENTRY_PIECE_LIMIT = 0xFFFF;
// One input chunk and one output piece: the size of the buffers both
// callers hand the decoder.
inline constexpr std::uint32_t ENTRY_PIECE_SIZE = IO_BUFFER_SIZE;
static_assert(ENTRY_PIECE_SIZE <= ENTRY_PIECE_LIMIT, "the input and output buffers fit the codecs' 16-bit counts");

// How an entry's bytes are made, from its central record and extra field.
enum EntryCipher : std::uint8_t {
    CIPHER_NONE = 0,
    CIPHER_TRADITIONAL,  // FLAG_ENCRYPTED: the 12-byte header, then the data
    CIPHER_AES,          // method 99 with its 0x9901 field (format/aes_entry.h)
};
struct EntryForm {
    EntryCipher cipher;
    bool supported;         // the extractor can take it: a method it decodes, an AES field it knows
    std::uint16_t method;   // the method of the data (for AES, the field's)
    std::uint8_t strength;  // AES_STRENGTH_*
    bool crcChecked;        // false for AE-2, whose CRC-32 field is 0
    std::uint32_t front;    // bytes before the compressed data: the encryption header, or salt and verifier
    std::uint32_t back;     // bytes after it: the AES authentication code
};
// Method 99 is AES only with FLAG_ENCRYPTED and a sound 0x9901 field whose
// method is stored or Deflate; anything else about it is unsupported, as is
// the strong-encryption flag (0x0040) and every method but 0, 8 and 99.
EntryForm EntryFormOf(const CentralFileHeader& header, const std::uint8_t* extra, std::size_t extraLength);
// The bytes of the entry's compressed size that are not compressed data.
inline std::uint32_t EntryOverhead(const EntryForm& form) { return form.front + form.back; }

struct EntryDecoder {
    void* inflateWork;  // InflateStateSize() bytes of the caller's; unused for a stored entry
    bool deflate;       // METHOD_DEFLATE; any other method is taken as stored
    bool encrypted;     // FLAG_ENCRYPTED, the traditional cipher: the data follow an encryption header
    AesCipher* aes;     // an AES entry: its cipher, opened with OpenAesEntry; null otherwise
    bool crcChecked;    // the CRC-32 is compared at the end (not for AE-2)
    std::uint32_t crc;  // the CRC-32 register over the output taken so far
};

// Ready for the entry's data: its method and cipher, the CRC register at
// its start, the Deflate decoder reset. `aes` is the cipher an AES entry
// is decrypted with (the caller opens and closes it).
void StartEntryDecoder(EntryDecoder* decoder, const EntryForm& form, void* inflateWork, AesCipher* aes);
// An entry without an extra field that matters (stored, Deflate, the
// traditional cipher).
void StartEntryDecoder(EntryDecoder* decoder, const CentralFileHeader& header, void* inflateWork);

// The password check of an encrypted entry: the cipher's keys made from the
// password, the encryption header decrypted in place, its last byte against
// the entry's check byte (CheckByteMatches). The keys are left ready for
// the entry's data.
bool OpenEncryptionHeader(const CentralFileHeader& header, const char* password, std::size_t length,
                          std::uint8_t encryptionHeader[ENCRYPTION_HEADER_SIZE]);

// Decrypts `count` (at most ENTRY_PIECE_SIZE) bytes of the entry's data as
// read, in place (an AES entry's code takes them as stored first); nothing
// when the entry is not encrypted.
void DecryptEntryInput(const EntryDecoder& decoder, std::uint8_t* input, std::uint32_t count);

// One output piece, from `count` (at most ENTRY_PIECE_SIZE) decrypted input
// bytes at `input`, into `output` (ENTRY_PIECE_SIZE bytes of room).
struct EntryPiece {
    const std::uint8_t* data;  // the piece: in `output` (Deflate) or `input` itself (stored)
    std::uint32_t consumed;    // input bytes taken
    std::uint32_t produced;    // bytes of the piece
    bool ended;                // the Deflate stream is over, or corrupt: no call goes on
};
// `finalInput`: no input follows these bytes. A stored entry takes its
// input whole as the piece.
EntryPiece DecodeEntryPiece(EntryDecoder* decoder, const std::uint8_t* input, std::uint32_t count, std::uint8_t* output,
                            bool finalInput);

// Takes the first `count` bytes of a piece into the entry's CRC-32.
void TakeEntryOutput(EntryDecoder* decoder, const std::uint8_t* data, std::uint32_t count);

// True when the output taken has the CRC-32 the entry declares (always for
// an entry whose CRC is not checked: AE-2).
bool EntryCrcMatches(const EntryDecoder& decoder, const CentralFileHeader& header);
