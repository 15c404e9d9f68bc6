// Resumable raw Deflate decoder.
//
// Layout of the work: all output goes into a 32 KiB window first and leaves
// it only by copy-out, in window-sized bursts. The bit reader keeps 8 to 16
// unread bits in a 16-bit buffer (bitCount + 8 of them), the way the
// byte-at-a-time reader of the format's reference decoders does; what it
// fetches, and so every consumed count, follows from that.
//
// Huffman codes decode through a root table indexed by the next 10 bits
// (9 for distances, 7 for code lengths); codes longer than that continue bit
// by bit through a tree of two-way nodes. The root answers exactly what an
// 8-bit primary table followed by that tree would, so the reader takes the
// same bits in the same way whichever decoder runs.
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
// The work area's sizes are the decoder's published contract, which callers
// allocate by and which does not change with the code: the block is 38,670
// bytes (InflateStateSize, taken once per run, zero-filled); the decoder
// uses 38,606 of them from the block's first even address (InflateReset
// zeroes those) and leaves the rest, and an odd first byte, untouched. The
// State below (38,192 bytes) and its alignment to 8 fit the used bytes with
// room to spare (the static_assert after it).
constexpr std::uint32_t kStateSize = 38670;
constexpr std::uint32_t kUsedSize = 38606;
static_assert(kUsedSize + 1 <= kStateSize, "the used bytes fit the block from an odd start");

// Match copies move 16 (or 8) bytes a step and may run up to 15 bytes past
// the match's end; those bytes are history still in use, so the copy keeps
// and restores the 16 bytes behind the match.
constexpr std::uint32_t kCopyOverrun = 16;
// Behind the window: a match may start at the window's last byte and is at
// most 258 long, so it ends at most 257 bytes past the window's end, and its
// copy touches kCopyOverrun bytes beyond that.
constexpr std::uint32_t kSlack = 257 + kCopyOverrun + 15;  // 288, a multiple of 16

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

// Root tables: indexed by the next kRootBits stream bits.
constexpr std::uint32_t kLitRootBits = 10;
constexpr std::uint32_t kDistRootBits = 9;
constexpr std::uint32_t kClRootBits = 7;  // code-length codes have at most 7 bits

// Table entries, 16 bits; bits 0..3 always hold the bits the entry takes
// (a leaf's code length; for a tree reference, the root's width).
// Literal/length entries:
//   below 0x4000  literal: the byte in bits 6..13, so the entry is its code
//                 length in its low six bits and the quick decoder shifts by
//                 the entry itself
//   bit 15        length: base - 3 in bits 7..14, extra-bit count in 4..6
//   bits 15..13 = 011  reference to tree node k (bits 4..12), whose children
//                 are tree entries 2k (next bit 0) and 2k + 1 (next bit 1)
//   bits 15..13 = 010  end-of-block (bit 12 clear) or length symbol 286 or
//                 287, which is corrupt (bit 12 set)
// Distance entries: the symbol in bits 5..9, its extra-bit count in bits
//   10..13; bit 15: reference to tree node k (bits 4..12).
// Code-length entries: the symbol in bits 6..10.
// Bit 4 of a literal 0 or distance 0 leaf marks an incomplete code's filler
// longer than 8 bits: the 8-bit primary table gives it, so it is dropped as 8
// bits and the rest, not taken bit by bit. An entry of 0 is literal 0 (or
// distance symbol 0) taking no bits: the unfilled slot of a code with at
// most one code, and the unfilled tree slot, both symbol 0.
constexpr std::uint16_t kLiteralLimit = 0x4000;
constexpr std::uint16_t kLength = 0x8000;
constexpr std::uint16_t kLitRefMask = 0xE000, kLitRef = 0x6000;
constexpr std::uint16_t kBadLength = 0x1000;
constexpr std::uint16_t kDistRef = 0x8000;
constexpr std::uint16_t kDropFiller = 0x10;
bool IsLitDropFiller(std::uint32_t e) { return e < kLiteralLimit && (e & kDropFiller); }
bool IsDistDropFiller(std::uint32_t e) { return !(e & kDistRef) && (e & kDropFiller); }

