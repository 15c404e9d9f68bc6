// The traditional PKZIP stream cipher (decryption only).
#pragma once

#include <cstdint>

struct CryptKeyState {
    std::uint32_t key0;
    std::uint32_t key1;
    std::uint32_t key2;
};

// The one cipher state of the program.
extern CryptKeyState CryptKeys;

// Keys to their initial values, then the password's bytes fed in order.
void CryptInitKeys(std::uint16_t length, const std::uint8_t* password);

// Decrypts in place (only the low 16 bits of `count` count); the key stream
// continues across calls.
void CryptDecrypt(std::uint32_t count, std::uint8_t* buffer);
