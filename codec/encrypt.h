// Encryption with the traditional PKZIP cipher, for the builder and tests
// (the extractor only decrypts).
#pragma once

#include <cstdint>

#include "codec/crypt.h"

// Encrypts in place with `keys`, advancing them as decryption would.
void CryptEncrypt(CryptKeyState* keys, std::uint32_t count, std::uint8_t* buffer);

// Initialises `keys` from the password, then encrypts the 12-byte header
// `header` in place: its first 11 bytes must be random, its twelfth the
// check byte (the CRC's high byte, or the DOS time's for entries with a
// data descriptor). `keys` is then ready for the entry's data.
void CryptMakeHeader(CryptKeyState* keys, std::uint16_t length, const std::uint8_t* password, std::uint8_t header[12]);
