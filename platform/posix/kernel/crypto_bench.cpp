// Prints what the layer's crypto costs: key derivations per second at the
// 1,000 iterations of PBKDF2-HMAC-SHA1 that an AES entry takes (66 bytes:
// an AES-256 key, a MAC key and the password verifier), and the speed of
// AES-256 in ECB and of HMAC-SHA1 over 64 KiB pieces.
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/winapi.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Yields 0 if the query fails, since value keeps its start value; a buffer of that size is then
// refused when the key or hash is made.
ULONG ObjectLength(BCRYPT_ALG_HANDLE algorithm) {
    ULONG value = 0, size = 0;
    BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&value), sizeof value, &size, 0);
    return value;
}

}  // namespace

int main() {
    BCRYPT_ALG_HANDLE hmac = nullptr, aes = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&hmac, BCRYPT_SHA1_ALGORITHM, nullptr,
                                                    BCRYPT_ALG_HANDLE_HMAC_FLAG)) ||
        !BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&aes, BCRYPT_AES_ALGORITHM, nullptr, 0)))
        return 1;
    UCHAR password[] = "correct horse battery staple";
    UCHAR salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // SHA-1 gives 20 bytes a block, so 66 bytes take four blocks of 1,000 iterations each. The
    // first 32 bytes later key AES and the next 32 key the HMAC.
    UCHAR derived[66];
    int derivations = 0;
    auto start = std::chrono::steady_clock::now();
    while (Seconds(start) < 1.0) {
        // The size leaves out the string's closing zero: 28 bytes are hashed.
        if (!BCRYPT_SUCCESS(BCryptDeriveKeyPBKDF2(hmac, password, sizeof password - 1, salt, sizeof salt, 1000,
                                                  derived, sizeof derived, 0)))
            return 1;
        ++derivations;
    }
    // The last derivation runs past the second, so the true time is read again: 200 derivations in
    // 1.004 s print as 199 keys/s and 5.02 ms each.
    double seconds = Seconds(start);
    std::printf("PBKDF2-HMAC-SHA1, 1,000 iterations, 66 bytes: %.0f keys/s (%.2f ms each)\n", derivations / seconds,
                1000.0 * seconds / derivations);

    std::vector<UCHAR> data(65536, 0x5a);
    std::vector<UCHAR> keyObject(ObjectLength(aes));
    BCRYPT_KEY_HANDLE key = nullptr;
    UCHAR* ecb = reinterpret_cast<UCHAR*>(const_cast<WCHAR*>(BCRYPT_CHAIN_MODE_ECB));
    // The mode must be set before the key is made, because a key copies it from the algorithm at
    // that moment; a key left in CBC would encrypt nothing.
    if (!BCRYPT_SUCCESS(BCryptSetProperty(aes, BCRYPT_CHAINING_MODE, ecb, sizeof BCRYPT_CHAIN_MODE_ECB, 0)) ||
        !BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(aes, &key, keyObject.data(), static_cast<ULONG>(keyObject.size()),
                                                   derived, 32, 0)))
        return 1;
    double bytes = 0;
    start = std::chrono::steady_clock::now();
    while (Seconds(start) < 1.0) {
        ULONG done = 0;
        // Encrypts in place, each pass taking the last one's output; 65,536 bytes are 4,096 whole
        // blocks, as ECB without padding requires.
        BCryptEncrypt(key, data.data(), static_cast<ULONG>(data.size()), nullptr, nullptr, 0, data.data(),
                      static_cast<ULONG>(data.size()), &done, 0);
        bytes += done;
    }
    std::printf("AES-256 ECB: %.0f MB/s\n", bytes / Seconds(start) / 1e6);
    BCryptDestroyKey(key);

    std::vector<UCHAR> hashObject(ObjectLength(hmac));
    BCRYPT_HASH_HANDLE hash = nullptr;
    BCryptCreateHash(hmac, &hash, hashObject.data(), static_cast<ULONG>(hashObject.size()), derived + 32, 32, 0);
    bytes = 0;
    start = std::chrono::steady_clock::now();
    while (Seconds(start) < 1.0) {
        // All pieces go into one running MAC, so the cost of starting and finishing it stays out
        // of the figure.
        BCryptHashData(hash, data.data(), static_cast<ULONG>(data.size()), 0);
        bytes += static_cast<double>(data.size());
    }
    std::printf("HMAC-SHA1: %.0f MB/s\n", bytes / Seconds(start) / 1e6);
    UCHAR mac[20];
    // The output size must be exactly 20, or the call is refused.
    BCryptFinishHash(hash, mac, sizeof mac, 0);
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(aes, 0);
    BCryptCloseAlgorithmProvider(hmac, 0);
    return 0;
}
