// The decoder against streams that zlib makes, under many ways of cutting
// the input and the output.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>

#include "testing/inflate_test_support.h"

namespace {

// Makes a raw deflate stream: the negative window bits (-15) keep the 32 KB window but drop the
// zlib header and trailer, so the result starts at the first block. Level and strategy are the
// caller's; the rest is the same for every stream.
Bytes Deflate(const Bytes& data, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    // deflateBound gives the worst case for these settings, which lets a single Z_FINISH call
    // below complete the stream. With a smaller buffer deflate would return Z_OK and leave the
    // stream cut short.
    Bytes out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // total_out has to be read before deflateEnd; the resize drops the unused tail so that the
    // size of the result is the length of the stream.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Word salad with many short repeats, so it yields plenty of matches. The same n and seed give the
// same bytes, because the output of mt19937 is fixed by the standard.
Bytes Text(std::size_t n, std::uint32_t seed) {
    static const char* words[] = {"the ",   "window ",         "archive ", "of ", "and ", "decoder\n",
                                  "block ", "Huffman ",        "stream, ", "a ",  "to ",  "extract ",
                                  "1995 ",  "{ return 0; }\n", "int ",     "  "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        const char* w = words[rng() % 16];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    // The loop stops at or past n, usually inside a word; the cut gives exactly n bytes.
    out.resize(n);
    return out;
}

Bytes Binary(std::size_t n, std::uint32_t seed) {
    // Record-like data: small integers, repeated headers, some noise.
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        const std::uint32_t v = rng() % 1000;
        // Braced initialisers are evaluated left to right, so the two rng() calls inside have a
        // fixed order. v is below 1000 and is stored low byte first: 999 becomes 0xE7, 0x03.
        const std::uint8_t rec[12] = {0x7F,
                                      'E',
                                      'L',
                                      'F',
                                      static_cast<std::uint8_t>(v),
                                      static_cast<std::uint8_t>(v >> 8),
                                      0,
                                      0,
                                      static_cast<std::uint8_t>(rng()),
                                      1,
                                      2,
                                      static_cast<std::uint8_t>(rng() % 4)};
        out.insert(out.end(), rec, rec + 12);
    }
    out.resize(n);
    return out;
}

// Near-uniform bytes that deflate can hardly shrink, which pushes zlib towards stored blocks and
// literals.
Bytes Random(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// Runs of 1 to 3000 equal bytes with values 0 to 2. Neighbouring runs can draw the same value and
// merge, so a run may exceed 3000. This favours long matches at distance one.
Bytes Runs(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) out.insert(out.end(), 1 + rng() % 3000, static_cast<std::uint8_t>(rng() % 3));
    out.resize(n);
    return out;
}

// Cycles through the four generators so that one stream has to change character along the way. A
// cycle is 56,000 bytes; for n = 180,000 three cycles give 168,000 and the next text part is cut
// after 12,000.
Bytes Mixed(std::size_t n, std::uint32_t seed) {
    Bytes out;
    for (std::uint32_t i = 0; out.size() < n; ++i) {
        // Adding i to the seed makes each part differ from the earlier parts of its kind.
        Bytes part = (i % 4 == 0)   ? Text(20000, seed + i)
                     : (i % 4 == 1) ? Random(9000, seed + i)
                     : (i % 4 == 2) ? Runs(15000, seed + i)
                                    : Binary(12000, seed + i);
        out.insert(out.end(), part.begin(), part.end());
    }
    out.resize(n);
    return out;
}

struct Sample {
    const char* name;
    Bytes data;
};

const std::vector<Sample>& Samples() {
    // Built once, on the first call, and shared by the tests that loop over it; the reference
    // stays valid until the program exits.
    static const std::vector<Sample> samples = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"text", Text(150000, 1)},
        {"binary", Binary(120000, 2)},
        {"random", Random(100000, 3)},
        {"runs", Runs(200000, 4)},
        {"mixed", Mixed(180000, 5)},
    };
    return samples;
}

struct Split {
    const char* name;
    DecodePlan plan;
};

// The ways to cut one stream, from a default plan to single bytes on either side. The random plans
// use seed to seed + 3, so input and output cuts are drawn from separate seeds and a failure can
// be repeated.
std::vector<Split> Splits(std::uint32_t seed) {
    std::vector<Split> s;
    s.push_back({"whole", {}});
    DecodePlan byteIn;
    byteIn.inPiece = [] { return 1u; };
    byteIn.oddWork = true;
    s.push_back({"one input byte per call", byteIn});
    DecodePlan byteOut;
    byteOut.outRoom = [] { return 1u; };
    s.push_back({"one byte of room per call", byteOut});
    DecodePlan random;
    random.inPiece = RandomSizes(seed, 1, 700);
    random.outRoom = RandomSizes(seed + 1, 1, 40000);
    random.oddWork = true;
    s.push_back({"random splits", random});
    DecodePlan large;
    large.inPiece = RandomSizes(seed + 2, 16, 65535);
    large.outRoom = RandomSizes(seed + 3, 20000, 65535);
    s.push_back({"random large splits", large});
    return s;
}

