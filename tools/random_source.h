// Random bytes from the system's random source, for encryption headers.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills `buffer`; false when the system gives no random bytes.
bool FillRandom(std::uint8_t* buffer, std::size_t size);
