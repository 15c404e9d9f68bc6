// Resumable raw Deflate decoder (RFC 1951) whose whole position lives in a
// caller-owned work area.
#pragma once

#include <cstdint>

// Bytes the caller must provide for one work area: 38,670.
std::uint32_t InflateStateSize();

// Prepares a work area for a new stream.
void InflateReset(void* work);

// Decodes from input + inputOffset (*inputCount bytes available) into
// output + outputOffset (*outputCount bytes of room). On return the low 16
// bits of *inputCount and *outputCount hold the bytes consumed and produced.
// finalInput non-zero: no input follows, read zero bytes past the end.
// Returns 0 (call again) or -1 (stream over, or corrupt).
std::int16_t InflateChunk(const std::uint8_t* input, std::uint32_t inputOffset, std::uint32_t* inputCount,
                          std::uint8_t* output, std::uint32_t outputOffset, std::uint32_t* outputCount, void* work,
                          std::uint16_t finalInput);
