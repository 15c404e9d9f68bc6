#include "codec/crypt.h"

#include "codec/crc32.h"

CryptKeyState CryptKeys;

namespace {

// Advances the keys by one plaintext byte.
inline void CryptUpdateKeys(std::uint8_t plain) {
    CryptKeys.key0 = (CryptKeys.key0 >> 8) ^ Crc32Table[(CryptKeys.key0 ^ plain) & 0xFF];
    CryptKeys.key1 = (CryptKeys.key1 + (CryptKeys.key0 & 0xFF)) * 134775813u + 1;
    CryptKeys.key2 = (CryptKeys.key2 >> 8) ^ Crc32Table[(CryptKeys.key2 ^ (CryptKeys.key1 >> 24)) & 0xFF];
}

}  // namespace

void CryptInitKeys(std::uint16_t length, const std::uint8_t* password) {
    CryptKeys.key0 = 0x12345678u;
    CryptKeys.key1 = 0x23456789u;
    CryptKeys.key2 = 0x34567890u;
    for (std::uint16_t i = 0; i < length; ++i) CryptUpdateKeys(password[i]);
}

void CryptDecrypt(std::uint32_t count, std::uint8_t* buffer) {
    count &= 0xFFFF;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t t = (CryptKeys.key2 & 0xFFFF) | 2;
        const std::uint8_t plain = static_cast<std::uint8_t>(buffer[i] ^ ((t * (t ^ 1)) >> 8));
        buffer[i] = plain;
        CryptUpdateKeys(plain);
    }
}
