// The entry decoder against zlib: every entry shape decodes to its source
// bytes with the CRC-32 zlib gives them, whatever the input pieces' sizes,
// and a wrong byte or a wrong password is caught.
#include "format/entry_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/encrypt.h"
#include "codec/inflate.h"
#include "format/zip_rules.h"

namespace {

// The seed is fixed, so each run gets the same bytes. Stretches of 300 bytes alternate between a
// repeating seven-letter pattern and pseudo-random values, which gives Deflate both text that
// shrinks and text that hardly does.
std::vector<std::uint8_t> Source(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = (i / 300) % 2 ? static_cast<std::uint8_t>(seed >> 16) : static_cast<std::uint8_t>('a' + i % 7);
    }
    return bytes;
}

// Raw Deflate by zlib.
std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& source) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives an upper limit for the whole stream, so the single Z_FINISH call below
    // can complete without a loop.
    std::vector<std::uint8_t> out(deflateBound(&z, source.size()));
    z.next_in = const_cast<std::uint8_t*>(source.data());
    z.avail_in = static_cast<uInt>(source.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct Entry {
    CentralFileHeader header{};
    std::vector<std::uint8_t> data;  // after the local header: encryption header, then the data
};

// Builds the entry in the reverse order of decoding: compress, then encrypt. The CRC and the
// uncompressed size are those of the source, before either step.
Entry MakeEntry(const std::vector<std::uint8_t>& source, bool deflate, const char* password) {
    Entry e;
    e.header.method = deflate ? METHOD_DEFLATE : METHOD_STORED;
    e.header.crc32 = static_cast<std::uint32_t>(crc32(0, source.data(), static_cast<uInt>(source.size())));
    e.header.uncompressedSize = static_cast<std::uint32_t>(source.size());
    std::vector<std::uint8_t> body = deflate ? Deflated(source) : source;
    if (password) {
        e.header.flags = FLAG_ENCRYPTED;
        std::uint8_t header[ENCRYPTION_HEADER_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        // The last header byte is the check byte, here the top byte of the CRC. It must be in
        // place before CryptMakeHeader encrypts the header.
        header[ENCRYPTION_HEADER_SIZE - 1] = static_cast<std::uint8_t>(e.header.crc32 >> 24);
        CryptKeyState keys;
        CryptMakeHeader(&keys, static_cast<std::uint16_t>(std::strlen(password)),
                        reinterpret_cast<const std::uint8_t*>(password), header);
        // Goes on with the keys as the header left them, just as the decoder decrypts the data
        // right after the header.
        CryptEncrypt(&keys, static_cast<std::uint32_t>(body.size()), body.data());
        e.data.assign(header, header + ENCRYPTION_HEADER_SIZE);
    }
    e.data.insert(e.data.end(), body.begin(), body.end());
    // Counts the encryption header along with the body.
    e.header.compressedSize = static_cast<std::uint32_t>(e.data.size());
    return e;
}

struct Decoded {
    bool opened = false;  // the password check passed
    std::vector<std::uint8_t> out;
    bool crcMatches = false;
};

// Decodes in input chunks of `chunk` bytes, as a caller with that buffer would.
Decoded Decode(const Entry& e, const char* password, std::uint32_t chunk) {
    Decoded d;
    std::unique_ptr<std::uint8_t[]> work(new std::uint8_t[InflateStateSize()]);
    EntryDecoder decoder;
    StartEntryDecoder(&decoder, e.header, work.get());
    std::size_t pos = 0;
    if (decoder.encrypted) {
        // The header is decrypted in place, so a copy is handed over and the entry can be decoded
        // again.
        std::uint8_t header[ENCRYPTION_HEADER_SIZE];
        std::copy(e.data.begin(), e.data.begin() + ENCRYPTION_HEADER_SIZE, header);
        if (!OpenEncryptionHeader(e.header, password, std::strlen(password), header)) return d;
        pos = ENCRYPTION_HEADER_SIZE;
    }
    d.opened = true;
    // Both buffers hold one full piece, so chunk must not be larger than ENTRY_PIECE_SIZE.
    std::vector<std::uint8_t> input(ENTRY_PIECE_SIZE), output(ENTRY_PIECE_SIZE);
    while (true) {
        std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(chunk, e.data.size() - pos));
        std::copy(e.data.begin() + pos, e.data.begin() + pos + n, input.begin());
        // Once per chunk and before the inner loop: the keys move on with the bytes, so decrypting
        // leftover input again would spoil it and all that follows.
        DecryptEntryInput(decoder, input.data(), n);
        pos += n;
        // An empty entry is final on the first pass, with n = 0, and still goes through the
        // decoder once.
        bool final = pos == e.data.size();
        std::uint32_t at = 0;
        EntryPiece piece{};
        // Goes on while input is left, or while the piece came back full, since the Deflate
        // decoder may then hold more output. A stored chunk of 65000 bytes fills its piece, so one
        // more call follows with no input; it produces 0 and ends the loop.
        do {
            piece = DecodeEntryPiece(&decoder, input.data() + at, n - at, output.data(), final);
            EXPECT_LE(piece.produced, ENTRY_PIECE_SIZE);
            at += piece.consumed;
            TakeEntryOutput(&decoder, piece.data, piece.produced);
            d.out.insert(d.out.end(), piece.data, piece.data + piece.produced);
        } while (!piece.ended && (at < n || piece.produced == ENTRY_PIECE_SIZE));
        // A stored entry never reports an end, so the last input has to stop the loop too.
        if (piece.ended || final) break;
    }
    d.crcMatches = EntryCrcMatches(decoder, e.header);
    return d;
}

// The sizes reach the edges of the pieces: 200000 stored bytes make three full pieces and one of
// 5000, and 65000 bytes fill exactly one. Chunks of 1 and 7 bytes make the cipher and the Deflate
// decoder carry their state across many calls.
TEST(EntryDecoder, EveryShapeDecodesToItsSourceInAnyPieces) {
    struct Case {
        std::size_t size;
        bool deflate;
        const char* password;
        std::uint32_t chunk;
    } cases[] = {
        {0, false, nullptr, ENTRY_PIECE_SIZE},
        {0, true, nullptr, ENTRY_PIECE_SIZE},
        {1000, false, nullptr, ENTRY_PIECE_SIZE},
        {200000, false, nullptr, ENTRY_PIECE_SIZE},
        {200000, false, "pw", 1},
        {200000, true, nullptr, ENTRY_PIECE_SIZE},
        {200000, true, nullptr, 7},
        {300000, true, "secret", ENTRY_PIECE_SIZE},
        {300000, true, "secret", 4093},
        {65000, false, "secret", ENTRY_PIECE_SIZE},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> source = Source(c.size);
        Entry e = MakeEntry(source, c.deflate, c.password);
        Decoded d = Decode(e, c.password, c.chunk);
        SCOPED_TRACE(std::to_string(c.size) + (c.deflate ? " deflate" : " stored") + (c.password ? " encrypted" : "") +
                     " chunk " + std::to_string(c.chunk));
        EXPECT_TRUE(d.opened);
        EXPECT_TRUE(d.out == source);
        EXPECT_TRUE(d.crcMatches);
    }
}

TEST(EntryDecoder, AWrongByteOrPasswordIsCaught) {
    std::vector<std::uint8_t> source = Source(100000);
    for (bool deflate : {false, true}) {
        Entry e = MakeEntry(source, deflate, nullptr);
        // One flipped bit in the middle changes a byte of a stored entry. In a Deflate stream it
        // may change the output or end it early; the CRC has to differ either way.
        e.data[e.data.size() / 2] ^= 0x01;
        Decoded d = Decode(e, nullptr, ENTRY_PIECE_SIZE);
        EXPECT_FALSE(d.crcMatches) << deflate;

        Entry locked = MakeEntry(source, deflate, "right");
        // A one-byte check lets about one wrong password in 256 through. Source, header and
        // passwords are fixed here, so the outcome does not vary between runs; changing any of
        // them could meet such a chance match.
        EXPECT_FALSE(Decode(locked, "wrong", ENTRY_PIECE_SIZE).opened) << deflate;
        EXPECT_TRUE(Decode(locked, "right", ENTRY_PIECE_SIZE).opened) << deflate;
    }
}

}  // namespace
