// AES entries (the AE-1 and AE-2 formats): compression method 99, with an
// extra field 0x9901 that names the key size and the real method. Their
// data is a salt, a 2-byte password verifier, the compressed bytes
// encrypted with AES in counter mode, and a 10-byte authentication code
// (HMAC-SHA1 over the encrypted bytes); the entry's compressed size counts
// all four. The keys come from PBKDF2-HMAC-SHA1, 1,000 iterations, over the
// password and the salt: encryption key, then HMAC key, then the verifier.
//
// The primitives (PBKDF2, one AES block, HMAC-SHA1) are lent by the caller
// through AesPrimitives: the extractor's come from the Windows crypto API,
// the builder's from its crypto library. What lies here is the format and
// the counter-mode loop over them. Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#define METHOD_AES 99
#define AES_EXTRA_ID 0x9901
#define AES_EXTRA_DATA_SIZE 7  // version (2), vendor "AE" (2), strength (1), method (2)
#define AES_VERSION_AE1 1      // the CRC-32 is kept and checked
#define AES_VERSION_AE2 2      // the CRC-32 is 0: only the authentication code tells
#define AES_STRENGTH_128 1
#define AES_STRENGTH_192 2
#define AES_STRENGTH_256 3
#define AES_VERIFIER_SIZE 2
#define AES_CODE_SIZE 10  // the first 10 bytes of the HMAC-SHA1
#define AES_ITERATIONS 1000
#define AES_BLOCK_SIZE 16
#define AES_MAX_KEY_SIZE 32
#define AES_MAX_SALT_SIZE 16
#define AES_MAC_SIZE 20  // SHA-1
// The salt and verifier in front of the data, at most.
#define AES_MAX_FRONT_SIZE (AES_MAX_SALT_SIZE + AES_VERIFIER_SIZE)
// Key stream made at a time: this many counter blocks go to the block
// cipher in one call.
#define AES_STREAM_BLOCKS 256

// The 0x9901 field, as found.
struct AesField {
    std::uint16_t version;   // AES_VERSION_AE1 or AES_VERSION_AE2
    std::uint8_t strength;   // AES_STRENGTH_*
    std::uint16_t method;    // the method of the data under the encryption
};

// Looks for the 0x9901 field among the `length` bytes of an extra field.
// True only for a sound one: data size 7, version 1 or 2, vendor "AE",
// strength 1 to 3. The method is not judged here.
bool FindAesField(const std::uint8_t* extra, std::size_t length, AesField* field);

// Writes the field (4-byte header and its 7 bytes) into `out`.
void WriteAesField(const AesField& field, std::uint8_t out[4 + AES_EXTRA_DATA_SIZE]);

// Bytes of key and salt for a strength (16, 24, 32 and 8, 12, 16); 0 for
// any other strength.
std::size_t AesKeySize(std::uint8_t strength);
std::size_t AesSaltSize(std::uint8_t strength);
// The salt and verifier in front of the data.
inline std::size_t AesFrontSize(std::uint8_t strength) { return AesSaltSize(strength) + AES_VERIFIER_SIZE; }
// What the entry's compressed size holds beyond the encrypted data.
inline std::size_t AesOverhead(std::uint8_t strength) { return AesFrontSize(strength) + AES_CODE_SIZE; }

// The primitives, over one entry at a time. Each returns false when it
// failed; the entry is then never taken as sound.
struct AesPrimitives {
    void* context;
    // PBKDF2-HMAC-SHA1 of the password and salt, `outLength` bytes.
    bool (*derive)(void* context, const std::uint8_t* password, std::size_t passwordLength, const std::uint8_t* salt,
                   std::size_t saltLength, std::uint32_t iterations, std::uint8_t* out, std::size_t outLength);
    // The AES key of the entry (16, 24 or 32 bytes).
    bool (*setKey)(void* context, const std::uint8_t* key, std::size_t length);
    // Encrypts `count` 16-byte blocks in place with that key, each on its own.
    bool (*encryptBlocks)(void* context, std::uint8_t* blocks, std::size_t count);
    // HMAC-SHA1 with `key`, then over the data given, then its 20 bytes.
    bool (*macStart)(void* context, const std::uint8_t* key, std::size_t length);
    bool (*macUpdate)(void* context, const std::uint8_t* data, std::size_t length);
    bool (*macFinish)(void* context, std::uint8_t out[AES_MAC_SIZE]);
    // The key and the HMAC state are gone (wiped, released).
    void (*forget)(void* context);
};

// One entry's cipher: the counter, the key stream made and not used yet.
struct AesCipher {
    const AesPrimitives* primitives;
    std::uint8_t counter[AES_BLOCK_SIZE];  // the next counter block: little-endian, from 1
    std::uint8_t stream[AES_STREAM_BLOCKS * AES_BLOCK_SIZE];
    std::uint32_t streamAt;    // first unused byte of `stream`
    std::uint32_t streamHeld;  // bytes of `stream` made
    bool open;                 // keys set: forget them at the end
    bool failed;               // a primitive failed: the code never matches
};

enum AesOpen {
    AES_OPENED = 0,
    AES_WRONG_PASSWORD,  // the verifier differs
    AES_CRYPTO_FAILED,   // a primitive failed
};

// The keys of an entry from the password and the salt and verifier in
// front of its data (`front`, AesFrontSize(strength) bytes): derived once,
// the verifier compared, the AES and HMAC keys set. The derived bytes are
// wiped before return. On AES_OPENED the cipher is ready for the data.
AesOpen OpenAesEntry(AesCipher* cipher, const AesPrimitives* primitives, std::uint8_t strength, const char* password,
                     std::size_t length, const std::uint8_t* front);

// Only the verifier: true when the password gives the one in `front`.
bool AesPasswordMatches(const AesPrimitives* primitives, std::uint8_t strength, const char* password,
                        std::size_t length, const std::uint8_t* front);

// The builder's front: `front` holds the salt (AesSaltSize bytes, random);
// the keys are derived and set, and the verifier written after the salt.
AesOpen StartAesEntry(AesCipher* cipher, const AesPrimitives* primitives, std::uint8_t strength, const char* password,
                      std::size_t length, std::uint8_t* front);

// Decrypts `count` bytes of data as read, in place: the authentication
// code takes them first, as they are stored.
void AesDecrypt(AesCipher* cipher, std::uint8_t* data, std::size_t count);
// Encrypts `count` bytes in place, then gives the stored bytes to the code.
void AesEncrypt(AesCipher* cipher, std::uint8_t* data, std::size_t count);

// After the last byte: the code the data has (`code`, AES_CODE_SIZE bytes);
// false when a primitive failed.
bool AesFinishCode(AesCipher* cipher, std::uint8_t code[AES_CODE_SIZE]);
// After the last byte: true when the stored `code` is the data's.
bool AesCodeMatches(AesCipher* cipher, const std::uint8_t code[AES_CODE_SIZE]);

// The entry is over (whatever happened): keys and state forgotten, the
// key stream wiped. Safe to call twice.
void CloseAesEntry(AesCipher* cipher);

// Overwrites `count` bytes with zeros in a way the compiler keeps.
void WipeBytes(void* bytes, std::size_t count);
