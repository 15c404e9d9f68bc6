// Published vectors for the crypto subset of winapi.h, and the calls that
// run them through it: one table for every build that provides the subset.
// platform/crypto_test.cpp checks them on the Linux layer and, under Wine,
// on bcrypt.dll; platform/posix/portable/crypto_check.cpp in the portable
// stubs' builds, on the BearSSL they carry.
#pragma once

#include <string>
#include <vector>

#include "platform/winapi.h"

namespace crypto_vectors {

inline std::string Hex(const char* hex) {
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string out;
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
    return out;
}
inline std::string Repeat(unsigned char byte, std::size_t count) { return std::string(count, static_cast<char>(byte)); }

struct Aes {
    std::string key, plain, cipher;
};
// FIPS-197 appendix C.1, C.2, C.3; SP 800-38A F.1.1 (four blocks in one
// call, each encrypted on its own).
inline std::vector<Aes> AesVectors() {
    return {
        {Hex("000102030405060708090a0b0c0d0e0f"), Hex("00112233445566778899aabbccddeeff"),
         Hex("69c4e0d86a7b0430d8cdb78070b4c55a")},
        {Hex("000102030405060708090a0b0c0d0e0f1011121314151617"), Hex("00112233445566778899aabbccddeeff"),
         Hex("dda97ca4864cdfe06eaf70a0ec0d7191")},
        {Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"),
         Hex("00112233445566778899aabbccddeeff"), Hex("8ea2b7ca516745bfeafc49904b496089")},
        {Hex("2b7e151628aed2a6abf7158809cf4f3c"),
         Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
             "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710"),
         Hex("3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
             "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4")},
    };
}

struct Mac {
    bool hmac;  // false: SHA-1 itself, from the provider without the HMAC flag
    std::string key, data, mac;
};
// RFC 2202's HMAC-SHA1 cases; FIPS 180's SHA-1 of "abc".
inline std::vector<Mac> MacVectors() {
    return {
        {true, Repeat(0x0b, 20), "Hi There", Hex("b617318655057264e28bc0b6fb378c8ef146be00")},
        {true, "Jefe", "what do ya want for nothing?", Hex("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79")},
        {true, Repeat(0xaa, 20), Repeat(0xdd, 50), Hex("125d7342b9ac11cd91a39af48aa17b4f63f175d3")},
        {true, Hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Repeat(0xcd, 50),
         Hex("4c9007f4026250c6bc8414f9bf50c86c2d7235da")},
        {true, Repeat(0x0c, 20), "Test With Truncation", Hex("4c1a03424b55e07fe7f27be1d58bb9324a9a5a04")},
        {true, Repeat(0xaa, 80), "Test Using Larger Than Block-Size Key - Hash Key First",
         Hex("aa4ae5e15272d00e95705637ce8a3b55ed402112")},
        {true, Repeat(0xaa, 80), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         Hex("e8e99d0f45237d786d6bbaa7965c7808bbff1a91")},
        {false, "", "abc", Hex("a9993e364706816aba3e25717850c26c9cd0d89d")},
    };
}

struct Pbkdf2 {
    std::string password, salt;
    ULONGLONG iterations;
    std::string key;
};
// RFC 6070 (but its 16,777,216 iterations); the fourth is longer than one
// block of the PRF, its second block cut short.
inline std::vector<Pbkdf2> Pbkdf2Vectors() {
    return {
        {"password", "salt", 1, Hex("0c60c80f961f0e71f3a9b524af6012062fe037a6")},
        {"password", "salt", 2, Hex("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957")},
        {"password", "salt", 4096, Hex("4b007901b765489abead49d926f721d065a429c1")},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         Hex("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038")},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, Hex("56fa6aa75548099dcc37d7f03425e0c3")},
    };
}

