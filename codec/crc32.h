// CRC-32 of the ZIP format: reflected, polynomial 0xEDB88320.
#pragma once

#include <cstdint>

// Entry n is the CRC remainder of the byte n.
extern const std::uint32_t Crc32Table[256];

// Advances the register over `count` bytes (only its low 16 bits count).
// No conditioning: callers start at 0xFFFFFFFF and complement at the end.
std::uint32_t Crc32Update(std::uint32_t crc, std::uint32_t count, const std::uint8_t* buffer);

// The ways Crc32Update can advance the register, for tests and benchmarks
// (all 32 bits of `count` count here). Crc32Update takes the widest
// carry-less multiply the processor has, checked once at run time, and the
// tables on other processors.
enum class Crc32Method { Tables, Carryless128, Carryless256 };
bool Crc32MethodAvailable(Crc32Method method);
Crc32Method Crc32ChosenMethod();
// Only with an available method.
std::uint32_t Crc32UpdateWith(Crc32Method method, std::uint32_t crc, std::uint32_t count, const std::uint8_t* buffer);
