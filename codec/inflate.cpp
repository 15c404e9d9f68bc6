// Resumable raw Deflate decoder.
//
// Layout of the work: all output goes into a 32 KiB window first and leaves
// it only by copy-out, in window-sized bursts. The bit reader keeps 8 to 16
// unread bits in a 16-bit buffer (bitCount + 8 of them), so the primary
// tables can always be indexed by its low 8 bits. Huffman codes decode
// through a 256-entry primary table; longer codes continue bit by bit
// through a tree of two-way nodes.
//
// Two decoders share this state. The careful one (Machine) follows the
// byte-at-a-time reader exactly and can stop at every byte fetch and every
// copy-out; it runs as a switch-based coroutine whose resume point and
// working values live in the state. The quick one (FastSymbols) takes over
// inside Huffman blocks while plenty of input is at hand, reads 64 bits at a
// time, and hands back a reader state identical to what the careful one
// would have reached.
#include "codec/inflate.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr std::uint32_t kWindowSize = 32768;
constexpr std::uint32_t kSlack = 512;
constexpr std::uint32_t kStateSize = 38670;
constexpr std::uint32_t kUsedSize = 38606;

// Under finalInput, zero bytes stand in for input past the end only as far
// as a complete stream can make the reader look ahead. The reader holds at
// most 16 unread bits (bitCount + 8, bitCount at most 8), and the reload
// after a stored block fetches the two bytes behind its data: so the last
// block of a complete stream ends at most 2 bytes before the last byte
// fetched. A stream that needs a third zero byte was cut short: corrupt.
constexpr std::uint32_t kFinalLookahead = 2;

// Results of the careful decoder.
enum : int { kSuspend = 0, kEnd = 1, kCorrupt = 2 };
// The resume point after the stream is over: nothing left to do.
constexpr std::uint16_t kResumeDone = 1;
constexpr std::uint16_t kResumeFirst = 16;  // resume points start here

struct State {
    std::uint8_t window[kWindowSize + kSlack];

    // Decoding tables. Primary entries: a leaf is 2 * symbol with the code
    // length in bits 10..13 (even, not negative); a tree reference is ~(2k)
    // for node k (odd, negative). Tree entries: a leaf is 2 * symbol.
    std::int16_t litPrimary[256];
    std::int16_t litTree[2 * 288];
    std::int16_t distPrimary[256];
    std::int16_t distTree[2 * 32];
    std::int16_t clPrimary[256];
    std::uint16_t litCodes[288];
    std::uint16_t litLengths[288];
    std::uint16_t distCodes[32];
    std::uint16_t distLengths[32];
    std::uint16_t clCodes[19];
    std::uint16_t clLengths[19];
    std::uint16_t combinedLengths[316];
    std::uint16_t lengthCount[17];
    std::uint16_t nextCode[17];

    // The caller's view, refreshed at every call.
    const std::uint8_t* inNext;
    std::uint8_t* outNext;
    std::uint32_t inLeft;
    std::uint32_t inCountAtEntry;
    std::uint32_t outRoom;
    std::uint32_t outRoomAtEntry;
    std::uint16_t finalInput;
    std::uint16_t zeroBytes;  // zero bytes taken past the end under finalInput

    // Window position.
    std::uint32_t writePos;  // offset of the next decoded byte
    std::uint32_t wrapPos;   // writePos at the last copy-out
    std::uint32_t copied;    // copy-out progress

    // Bit reader: bitCount + 8 unread bits, the next in bit 0.
    std::uint32_t bitBuffer;
    std::uint32_t bitCount;

    // Continuation of a suspended call.
    std::uint16_t phase;     // 0 not started, 1 waiting for input, 2 for room
    std::uint16_t resume;    // where the careful decoder goes on
    std::uint32_t dropRest;  // bits still to drop after a fetch
    std::uint32_t value;     // number being read
    std::uint32_t byte;      // fetched byte
    std::int32_t entry;      // table entry / tree node reached
    std::uint32_t symbol;
    std::uint32_t length;
    std::uint32_t distance;
    std::uint32_t count;  // stored length, lengths read, repeat count
    std::uint32_t repeat;
    std::uint16_t lastBlock;
    std::uint16_t blockType;
    std::uint16_t hlit;
    std::uint16_t hdist;
    std::uint16_t hclen;
};

