// Decoding and CRC-32 throughput of the codecs against zlib, libdeflate and
// ISA-L, the way the extractor drives the decoder: 65,000-byte input chunks,
// 65,000 bytes of output room per call, a running CRC-32 over the output.
//
//   inflate_bench FILE [ROUNDS]
//
// FILE is compressed here with zlib at level 6 as raw Deflate; every decoder
// then runs over the same stream once per round, the rounds interleaved so
// that a noisy machine slows all of them alike. Figures are medians over the
// rounds. Built with a baseline copy of the codecs (SFX_BENCH_BASELINE), the
// copy runs beside the current codecs in the same rounds.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/crc32.h"
#include "codec/inflate.h"

#ifdef SFX_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef SFX_BENCH_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

#ifdef SFX_BENCH_BASELINE
// The baseline copy, compiled with its public names prefixed.
std::uint32_t BaseCrc32Update(std::uint32_t crc, std::uint32_t count, const std::uint8_t* buffer);
// Gives the number of bytes DecodeSfx allocates as the work area for the baseline decoder.
std::uint32_t BaseInflateStateSize();
void BaseInflateReset(void* work);
// Has to keep the signature of InflateFn, so that DecodeSfx can drive this copy and the current
// one through the same loop.
std::int16_t BaseInflateChunk(const std::uint8_t* input, std::uint32_t inputOffset, std::uint32_t* inputCount,
                              std::uint8_t* output, std::uint32_t outputOffset, std::uint32_t* outputCount, void* work,
                              std::uint16_t finalInput);
#endif

namespace {

// Has to stay below 65,536: Crc32Update keeps only the low 16 bits of its count, so a block of
// 65,536 bytes would count as 0 and leave the register unchanged.
constexpr std::uint32_t kChunk = 65000;

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Appends to *data in pieces of up to 64 KiB, so the caller passes an empty vector. False means
// that the file could not be opened.
bool ReadFile(const char* path, Bytes* data) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::uint8_t buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data->insert(data->end(), buf, buf + n);
    std::fclose(f);
    return true;
}

Bytes Compress(const Bytes& data) {
    z_stream z{};
    // Negative window bits select raw Deflate with a 32 KiB window and no zlib header or trailer;
    // the decoders below are set up for the same form.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the parameters just set, so it is asked for after deflateInit2. With
    // that much room the single Z_FINISH call can write the whole stream, and total_out then trims
    // the vector to what was written.
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// What a decoder run gives back: the finished CRC-32 and the output size.
struct Result {
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

using InflateFn = std::int16_t (*)(const std::uint8_t*, std::uint32_t, std::uint32_t*, std::uint8_t*, std::uint32_t,
                                   std::uint32_t*, void*, std::uint16_t);
using CrcFn = std::uint32_t (*)(std::uint32_t, std::uint32_t, const std::uint8_t*);

// InflateChunk as the extraction step calls it.
Result DecodeSfx(const Bytes& stream, std::uint32_t stateSize, void (*reset)(void*), InflateFn inflate, CrcFn crcFn) {
    // The decoder's state lives here between calls. new leaves the bytes unset, so reset has to
    // run before the first inflate call.
    std::unique_ptr<std::uint8_t[]> work(new std::uint8_t[stateSize]);
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[kChunk]);
    reset(work.get());
    std::uint32_t crc = 0xFFFFFFFFu;
    Result r;
    std::size_t pos = 0;
    for (;;) {
        const std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::size_t>(kChunk, stream.size() - pos));
        // Set on the piece that reaches the end of the stream. A stream of 150,000 bytes goes in
        // as 65,000, 65,000 and 20,000, and only the third is final.
        const bool final = pos + piece == stream.size();
        std::uint32_t offset = 0;
        std::int16_t rc;
        // A piece is offered again from the new offset until it is used up. On the final piece
        // used-up input is not enough, since output may still be waiting, so there only a nonzero
        // return ends the loop.
        do {
            // Both counts go in as what is available and come back as what was consumed and
            // produced.
            std::uint32_t in = piece - offset;
            std::uint32_t room = kChunk;
            rc = inflate(stream.data() + pos, offset, &in, out.get(), 0, &room, work.get(), final);
            offset += in;
            // Each call writes from the start of out, so the bytes must enter the CRC before the
            // next call overwrites them.
            crc = crcFn(crc, room, out.get());
            r.size += room;
        } while (rc == 0 && (offset < piece || final));
        pos += piece;
        // End of stream and failure both stop the run here; the CRC and size checks in main tell
        // them apart. The final piece cannot leave the inner loop with rc at 0, so the outer loop
        // never starts again with pos at the end.
        if (rc != 0) break;
    }
    r.crc = ~crc;
    return r;
}