std::uint32_t EntryBits(std::uint32_t e) { return e & 15; }
std::uint32_t EntryNode(std::uint32_t e) { return (e >> 4) & 0x1FF; }
std::uint32_t LiteralByte(std::uint32_t e) { return (e >> 6) & 0xFF; }
std::uint32_t LengthBase(std::uint32_t e) { return ((e >> 7) & 0xFF) + 3; }
std::uint32_t LengthExtra(std::uint32_t e) { return (e >> 4) & 7; }
std::uint32_t DistSymbol(std::uint32_t e) { return (e >> 5) & 31; }
std::uint32_t DistExtra(std::uint32_t e) { return (e >> 10) & 15; }
std::uint32_t ClSymbol(std::uint32_t e) { return (e >> 6) & 31; }
bool IsLitRef(std::uint32_t e) { return (e & kLitRefMask) == kLitRef; }
bool IsDistRef(std::uint32_t e) { return (e & kDistRef) != 0; }

struct State {
    std::uint8_t window[kWindowSize + kSlack];

    // Decoding tables (entries above).
    std::uint16_t litRoot[1 << kLitRootBits];
    std::uint16_t litTree[2 * 288];
    std::uint16_t distRoot[1 << kDistRootBits];
    std::uint16_t distTree[2 * 32];
    std::uint16_t clRoot[1 << kClRootBits];
    // Code lengths of the current block: literal/length then distance, as a
    // dynamic header lists them (hlit + hdist of them; a fixed block: 288 + 32).
    std::uint8_t lengths[288 + 32];
    std::uint8_t clLengths[19];
    std::uint16_t lengthCount[16];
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
    std::uint32_t entry;     // table entry reached
    std::uint32_t index;     // root index gathered bit by bit
    std::uint32_t level;     // bits of a code taken so far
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
    std::uint16_t fixedTables;  // the tables hold the fixed code
    std::uint16_t fastTables;   // the quick decoder may run on the tables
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
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Bit reversal of a byte, for turning codes into root indexes.
struct Reverse {
    std::uint8_t v[256];
    constexpr Reverse() : v() {
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
            v[i] = static_cast<std::uint8_t>(r);
        }
    }
};
constexpr Reverse kReverse;

// The code's `length` bits in reverse order: its first bit becomes bit 0.
std::uint32_t Reversed(std::uint32_t code, std::uint32_t length) {
    const std::uint32_t r16 = static_cast<std::uint32_t>(kReverse.v[code & 0xFF]) << 8 | kReverse.v[code >> 8 & 0xFF];
    return r16 >> (16 - length);
}

enum : int { kLitKind, kDistKind, kClKind };

struct DecodeTable {
    std::uint32_t symbolCount;  // 288, 32 or 19
    std::uint32_t listed;       // symbols whose lengths are given; the rest have none
    const std::uint8_t* lengths;
    std::uint16_t* root;
    std::uint32_t rootBits;
    std::uint16_t* tree;
    int kind;  // kLitKind, kDistKind or kClKind: how leaves are written
};

