// PBKDF2-HMAC-SHA1 (RFC 8018, section 5.2): the one loop of it, under the
// Linux layer's BCryptDeriveKeyPBKDF2 and the builder's key derivation.
// The HMAC is lent by the caller, already keyed with the password, so that
// the key's inner and outer pads are hashed once rather than per block.
// Nothing here allocates; what the loop held is wiped before return.
#pragma once

#include <cstddef>
#include <cstdint>

#define HMAC_SHA1_SIZE 20

// An HMAC-SHA1 under one key: each start begins a new message.
struct KeyedHmacSha1 {
    void* context;
    void (*start)(void* context);
    void (*update)(void* context, const std::uint8_t* data, std::size_t length);
    void (*finish)(void* context, std::uint8_t out[HMAC_SHA1_SIZE]);
};

// `outLength` bytes of PBKDF2 over the keyed HMAC and the salt, with
// `iterations` (at least 1) rounds per block.
void Pbkdf2HmacSha1(const KeyedHmacSha1& hmac, const std::uint8_t* salt, std::size_t saltLength,
                    std::uint64_t iterations, std::uint8_t* out, std::size_t outLength);
