// The key schedule of the traditional PKZIP cipher, written once for both
// directions: decryption (crypt.cpp) and encryption (encrypt.cpp) advance
// the same keys by the same plaintext bytes.
#pragma once

#include <cstdint>

#include "codec/crc32.h"
#include "codec/crypt.h"

// Advances the keys by one plaintext byte.
inline void CryptUpdateKeys(CryptKeyState* keys, std::uint8_t plain) {
    keys->key0 = (keys->key0 >> 8) ^ Crc32Table[(keys->key0 ^ plain) & 0xFF];
    keys->key1 = (keys->key1 + (keys->key0 & 0xFF)) * 134775813u + 1;
    keys->key2 = (keys->key2 >> 8) ^ Crc32Table[(keys->key2 ^ (keys->key1 >> 24)) & 0xFF];
}

// Keys to their initial values, then the password's bytes fed in order.
inline void CryptStartKeys(CryptKeyState* keys, std::uint16_t length, const std::uint8_t* password) {
    keys->key0 = 0x12345678u;
    keys->key1 = 0x23456789u;
    keys->key2 = 0x34567890u;
    for (std::uint16_t i = 0; i < length; ++i) CryptUpdateKeys(keys, password[i]);
}

// The key-stream byte the next data byte is combined with.
inline std::uint8_t CryptStreamByte(const CryptKeyState& keys) {
    const std::uint32_t t = (keys.key2 & 0xFFFF) | 2;
    return static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
}