// Fills root and tree from the lengths; false when the lengths are refused
// (neither complete nor at most one code). The root gives, for each value
// of its bits, what an 8-bit primary table with a tree behind it gives:
// codes of up to 8 bits from the primary table, longer codes bit by bit, an
// incomplete code's unfilled primary slot as symbol 0 with symbol 0's
// length, and an unfilled tree slot as symbol 0 where the walk meets it.
bool BuildDecodeTable(State* s, const DecodeTable& t) {
    const std::uint32_t n = t.symbolCount;
    std::memset(s->lengthCount, 0, sizeof s->lengthCount);
    for (std::uint32_t i = 0; i < t.listed; ++i) ++s->lengthCount[t.lengths[i]];
    s->lengthCount[0] = static_cast<std::uint16_t>(s->lengthCount[0] + (n - t.listed));
    std::uint32_t code = 0;
    s->nextCode[1] = 0;
    for (std::uint32_t len = 1; len <= 15; ++len) {
        code = (code + s->lengthCount[len]) * 2;
        s->nextCode[len + 1] = static_cast<std::uint16_t>(code);
    }
    const std::uint32_t used = n - s->lengthCount[0];
    if (code != 65536 && used > 1) return false;

    const std::uint32_t rootBits = t.rootBits;
    const std::uint32_t rootSize = 1u << rootBits;
    auto leaf = [&](std::uint32_t sym, std::uint32_t len) {
        std::uint32_t e = len;
        if (t.kind == kDistKind) {
            e |= sym << 5 | (sym < 30 ? kDistExtra[sym] : 0u) << 10;
        } else if (t.kind == kClKind || sym < 256) {
            e |= sym << 6;
        } else if (sym == 256) {
            e |= kLitRef & ~0x2000u;  // end-of-block
        } else if (sym <= 285) {
            e |=
                kLength | (kLengthBase[sym - 257] - 3u) << 7 | static_cast<std::uint32_t>(kLengthExtra[sym - 257]) << 4;
        } else {
            e |= (kLitRef & ~0x2000u) | kBadLength;
        }
        return static_cast<std::uint16_t>(e);
    };
    const std::uint16_t refFlag = t.kind == kDistKind ? kDistRef : kLitRef;
    auto treeRef = [&](std::uint32_t node) { return static_cast<std::uint16_t>(refFlag | node << 4 | rootBits); };
    auto isRef = [&](std::uint32_t e) { return t.kind == kDistKind ? IsDistRef(e) : IsLitRef(e); };
    if (t.tree) std::memset(t.tree, 0, 2 * n * sizeof(std::uint16_t));
    std::uint32_t nextNode = 0;

    if (used > 1) {
        // A complete code: every root slot is filled exactly once.
        std::memset(t.root, 0, rootSize * sizeof(std::uint16_t));
        for (std::uint32_t sym = 0; sym < t.listed; ++sym) {
            const std::uint32_t len = t.lengths[sym];
            if (len == 0) continue;
            const std::uint32_t r = Reversed(s->nextCode[len]++, len);
            if (len <= rootBits) {
                const std::uint16_t e = leaf(sym, len);
                for (std::uint32_t j = r; j < rootSize; j += 1u << len) t.root[j] = e;
                continue;
            }
            std::uint16_t* slot = &t.root[r & (rootSize - 1)];
            for (std::uint32_t b = rootBits;; ++b) {
                if (*slot == 0) {
                    if (nextNode >= n) return false;
                    *slot = treeRef(nextNode++);
                }
                if (!isRef(*slot)) return false;  // cannot happen for a prefix code
                slot = &t.tree[2 * EntryNode(*slot) + ((r >> b) & 1)];
                if (b + 1 == len) break;
            }
            *slot = leaf(sym, 0);
        }
        return true;
    }

    // At most one code. Symbol 0's length is the filler's.
    std::uint32_t single = n, singleLen = 0, r = 0;
    for (std::uint32_t sym = 0; sym < t.listed; ++sym)
        if (t.lengths[sym]) single = sym, singleLen = t.lengths[sym];
    if (single < n) r = Reversed(0, singleLen);  // the first code of its length is all zeros
    const std::uint32_t fillerLen = t.listed ? t.lengths[0] : 0;
    const std::uint16_t filler = static_cast<std::uint16_t>(leaf(0, fillerLen) | (fillerLen > 8 ? kDropFiller : 0u));
    for (std::uint32_t i = 0; i < rootSize; ++i) {
        std::uint16_t e = filler;
        if (single < n) {
            if (singleLen <= 8) {
                if ((i & ((1u << singleLen) - 1)) == r) e = leaf(single, singleLen);
            } else if ((i & 0xFF) == (r & 0xFF)) {
                // Behind a tree slot of the 8-bit table: the first bit that
                // leaves the code meets an unfilled slot, symbol 0.
                std::uint32_t b = 8;
                while (b < rootBits && b < singleLen && ((i >> b) & 1) == ((r >> b) & 1)) ++b;
                if (b == singleLen) {
                    e = leaf(single, singleLen);
                } else if (b < rootBits) {
                    e = leaf(0, b + 1);
                } else {
                    e = treeRef(0);
                }
            }
        }
        t.root[i] = e;
    }
    if (single < n && singleLen > rootBits) {
        // One path of nodes from the root's end to the code's last bit.
        nextNode = 1;
        std::uint16_t* slot = &t.tree[(r >> rootBits) & 1];
        for (std::uint32_t b = rootBits + 1; b < singleLen; ++b) {
            *slot = treeRef(nextNode);
            slot = &t.tree[2 * nextNode++ + ((r >> b) & 1)];
        }
        *slot = leaf(single, 0);
    }
    return true;
}

