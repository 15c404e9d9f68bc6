// CRC-32 of the ZIP format: reflected, polynomial 0xEDB88320.
#pragma once

#include <cstdint>

// Entry n is the CRC remainder of the byte n.
extern const std::uint32_t Crc32Table[256];

// Advances the register over `count` bytes (only its low 16 bits count).
// No conditioning: callers start at 0xFFFFFFFF and complement at the end.
std::uint32_t Crc32Update(std::uint32_t crc, std::uint32_t count, const std::uint8_t* buffer);