// Decodes one stream under every split and compares with the source. A failed ASSERT returns from
// this helper only, so the calling test goes on to its next stream. The stream's size serves as
// the seed, which keeps the cuts reproducible.
void ExpectDecodes(const Bytes& data, const Bytes& stream, const std::string& what) {
    for (auto& split : Splits(static_cast<std::uint32_t>(stream.size()))) {
        const DecodeOutcome r = DecodeStream(stream, split.plan);
        ASSERT_EQ(r.fault, "") << what << ", " << split.name;
        ASSERT_TRUE(r.ended) << what << ", " << split.name;
        ASSERT_EQ(r.output.size(), data.size()) << what << ", " << split.name;
        // Compared inside ASSERT_TRUE so that a mismatch doesn't print both buffers, which can
        // hold 200,000 bytes. The size check before it reports a length error with its numbers.
        ASSERT_TRUE(r.output == data) << what << ", " << split.name;
        ASSERT_LE(r.consumed, stream.size()) << what << ", " << split.name;
    }
}

TEST(InflateZlib, AllLevelsDecodeUnderEverySplit) {
    for (const auto& sample : Samples()) {
        // Level 0 makes zlib emit stored blocks only; the higher levels bring in Huffman codes and
        // matches.
        for (int level = 0; level <= 9; ++level) {
            const Bytes stream = Deflate(sample.data, level, Z_DEFAULT_STRATEGY);
            ExpectDecodes(sample.data, stream, std::string(sample.name) + " level " + std::to_string(level));
        }
    }
}

TEST(InflateZlib, AllStrategiesDecodeUnderEverySplit) {
    // Z_HUFFMAN_ONLY produces no matches, Z_RLE only matches at distance one, and Z_FIXED no
    // dynamic code tables, so each leans on a different part of the decoder.
    const std::pair<int, const char*> strategies[] = {
        {Z_FILTERED, "filtered"}, {Z_HUFFMAN_ONLY, "huffman only"}, {Z_RLE, "rle"}, {Z_FIXED, "fixed"}};
    for (const auto& sample : Samples()) {
        for (auto [strategy, name] : strategies) {
            for (int level : {1, 6, 9}) {
                const Bytes stream = Deflate(sample.data, level, strategy);
                ExpectDecodes(sample.data, stream,
                              std::string(sample.name) + " " + name + " level " + std::to_string(level));
            }
        }
    }
}

// Where the reader stands when output room runs out depends on the stream
// alone, not on how the input was cut (the quick path used for large pieces
// must hand back exactly the byte-at-a-time reader's position).
TEST(InflateZlib, ReaderPositionDoesNotDependOnInputCuts) {
    for (const auto& sample : Samples()) {
        for (int level : {1, 6, 9}) {
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_HUFFMAN_ONLY, Z_FIXED}) {
                const Bytes stream = Deflate(sample.data, level, strategy);
                // Grids well below the 32,768-byte window, equal to it, and 232 bytes above it.
                for (std::uint32_t grid : {1000u, 32768u, 33000u}) {
                    DecodePlan whole;
                    whole.roomGrid = grid;
                    DecodePlan small = whole;
                    small.inPiece = [] { return 15u; };  // never enough for the quick path
                    DecodePlan mixed = whole;
                    // Pieces of 1 to 200 bytes fall on both sides of the 15 used above, so this
                    // run can switch between the two readers within one stream.
                    mixed.inPiece = RandomSizes(grid, 1, 200);
                    const DecodeOutcome a = DecodeStream(stream, whole);
                    const DecodeOutcome b = DecodeStream(stream, small);
                    const DecodeOutcome c = DecodeStream(stream, mixed);
                    ASSERT_EQ(a.fault, "");
                    ASSERT_EQ(b.fault, "");
                    ASSERT_EQ(c.fault, "");
                    // Checked against the source for the first run only; the other two are tied to
                    // it through their marks and consumed counts.
                    ASSERT_TRUE(a.output == sample.data);
                    EXPECT_EQ(a.roomMarks, b.roomMarks) << sample.name << " level " << level << " grid " << grid;
                    EXPECT_EQ(a.roomMarks, c.roomMarks) << sample.name << " level " << level << " grid " << grid;
                    EXPECT_EQ(a.consumed, b.consumed);
                    EXPECT_EQ(a.consumed, c.consumed);
                }
            }
        }
    }
}