// Whether the quick decoder can take the tables: it does not handle the
// drop-as-8-and-the-rest fillers of degenerate codes.
bool QuickTables(const State* s) {
    for (auto e : s->litRoot)
        if (IsLitDropFiller(e)) return false;
    for (auto e : s->distRoot)
        if (IsDistDropFiller(e)) return false;
    return true;
}

DecodeTable LitTable(State* s, std::uint32_t listed) {
    return {288, listed, s->lengths, s->litRoot, kLitRootBits, s->litTree, kLitKind};
}
DecodeTable DistTable(State* s, std::uint32_t listed) {
    return {32, listed, s->lengths + s->hlit, s->distRoot, kDistRootBits, s->distTree, kDistKind};
}
DecodeTable ClTable(State* s) { return {19, 19, s->clLengths, s->clRoot, kClRootBits, nullptr, kClKind}; }

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
void Store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }
void Copy16(std::uint8_t* dst, const std::uint8_t* src) {
    std::uint8_t t[16];
    std::memcpy(t, src, 16);
    std::memcpy(dst, t, 16);
}

// Copies a match of `length` (3..258) bytes at `distance` to writePos,
// through wrapPos when the source lies in the previous pass through the
// window. Writes exactly `length` bytes: the steps' overrun is restored.
inline void CopyMatch(std::uint8_t* window, std::uint32_t writePos, std::uint32_t wrapPos, std::uint32_t length,
                      std::uint32_t distance) {
    std::uint8_t* dst = window + writePos;
    std::uint8_t* const end = dst + length;
    std::uint8_t keep[kCopyOverrun];
    std::memcpy(keep, end, kCopyOverrun);
    if (distance > writePos) {
        // The first part lies before the window's start, in the previous
        // pass, which ends at wrapPos. Its source is at or after dst, so a
        // forward copy reads every byte before it is overwritten.
        const std::uint32_t shortfall = distance - writePos;
        const std::uint8_t* src = window + wrapPos - shortfall;
        const std::uint32_t first = shortfall < length ? shortfall : length;
        for (std::uint32_t i = 0; i < first; i += 16) Copy16(dst + i, src + i);
        dst += first;
        length -= first;
    }
    if (length) {
        const std::uint8_t* src = dst - distance;
        std::uint32_t i = 0;
        if (distance >= 16) {
            do {
                Copy16(dst + i, src + i);
                i += 16;
            } while (i < length);
        } else if (distance >= 8) {
            do {
                Store64(dst + i, Load64(src + i));
                i += 8;
            } while (i < length);
        } else if (distance == 1) {
            const std::uint64_t v = 0x0101010101010101ull * *src;
            do {
                Store64(dst + i, v);
                i += 8;
            } while (i < length);
        } else {
            // A period under 8: the first 8 bytes one by one, then 8-byte
            // steps from the largest multiple of the period within 8 back,
            // each reading only bytes the step before has written.
            for (; i < 8; ++i) dst[i] = src[i];
            const std::uint32_t stride = 8 / distance * distance;
            for (i = stride; i < length; i += stride) Store64(dst + i, Load64(dst + i - stride));
        }
    }
    std::memcpy(end, keep, kCopyOverrun);
}