// The state sits 8-aligned within the used bytes after the first even address.
static_assert(sizeof(State) + 6 <= kUsedSize, "state does not fit the work area");

State* StateOf(void* work) {
    std::uintptr_t a = reinterpret_cast<std::uintptr_t>(work);
    a += a & 1;
    a = (a + 7) & ~static_cast<std::uintptr_t>(7);
    return reinterpret_cast<State*>(a);
}

const std::uint8_t kClOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
const std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const std::uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                     33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct DecodeTable {
    std::uint16_t symbolCount;
    std::uint16_t* codes;
    const std::uint16_t* lengths;
    std::int16_t* primary;
    std::int16_t* tree;
};

std::int16_t PrimaryLeaf(std::uint32_t symbol, std::uint32_t length) {
    return static_cast<std::int16_t>(2 * symbol | length << 10);
}

// Fills codes, primary and tree from the lengths; false when the lengths
// are refused (neither complete nor at most one code).
bool BuildDecodeTable(State* s, const DecodeTable& t) {
    const std::uint32_t n = t.symbolCount;
    std::memset(s->lengthCount, 0, sizeof s->lengthCount);
    for (std::uint32_t i = 0; i < n; ++i) ++s->lengthCount[t.lengths[i]];
    std::uint32_t code = 0;
    s->nextCode[1] = 0;
    for (std::uint32_t len = 1; len <= 15; ++len) {
        code = (code + s->lengthCount[len]) * 2;
        s->nextCode[len + 1] = static_cast<std::uint16_t>(code);
    }
    const std::uint32_t used = n - s->lengthCount[0];
    if (code != 65536 && used > 1) return false;

    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t len = t.lengths[i];
        t.codes[i] = len ? s->nextCode[len]++ : 0;
    }
    std::memset(t.primary, 0, 256 * sizeof(std::int16_t));
    if (t.tree) std::memset(t.tree, 0, 2 * n * sizeof(std::int16_t));
    std::uint32_t nextNode = 0;
    for (std::uint32_t sym = 0; sym < n; ++sym) {
        const std::uint32_t len = t.lengths[sym];
        if (len == 0) continue;
        std::uint32_t r = 0;
        for (std::uint32_t b = 0; b < len; ++b) r |= ((t.codes[sym] >> (len - 1 - b)) & 1u) << b;
        if (len <= 8) {
            for (std::uint32_t j = r; j < 256; j += 1u << len) t.primary[j] = PrimaryLeaf(sym, len);
            continue;
        }
        std::int32_t e = t.primary[r & 0xFF];
        if (e == 0) {
            if (nextNode >= n) return false;
            e = ~static_cast<std::int32_t>(2 * nextNode++);
            t.primary[r & 0xFF] = static_cast<std::int16_t>(e);
        }
        if (e > 0) return false;  // cannot happen for a prefix code
        for (std::uint32_t b = 8; b + 1 < len; ++b) {
            std::int16_t* slot = &t.tree[~e + ((r >> b) & 1)];
            if (*slot == 0) {
                if (nextNode >= n) return false;
                *slot = static_cast<std::int16_t>(~static_cast<std::int32_t>(2 * nextNode++));
            }
            e = *slot;
            if (e > 0) return false;
        }
        t.tree[~e + ((r >> (len - 1)) & 1)] = static_cast<std::int16_t>(2 * sym);
    }
    // An incomplete code: unfilled slots decode as symbol 0 with its length.
    if (used <= 1) {
        for (std::uint32_t j = 0; j < 256; ++j)
            if (t.primary[j] == 0) t.primary[j] = PrimaryLeaf(0, t.lengths[0]);
    }
    return true;
}

