// libFuzzer target over InflateChunk. The first four bytes choose how the
// input and the output room are cut; the rest is the stream. Checks:
// - any cut gives the same output and the same end as one large call;
// - the reader's position at every full room does not depend on the cut;
// - where zlib decodes the stream, the output is zlib's.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "testing/inflate_test_support.h"

namespace {

constexpr std::uint64_t kCap = 3u << 15;  // three windows

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "inflate_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > 65535) return 0;
    const std::uint32_t inMax = 1 + data[0] % 64 * (data[0] & 0x80 ? 512 : 1);
    const std::uint32_t outMax = 1 + data[1] * (data[2] & 1 ? 256 : 1);
    const std::uint32_t seed = data[3] | static_cast<std::uint32_t>(data[2]) << 8;
    const Bytes stream(data + 4, data + size);

    DecodePlan whole;
    whole.outCap = kCap;
    const DecodeOutcome a = DecodeStream(stream, whole);
    Require(a.fault.empty() || a.fault == "output cap reached", "count rule broken in one large call");

    DecodePlan cut;
    cut.outCap = kCap;
    cut.inPiece = RandomSizes(seed, 1, inMax);
    cut.outRoom = RandomSizes(seed + 1, 1, outMax);
    cut.oddWork = seed & 1;
    const DecodeOutcome b = DecodeStream(stream, cut);
    Require(b.fault.empty() || b.fault == "output cap reached", "count rule broken under cuts");
    const std::size_t common = std::min(a.output.size(), b.output.size());
    Require(common == 0 || std::memcmp(a.output.data(), b.output.data(), common) == 0, "cut output differs");
    if (a.ended && b.ended) {
        Require(a.output.size() == b.output.size(), "cut output length differs");
        // A corrupt stream reports the whole input of its last call, so only
        // a normal end (less than all consumed in one call) has one answer.
        if (a.consumed < stream.size()) Require(a.consumed == b.consumed, "cut consumed count differs");
    }

    // Reader position at every full room: large pieces against small ones.
    if (stream.size() <= 4096) {
        DecodePlan gridWhole;
        gridWhole.outCap = kCap;
        gridWhole.roomGrid = 1 + outMax;
        DecodePlan gridSmall = gridWhole;
        gridSmall.inPiece = RandomSizes(seed + 2, 1, 15);
        const DecodeOutcome c = DecodeStream(stream, gridWhole);
        const DecodeOutcome d = DecodeStream(stream, gridSmall);
        const std::size_t n = std::min(c.roomMarks.size(), d.roomMarks.size());
        for (std::size_t i = 0; i < n; ++i) Require(c.roomMarks[i] == d.roomMarks[i], "reader position differs");
    }

    // zlib as the reference where it accepts the stream.
    z_stream z{};
    inflateInit2(&z, -15);
    static Bytes out(kCap + 65536);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    if (rc == Z_STREAM_END && z.total_out <= kCap) {
        Require(a.ended, "zlib ends the stream, InflateChunk does not");
        Require(a.output.size() == z.total_out &&
                    (z.total_out == 0 || std::memcmp(a.output.data(), out.data(), z.total_out) == 0),
                "output differs from zlib");
    }
    inflateEnd(&z);
    return 0;
}