// The same at every window burst of long streams: each burst stops the
// quick path at an arbitrary bit, often right after a long code.
TEST(InflateZlib, ReaderPositionAtEveryBurstMatchesTheByteReader) {
    for (std::uint32_t seed = 0; seed < 4; ++seed) {
        const Bytes data = seed % 2 ? Mixed(1500000, seed) : Text(1500000, seed);
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_HUFFMAN_ONLY}) {
            const Bytes stream = Deflate(data, 6, strategy);
            // The second grid moves with the seed, from 32,769 to 32,772, so the stops fall at
            // different places in each stream.
            for (std::uint32_t grid : {32768u, 32769u + seed}) {
                DecodePlan whole;
                whole.roomGrid = grid;
                DecodePlan small = whole;
                small.inPiece = [] { return 15u; };
                const DecodeOutcome a = DecodeStream(stream, whole);
                const DecodeOutcome b = DecodeStream(stream, small);
                ASSERT_EQ(a.fault, "");
                ASSERT_EQ(b.fault, "");
                ASSERT_TRUE(a.output == data);
                // Guards against a comparison of two empty or short lists: 1,500,000 bytes hold 45
                // full grids of either size.
                ASSERT_GT(a.roomMarks.size(), 40u);
                EXPECT_EQ(a.roomMarks, b.roomMarks) << "seed " << seed << " grid " << grid;
            }
        }
    }
}

// Output leaves in window bursts: 32,768 bytes plus a match's overrun, and
// the rest at the end.
TEST(InflateZlib, OutputComesInWindowBursts) {
    const Bytes data = Mixed(300000, 9);
    const Bytes stream = Deflate(data, 6, Z_DEFAULT_STRATEGY);
    DecodePlan plan;
    plan.inPiece = RandomSizes(7, 1, 3000);
    const DecodeOutcome r = DecodeStream(stream, plan);
    ASSERT_EQ(r.fault, "");
    ASSERT_TRUE(r.output == data);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < r.produced.size(); ++i) {
        const std::uint32_t n = r.produced[i];
        total += n;
        // Calls without output are skipped, and so is the burst that completes the data, which may
        // be shorter. The total must be updated first for this test to recognise it.
        if (n == 0 || total == data.size()) continue;
        EXPECT_GE(n, 32768u) << "call " << i;
        // The longest match is 258 bytes. Begun with 32,767 bytes in the window, it ends at
        // 33,025, which is 32,768 + 257.
        EXPECT_LE(n, 32768u + 257u) << "call " << i;
    }
}

// A stream under 32,768 bytes: nothing before the call that decodes its last
// block; given whole without finalInput the call asks for more.
TEST(InflateZlib, ShortStreamWithoutFinalInputAsksForMore) {
    const Bytes data = Text(5000, 11);
    const Bytes stream = Deflate(data, 6, Z_DEFAULT_STRATEGY);
    WorkArea area(true);
    Bytes out(65000);
    // Both counts are passed by address and overwritten: in goes from bytes offered to bytes
    // consumed, room from space available to bytes produced. They must be set again before the
    // next call.
    std::uint32_t in = static_cast<std::uint32_t>(stream.size());
    std::uint32_t room = 65000;
    EXPECT_EQ(InflateChunk(stream.data(), 0, &in, out.data(), 0, &room, area.work, 0), 0);
    EXPECT_EQ(in, stream.size());
    EXPECT_EQ(room, 0u);
    // One byte from outside the stream, offered with the last argument set to 1. All 5000 bytes
    // come out of this second call, from what area.work kept of the first.
    const std::uint8_t extra[1] = {0x5A};
    in = 1;
    room = 65000;
    EXPECT_EQ(InflateChunk(extra, 0, &in, out.data(), 0, &room, area.work, 1), -1);
    // Fatal, because the next line uses room as an iterator offset into out.
    ASSERT_EQ(room, data.size());
    EXPECT_TRUE(Bytes(out.begin(), out.begin() + room) == data);
}

TEST(InflateZlib, OneByteOfRoomEndsWithAnEmptyCall) {
    const Bytes data = Text(3000, 12);
    const Bytes stream = Deflate(data, 6, Z_DEFAULT_STRATEGY);
    DecodePlan plan;
    // The 3000th byte fills its call's room, so the end of the stream is reported by one further
    // call: 3001 in all.
    plan.outRoom = [] { return 1u; };
    const DecodeOutcome r = DecodeStream(stream, plan);
    ASSERT_EQ(r.fault, "");
    ASSERT_TRUE(r.output == data);
    // Every call but the last produced its one byte; the last produced none.
    ASSERT_EQ(r.produced.size(), data.size() + 1);
    EXPECT_EQ(r.produced.back(), 0u);
}

}  // namespace
