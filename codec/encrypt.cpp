/*
 * Encrypts bytes in place by XOR with a key-driven stream, carrying the key state from call to
 * call.
 */
#include "codec/encrypt.h"

#include "codec/crypt_keys.h"

void CryptEncrypt(CryptKeyState* keys, std::uint32_t count, std::uint8_t* buffer) {
    CryptKeyState k = *keys;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Kept because the keys advance on the plaintext, which the next line overwrites.
        const std::uint8_t plain = buffer[i];
        buffer[i] = static_cast<std::uint8_t>(plain ^ CryptStreamByte(k));
        CryptUpdateKeys(&k, plain);
    }
    *keys = k;
}

void CryptMakeHeader(CryptKeyState* keys, std::uint16_t length, const std::uint8_t* password, std::uint8_t header[12]) {
    CryptStartKeys(keys, length, password);
    CryptEncrypt(keys, 12, header);
}