// ---------------------------------------------------------------------------
// The quick decoder for the body of Huffman blocks.
//
// It keeps the stream's next bits in a 64-bit buffer, refilled without a
// test by one 8-byte load (to 56 bits or more). A round decodes up to two
// literals, or one length and distance, and then refills; the entry of the
// next symbol is looked up before that refill, from bits the refill does
// not change. Bits per round: two literals take at most 2 x 15, a length
// with its extra bits at most 15 + 5, a distance with its extra bits at
// most 15 + 13, so 48 bits: from 56, at least 8 remain, and at least 10 of
// them remain after one literal of up to 15 bits wherever the next lookup
// is made before a refill (a match refills before its lookup).
//
// Margins: a round starts with at least kFastInputMargin input bytes ahead
// of the read pointer. It refills at most twice, each refill loading 8
// bytes and advancing at most 7, and the hand-back may load 8 more: 7 + 7 +
// 8 = 22. A round starts with writePos before the window's end and decodes
// one match or at most two literals, testing the window's end after each,
// so a match ends at most 257 bytes past it: the slack holds that and the
// copy's overrun.
//
// The careful reader's position is a function of the bits consumed and of
// one flag: after a code taken bit by bit that ends on a byte boundary it
// holds only 8 bits (bitCount 0) and fetches on the next drop or bit, even a
// drop of 0; a drop of 8 keeps that. `deferred` tracks the flag so that the
// hand-back is exact.
constexpr std::uint32_t kFastInputMargin = 22;

enum : int { kFastMore = 0, kFastBlockDone = 1, kFastCorrupt = 2 };

