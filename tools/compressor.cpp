#include "tools/compressor.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "format/zip_rules.h"
#include "tools/file_io.h"

namespace {

constexpr std::uint32_t kDictionary = 32768;
// Buffers above this size are mapped and unmapped by the allocator, so that
// what a worker frees goes back to the system at once.
constexpr int kMapThreshold = 256 << 10;
constexpr std::size_t kKeptBuffer = 128 << 10;
constexpr int kArenas = 2;

// A worker's buffer: kept between pieces for small files; anything larger
// is taken for the one piece and given back at once.
struct Buffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    std::uint8_t* Take(std::size_t n) {
        std::size_t want = n <= kKeptBuffer ? kKeptBuffer : n;
        if (size != want) {
            bytes.reset(new std::uint8_t[want]);
            size = want;
        }
        return bytes.get();
    }
    void Done() {
        if (size > kKeptBuffer) {
            bytes.reset();
            size = 0;
        }
    }
};

// What a worker keeps between pieces: its compressors, made when first
// used, and its input and output buffers.
struct WorkerState {
    libdeflate_compressor* whole = nullptr;
    z_stream zs{};
    bool zlibReady = false;
    Buffer in, out;
    ~WorkerState() {
        if (whole) libdeflate_free_compressor(whole);
        if (zlibReady) deflateEnd(&zs);
    }
};

// The libdeflate level for a level of 1 to 9 (as zlib counts them). Its
// level 6 comes within 0.3 % of zlib's 9 at less than half the time (and
// the archive stays smaller than Info-ZIP's at -9, which adds extra fields
// to every entry); each level above costs a quarter to a half more time
// for a tenth of a percent, so 6 is as far as it goes.
int LibdeflateLevel(int level) { return std::min(level, 6); }

bool IsWhole(const Piece& p) { return p.offset == 0 && p.last; }

// Bytes a piece may hold while it is compressed: its input with the
// dictionary before it, and its output.
std::uint64_t WorkBytes(const Piece& p) {
    std::uint64_t dict = std::min<std::uint64_t>(p.offset, kDictionary);
    std::uint64_t out = IsWhole(p) ? p.length : deflateBound(nullptr, p.length) + 64;
    return dict + p.length + out;
}

// A file in one piece through libdeflate: stored when Deflate does not
// shrink it (the output room is one byte short of the input).
void CompressWhole(WorkerState* w, int level, const std::uint8_t* raw, Piece& p) {
    if (level > 0 && p.length > 1) {
        if (!w->whole) w->whole = libdeflate_alloc_compressor(LibdeflateLevel(level));
        if (!w->whole) {
            p.error = "libdeflate could not start";
            return;
        }
        std::uint8_t* out = w->out.Take(p.length - 1);
        std::size_t n = libdeflate_deflate_compress(w->whole, raw, p.length, out, p.length - 1);
        if (n != 0) {
            p.data.assign(out, out + n);
            return;
        }
    }
    p.data.assign(raw, raw + p.length);
    p.stored = true;
}