Result DecodeOurs(const Bytes& stream) {
    return DecodeSfx(stream, InflateStateSize(), InflateReset, InflateChunk, Crc32Update);
}

#ifdef SFX_BENCH_BASELINE
// Goes through the same driver as DecodeOurs, so a difference in time comes from the codecs and
// not from the loop around them.
Result DecodeBaseline(const Bytes& stream) {
    return DecodeSfx(stream, BaseInflateStateSize(), BaseInflateReset, BaseInflateChunk, BaseCrc32Update);
}
#endif

// zlib in the same chunks. Z_BUF_ERROR only says that no progress was
// possible: when the room fills exactly as an input piece runs out, the
// next call has nothing to do until the next piece comes.
Result DecodeZlib(const Bytes& stream) {
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[kChunk]);
    z_stream z{};
    inflateInit2(&z, -15);
    // zlib's crc32 does the initial and final complement itself. The running value starts at 0 and
    // is a finished CRC after each call, so nothing is inverted at the end of a good run.
    uLong crc = crc32(0, nullptr, 0);
    std::size_t pos = 0;
    int rc = Z_OK;
    while (rc == Z_OK || rc == Z_BUF_ERROR) {
        if (pos == stream.size()) break;  // input used up before the end: truncated
        const std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::size_t>(kChunk, stream.size() - pos));
        z.next_in = const_cast<Bytef*>(stream.data() + pos);
        z.avail_in = piece;
        pos += piece;
        // A full output buffer may mean that more is pending for this piece, so the call is
        // repeated with fresh room. Room left over means that zlib needs more input or has
        // stopped.
        do {
            z.next_out = out.get();
            z.avail_out = kChunk;
            rc = inflate(&z, Z_NO_FLUSH);
            crc = crc32(crc, out.get(), kChunk - z.avail_out);
        } while (rc == Z_OK && z.avail_out == 0);
    }
    Result r;
    r.size = z.total_out;
    // Without Z_STREAM_END the CRC is inverted, so a run that produced every byte but never saw
    // the end still fails the comparison in main.
    r.crc = rc == Z_STREAM_END ? static_cast<std::uint32_t>(crc) : ~static_cast<std::uint32_t>(crc);
    inflateEnd(&z);
    return r;
}

// Carries the register from block to block: 150,000 bytes are taken at 0, 65,000 and 130,000, the
// last block holding 20,000. Empty data gives ~0xFFFFFFFF, which is 0, as zlib does.
std::uint32_t CrcOurs(const Bytes& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t at = 0; at < data.size(); at += kChunk)
        crc = Crc32Update(crc, static_cast<std::uint32_t>(std::min<std::size_t>(kChunk, data.size() - at)),
                          data.data() + at);
    return ~crc;
}

#ifdef SFX_BENCH_BASELINE
std::uint32_t CrcBaseline(const Bytes& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t at = 0; at < data.size(); at += kChunk)
        crc = BaseCrc32Update(crc, static_cast<std::uint32_t>(std::min<std::size_t>(kChunk, data.size() - at)),
                              data.data() + at);
    return ~crc;
}
#endif

// Uses the same block size as CrcOurs, so that the cost per call weighs equally. The value passed
// on is already a finished CRC and needs no complement.
std::uint32_t CrcZlib(const Bytes& data) {
    uLong crc = crc32(0, nullptr, 0);
    for (std::size_t at = 0; at < data.size(); at += kChunk)
        crc = crc32(crc, data.data() + at, static_cast<uInt>(std::min<std::size_t>(kChunk, data.size() - at)));
    return static_cast<std::uint32_t>(crc);
}

#ifdef SFX_BENCH_LIBDEFLATE
// libdeflate has no streaming interface: the whole stream into one buffer
// (made and touched once, before the rounds).
Bytes wholeOutput;

// Needs wholeOutput to hold the full decoded size, which main arranges before the rounds. On
// failure the result keeps its zeros and fails the size check for any corpus that is not empty.
Result DecodeLibdeflate(const Bytes& stream) {
    Bytes& out = wholeOutput;
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::size_t actual = 0;
    Result r;
    if (libdeflate_deflate_decompress(d, stream.data(), stream.size(), out.data(), out.size(), &actual) ==
        LIBDEFLATE_SUCCESS) {
        r.size = actual;
        r.crc = libdeflate_crc32(0, out.data(), actual);
    }
    libdeflate_free_decompressor(d);
    return r;
}