// The calls, as the system makes them: providers opened for the call, the
// objects in buffers of the size the provider asks. Each sets `status` to
// the first failing call's result (left as it was while all succeed).
inline PUCHAR Data(std::string& s) { return reinterpret_cast<PUCHAR>(&s[0]); }
inline ULONG Size(const std::string& s) { return static_cast<ULONG>(s.size()); }
inline bool Check(NTSTATUS result, NTSTATUS* status) {
    if (!BCRYPT_SUCCESS(result) && BCRYPT_SUCCESS(*status)) *status = result;
    return BCRYPT_SUCCESS(result);
}
inline ULONG ObjectLength(BCRYPT_ALG_HANDLE algorithm, NTSTATUS* status) {
    ULONG value = 0, size = 0;
    Check(BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&value), sizeof value, &size, 0),
          status);
    return value;
}

// AES in ECB, in place: the result, or what was given where a call failed.
inline std::string AesEcb(std::string key, std::string data, NTSTATUS* status) {
    BCRYPT_ALG_HANDLE aes = nullptr;
    if (!Check(BCryptOpenAlgorithmProvider(&aes, BCRYPT_AES_ALGORITHM, nullptr, 0), status)) return data;
    UCHAR* ecb = reinterpret_cast<UCHAR*>(const_cast<WCHAR*>(BCRYPT_CHAIN_MODE_ECB));
    std::string object(ObjectLength(aes, status), '\0');
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (Check(BCryptSetProperty(aes, BCRYPT_CHAINING_MODE, ecb, sizeof BCRYPT_CHAIN_MODE_ECB, 0), status) &&
        Check(BCryptGenerateSymmetricKey(aes, &handle, Data(object), Size(object), Data(key), Size(key), 0), status)) {
        ULONG done = 0;
        if (Check(BCryptEncrypt(handle, Data(data), Size(data), nullptr, nullptr, 0, Data(data), Size(data), &done, 0),
                  status) &&
            done != data.size())
            *status = static_cast<NTSTATUS>(0xC0000023L);  // STATUS_BUFFER_TOO_SMALL
        Check(BCryptDestroyKey(handle), status);
    }
    Check(BCryptCloseAlgorithmProvider(aes, 0), status);
    return data;
}

// HMAC-SHA1 (or SHA-1) of the pieces, one BCryptHashData each.
inline std::string HashSha1(bool hmac, std::string key, std::vector<std::string> pieces, NTSTATUS* status) {
    std::string out(20, '\0');
    BCRYPT_ALG_HANDLE sha1 = nullptr;
    if (!Check(BCryptOpenAlgorithmProvider(&sha1, BCRYPT_SHA1_ALGORITHM, nullptr,
                                           hmac ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0),
               status))
        return out;
    std::string object(ObjectLength(sha1, status), '\0');
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (Check(BCryptCreateHash(sha1, &hash, Data(object), Size(object), key.empty() ? nullptr : Data(key), Size(key),
                               0),
              status)) {
        for (std::string& piece : pieces) Check(BCryptHashData(hash, Data(piece), Size(piece), 0), status);
        Check(BCryptFinishHash(hash, Data(out), Size(out), 0), status);
        Check(BCryptDestroyHash(hash), status);
    }
    Check(BCryptCloseAlgorithmProvider(sha1, 0), status);
    return out;
}

inline std::string DerivePbkdf2(std::string password, std::string salt, ULONGLONG iterations, std::size_t size,
                                NTSTATUS* status) {
    std::string out(size, '\0');
    BCRYPT_ALG_HANDLE prf = nullptr;
    if (!Check(BCryptOpenAlgorithmProvider(&prf, BCRYPT_SHA1_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG), status))
        return out;
    Check(BCryptDeriveKeyPBKDF2(prf, Data(password), Size(password), Data(salt), Size(salt), iterations, Data(out),
                                Size(out), 0),
          status);
    Check(BCryptCloseAlgorithmProvider(prf, 0), status);
    return out;
}

}  // namespace crypto_vectors
