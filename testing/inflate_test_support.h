// Test driver for the decoder: feeds a stream in chosen pieces with chosen
// output room, as a caller following the calling rules would, and checks the
// counts of every call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec/inflate.h"

using Bytes = std::vector<std::uint8_t>;

struct DecodeOutcome {
    Bytes output;
    std::uint64_t consumed = 0;  // sum of the consumed counts
    bool ended = false;          // a call returned -1
    std::string fault;           // a broken count rule, empty if none
    // (output so far, input consumed so far) at every call that filled its room.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> roomMarks;
    std::vector<std::uint32_t> produced;  // per call
};

// A work area at an odd or even address.
struct WorkArea {
    explicit WorkArea(bool odd) : block(new std::uint8_t[InflateStateSize() + 1]), work(block.get() + (odd ? 1 : 0)) {
        InflateReset(work);
    }
    std::unique_ptr<std::uint8_t[]> block;
    void* work;
};

struct DecodePlan {
    std::function<std::uint32_t()> inPiece = [] { return 65000u; };  // sizes of input pieces
    std::function<std::uint32_t()> outRoom = [] { return 65000u; };  // room per call
    // Room so that every call stops at a multiple of this output position (0: off).
    std::uint32_t roomGrid = 0;
    std::uint64_t outCap = 64u << 20;
    bool oddWork = false;
};

inline DecodeOutcome DecodeStream(const Bytes& stream, const DecodePlan& plan = {}) {
    DecodeOutcome r;
    WorkArea area(plan.oddWork);
    std::size_t pos = 0;
    bool first = true;
    // The room is placed at the end of this buffer, so a write past it shows.
    Bytes outBuffer(65535 + 3);
    while (!r.ended && r.fault.empty()) {
        if (!first && pos >= stream.size()) {
            r.fault = "input requested after the final piece";
            break;
        }
        first = false;
        std::uint32_t size = plan.inPiece();
        if (size < 1) size = 1;
        if (size > stream.size() - pos) size = static_cast<std::uint32_t>(stream.size() - pos);
        Bytes piece(stream.begin() + pos, stream.begin() + pos + size);  // exact size: overreads show
        const bool final = pos + size == stream.size();
        pos += size;
        std::uint32_t offset = 0;
        for (;;) {
            std::uint32_t room = plan.outRoom();
            if (plan.roomGrid) room = plan.roomGrid - static_cast<std::uint32_t>(r.output.size() % plan.roomGrid);
            std::uint8_t* const area0 = outBuffer.data() + outBuffer.size() - room - 3;
            std::uint32_t inCount = 0xABCD0000u | (size - offset);
            std::uint32_t outCount = 0x12340000u | room;
            const std::int16_t rc = InflateChunk(piece.data(), 0x70000u | offset, &inCount, area0, 0x50003u, &outCount,
                                                 area.work, final ? 1 : 0);
            if ((inCount >> 16) != 0xABCD || (outCount >> 16) != 0x1234) r.fault = "high halves changed";
            inCount &= 0xFFFF;
            outCount &= 0xFFFF;
            if (inCount > size - offset) r.fault = "consumed more than given";
            if (outCount > room) r.fault = "produced more than the room";
            if (rc != 0 && rc != -1) r.fault = "result neither 0 nor -1";
            if (!r.fault.empty()) break;
            r.output.insert(r.output.end(), area0 + 3, area0 + 3 + outCount);
            r.produced.push_back(outCount);
            r.consumed += inCount;
            offset += inCount;
            if (outCount == room) r.roomMarks.emplace_back(r.output.size(), r.consumed);
            if (rc == -1) {
                r.ended = true;
                break;
            }
            if (r.output.size() > plan.outCap) {
                r.fault = "output cap reached";
                break;
            }
            if (offset < size) {
                if (outCount != room) {
                    r.fault = "returned 0 with input left and room left";
                    break;
                }
                continue;
            }
            if (outCount == room) continue;  // room used up: call again for the rest
            break;                           // input used up: next piece
        }
    }
    return r;
}

inline std::function<std::uint32_t()> RandomSizes(std::uint32_t seed, std::uint32_t lo, std::uint32_t hi) {
    auto rng = std::make_shared<std::mt19937>(seed);
    return [rng, lo, hi] { return std::uniform_int_distribution<std::uint32_t>(lo, hi)(*rng); };
}
