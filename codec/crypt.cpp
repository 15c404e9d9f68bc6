#include "codec/crypt.h"

#include "codec/crypt_keys.h"

CryptKeyState CryptKeys;

void CryptInitKeys(std::uint16_t length, const std::uint8_t* password) { CryptStartKeys(&CryptKeys, length, password); }

void CryptDecrypt(std::uint32_t count, std::uint8_t* buffer) {
    count &= 0xFFFF;
    // A local copy: the buffer's bytes cannot alias it, so the keys stay in
    // registers.
    CryptKeyState keys = CryptKeys;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t plain = static_cast<std::uint8_t>(buffer[i] ^ CryptStreamByte(keys));
        buffer[i] = plain;
        CryptUpdateKeys(&keys, plain);
    }
    CryptKeys = keys;
}
