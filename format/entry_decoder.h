// An entry's data, decoded piece by piece: decrypted as read, inflated or
// taken as stored, and checked against its CRC-32. The extractor's
// transfer runs it one input chunk per step into its fixed buffers; the
// builder's check of a carried ZIP runs it over whole entries. The caller
// owns every buffer: nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>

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

struct EntryDecoder {
    void* inflateWork;  // InflateStateSize() bytes of the caller's; unused for a stored entry
    bool deflate;       // METHOD_DEFLATE; any other method is taken as stored
    bool encrypted;     // FLAG_ENCRYPTED: the data follow an encryption header
    std::uint32_t crc;  // the CRC-32 register over the output taken so far
};

// Ready for the entry's data: its method and cipher, the CRC register at
// its start, the Deflate decoder reset.
void StartEntryDecoder(EntryDecoder* decoder, const CentralFileHeader& header, void* inflateWork);

// The password check of an encrypted entry: the cipher's keys made from the
// password, the encryption header decrypted in place, its last byte against
// the entry's check byte (CheckByteMatches). The keys are left ready for
// the entry's data.
bool OpenEncryptionHeader(const CentralFileHeader& header, const char* password, std::size_t length,
                          std::uint8_t encryptionHeader[ENCRYPTION_HEADER_SIZE]);

// Decrypts `count` (at most ENTRY_PIECE_SIZE) bytes of the entry's data as
// read, in place; nothing when the entry is not encrypted.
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

// True when the output taken has the CRC-32 the entry declares.
bool EntryCrcMatches(const EntryDecoder& decoder, const CentralFileHeader& header);