int FastSymbols(State* s) {
    const std::uint8_t* in = s->inNext;
    const std::uint8_t* const inEnd = in + s->inLeft;
    std::uint64_t bits = s->bitBuffer;
    std::uint32_t avail = s->bitCount + 8;
    bool deferred = s->bitCount == 0;
    std::uint32_t writePos = s->writePos;
    constexpr std::uint32_t kLitMask = (1u << kLitRootBits) - 1;
    constexpr std::uint32_t kDistMask = (1u << kDistRootBits) - 1;
    int result = kFastMore;

    // Takes the bits of a root leaf, keeping the careful reader's flag: a
    // code of up to 8 bits is one drop, a longer one is taken bit by bit.
    auto takeLeaf = [&](std::uint32_t e) {
        const std::uint32_t len = EntryBits(e);
        bits >>= len;
        avail -= len;
        deferred = len <= 8 ? deferred && len == 8 : (avail & 7) == 0;
    };
    // Walks the tree behind a root reference; returns the leaf.
    auto walk = [&](std::uint32_t e, const std::uint16_t* tree, auto isRef) {
        bits >>= EntryBits(e);
        avail -= EntryBits(e);
        do {
            e = tree[2 * EntryNode(e) + static_cast<std::uint32_t>(bits & 1)];
            bits >>= 1;
            --avail;
        } while (isRef(e));
        deferred = (avail & 7) == 0;
        return e;
    };
    auto refill = [&] {
        bits |= Load64(in) << avail;
        in += (63 - avail) >> 3;
        avail |= 56;
    };
    // A literal of the root: its entry is its code length and the byte.
    auto literal = [&](std::uint32_t e) {
        const std::uint32_t len = e & 63;
        bits >>= len;
        avail -= len;
        deferred = len <= 8 ? deferred && len == 8 : (avail & 7) == 0;
        s->window[writePos++] = static_cast<std::uint8_t>(e >> 6);
    };

    if (inEnd - in < static_cast<std::ptrdiff_t>(kFastInputMargin)) return kFastMore;
    refill();
    std::uint32_t e = s->litRoot[bits & kLitMask];
    for (;;) {
        if (e < kLiteralLimit) {
            literal(e);
            e = s->litRoot[bits & kLitMask];
            if (e < kLiteralLimit && writePos < kWindowSize) {
                literal(e);
                e = s->litRoot[bits & kLitMask];
            }
        } else {
            if (IsLitRef(e)) {
                e = walk(e, s->litTree, IsLitRef);
            } else {
                takeLeaf(e);
            }
            if (e < kLiteralLimit) {
                s->window[writePos++] = static_cast<std::uint8_t>(LiteralByte(e));
                e = s->litRoot[bits & kLitMask];
            } else if (!(e & kLength)) {
                result = e & kBadLength ? kFastCorrupt : kFastBlockDone;
                break;
            } else {
                const std::uint32_t lx = LengthExtra(e);
                const std::uint32_t length = LengthBase(e) + static_cast<std::uint32_t>(bits & ((1u << lx) - 1));
                bits >>= lx;
                avail -= lx;
                deferred = false;  // the extra bits' drop, even of 0 bits, ends it

                std::uint32_t d = s->distRoot[bits & kDistMask];
                if (IsDistRef(d)) {
                    d = walk(d, s->distTree, IsDistRef);
                } else {
                    takeLeaf(d);
                }
                const std::uint32_t dsym = DistSymbol(d);
                if (dsym >= 30) {
                    result = kFastCorrupt;
                    break;
                }
                const std::uint32_t dx = DistExtra(d);
                const std::uint32_t distance = kDistBase[dsym] + static_cast<std::uint32_t>(bits & ((1u << dx) - 1));
                bits >>= dx;
                avail -= dx;
                deferred = deferred && dx == 8;
                refill();
                e = s->litRoot[bits & kLitMask];
                CopyMatch(s->window, writePos, s->wrapPos, length, distance);
                writePos += length;
            }
        }
        if (writePos >= kWindowSize) {
            // Copy out here when the room outlasts the burst; otherwise the
            // careful decoder copies out (and may stop there).
            if (s->outRoom <= writePos) break;
            s->wrapPos = writePos;
            std::memcpy(s->outNext, s->window, writePos);
            s->outNext += writePos;
            s->outRoom -= writePos;
            writePos = 0;
        }
        if (inEnd - in < static_cast<std::ptrdiff_t>(kFastInputMargin)) break;
        refill();
    }

    // Hand back the careful reader's state: it holds 8 + bitCount unread
    // bits, 16 - (consumed mod 8) of them, or 8 when deferred.
    if (avail < 16) refill();
    const std::uint32_t unread = deferred ? 8 : 16 - ((0u - avail) & 7);
    in -= (avail - unread) >> 3;
    s->bitBuffer = static_cast<std::uint32_t>(bits & ((1u << unread) - 1));
    s->bitCount = unread - 8;
    s->inLeft = static_cast<std::uint32_t>(inEnd - in);
    s->inNext = in;
    s->writePos = writePos;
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

// Decodes one entry of a root table with its tree into s->entry, the way
// an 8-bit primary table and a tree are read: a leaf of the first 8 bits is
// dropped at once; otherwise 8 bits are dropped and the code goes on bit by
// bit, through the root (its unknown higher bits read as 0 until a leaf of
// exactly the bits taken turns up) and then through the tree.
#define DECODE(root, rootBits, tree, isRef, isDropFiller)                           \
    s->entry = (root)[s->bitBuffer & 0xFF];                                         \
    if (!isRef(s->entry) && (EntryBits(s->entry) <= 8 || isDropFiller(s->entry))) { \
        if (EntryBits(s->entry) > 8) {                                              \
            DROP(8)                                                                 \
            DROP(EntryBits(s->entry) - 8)                                           \
        } else {                                                                    \
            DROP(EntryBits(s->entry))                                               \
        }                                                                           \
    } else {                                                                        \
        s->index = s->bitBuffer & 0xFF;                                             \
        DROP(8)                                                                     \
        for (s->level = 8;; ++s->level) {                                           \
            TAKEBIT()                                                               \
            if (s->level < (rootBits)) {                                            \
                s->index |= s->value << s->level;                                   \
                s->entry = (root)[s->index];                                        \
                if (!isRef(s->entry) && EntryBits(s->entry) == s->level + 1) break; \
            } else {                                                                \
                s->entry = (tree)[2 * EntryNode(s->entry) + s->value];              \
                if (!isRef(s->entry)) break;                                        \
            }                                                                       \
        }                                                                           \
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
                        // The fixed code; its tables stay until a dynamic
                        // block replaces them.
                        if (!s->fixedTables) {
                            for (std::uint32_t i = 0; i < 288; ++i)
                                s->lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                            for (std::uint32_t i = 0; i < 32; ++i) s->lengths[288 + i] = 5;
                            s->hlit = 288;
                            s->hdist = 32;
                            BuildDecodeTable(s, LitTable(s, 288));
                            BuildDecodeTable(s, DistTable(s, 32));
                            s->fastTables = QuickTables(s);
                            s->fixedTables = 1;
                        }
                    } else {
                        s->fixedTables = 0;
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
                            s->clLengths[kClOrder[s->count]] = static_cast<std::uint8_t>(s->value);
                        }
                        if (!BuildDecodeTable(s, ClTable(s))) goto corrupt;

                        s->count = 0;
                        while (s->count < static_cast<std::uint32_t>(s->hlit + s->hdist)) {
                            s->entry = s->clRoot[s->bitBuffer & ((1u << kClRootBits) - 1)];
                            s->symbol = ClSymbol(s->entry);
                            DROP(EntryBits(s->entry))
                            if (s->symbol < 16) {
                                s->lengths[s->count++] = static_cast<std::uint8_t>(s->symbol);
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
                                const std::uint8_t fill = s->symbol == 16 ? s->lengths[s->count - 1] : 0;
                                for (std::uint32_t i = 0; i < s->repeat; ++i) s->lengths[s->count++] = fill;
                            }
                        }
                        // A block that cannot end: no code for end-of-block.
                        if (s->lengths[256] == 0) goto corrupt;
                        if (!BuildDecodeTable(s, LitTable(s, s->hlit))) goto corrupt;
                        if (!BuildDecodeTable(s, DistTable(s, s->hdist))) goto corrupt;
                        s->fastTables = QuickTables(s);
                    }

                    for (;;) {
                        // The copy-out test after each literal and match.
                        if (s->writePos >= kWindowSize) {
                            COPYOUT()
                        }
                        if (s->inLeft >= kFastInputMargin && s->fastTables) {
                            int fast;
                            fast = FastSymbols(s);
                            if (fast == kFastBlockDone) break;
                            if (fast == kFastCorrupt) goto corrupt;
                            continue;  // to the copy-out test, then on quickly or carefully
                        }
                        DECODE(s->litRoot, kLitRootBits, s->litTree, IsLitRef, IsLitDropFiller)
                        if (s->entry < kLiteralLimit) {
                            s->window[s->writePos++] = static_cast<std::uint8_t>(LiteralByte(s->entry));
                            continue;
                        }
                        if (!(s->entry & kLength)) {
                            if (s->entry & kBadLength) goto corrupt;
                            break;  // end-of-block
                        }
                        s->length = LengthBase(s->entry);
                        READ8(LengthExtra(s->entry))
                        s->length += s->value;
                        DECODE(s->distRoot, kDistRootBits, s->distTree, IsDistRef, IsDistDropFiller)
                        s->symbol = DistSymbol(s->entry);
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