// Like zlib's crc32, libdeflate_crc32 takes and returns finished CRCs, hence the start at 0.
std::uint32_t CrcLibdeflate(const Bytes& data) {
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < data.size(); at += kChunk)
        crc = libdeflate_crc32(crc, data.data() + at, std::min<std::size_t>(kChunk, data.size() - at));
    return crc;
}
#endif

#ifdef SFX_BENCH_ISAL
// ISA-L in the same chunks, its CRC-32 computed alongside (raw Deflate with
// the gzip CRC, no header or trailer).
Result DecodeIsal(const Bytes& stream) {
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[kChunk]);
    std::unique_ptr<inflate_state> st(new inflate_state);
    isal_inflate_init(st.get());
    st->crc_flag = ISAL_GZIP_NO_HDR;
    std::size_t pos = 0;
    Result r;
    int rc = ISAL_DECOMP_OK;
    // The return code alone does not show that the stream has ended; block_state does, so both are
    // tested.
    while (rc == ISAL_DECOMP_OK && st->block_state != ISAL_BLOCK_FINISH && pos < stream.size()) {
        const std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::size_t>(kChunk, stream.size() - pos));
        st->next_in = const_cast<std::uint8_t*>(stream.data() + pos);
        st->avail_in = piece;
        pos += piece;
        // Drains the piece as DecodeZlib does. The test for the finished state also covers output
        // that ends exactly as the buffer fills, where avail_out is 0 but nothing is left to
        // fetch.
        do {
            st->next_out = out.get();
            st->avail_out = kChunk;
            rc = isal_inflate(st.get());
        } while (rc == ISAL_DECOMP_OK && st->block_state != ISAL_BLOCK_FINISH && st->avail_out == 0);
    }
    r.size = st->total_out;
    // Inverted when the end was not reached, for the same reason as in DecodeZlib.
    r.crc = st->block_state == ISAL_BLOCK_FINISH ? st->crc : ~st->crc;
    return r;
}

// crc32_gzip_refl also complements internally, so it chains from 0.
std::uint32_t CrcIsal(const Bytes& data) {
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < data.size(); at += kChunk)
        crc = crc32_gzip_refl(crc, data.data() + at, std::min<std::size_t>(kChunk, data.size() - at));
    return crc;
}
#endif

// One row of the report. Exactly one of decode and crc is set, and main chooses between them by
// testing decode for null.
struct Contender {
    std::string name;
    std::string label;                   // for the line of ratios
    Result (*decode)(const Bytes&);      // inflate + CRC-32, or
    std::uint32_t (*crc)(const Bytes&);  // CRC-32 alone
    // One entry per round, in the order the rounds ran.
    std::vector<double> seconds;
};

// Takes a copy, so sorting leaves the caller's order alone. The vector must not be empty. Five
// rounds give v[2]; four give the mean of v[1] and v[2].
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

// Returns 2 for a missing argument or unreadable file, 1 as soon as a contender gives a wrong
// result, and 0 after the full report.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: inflate_bench FILE [ROUNDS]\n");
        return 2;
    }
    // atoi gives 0 for text that is not a number, and max raises that to 1, so Median always has
    // at least one time to work on.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    Bytes data;
    if (!ReadFile(argv[1], &data)) {
        std::fprintf(stderr, "inflate_bench: cannot read %s\n", argv[1]);
        return 2;
    }
    // Taken by zlib over the original file, so the codecs under test have no part in the value
    // they are checked against.
    const std::uint32_t expected = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    auto t0 = Clock::now();
    const Bytes stream = Compress(data);
    std::printf("corpus: %.1f MB, compressed at level 6 to %.1f MB in %.1f s; %d rounds, medians\n", data.size() / 1e6,
                stream.size() / 1e6, Seconds(t0, Clock::now()), rounds);

#ifdef SFX_BENCH_LIBDEFLATE
    wholeOutput.assign(data.size(), 0);
#endif
    // The order of the rows matters: zlibAt below is a fixed index, so zlib has to follow directly
    // after the sfxkit rows, and optional libraries come after it.
    std::vector<Contender> inflaters = {{"sfxkit InflateChunk + Crc32Update", "sfxkit", DecodeOurs, nullptr, {}}};
#ifdef SFX_BENCH_BASELINE
    inflaters.push_back({"sfxkit baseline", "baseline", DecodeBaseline, nullptr, {}});
#endif
    inflaters.push_back({std::string("zlib ") + zlibVersion() + " inflate + crc32", "zlib", DecodeZlib, nullptr, {}});
