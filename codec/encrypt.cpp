#include "codec/encrypt.h"

#include "codec/crc32.h"

namespace {

void UpdateKeys(CryptKeyState* keys, std::uint8_t plain) {
    keys->key0 = (keys->key0 >> 8) ^ Crc32Table[(keys->key0 ^ plain) & 0xFF];
    keys->key1 = (keys->key1 + (keys->key0 & 0xFF)) * 134775813u + 1;
    keys->key2 = (keys->key2 >> 8) ^ Crc32Table[(keys->key2 ^ (keys->key1 >> 24)) & 0xFF];
}

}  // namespace

void CryptEncrypt(CryptKeyState* keys, std::uint32_t count, std::uint8_t* buffer) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t t = (keys->key2 & 0xFFFF) | 2;
        std::uint8_t k = static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
        std::uint8_t plain = buffer[i];
        buffer[i] = plain ^ k;
        UpdateKeys(keys, plain);
    }
}

void CryptMakeHeader(CryptKeyState* keys, std::uint16_t length, const std::uint8_t* password, std::uint8_t header[12]) {
    keys->key0 = 0x12345678u;
    keys->key1 = 0x23456789u;
    keys->key2 = 0x34567890u;
    for (std::uint16_t i = 0; i < length; ++i) UpdateKeys(keys, password[i]);
    CryptEncrypt(keys, 12, header);
}
