// Decoding throughput of InflateChunk against zlib's inflate, the way the
// extractor drives it: 65,000-byte input chunks, 65,000 bytes of output room
// per call, a running CRC-32 over the output.
//
//   inflate_bench FILE [ROUNDS]
//
// FILE is compressed here with zlib at level 6 as raw Deflate; both decoders
// then run over the same stream, ROUNDS times each (best time counts).
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "codec/crc32.h"
#include "codec/inflate.h"

namespace {

constexpr std::uint32_t kChunk = 65000;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

bool ReadFile(const char* path, std::vector<std::uint8_t>* data) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::uint8_t buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data->insert(data->end(), buf, buf + n);
    std::fclose(f);
    return true;
}

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Returns the finished CRC-32 and the output size.
std::uint32_t DecodeOurs(const std::vector<std::uint8_t>& stream, std::uint64_t* size) {
    std::unique_ptr<std::uint8_t[]> work(new std::uint8_t[InflateStateSize()]);
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[kChunk]);
    InflateReset(work.get());
    std::uint32_t crc = 0xFFFFFFFFu;
    std::uint64_t total = 0;
    std::size_t pos = 0;
    for (;;) {
        const std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::size_t>(kChunk, stream.size() - pos));
        const bool final = pos + piece == stream.size();
        std::uint32_t offset = 0;
        std::int16_t rc;
        do {
            std::uint32_t in = piece - offset;
            std::uint32_t room = kChunk;
            rc = InflateChunk(stream.data() + pos, offset, &in, out.get(), 0, &room, work.get(), final);
            offset += in;
            crc = Crc32Update(crc, room, out.get());
            total += room;
        } while (rc == 0 && (offset < piece || final));
        pos += piece;
        if (rc != 0) break;
    }
    *size = total;
    return ~crc;
}

std::uint32_t DecodeZlib(const std::vector<std::uint8_t>& stream, std::uint64_t* size) {
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[kChunk]);
    z_stream z{};
    inflateInit2(&z, -15);
    uLong crc = crc32(0, nullptr, 0);
    std::size_t pos = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        const std::uint32_t piece = static_cast<std::uint32_t>(std::min<std::size_t>(kChunk, stream.size() - pos));
        z.next_in = const_cast<Bytef*>(stream.data() + pos);
        z.avail_in = piece;
        pos += piece;
        do {
            z.next_out = out.get();
            z.avail_out = kChunk;
            rc = inflate(&z, Z_NO_FLUSH);
            crc = crc32(crc, out.get(), kChunk - z.avail_out);
        } while (rc == Z_OK && z.avail_out == 0);
        if (piece == 0) break;
    }
    *size = z.total_out;
    inflateEnd(&z);
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: inflate_bench FILE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<std::uint8_t> data;
    if (!ReadFile(argv[1], &data)) {
        std::fprintf(stderr, "inflate_bench: cannot read %s\n", argv[1]);
        return 2;
    }
    const std::uint32_t expected = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    auto t0 = Clock::now();
    const std::vector<std::uint8_t> stream = Compress(data);
    std::printf("corpus: %.1f MB, compressed at level 6 to %.1f MB in %.1f s\n", data.size() / 1e6, stream.size() / 1e6,
                Seconds(t0, Clock::now()));

    double best[2] = {1e30, 1e30};
    for (int r = 0; r < rounds; ++r) {
        for (int which = 0; which < 2; ++which) {
            std::uint64_t size = 0;
            t0 = Clock::now();
            const std::uint32_t crc = which == 0 ? DecodeOurs(stream, &size) : DecodeZlib(stream, &size);
            const double t = Seconds(t0, Clock::now());
            if (crc != expected || size != data.size()) {
                std::fprintf(stderr, "inflate_bench: %s decoded wrongly (%llu bytes, crc %08x, want %08x)\n",
                             which == 0 ? "InflateChunk" : "zlib", static_cast<unsigned long long>(size), crc,
                             expected);
                return 1;
            }
            if (t < best[which]) best[which] = t;
        }
    }
    const double ours = data.size() / 1e6 / best[0];
    const double zlib = data.size() / 1e6 / best[1];
    std::printf("InflateChunk + Crc32Update: %7.1f MB/s\n", ours);
    std::printf("zlib inflate + crc32:       %7.1f MB/s (zlib %s)\n", zlib, zlibVersion());
    std::printf("ratio: %.2f\n", ours / zlib);
    return 0;
}