DecodeTable LitTable(State* s) { return {288, s->litCodes, s->litLengths, s->litPrimary, s->litTree}; }
DecodeTable DistTable(State* s) { return {32, s->distCodes, s->distLengths, s->distPrimary, s->distTree}; }
DecodeTable ClTable(State* s) { return {19, s->clCodes, s->clLengths, s->clPrimary, nullptr}; }

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
void Store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// Copies a match of `length` bytes at `distance` to writePos, through
// wrapPos when the source lies in the previous pass through the window.
// Writes exactly `length` bytes (bytes past them are history still in use).
inline void CopyMatch(std::uint8_t* window, std::uint32_t writePos, std::uint32_t wrapPos, std::uint32_t length,
                      std::uint32_t distance) {
    std::uint8_t* dst = window + writePos;
    if (distance <= writePos) {
        const std::uint8_t* src = dst - distance;
        if (distance >= 8) {
            // 8-byte steps overrun the end by up to 7 bytes: keep and restore
            // them. The slack behind the window leaves room for that.
            const std::uint64_t keep = Load64(dst + length);
            std::uint32_t i = 0;
            do {
                Store64(dst + i, Load64(src + i));
                i += 8;
            } while (i < length);
            Store64(dst + length, keep);
        } else if (distance == 1) {
            std::memset(dst, *src, length);
        } else {
            for (std::uint32_t i = 0; i < length; ++i) dst[i] = src[i];
        }
        return;
    }
    const std::uint32_t shortfall = distance - writePos;
    const std::uint8_t* src = window + wrapPos - shortfall;
    const std::uint32_t first = shortfall < length ? shortfall : length;
    // The source lies at or after dst, so a forward move is the byte copy.
    std::memmove(dst, src, first);
    for (std::uint32_t i = first; i < length; ++i) dst[i] = window[i - first];
}

// ---------------------------------------------------------------------------
// The quick decoder for the body of Huffman blocks.
//
// Margins: it runs while at least 16 input bytes lie ahead of its read
// pointer. Each round refills the 64-bit buffer with one 8-byte load (so
// never past the input) to at least 56 bits, and one literal/length code with
// its extra bits plus one distance code with its extra bits take at most
// 15 + 5 + 15 + 13 = 48 bits. It starts each round with writePos before the
// window's end, so a match ends at most 257 bytes past it; the match copy's
// overrun of 7 kept bytes still lies in the 512-byte slack.
//
// The careful reader's position is a function of the bits consumed and of
// one flag: after a tree walk that ends on a byte boundary it holds only 8
// bits (bitCount 0) and fetches on the next drop or bit, even a drop of 0.
// `deferred` tracks that flag so that the hand-back is exact.

enum : int { kFastMore = 0, kFastBlockDone = 1, kFastCorrupt = 2 };

