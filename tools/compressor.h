// Deflate on worker threads. A file of up to 8 MiB is compressed whole by
// libdeflate; a larger one is cut into pieces of 1 MiB that continue one
// zlib stream. Workers run ahead of the writer, which takes the pieces in
// order, only as far as a fixed budget of held bytes allows, so memory stays
// bounded whatever the tree. The output depends only on the input: neither
// the number of workers nor their timing changes a byte.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/dir_walker.h"

constexpr std::uint64_t kWholeFileLimit = 8u << 20;  // compressed whole up to this size
constexpr std::uint32_t kPieceSize = 1u << 20;       // the pieces of a larger file
// Input and output buffers of the pieces being compressed or waiting for
// the writer, at most (the piece the writer waits for may pass it alone).
constexpr std::uint64_t kHeldBytes = 16u << 20;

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
    std::uint64_t held = 0;  // bytes counted against the budget
};

class Compressor {
public:
    // Starts `threads` workers (0: one per processor) on the inputs' pieces.
    Compressor(const std::vector<ZipInput>& inputs, int level, unsigned threads);
    ~Compressor();

    // The pieces of input i (which has data): the first one's index, and
    // how many there are.
    std::size_t FirstPiece(std::size_t i) const { return firstPiece_[i]; }
    std::size_t PieceCount(std::size_t i) const;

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
    std::size_t next_ = 0, released_ = 0;
    std::uint64_t held_ = 0;  // bytes of pieces in work or not yet released
    bool stop_ = false;
};
