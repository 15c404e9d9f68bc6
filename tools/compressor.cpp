#include "tools/compressor.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include "format/zip_rules.h"
#include "tools/file_io.h"

namespace {

constexpr std::uint32_t kDictionary = 32768;
constexpr std::uint64_t kWindowBytes = 64u << 20;  // input compressed ahead of the writer

// Reads piece `p` of input `in` and deflates it at `level` (0 stores) with
// the 32 KiB before it as the dictionary, so that the pieces continue one
// stream; `zs` is the worker's stream, `raw` its buffer.
void CompressPiece(const ZipInput& in, int level, z_stream* zs, bool ready, std::vector<std::uint8_t>* raw, Piece& p) {
    std::uint32_t dict = static_cast<std::uint32_t>(std::min<std::uint64_t>(p.offset, kDictionary));
    raw->resize(dict + p.length);
    int fd = open(in.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        p.error = ErrnoText(Quoted(in.name) + ": cannot open");
        return;
    }
    bool ok = ReadAt(fd, p.offset - dict, raw->data(), raw->size());
    close(fd);
    if (!ok) {
        p.error = Quoted(in.name) + ": cannot read it whole (did it change while being zipped?)";
        return;
    }
    const std::uint8_t* bytes = raw->data() + dict;
    p.crc = static_cast<std::uint32_t>(crc32(0, bytes, p.length));
    bool whole = p.offset == 0 && p.last;
    if (level > 0) {
        if (!ready || deflateReset(zs) != Z_OK || (dict && deflateSetDictionary(zs, raw->data(), dict) != Z_OK)) {
            p.error = Quoted(in.name) + ": zlib could not start";
            return;
        }
        p.data.resize(deflateBound(zs, p.length) + 64);
        zs->next_in = const_cast<Bytef*>(bytes);
        zs->avail_in = p.length;
        zs->next_out = p.data.data();
        zs->avail_out = static_cast<uInt>(p.data.size());
        int flush = p.last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            int rc = deflate(zs, flush);
            bool finished = p.last ? rc == Z_STREAM_END : (zs->avail_in == 0 && zs->avail_out > 0);
            if (finished) break;
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                p.error = Quoted(in.name) + ": zlib failed";
                return;
            }
            std::size_t used = p.data.size() - zs->avail_out;
            p.data.resize(p.data.size() * 2);
            zs->next_out = p.data.data() + used;
            zs->avail_out = static_cast<uInt>(p.data.size() - used);
        }
        p.data.resize(p.data.size() - zs->avail_out);
        // A file in one piece is stored when Deflate does not shrink it.
        if (!(whole && p.data.size() >= p.length)) return;
    }
    p.data.assign(bytes, bytes + p.length);
    p.stored = true;
}

}  // namespace

Compressor::Compressor(const std::vector<ZipInput>& inputs, int level, unsigned threads)
    : inputs_(inputs), level_(level) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const ZipInput& in = inputs[i];
        if (in.directory || in.size == 0) continue;
        firstPiece_.resize(i + 1, pieces_.size());
        firstPiece_[i] = pieces_.size();
        for (std::uint64_t off = 0; off < in.size; off += kPieceSize) {
            Piece p;
            p.input = i;
            p.offset = off;
            p.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPieceSize, in.size - off));
            p.last = off + p.length == in.size;
            pieces_.push_back(std::move(p));
            startByte_.push_back(startByte_.back() + pieces_.back().length);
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

Piece& Compressor::Wait(std::size_t k) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return pieces_[k].done; });
    return pieces_[k];
}

void Compressor::Release(std::size_t k) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::uint8_t>().swap(pieces_[k].data);
        released_ = k + 1;
    }
    wake_.notify_all();
}

void Compressor::Work() {
    z_stream zs{};
    bool ready = level_ > 0 && deflateInit2(&zs, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    std::vector<std::uint8_t> raw;
    for (;;) {
        std::size_t k;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Work ahead of the writer by a bounded amount of input.
            wake_.wait(lock, [&] {
                return stop_ || (next_ < pieces_.size() &&
                                 (next_ == released_ || startByte_[next_] - startByte_[released_] < kWindowBytes));
            });
            if (stop_ || next_ >= pieces_.size()) break;
            k = next_++;
        }
        Piece& p = pieces_[k];
        CompressPiece(inputs_[p.input], level_, &zs, ready, &raw, p);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            p.done = true;
        }
        done_.notify_all();
    }
    if (ready) deflateEnd(&zs);
}