int FastSymbols(State* s) {
    const std::uint8_t* in = s->inNext;
    const std::uint8_t* const inEnd = in + s->inLeft;
    std::uint64_t bits = s->bitBuffer;
    std::uint32_t avail = s->bitCount + 8;
    bool deferred = s->bitCount == 0;
    std::uint8_t* const window = s->window;
    std::uint32_t writePos = s->writePos;
    std::uint32_t wrapPos = s->wrapPos;
    const std::int16_t* const litPrimary = s->litPrimary;
    const std::int16_t* const litTree = s->litTree;
    const std::int16_t* const distPrimary = s->distPrimary;
    const std::int16_t* const distTree = s->distTree;
    int result = kFastMore;

    while (inEnd - in >= 16) {
        bits |= Load64(in) << avail;
        in += (63 - avail) >> 3;
        avail |= 56;

        std::int32_t e = litPrimary[bits & 0xFF];
        std::uint32_t sym;
        if (e >= 0) {
            const std::uint32_t len = static_cast<std::uint32_t>(e) >> 10;
            bits >>= len;
            avail -= len;
            deferred = deferred && len == 8;
            sym = (static_cast<std::uint32_t>(e) >> 1) & 0x1FF;
        } else {
            bits >>= 8;
            avail -= 8;
            do {
                e = litTree[~e + static_cast<std::int32_t>(bits & 1)];
                bits >>= 1;
                --avail;
            } while (e < 0);
            deferred = (avail & 7) == 0;
            sym = static_cast<std::uint32_t>(e) >> 1;
        }
        if (sym < 256) {
            window[writePos++] = static_cast<std::uint8_t>(sym);
        } else {
            if (sym == 256) {
                result = kFastBlockDone;
                break;
            }
            if (sym > 285) {
                result = kFastCorrupt;
                break;
            }
            const std::uint32_t lx = kLengthExtra[sym - 257];
            const std::uint32_t length = kLengthBase[sym - 257] + static_cast<std::uint32_t>(bits & ((1u << lx) - 1));
            bits >>= lx;
            avail -= lx;

            e = distPrimary[bits & 0xFF];
            if (e >= 0) {
                const std::uint32_t len = static_cast<std::uint32_t>(e) >> 10;
                bits >>= len;
                avail -= len;
                deferred = false;  // the length's extra bits ended it
                sym = (static_cast<std::uint32_t>(e) >> 1) & 0x1FF;
            } else {
                bits >>= 8;
                avail -= 8;
                do {
                    e = distTree[~e + static_cast<std::int32_t>(bits & 1)];
                    bits >>= 1;
                    --avail;
                } while (e < 0);
                deferred = (avail & 7) == 0;
                sym = static_cast<std::uint32_t>(e) >> 1;
            }
            if (sym >= 30) {
                result = kFastCorrupt;
                break;
            }
            const std::uint32_t dx = kDistExtra[sym];
            const std::uint32_t distance = kDistBase[sym] + static_cast<std::uint32_t>(bits & ((1u << dx) - 1));
            bits >>= dx;
            avail -= dx;
            deferred = deferred && dx == 8;
            CopyMatch(window, writePos, wrapPos, length, distance);
            writePos += length;
        }
        if (writePos >= kWindowSize) {
            // Copy out here when the room outlasts the burst; otherwise the
            // careful decoder copies out (and may stop there).
            if (s->outRoom <= writePos) break;
            wrapPos = writePos;
            std::memcpy(s->outNext, window, writePos);
            s->outNext += writePos;
            s->outRoom -= writePos;
            writePos = 0;
        }
    }

    // Hand back the careful reader's state: it holds 8 + bitCount unread
    // bits, 16 - (consumed mod 8) of them, or 8 when deferred.
    if (avail < 16) {
        bits |= Load64(in) << avail;
        in += (63 - avail) >> 3;
        avail |= 56;
    }
    const std::uint32_t unread = deferred ? 8 : 16 - ((0u - avail) & 7);
    in -= (avail - unread) >> 3;
    s->bitBuffer = static_cast<std::uint32_t>(bits & ((1u << unread) - 1));
    s->bitCount = unread - 8;
    s->inLeft = static_cast<std::uint32_t>(inEnd - in);
    s->inNext = in;
    s->writePos = writePos;
    s->wrapPos = wrapPos;
    return result;
}

// ---------------------------------------------------------------------------
// The careful decoder: a coroutine over the state. Every byte fetch and
// every copy-out is a place where it can stop; the next call jumps back to
// the same place. Values that live across such a place are state fields.

// The resume points are case labels inside the decoding loops; reaching
// one from the code above it is the normal way through.
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"

#define SFX_ID_(n) (kResumeFirst + (n))