#ifdef SFX_BENCH_LIBDEFLATE
    inflaters.push_back({"libdeflate whole buffer + crc32", "libdeflate", DecodeLibdeflate, nullptr, {}});
#endif
#ifdef SFX_BENCH_ISAL
    inflaters.push_back({"ISA-L isal_inflate with crc", "ISA-L", DecodeIsal, nullptr, {}});
#endif
    // Same order as in inflaters, because one zlibAt serves both groups.
    std::vector<Contender> crcs = {{"sfxkit Crc32Update", "sfxkit", nullptr, CrcOurs, {}}};
#ifdef SFX_BENCH_BASELINE
    crcs.push_back({"sfxkit baseline", "baseline", nullptr, CrcBaseline, {}});
#endif
    crcs.push_back({"zlib crc32", "zlib", nullptr, CrcZlib, {}});
#ifdef SFX_BENCH_LIBDEFLATE
    crcs.push_back({"libdeflate_crc32", "libdeflate", nullptr, CrcLibdeflate, {}});
#endif
#ifdef SFX_BENCH_ISAL
    crcs.push_back({"ISA-L crc32_gzip_refl", "ISA-L", nullptr, CrcIsal, {}});
#endif

    for (int r = 0; r < rounds; ++r) {
        for (auto* group : {&inflaters, &crcs}) {
            for (auto& c : *group) {
                // Each decoder's setup and buffer allocation inside its function is timed too; the
                // check of the result falls after the clock has stopped.
                t0 = Clock::now();
                Result got;
                if (c.decode) {
                    got = c.decode(stream);
                } else {
                    got.crc = c.crc(data);
                    // A CRC-only contender produces no output, so the size is filled in to let the
                    // shared check below turn on the CRC alone.
                    got.size = data.size();
                }
                c.seconds.push_back(Seconds(t0, Clock::now()));
                if (got.crc != expected || got.size != data.size()) {
                    std::fprintf(stderr, "inflate_bench: %s decoded wrongly (%llu bytes, crc %08x, want %08x)\n",
                                 c.name.c_str(), static_cast<unsigned long long>(got.size), got.crc, expected);
                    return 1;
                }
            }
        }
    }

    // Pads the title to 40 columns, the two-space indent plus the 38-column name of each row. A
    // title of 36 characters gets 4 blanks, so titles must stay within 40.
    auto report = [&](const char* title, std::vector<Contender>& group, std::size_t zlibAt) {
        std::printf("%s%*sMB/s   vs zlib   (slowest..fastest round)\n", title,
                    static_cast<int>(40 - std::strlen(title)), "");
        const double zlib = data.size() / 1e6 / Median(group[zlibAt].seconds);
        for (auto& c : group) {
            const double mbs = data.size() / 1e6 / Median(c.seconds);
            // The longest time is the slowest round, so hi gives the lower speed and is printed
            // first: 100 MB in 0.5 s and 0.4 s prints as 200.0..250.0.
            const auto [lo, hi] = std::minmax_element(c.seconds.begin(), c.seconds.end());
            std::printf("  %-38s %8.1f   %5.2fx   (%.1f..%.1f)\n", c.name.c_str(), mbs, mbs / zlib,
                        data.size() / 1e6 / *hi, data.size() / 1e6 / *lo);
        }
    };
#ifdef SFX_BENCH_BASELINE
    // Rows 0 and 1 are the current codecs and the baseline.
    const std::size_t zlibAt = 2;
#else
    const std::size_t zlibAt = 1;
#endif
    report("inflate + CRC-32, 65,000-byte chunks", inflaters, zlibAt);
    report("CRC-32 alone, 65,000-byte blocks", crcs, zlibAt);

    // One line of ratios to zlib, every contender of both groups.
    auto ratio = [&](std::vector<Contender>& group, std::size_t i) {
        // Both sides handle the same bytes, so the inverse ratio of times is the ratio of speeds:
        // 0.50 s for zlib against 0.25 s prints as 2.00x.
        return Median(group[zlibAt].seconds) / Median(group[i].seconds);
    };
    std::printf("ratios to zlib: inflate + CRC-32");
    for (std::size_t i = 0; i < inflaters.size(); ++i)
        if (i != zlibAt) std::printf(" %s %.2fx", inflaters[i].label.c_str(), ratio(inflaters, i));
    std::printf("; CRC-32 alone");
    for (std::size_t i = 0; i < crcs.size(); ++i)
        if (i != zlibAt) std::printf(" %s %.2fx", crcs[i].label.c_str(), ratio(crcs, i));
    std::printf("\n");
    return 0;
}
