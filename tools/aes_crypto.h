// The builder's AES primitives for format/aes_entry.h, on BearSSL: AES
// (AES-NI where the processor has it, else the constant-time 64-bit code),
// HMAC-SHA1, and PBKDF2-HMAC-SHA1 (format/pbkdf2.h's loop) over that HMAC.
#pragma once

#include <bearssl.h>

#include <cstddef>
#include <cstdint>

#include "format/aes_entry.h"

// One entry's key and HMAC state at a time; wiped when the entry forgets
// them and when the object goes.
class BearAes {
public:
    BearAes();
    ~BearAes();
    BearAes(const BearAes&) = delete;
    BearAes& operator=(const BearAes&) = delete;

    const AesPrimitives* Primitives() const { return &primitives_; }

private:
    static bool Derive(void* context, const std::uint8_t* password, std::size_t passwordLength,
                       const std::uint8_t* salt, std::size_t saltLength, std::uint32_t iterations, std::uint8_t* out,
                       std::size_t outLength);
    static bool SetKey(void* context, const std::uint8_t* key, std::size_t length);
    static bool EncryptBlocks(void* context, std::uint8_t* blocks, std::size_t count);
    static bool MacStart(void* context, const std::uint8_t* key, std::size_t length);
    static bool MacUpdate(void* context, const std::uint8_t* data, std::size_t length);
    static bool MacFinish(void* context, std::uint8_t out[AES_MAC_SIZE]);
    static void Forget(void* context);

    AesPrimitives primitives_;
    const br_block_cbcenc_class* aesClass_;
    br_aes_gen_cbcenc_keys aes_;
    br_hmac_key_context macKey_;
    br_hmac_context mac_;
    bool keyed_ = false;
    bool macing_ = false;
};

// PBKDF2-HMAC-SHA1 (RFC 8018) into `out`.
void Pbkdf2HmacSha1(const std::uint8_t* password, std::size_t passwordLength, const std::uint8_t* salt,
                    std::size_t saltLength, std::uint32_t iterations, std::uint8_t* out, std::size_t outLength);