// Fetches one byte into s->byte: input, else a zero byte under finalInput
// (corrupt past the look-ahead a complete stream needs), else stop until
// the next call brings input.
#define FETCH() FETCH_(SFX_ID_(__COUNTER__))
#define FETCH_(id)                                             \
    case id:                                                   \
        if (s->inLeft) {                                       \
            s->byte = *s->inNext++;                            \
            --s->inLeft;                                       \
        } else if (s->finalInput) {                            \
            if (s->zeroBytes == kFinalLookahead) goto corrupt; \
            ++s->zeroBytes;                                    \
            s->byte = 0;                                       \
        } else {                                               \
            s->resume = id;                                    \
            s->phase = 1;                                      \
            return kSuspend;                                   \
        }

// Drops n (0..8) bits.
#define DROP(n)                        \
    s->dropRest = (n);                 \
    if (s->bitCount > s->dropRest) {   \
        s->bitBuffer >>= s->dropRest;  \
        s->bitCount -= s->dropRest;    \
    } else {                           \
        s->bitBuffer >>= s->bitCount;  \
        s->dropRest -= s->bitCount;    \
        s->bitCount = 0;               \
        FETCH()                        \
        s->bitBuffer |= s->byte << 8;  \
        s->bitBuffer >>= s->dropRest;  \
        s->bitCount = 8 - s->dropRest; \
    }

// Reads an n-bit number (n 0..8) into s->value.
#define READ8(n)                                 \
    s->value = s->bitBuffer & ((1u << (n)) - 1); \
    DROP(n)

// Takes one bit into s->value.
#define TAKEBIT()                     \
    if (s->bitCount == 0) {           \
        FETCH()                       \
        s->bitBuffer |= s->byte << 8; \
        s->bitCount = 8;              \
    }                                 \
    s->value = s->bitBuffer & 1;      \
    s->bitBuffer >>= 1;               \
    --s->bitCount;

// Decodes one symbol of a table into s->symbol.
#define DECODE(primary, tree)                                                   \
    s->entry = (primary)[s->bitBuffer & 0xFF];                                  \
    if (s->entry >= 0) {                                                        \
        s->symbol = (static_cast<std::uint32_t>(s->entry) >> 1) & 0x1FF;        \
        /* Only a lone code's filler can be longer than 8 bits. */              \
        if ((s->entry >> 10) > 8) {                                             \
            DROP(8)                                                             \
            DROP(static_cast<std::uint32_t>(s->entry >> 10) - 8)                \
        } else {                                                                \
            DROP(static_cast<std::uint32_t>(s->entry >> 10))                    \
        }                                                                       \
    } else {                                                                    \
        DROP(8)                                                                 \
        do {                                                                    \
            TAKEBIT()                                                           \
            s->entry = (tree)[~s->entry + static_cast<std::int32_t>(s->value)]; \
        } while (s->entry < 0);                                                 \
        s->symbol = static_cast<std::uint32_t>(s->entry) >> 1;                  \
    }

// Copies the window out from its start to writePos; stops whenever the
// output room is used up.
#define COPYOUT() COPYOUT_(SFX_ID_(__COUNTER__))
#define COPYOUT_(id)                                               \
    s->wrapPos = s->writePos;                                      \
    s->copied = 0;                                                 \
    for (;;) {                                                     \
        {                                                          \
            std::uint32_t piece = s->writePos - s->copied;         \
            if (piece > s->outRoom) piece = s->outRoom;            \
            std::memcpy(s->outNext, s->window + s->copied, piece); \
            s->outNext += piece;                                   \
            s->outRoom -= piece;                                   \
            s->copied += piece;                                    \
        }                                                          \
        if (s->outRoom == 0) {                                     \
            s->resume = id;                                        \
            s->phase = 2;                                          \
            return kSuspend;                                       \
            case id:;                                              \
        }                                                          \
        if (s->copied == s->writePos) break;                       \
    }                                                              \
    s->writePos = 0;

