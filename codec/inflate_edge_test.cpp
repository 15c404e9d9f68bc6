// Hand-made streams for the decoder's edge cases: block types, stored
// blocks, the window's end and start, table building, corrupt data.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "testing/inflate_test_support.h"

namespace {

// Writes Deflate bits, first bit in bit 0 of each byte.
class BitWriter {
public:
    void Bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
    }
    // A Huffman code goes out from its most significant bit.
    void Code(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
    }
    void Align() {
        while (bitCount_ % 8) Bit(0);
    }
    void Byte(std::uint8_t b) { Bits(b, 8); }
    std::uint64_t bitCount() const { return bitCount_; }
    Bytes Done() const { return bytes_; }

private:
    void Bit(std::uint32_t b) {
        if (bitCount_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<std::uint8_t>(b << (bitCount_ % 8));
        ++bitCount_;
    }
    Bytes bytes_;
    std::uint64_t bitCount_ = 0;
};

void FixedLiteral(BitWriter& w, std::uint32_t sym) {
    if (sym < 144)
        w.Code(0x30 + sym, 8);
    else if (sym < 256)
        w.Code(0x190 + sym - 144, 9);
    else if (sym < 280)
        w.Code(sym - 256, 7);
    else
        w.Code(0xC0 + sym - 280, 8);
}

const std::uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const std::uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const std::uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                     33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A match under the fixed code.
void FixedMatch(BitWriter& w, std::uint32_t length, std::uint32_t distance) {
    int ls = 28;
    while (kLenBase[ls] > length) --ls;
    if (length == 258)
        ls = 28;
    else if (ls == 28)
        ls = 27;
    FixedLiteral(w, 257 + ls);
    w.Bits(length - kLenBase[ls], kLenExtra[ls]);
    int ds = 29;
    while (kDistBase[ds] > distance) --ds;
    w.Code(ds, 5);
    w.Bits(distance - kDistBase[ds], kDistExtra[ds]);
}

// Canonical codes from lengths (RFC 1951, 3.2.2).
std::vector<std::uint32_t> Codes(const std::vector<int>& lengths) {
    int count[16] = {};
    for (int l : lengths) ++count[l];
    count[0] = 0;
    std::uint32_t next[16] = {};
    std::uint32_t code = 0;
    for (int l = 1; l < 16; ++l) next[l] = code = (code + count[l - 1]) << 1;
    std::vector<std::uint32_t> codes(lengths.size());
    for (std::size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

const int kClOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A complete code-length code: 13 symbols of 4 bits, 6 of 5 bits.
std::vector<int> FullClLengths() {
    std::vector<int> l(19, 4);
    for (int s : {12, 13, 14, 15, 17, 18}) l[s] = 5;
    return l;
}

struct ClStep {
    int symbol;
    std::uint32_t extra;
};

// A dynamic block header: the field values, the code-length code and the
// code-length symbols as given.
void DynamicHeader(BitWriter& w, int hlitField, int hdistField, const std::vector<int>& clLengths,
                   const std::vector<ClStep>& steps) {
    w.Bits(hlitField, 5);
    w.Bits(hdistField, 5);
    w.Bits(19 - 4, 4);
    for (int i = 0; i < 19; ++i) w.Bits(clLengths[kClOrder[i]], 3);
    const auto codes = Codes(clLengths);
    for (const auto& st : steps) {
        w.Code(codes[st.symbol], clLengths[st.symbol]);
        if (st.symbol == 16) w.Bits(st.extra, 2);
        if (st.symbol == 17) w.Bits(st.extra, 3);
        if (st.symbol == 18) w.Bits(st.extra, 7);
    }
}

// Code-length steps that spell out lengths one by one (zeros in runs).
std::vector<ClStep> Spell(const std::vector<int>& lengths) {
    std::vector<ClStep> steps;
    for (std::size_t i = 0; i < lengths.size();) {
        std::size_t run = 0;
        while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138) ++run;
        if (run >= 11) {
            steps.push_back({18, static_cast<std::uint32_t>(run - 11)});
            i += run;
        } else if (run >= 3) {
            steps.push_back({17, static_cast<std::uint32_t>(run - 3)});
            i += run;
        } else {
            steps.push_back({lengths[i], 0});
            ++i;
        }
    }
    return steps;
}

// A whole dynamic block with these literal/length and distance lengths.
struct Dynamic {
    std::vector<int> lit, dist;
    std::vector<std::uint32_t> litCodes, distCodes;
    Dynamic(BitWriter& w, bool last, std::vector<int> litLengths, std::vector<int> distLengths)
        : lit(std::move(litLengths)), dist(std::move(distLengths)) {
        w.Bits(last ? 1 : 0, 1);
        w.Bits(2, 2);
        std::vector<int> all = lit;
        all.insert(all.end(), dist.begin(), dist.end());
        DynamicHeader(w, static_cast<int>(lit.size()) - 257, static_cast<int>(dist.size()) - 1, FullClLengths(),
                      Spell(all));
        litCodes = Codes(lit);
        distCodes = Codes(dist);
    }
    void Sym(BitWriter& w, int s) const { w.Code(litCodes[s], lit[s]); }
};

Bytes ZlibInflate(const Bytes& stream, bool* ok) {
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes out(1 << 20);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    *ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

int ZlibResult(const Bytes& stream) {
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes out(1 << 20);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return rc;
}

Bytes Str(const char* s) { return Bytes(s, s + std::strlen(s)); }

struct Case {
    std::string name;
    Bytes stream;
    Bytes expected;
    bool corrupt;
    bool zlibAgrees;            // zlib decodes it to the same bytes
    std::int64_t endBits = -1;  // bits up to the end, when the reader's position is known
    bool padded = true;         // junk behind it would not be read
    bool zlibRefuses = false;   // zlib finds it corrupt too
    // The last code was taken bit by bit and ended on a byte boundary: the
    // reader then holds one byte ahead, not two.
    bool oneByteAhead = false;
};

Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

void StoredBlock(BitWriter& w, bool last, const Bytes& data, std::uint16_t nlenXor = 0xFFFF) {
    w.Bits(last ? 1 : 0, 1);
    w.Bits(0, 2);
    w.Align();
    const std::uint16_t len = static_cast<std::uint16_t>(data.size());
    w.Bits(len, 16);
    w.Bits(len ^ nlenXor, 16);
    for (auto b : data) w.Byte(b);
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    {
        BitWriter w;
        w.Bits(1, 1), w.Bits(1, 2);
        FixedLiteral(w, 'A'), FixedLiteral(w, 256);
        cases.push_back({"fixed block with one literal", w.Done(), Str("A"), false, true, (std::int64_t)w.bitCount()});
    }
    {
        BitWriter w;
        w.Bits(1, 1), w.Bits(1, 2);
        FixedLiteral(w, 'A'), FixedLiteral(w, 'B'), FixedMatch(w, 10, 2), FixedLiteral(w, 256);
        cases.push_back({"length 10 at distance 2 repeats two bytes", w.Done(), Str("ABABABABABAB"), false, true,
                         (std::int64_t)w.bitCount()});
    }
    {
        BitWriter w;
        Bytes expect;
        w.Bits(1, 1), w.Bits(1, 2);
        for (std::uint32_t s = 144; s < 256; ++s) FixedLiteral(w, s), expect.push_back(static_cast<std::uint8_t>(s));
        FixedLiteral(w, 256);
        cases.push_back(
            {"nine-bit fixed literals go through the tree", w.Done(), expect, false, true, (std::int64_t)w.bitCount()});
    }
    {
        BitWriter w;
        w.Bits(1, 1), w.Bits(1, 2);
        FixedLiteral(w, 'x'), FixedMatch(w, 258, 1), FixedLiteral(w, 256);
        cases.push_back(
            {"length 258 at distance 1", w.Done(), Bytes(259, 'x'), false, true, (std::int64_t)w.bitCount()});
    }
    {
        // 3 + 6 x 9 + 7 = 64 bits: the last literal's drop takes the first
        // zero byte past the end, end-of-block the second.
        BitWriter w;
        Bytes expect;
        w.Bits(1, 1), w.Bits(1, 2);
        for (std::uint32_t s = 200; s < 206; ++s) FixedLiteral(w, s), expect.push_back(static_cast<std::uint8_t>(s));
        FixedLiteral(w, 256);
        cases.push_back({"last literal reads past the end", w.Done(), expect, false, true, (std::int64_t)w.bitCount()});
    }
    {
        BitWriter w;
        w.Bits(1, 1), w.Bits(1, 2);
        FixedLiteral(w, 'q'), FixedMatch(w, 3, 65), FixedLiteral(w, 256);
        Bytes expect = {'q', 0, 0, 0};
        cases.push_back({"distance before the stream's start reads zeros", w.Done(), expect, false, false,
                         (std::int64_t)w.bitCount()});
    }
    {
        BitWriter w;
        w.Bits(1, 1), w.Bits(3, 2);
        w.Bits(0xFFFF, 16);
        cases.push_back({"first block of type 3", w.Done(), {}, true, false});
    }
    {
        BitWriter w;
        StoredBlock(w, false, {});
        w.Bits(1, 1), w.Bits(1, 2);
        FixedLiteral(w, 'Z'), FixedLiteral(w, 256);
        cases.push_back({"empty stored block, then more", w.Done(), Str("Z"), false, true, (std::int64_t)w.bitCount()});
    }
    {
        BitWriter w;
        w.Bits(0, 1), w.Bits(1, 2);
        FixedLiteral(w, 'A'), FixedLiteral(w, 'B'), FixedLiteral(w, 256);
        StoredBlock(w, true, Str("hello"), 0x0001);
        cases.push_back({"stored block with a wrong NLEN after a block", w.Done(), Str("AB"), true, false});
    }
    {
        BitWriter w;
        w.Bits(1, 1), w.Bits(1, 2);
        FixedLiteral(w, 'A'), FixedLiteral(w, 286), FixedLiteral(w, 'B'), FixedLiteral(w, 256);
        cases.push_back({"length symbol 286", w.Done(), Str("A"), true, false});
    }
    {
        BitWriter w;
        w.Bits(1, 1), w.Bits(1, 2);
        FixedLiteral(w, 'A'), FixedLiteral(w, 287), FixedLiteral(w, 256);
        cases.push_back({"length symbol 287", w.Done(), Str("A"), true, false});
    }
    for (int d : {30, 31}) {
        BitWriter w;
        w.Bits(1, 1), w.Bits(1, 2);
        FixedLiteral(w, 'A'), FixedLiteral(w, 257), w.Code(d, 5), FixedLiteral(w, 256);
        cases.push_back({"distance symbol " + std::to_string(d), w.Done(), Str("A"), true, false});
    }
    {
        // No end-of-block: zero bits then read as end of block and as a
        // stored block with LEN 0 and NLEN 0.
        BitWriter w;
        w.Bits(1, 1), w.Bits(1, 2);
        FixedLiteral(w, 'A'), FixedLiteral(w, 'B');
        cases.push_back({"stream cut short", w.Done(), Str("AB"), true, false, -1, false});
    }
    for (bool sixteenFirst : {false, true}) {
        // Literal code: 'A' and end-of-block of one bit each; one distance
        // length of 0. The first 16 zeros come as 10 + 6 from code 17, or as
        // 6 from code 16 (nothing to repeat yet) and 10 from code 17.
        std::vector<int> lit(257, 0);
        lit['A'] = 1, lit[256] = 1;
        std::vector<ClStep> steps;
        if (sixteenFirst)
            steps = {{16, 3}, {17, 7}};
        else
            steps = {{17, 7}, {17, 3}};
        steps.push_back({18, 49 - 11});  // to 65
        steps.push_back({1, 0});
        steps.push_back({18, 138 - 11});  // 66..203
        steps.push_back({18, 52 - 11});   // ..255
        steps.push_back({1, 0});
        steps.push_back({0, 0});  // one distance length of 0
        BitWriter w;
        w.Bits(1, 1), w.Bits(2, 2);
        DynamicHeader(w, 0, 0, FullClLengths(), steps);
        const auto codes = Codes(lit);
        w.Code(codes['A'], 1), w.Code(codes['A'], 1), w.Code(codes[256], 1);
        if (sixteenFirst)
            cases.push_back({"repeat code 16 first", w.Done(), {}, true, false, -1, true, true});
        else
            cases.push_back({"no distance codes", w.Done(), Str("AA"), false, true, (std::int64_t)w.bitCount()});
    }
    {
        // Code 16 first, then zeros: no literal/length length at all (an
        // archive like this once made the decoder yield zeros for ever).
        BitWriter w;
        w.Bits(1, 1), w.Bits(2, 2);
        DynamicHeader(w, 0, 0, FullClLengths(), {{16, 3}, {18, 127}, {18, 103}});
        for (int i = 0; i < 8; ++i) w.Byte(0);
        cases.push_back({"repeat code 16 first, every literal length 0", w.Done(), {}, true, false, -1, true, true});
    }
    {
        // Lengths spelled without code 16, none of them non-zero.
        BitWriter w;
        w.Bits(1, 1), w.Bits(2, 2);
        DynamicHeader(w, 0, 0, FullClLengths(), {{18, 127}, {18, 109}});
        for (int i = 0; i < 8; ++i) w.Byte(0);
        cases.push_back({"no literal/length codes at all", w.Done(), {}, true, false, -1, true, true});
    }
    {
        // A complete literal code of 'A' and 'B' that lacks end-of-block.
        std::vector<int> lit(257, 0);
        lit['A'] = 1, lit['B'] = 1;
        BitWriter w;
        Dynamic block(w, true, lit, {1});
        block.Sym(w, 'A'), block.Sym(w, 'B'), block.Sym(w, 'A');
        cases.push_back({"literal code without end-of-block", w.Done(), {}, true, false, -1, true, true});
    }
    {
        // 25 bytes that stop inside a block whose all-zero code is a match:
        // length symbol 257 (3 bytes, one bit) at distance code 0 (distance
        // 1, one bit). Zero bits past the end read as more matches, as far as
        // the reader may run ahead of a complete stream: two bytes. With
        // 27 x 8 = 216 bits at hand, a drop that would leave fewer than 9 of
        // them unread needs a 28th byte, so the last match ends by bit 207.
        std::vector<int> lit(258, 0);
        lit['A'] = 2, lit[256] = 2, lit[257] = 1;
        BitWriter w;
        Dynamic block(w, true, lit, {1, 1});
        block.Sym(w, 'A');
        const std::int64_t afterLiteral = static_cast<std::int64_t>(w.bitCount());
        while (w.bitCount() < 25 * 8) block.Sym(w, 257), w.Code(block.distCodes[0], 1);
        const Bytes stream = w.Done();
        const std::int64_t matches = (207 - afterLiteral) / 2;
        cases.push_back({"25 bytes cut short, zero bits read as matches", stream, Bytes(1 + 3 * matches, 'A'), true,
                         false, -1, false});
    }
    {
        BitWriter w;
        w.Bits(1, 1), w.Bits(2, 2);
        w.Bits(30, 5), w.Bits(0, 5), w.Bits(15, 4);
        cases.push_back({"HLIT field 30", w.Done(), {}, true, false});
    }
    {
        BitWriter w;
        w.Bits(1, 1), w.Bits(2, 2);
        w.Bits(0, 5), w.Bits(30, 5), w.Bits(15, 4);
        cases.push_back({"HDIST field 30", w.Done(), {}, true, false});
    }
    {
        const std::pair<const char*, std::vector<int>> bad[] = {
            {"code-length code incomplete", {2, 2}},
            {"code-length code over-full", {1, 1, 1}},
            {"code-length code twice the space", {1, 1, 1, 1}},
        };
        for (const auto& [name, ls] : bad) {
            std::vector<int> cl(19, 0);
            for (std::size_t i = 0; i < ls.size(); ++i) cl[i] = ls[i];
            BitWriter w;
            w.Bits(1, 1), w.Bits(2, 2);
            DynamicHeader(w, 0, 0, cl, {});
            for (int i = 0; i < 40; ++i) w.Bits(0, 8);
            cases.push_back({name, w.Done(), {}, true, false});
        }
    }
    {
        // Over-full literal/length code (three codes of one bit).
        std::vector<int> lit(257, 0);
        lit[0] = 1, lit[1] = 1, lit[256] = 1;
        BitWriter w;
        Dynamic block(w, true, lit, {1});
        (void)block;
        for (int i = 0; i < 8; ++i) w.Bits(0, 8);
        cases.push_back({"literal code over-full", w.Done(), {}, true, false});
    }
    {
        std::vector<int> lit(258, 0);
        lit['A'] = 1, lit[256] = 2, lit[257] = 2;
        BitWriter w;
        Dynamic block(w, true, lit, {1});
        block.Sym(w, 'A'), block.Sym(w, 257), w.Code(block.distCodes[0], 1), block.Sym(w, 256);
        cases.push_back(
            {"one distance code of one bit", w.Done(), Str("AAAA"), false, true, (std::int64_t)w.bitCount()});
    }
    {
        // 138 zeros twice where 258 lengths are announced.
        BitWriter w;
        w.Bits(1, 1), w.Bits(2, 2);
        DynamicHeader(w, 0, 0, FullClLengths(), {{18, 127}, {18, 127}});
        cases.push_back({"repeat past the announced lengths", w.Done(), {}, true, false});
    }
    {
        // Lengths 1..14 for a..n, 15 for o and end-of-block: 15-bit codes.
        std::vector<int> lit(257, 0);
        for (int i = 0; i < 14; ++i) lit['a' + i] = i + 1;
        lit['o'] = 15, lit[256] = 15;
        BitWriter w;
        Dynamic block(w, true, lit, {0});
        block.Sym(w, 'o'), block.Sym(w, 'n'), block.Sym(w, 'a'), block.Sym(w, 'i'), block.Sym(w, 256);
        cases.push_back({"fifteen-bit codes", w.Done(), Str("onai"), false, true});
    }
    {
        // A literal code whose one code is a 12-bit end-of-block. A 1 after
        // eight 0 bits leaves that code where the 8-bit table has sent the
        // walk into the tree: the unfilled tree slot is literal 0, 9 bits.
        // With one such literal the end-of-block, taken bit by bit, ends on
        // a byte boundary; with two it does not.
        for (int zeros = 1; zeros <= 2; ++zeros) {
            std::vector<int> lit(257, 0);
            lit[256] = 12;
            BitWriter w;
            Dynamic block(w, true, lit, {0});
            for (int i = 0; i < zeros; ++i) w.Bits(0, 8), w.Bits(1, 1);
            block.Sym(w, 256);
            cases.push_back({"lone 12-bit end-of-block, unfilled tree slot x" + std::to_string(zeros), w.Done(),
                             Bytes(zeros, 0), false, false, (std::int64_t)w.bitCount()});
            cases.back().oneByteAhead = w.bitCount() % 8 == 0;
            EXPECT_EQ(cases.back().oneByteAhead, zeros == 1) << "the test's stream is wrong";
        }
    }
    {
        // One distance code, symbol 0 of 10 bits. Its 10 zero bits, a
        // pattern off its first 8 bits (the 8-bit table's filler: symbol 0,
        // dropped as 8 bits and 2) and one off its 9th bit (an unfilled tree
        // slot: symbol 0 after 9 bits) all give distance 1.
        std::vector<int> lit(258, 0);
        lit['A'] = 1, lit[256] = 2, lit[257] = 2;
        BitWriter w;
        Dynamic block(w, true, lit, {10});
        block.Sym(w, 'A');
        block.Sym(w, 257), w.Bits(0, 10);
        block.Sym(w, 257), w.Bits(0x3FF, 10);
        block.Sym(w, 257), w.Bits(0, 8), w.Bits(1, 1);
        block.Sym(w, 256);
        cases.push_back({"lone 10-bit distance code and its fillers", w.Done(), Bytes(10, 'A'), false, false,
                         (std::int64_t)w.bitCount()});
    }
    {
        // Stored data that fills the window and goes on past its end.
        const Bytes data = RandomBytes(40000, 1);
        BitWriter w;
        StoredBlock(w, true, data);
        cases.push_back(
            {"stored block across the window's end", w.Done(), data, false, true, (std::int64_t)w.bitCount()});
    }
    {
        // A match ending 257 bytes past the window's end; later matches
        // reach back across the window's start into those bytes.
        Bytes expect = RandomBytes(32766, 2);
        BitWriter w;
        StoredBlock(w, false, expect);
        w.Bits(1, 1), w.Bits(1, 2);
        auto match = [&](std::uint32_t len, std::uint32_t dist) {
            FixedMatch(w, len, dist);
            for (std::uint32_t i = 0; i < len; ++i) expect.push_back(expect[expect.size() - dist]);
        };
        auto literal = [&](std::uint8_t b) {
            FixedLiteral(w, b);
            expect.push_back(b);
        };
        literal(0x11);
        match(258, 1);  // ends at the window's end + 257
        match(10, 300);
        literal(0x22);
        match(20, 15);      // 5 bytes before the window's start, then 15 after
        match(200, 32768);  // the whole window back
        FixedLiteral(w, 256);
        cases.push_back({"matches past the window's end and back across its start", w.Done(), expect, false, true,
                         (std::int64_t)w.bitCount()});
    }
    return cases;
}

DecodePlan Plan(int which) {
    DecodePlan p;
    p.outCap = 1u << 20;  // far above every case's output
    if (which == 1) p.inPiece = [] { return 1u; };
    if (which == 2) p.outRoom = [] { return 1u; };
    if (which == 3) {
        p.inPiece = RandomSizes(3, 1, 40);
        p.outRoom = RandomSizes(4, 1, 5000);
        p.oddWork = true;
    }
    return p;
}

TEST(InflateEdge, HandMadeStreams) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        if (c.zlibAgrees) {
            bool ok = false;
            const Bytes z = ZlibInflate(c.stream, &ok);
            ASSERT_TRUE(ok);
            ASSERT_TRUE(z == c.expected) << "the test's stream is wrong";
        }
        if (c.zlibRefuses) {
            EXPECT_EQ(ZlibResult(c.stream), Z_DATA_ERROR);
        }
        for (int which = 0; which < 4; ++which) {
            SCOPED_TRACE(which);
            const DecodeOutcome r = DecodeStream(c.stream, Plan(which));
            ASSERT_EQ(r.fault, "");
            ASSERT_TRUE(r.ended);
            EXPECT_EQ(r.output.size(), c.expected.size());
            EXPECT_TRUE(r.output == c.expected);
        }

        // In one call with junk behind the stream: a corrupt stream reports
        // all of it consumed, a good one only what the reader took, two
        // bytes ahead of its last bit.
        if (!c.padded) continue;
        Bytes padded = c.stream;
        padded.insert(padded.end(), 6, 0xEE);
        WorkArea area(false);
        Bytes out(65535);
        std::uint32_t in = static_cast<std::uint32_t>(padded.size());
        std::uint32_t room = 65535;
        ASSERT_EQ(InflateChunk(padded.data(), 0, &in, out.data(), 0, &room, area.work, 1), -1);
        EXPECT_EQ(room, c.expected.size());
        if (c.corrupt) {
            EXPECT_EQ(in, padded.size());
        } else {
            EXPECT_LT(in, padded.size());
        }
        if (c.endBits >= 0) {
            EXPECT_EQ(in, c.endBits / 8 + (c.oneByteAhead ? 1 : 2));
        }
    }
}

// Cut short under finalInput: zero bytes are taken and not counted.
TEST(InflateEdge, ZeroBytesPastTheEndAreNotCounted) {
    BitWriter w;
    w.Bits(1, 1), w.Bits(1, 2);
    FixedLiteral(w, 'A'), FixedLiteral(w, 256);  // 18 bits: the reader wants a fourth byte
    const Bytes stream = w.Done();
    ASSERT_EQ(stream.size(), 3u);
    WorkArea area(true);
    Bytes out(100);
    std::uint32_t in = 3, room = 100;
    EXPECT_EQ(InflateChunk(stream.data(), 0, &in, out.data(), 0, &room, area.work, 1), -1);
    EXPECT_EQ(in, 3u);
    EXPECT_EQ(room, 1u);
    EXPECT_EQ(out[0], 'A');
}

TEST(InflateEdge, CallsOutsideTheRulesStaySafe) {
    BitWriter w;
    w.Bits(1, 1), w.Bits(1, 2);
    FixedLiteral(w, 'A'), FixedLiteral(w, 256);
    Bytes stream = w.Done();
    stream.resize(5);
    WorkArea area(false);
    Bytes out(100);
    std::uint32_t in = 2, room = 100;
    EXPECT_EQ(InflateChunk(stream.data(), 0, &in, out.data(), 0, &room, area.work, 0), 0);
    EXPECT_EQ(in, 2u);
    // No input after a request for input: asks again, takes nothing.
    in = 0, room = 100;
    EXPECT_EQ(InflateChunk(stream.data(), 2, &in, out.data(), 0, &room, area.work, 0), 0);
    EXPECT_EQ(in, 0u);
    EXPECT_EQ(room, 0u);
    in = 3, room = 100;
    EXPECT_EQ(InflateChunk(stream.data(), 2, &in, out.data(), 0, &room, area.work, 1), -1);
    EXPECT_EQ(room, 1u);
    // After the end: nothing read or written.
    for (int i = 0; i < 3; ++i) {
        in = 3, room = 100;
        EXPECT_EQ(InflateChunk(stream.data(), 2, &in, out.data(), 0, &room, area.work, 1), -1);
        EXPECT_EQ(in, 0u);
        EXPECT_EQ(room, 0u);
    }
    // Reset makes the area usable again.
    InflateReset(area.work);
    in = 5, room = 100;
    EXPECT_EQ(InflateChunk(stream.data(), 0, &in, out.data(), 0, &room, area.work, 1), -1);
    EXPECT_EQ(room, 1u);
}

// A literal code whose only code is end-of-block: a 1 bit falls on an
// unfilled slot, which yields byte 0 for ever without taking bits, and every
// call still returns when its room is full.
TEST(InflateEdge, LoneEndOfBlockCodeReturnsAtEveryFullRoom) {
    std::vector<int> lit(257, 0);
    lit[256] = 1;
    BitWriter w;
    Dynamic block(w, true, lit, {0});
    w.Bits(1, 1);
    const Bytes stream = w.Done();
    WorkArea area(false);
    Bytes out(40000, 0x55);
    std::uint64_t consumed = 0;
    for (int call = 0; call < 4; ++call) {
        std::uint32_t in = static_cast<std::uint32_t>(stream.size() - consumed), room = 40000;
        ASSERT_EQ(
            InflateChunk(stream.data(), static_cast<std::uint32_t>(consumed), &in, out.data(), 0, &room, area.work, 1),
            0);
        consumed += in;
        ASSERT_EQ(room, 40000u);
        for (auto b : out) ASSERT_EQ(b, 0);
        std::fill(out.begin(), out.end(), 0x55);
    }
}

// The decoder stays inside its block: InflateReset zeroes one run of bytes
// that starts at the block's first even address and ends inside the block
// InflateStateSize() gives, and decoding (stored data, literals, a long match
// from far back) writes nothing outside that run, whether the block starts
// at an even or an odd address.
TEST(InflateEdge, StateStaysInsideItsBlock) {
    const Bytes data = RandomBytes(70000, 9);
    BitWriter w;
    StoredBlock(w, false, Bytes(data.begin(), data.begin() + 50000));
    w.Bits(1, 1), w.Bits(1, 2);
    for (int i = 0; i < 3000; ++i) FixedLiteral(w, data[i]);
    FixedMatch(w, 258, 30000);
    FixedLiteral(w, 256);
    const Bytes stream = w.Done();
    const std::size_t size = InflateStateSize();
    for (int odd = 0; odd < 2; ++odd) {
        SCOPED_TRACE(odd ? "odd start" : "even start");
        Bytes guarded(size + 16, 0xA5);  // 8 guard bytes each side of the block
        std::uint8_t* start = guarded.data() + 8 + odd;
        const std::size_t blockAt = start - guarded.data();
        const std::size_t evenAt = blockAt + (reinterpret_cast<std::uintptr_t>(start) & 1);
        InflateReset(start);
        std::size_t first = guarded.size(), last = 0;
        for (std::size_t i = 0; i < guarded.size(); ++i) {
            if (guarded[i] != 0xA5) first = std::min(first, i), last = i;
        }
        ASSERT_EQ(first, evenAt);
        ASSERT_LT(last, blockAt + size);
        for (std::size_t i = first; i <= last; ++i) ASSERT_EQ(guarded[i], 0) << "byte " << i;
        Bytes out(65535);
        std::uint32_t in, room;
        std::uint64_t total = 0;
        std::int16_t rc;
        std::uint32_t at = 0;
        do {
            in = static_cast<std::uint32_t>(stream.size()) - at;
            room = 1000;
            rc = InflateChunk(stream.data(), at, &in, out.data(), 0, &room, start, 1);
            at += in;
            total += room;
        } while (rc == 0);
        EXPECT_EQ(total, 50000u + 3000u + 258u);
        for (std::size_t i = 0; i < guarded.size(); ++i) {
            if (i >= first && i <= last) continue;
            ASSERT_EQ(guarded[i], 0xA5) << "byte " << i;
        }
    }
}

}  // namespace

namespace {

// Copy-out happens exactly when the window is full (stored data), or with
// the overrun of the match that passed its end.
TEST(InflateEdge, BurstsAtTheWindowsEnd) {
    const std::pair<const char*, std::uint32_t> want[] = {
        {"stored block across the window's end", 32768u},
        {"matches past the window's end and back across its start", 32768u + 257u},
    };
    for (const auto& [name, burst] : want) {
        for (const auto& c : Cases()) {
            if (c.name != name) continue;
            SCOPED_TRACE(c.name);
            DecodePlan plan;
            plan.inPiece = [] { return 1u; };
            const DecodeOutcome r = DecodeStream(c.stream, plan);
            ASSERT_EQ(r.fault, "");
            std::vector<std::uint32_t> bursts;
            for (auto n : r.produced)
                if (n) bursts.push_back(n);
            ASSERT_EQ(bursts.size(), 2u);
            EXPECT_EQ(bursts[0], burst);
            EXPECT_EQ(bursts[0] + bursts[1], c.expected.size());
        }
    }
}

}  // namespace
