// Deflate on worker threads: every file is cut into pieces of 1 MiB that
// continue one stream, compressed through zlib a bounded amount ahead of the
// writer, which takes them in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/dir_walker.h"

constexpr std::uint32_t kPieceSize = 1u << 20;  // large files are split into pieces

// A piece of one input, and what a worker made of it.
struct Piece {
    std::size_t input = 0;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    bool last = false;
    // Filled by a worker.
    std::vector<std::uint8_t> data;
    std::uint32_t crc = 0;
    bool stored = false;  // the data is the raw bytes
    std::string error;
    bool done = false;
};

class Compressor {
public:
    // Starts `threads` workers (0: one per processor) on the inputs' pieces.
    Compressor(const std::vector<ZipInput>& inputs, int level, unsigned threads);
    ~Compressor();

    // Index of the first piece of input i (which has data).
    std::size_t FirstPiece(std::size_t i) const { return firstPiece_[i]; }

    // Waits for piece k; the caller owns its data until Release.
    Piece& Wait(std::size_t k);
    // The writer is done with piece k: workers may move on.
    void Release(std::size_t k);

private:
    void Work();

    const std::vector<ZipInput>& inputs_;
    int level_;
    std::vector<Piece> pieces_;
    std::vector<std::size_t> firstPiece_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::uint64_t> startByte_{0};  // input bytes before each piece
    std::size_t next_ = 0, released_ = 0;
    bool stop_ = false;
};