int Machine(State* s) {
    switch (s->resume) {
        case 0:
            s->writePos = 0;
            s->wrapPos = kWindowSize;
            FETCH()
            s->bitBuffer = s->byte;
            FETCH()
            s->bitBuffer |= s->byte << 8;
            s->bitCount = 8;

            for (;;) {
                READ8(1)
                s->lastBlock = static_cast<std::uint16_t>(s->value);
                READ8(2)
                s->blockType = static_cast<std::uint16_t>(s->value);

                if (s->blockType == 0) {
                    // Stored: to a byte boundary, LEN from the buffer, NLEN
                    // fetched directly, then LEN bytes.
                    if (s->bitCount != 8) {
                        DROP(s->bitCount)
                    }
                    s->count = s->bitBuffer & 0xFFFF;
                    FETCH()
                    s->value = s->byte;
                    FETCH()
                    s->value |= s->byte << 8;
                    if ((s->value ^ 0xFFFF) != s->count) goto corrupt;
                    while (s->count) {
                        if (s->inLeft) {
                            // Bulk move: the same bytes as fetching one by one.
                            std::uint32_t k = s->count;
                            if (k > s->inLeft) k = s->inLeft;
                            if (k > kWindowSize - s->writePos) k = kWindowSize - s->writePos;
                            std::memcpy(s->window + s->writePos, s->inNext, k);
                            s->inNext += k;
                            s->inLeft -= k;
                            s->writePos += k;
                            s->count -= k;
                        } else {
                            FETCH()
                            s->window[s->writePos++] = static_cast<std::uint8_t>(s->byte);
                            --s->count;
                        }
                        if (s->writePos >= kWindowSize) {
                            COPYOUT()
                        }
                    }
                    FETCH()
                    s->bitBuffer = s->byte;
                    FETCH()
                    s->bitBuffer |= s->byte << 8;
                    s->bitCount = 8;
                } else if (s->blockType == 3) {
                    goto corrupt;
                } else {
                    if (s->blockType == 1) {
                        for (std::uint32_t i = 0; i < 288; ++i)
                            s->litLengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                        for (std::uint32_t i = 0; i < 32; ++i) s->distLengths[i] = 5;
                    } else {
                        std::memset(s->litLengths, 0, sizeof s->litLengths);
                        std::memset(s->distLengths, 0, sizeof s->distLengths);
                        std::memset(s->clLengths, 0, sizeof s->clLengths);
                        READ8(5)
                        s->hlit = static_cast<std::uint16_t>(s->value + 257);
                        if (s->hlit > 286) goto corrupt;
                        READ8(5)
                        s->hdist = static_cast<std::uint16_t>(s->value + 1);
                        if (s->hdist > 30) goto corrupt;
                        READ8(4)
                        s->hclen = static_cast<std::uint16_t>(s->value + 4);
                        for (s->count = 0; s->count < s->hclen; ++s->count) {
                            READ8(3)
                            s->clLengths[kClOrder[s->count]] = static_cast<std::uint16_t>(s->value);
                        }
                        if (!BuildDecodeTable(s, ClTable(s))) goto corrupt;

                        s->count = 0;
                        while (s->count < static_cast<std::uint32_t>(s->hlit + s->hdist)) {
                            s->entry = s->clPrimary[s->bitBuffer & 0xFF];
                            s->symbol = (static_cast<std::uint32_t>(s->entry) >> 1) & 0x1FF;
                            DROP(static_cast<std::uint32_t>(s->entry) >> 10)
                            if (s->symbol < 16) {
                                s->combinedLengths[s->count++] = static_cast<std::uint16_t>(s->symbol);
                                continue;
                            }
                            if (s->symbol == 16) {
                                // Nothing to repeat before the first length.
                                if (s->count == 0) goto corrupt;
                                READ8(2)
                                s->repeat = 3 + s->value;
                            } else if (s->symbol == 17) {
                                READ8(3)
                                s->repeat = 3 + s->value;
                            } else {
                                READ8(7)
                                s->repeat = 11 + s->value;
                            }
                            if (s->count + s->repeat > static_cast<std::uint32_t>(s->hlit + s->hdist)) goto corrupt;
                            {
                                const std::uint16_t fill = s->symbol == 16 ? s->combinedLengths[s->count - 1] : 0;
                                for (std::uint32_t i = 0; i < s->repeat; ++i) s->combinedLengths[s->count++] = fill;
                            }
                        }
                        std::memcpy(s->litLengths, s->combinedLengths, s->hlit * sizeof(std::uint16_t));
                        std::memcpy(s->distLengths, s->combinedLengths + s->hlit, s->hdist * sizeof(std::uint16_t));
                        // A block that cannot end: no code for end-of-block.
                        if (s->litLengths[256] == 0) goto corrupt;
                    }
                    if (!BuildDecodeTable(s, LitTable(s))) goto corrupt;
                    if (!BuildDecodeTable(s, DistTable(s))) goto corrupt;

                    for (;;) {
                        // The copy-out test after each literal and match.
                        if (s->writePos >= kWindowSize) {
                            COPYOUT()
                        }
                        if (s->inLeft >= 16) {
                            int fast;
                            fast = FastSymbols(s);
                            if (fast == kFastBlockDone) break;
                            if (fast == kFastCorrupt) goto corrupt;
                            continue;
                        }
                        DECODE(s->litPrimary, s->litTree)
                        if (s->symbol < 256) {
                            s->window[s->writePos++] = static_cast<std::uint8_t>(s->symbol);
                            continue;
                        }
                        if (s->symbol == 256) break;
                        if (s->symbol > 285) goto corrupt;
                        READ8(kLengthExtra[s->symbol - 257])
                        s->length = kLengthBase[s->symbol - 257] + s->value;
                        DECODE(s->distPrimary, s->distTree)
                        if (s->symbol >= 30) goto corrupt;
                        s->distance = kDistBase[s->symbol];
                        if (kDistExtra[s->symbol] > 8) {
                            READ8(8)
                            s->distance += s->value;
                            READ8(kDistExtra[s->symbol] - 8)
                            s->distance += s->value << 8;
                        } else {
                            READ8(kDistExtra[s->symbol])
                            s->distance += s->value;
                        }
                        CopyMatch(s->window, s->writePos, s->wrapPos, s->length, s->distance);
                        s->writePos += s->length;
                    }
                }
                if (s->lastBlock) break;
            }
            COPYOUT()
            s->resume = kResumeDone;
            return kEnd;

        corrupt:
            COPYOUT()
            s->resume = kResumeDone;
            return kCorrupt;

        default:
            // After the end, or a state that was never reset: nothing to do.
            s->resume = kResumeDone;
            return kEnd;
    }
    return kEnd;
}

}  // namespace