// A piece of a large file through zlib, with the 32 KiB before it as the
// dictionary, so that the pieces continue one stream.
void CompressPart(WorkerState* w, int level, const std::uint8_t* raw, std::uint32_t dict, Piece& p) {
    z_stream* zs = &w->zs;
    const std::uint8_t* bytes = raw + dict;
    if (level == 0) {
        p.data.assign(bytes, bytes + p.length);
        p.stored = true;
        return;
    }
    if (!w->zlibReady) w->zlibReady = deflateInit2(zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (!w->zlibReady || deflateReset(zs) != Z_OK || (dict && deflateSetDictionary(zs, raw, dict) != Z_OK)) {
        p.error = "zlib could not start";
        return;
    }
    std::size_t room = deflateBound(zs, p.length) + 64;
    std::uint8_t* out = w->out.Take(room);
    zs->next_in = const_cast<Bytef*>(bytes);
    zs->avail_in = p.length;
    zs->next_out = out;
    zs->avail_out = static_cast<uInt>(room);
    // The bound holds the whole piece and its flush: one call does it.
    int rc = deflate(zs, p.last ? Z_FINISH : Z_SYNC_FLUSH);
    bool finished = p.last ? rc == Z_STREAM_END : (rc == Z_OK && zs->avail_in == 0 && zs->avail_out > 0);
    if (!finished) {
        p.error = "zlib failed";
        return;
    }
    p.data.assign(out, out + (room - zs->avail_out));
}

// Reads piece `p` of input `in` and compresses it at `level` (0 stores).
void CompressPiece(const ZipInput& in, int level, WorkerState* w, Piece& p) {
    std::uint32_t dict = static_cast<std::uint32_t>(std::min<std::uint64_t>(p.offset, kDictionary));
    std::uint8_t* raw = w->in.Take(dict + p.length);
    int fd = open(in.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        p.error = ErrnoText(Quoted(in.name) + ": cannot open");
        return;
    }
    bool ok = ReadAt(fd, p.offset - dict, raw, dict + p.length);
    close(fd);
    if (!ok) {
        p.error = Quoted(in.name) + ": cannot read it whole (did it change while being zipped?)";
        return;
    }
    p.crc = libdeflate_crc32(0, raw + dict, p.length);
    if (IsWhole(p))
        CompressWhole(w, level, raw, p);
    else
        CompressPart(w, level, raw, dict, p);
    w->in.Done();
    w->out.Done();
    if (!p.error.empty()) p.error = Quoted(in.name) + ": " + p.error;
}

}  // namespace

Compressor::Compressor(const std::vector<ZipInput>& inputs, int level, unsigned threads)
    : inputs_(inputs), level_(level) {
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    // Outputs are made by the workers and freed by the writer: with an
    // arena per worker, each would keep its own high-water mark.
    mallopt(M_ARENA_MAX, kArenas);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const ZipInput& in = inputs[i];
        if (in.directory || in.size == 0) continue;
        firstPiece_.resize(i + 1, pieces_.size());
        firstPiece_[i] = pieces_.size();
        std::uint64_t step = in.size <= kWholeFileLimit ? in.size : kPieceSize;
        for (std::uint64_t off = 0; off < in.size; off += step) {
            Piece p;
            p.input = i;
            p.offset = off;
            p.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(step, in.size - off));
            p.last = off + p.length == in.size;
            pieces_.push_back(std::move(p));
        }
    }
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { Work(); });
}

Compressor::~Compressor() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
}

std::size_t Compressor::PieceCount(std::size_t i) const {
    std::uint64_t size = inputs_[i].size;
    return size <= kWholeFileLimit ? 1 : static_cast<std::size_t>((size + kPieceSize - 1) / kPieceSize);
}

Piece& Compressor::Wait(std::size_t k) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pieces_[k].done; });
    return pieces_[k];
}

void Compressor::Release(std::size_t k) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::uint8_t>().swap(pieces_[k].data);
        held_ -= pieces_[k].held;
        pieces_[k].held = 0;
        released_ = k + 1;
    }
    wake_.notify_one();  // a worker that takes a piece wakes the next one
}

void Compressor::Work() {
    WorkerState state;
    for (;;) {
        std::size_t k;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Pieces are taken in order, each when the budget has room for
            // it; the one the writer needs next goes ahead regardless.
            wake_.wait(lock, [&] {
                return stop_ || (next_ < pieces_.size() &&
                                 (next_ == released_ || held_ + WorkBytes(pieces_[next_]) <= kHeldBytes));
            });
            if (stop_ || next_ >= pieces_.size()) break;
            k = next_++;
            pieces_[k].held = WorkBytes(pieces_[k]);
            held_ += pieces_[k].held;
            if (next_ < pieces_.size() && held_ + WorkBytes(pieces_[next_]) <= kHeldBytes) wake_.notify_one();
        }
        Piece& p = pieces_[k];
        CompressPiece(inputs_[p.input], level_, &state, p);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only the output stays until the writer releases it.
            held_ -= p.held - p.data.size();
            p.held = p.data.size();
            p.done = true;
        }
        wake_.notify_one();
        done_.notify_one();  // only the writer waits for pieces
    }
}