std::uint32_t InflateStateSize() { return kStateSize; }

void InflateReset(void* work) {
    std::uintptr_t a = reinterpret_cast<std::uintptr_t>(work);
    std::memset(static_cast<std::uint8_t*>(work) + (a & 1), 0, kUsedSize);
}

std::int16_t InflateChunk(const std::uint8_t* input, std::uint32_t inputOffset, std::uint32_t* inputCount,
                          std::uint8_t* output, std::uint32_t outputOffset, std::uint32_t* outputCount, void* work,
                          std::uint16_t finalInput) {
    State* s = StateOf(work);
    s->inNext = input + (inputOffset & 0xFFFF);
    s->inLeft = s->inCountAtEntry = *inputCount & 0xFFFF;
    s->outNext = output + (outputOffset & 0xFFFF);
    s->outRoom = s->outRoomAtEntry = *outputCount & 0xFFFF;
    s->finalInput = finalInput;

    const int result = Machine(s);

    const std::uint32_t consumed = result == kCorrupt ? s->inCountAtEntry : s->inCountAtEntry - s->inLeft;
    *inputCount = (*inputCount & 0xFFFF0000u) | consumed;
    *outputCount = (*outputCount & 0xFFFF0000u) | (s->outRoomAtEntry - s->outRoom);
    return result == kSuspend ? 0 : -1;
}
