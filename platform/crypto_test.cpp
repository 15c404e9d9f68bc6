// The crypto subset of winapi.h against published vectors and the error
// contracts the system relies on. The same file runs on Linux against the
// layer (platform/posix/kernel/crypto.cpp) and, cross-built, under Wine
// against bcrypt.dll, so both platforms answer to one table.

#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The NTSTATUS values by number: <windows.h> names only some of them.
constexpr NTSTATUS kSuccess = 0;
constexpr NTSTATUS kInvalidHandle = static_cast<NTSTATUS>(0xC0000008L);
constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000DL);
constexpr NTSTATUS kBufferTooSmall = static_cast<NTSTATUS>(0xC0000023L);
constexpr NTSTATUS kNotSupported = static_cast<NTSTATUS>(0xC00000BBL);
constexpr NTSTATUS kNotFound = static_cast<NTSTATUS>(0xC0000225L);
constexpr NTSTATUS kInvalidBufferSize = static_cast<NTSTATUS>(0xC0000206L);

std::string Bytes(const char* hex) {
    std::string out;
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2) out += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return out;
}
std::string Repeat(unsigned char byte, std::size_t count) { return std::string(count, static_cast<char>(byte)); }
PUCHAR Data(std::string& s) { return reinterpret_cast<PUCHAR>(s.data()); }

ULONG ULongProperty(BCRYPT_HANDLE object, LPCWSTR name) {
    ULONG value = 0, size = 0;
    EXPECT_EQ(BCryptGetProperty(object, name, reinterpret_cast<PUCHAR>(&value), sizeof value, &size, 0), kSuccess);
    EXPECT_EQ(size, sizeof value);
    return value;
}

// An open provider, closed at the end of the test.
struct Provider {
    BCRYPT_ALG_HANDLE handle = nullptr;
    Provider(LPCWSTR id, ULONG flags) {
        EXPECT_EQ(BCryptOpenAlgorithmProvider(&handle, id, nullptr, flags), kSuccess);
    }
    ~Provider() {
        if (handle) {
            EXPECT_EQ(BCryptCloseAlgorithmProvider(handle, 0), kSuccess);
        }
    }
};

struct Aes : Provider {
    Aes() : Provider(BCRYPT_AES_ALGORITHM, 0) {
        UCHAR* mode = reinterpret_cast<UCHAR*>(const_cast<WCHAR*>(BCRYPT_CHAIN_MODE_ECB));
        EXPECT_EQ(BCryptSetProperty(handle, BCRYPT_CHAINING_MODE, mode, sizeof BCRYPT_CHAIN_MODE_ECB, 0), kSuccess);
    }
};

// A key in a buffer of the size the provider asks, destroyed at the end.
struct Key {
    std::vector<UCHAR> object;
    BCRYPT_KEY_HANDLE handle = nullptr;
    Key(BCRYPT_ALG_HANDLE aes, std::string secret) : object(ULongProperty(aes, BCRYPT_OBJECT_LENGTH)) {
        EXPECT_EQ(BCryptGenerateSymmetricKey(aes, &handle, object.data(), static_cast<ULONG>(object.size()),
                                             Data(secret), static_cast<ULONG>(secret.size()), 0),
                  kSuccess);
    }
    ~Key() {
        if (handle) {
            EXPECT_EQ(BCryptDestroyKey(handle), kSuccess);
        }
    }
};

std::string Encrypt(BCRYPT_KEY_HANDLE key, std::string data) {
    ULONG done = 0;
    EXPECT_EQ(BCryptEncrypt(key, Data(data), static_cast<ULONG>(data.size()), nullptr, nullptr, 0, Data(data),
                            static_cast<ULONG>(data.size()), &done, 0),
              kSuccess);
    EXPECT_EQ(done, data.size());
    return data;
}

// HMAC-SHA1 (or plain SHA-1 when the provider has no HMAC flag) of the
// pieces, one BCryptHashData each.
std::string Mac(BCRYPT_ALG_HANDLE sha1, std::string secret, std::vector<std::string> pieces) {
    std::vector<UCHAR> object(ULongProperty(sha1, BCRYPT_OBJECT_LENGTH));
    BCRYPT_HASH_HANDLE hash = nullptr;
    EXPECT_EQ(BCryptCreateHash(sha1, &hash, object.data(), static_cast<ULONG>(object.size()),
                               secret.empty() ? nullptr : Data(secret), static_cast<ULONG>(secret.size()), 0),
              kSuccess);
    for (std::string& piece : pieces)
        EXPECT_EQ(BCryptHashData(hash, Data(piece), static_cast<ULONG>(piece.size()), 0), kSuccess);
    std::string out(20, '\0');
    EXPECT_EQ(BCryptFinishHash(hash, Data(out), 20, 0), kSuccess);
    EXPECT_EQ(BCryptDestroyHash(hash), kSuccess);
    return out;
}

TEST(Crypto, AesEcbFips197AndSp80038a) {
    Aes aes;
    std::string plain = Bytes("00112233445566778899aabbccddeeff");
    struct {
        const char* key;
        const char* cipher;
    } const cases[] = {
        // FIPS-197 appendix C.1, C.2, C.3
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& c : cases) {
        Key key(aes.handle, Bytes(c.key));
        EXPECT_EQ(Encrypt(key.handle, plain), Bytes(c.cipher)) << c.key;
    }
    // SP 800-38A F.1.1: four blocks in one call, encrypted in place, each
    // on its own (ECB).
    Key key(aes.handle, Bytes("2b7e151628aed2a6abf7158809cf4f3c"));
    EXPECT_EQ(Encrypt(key.handle, Bytes("6bc1bee22e409f96e93d7e117393172a"
                                        "ae2d8a571e03ac9c9eb76fac45af8e51"
                                        "30c81c46a35ce411e5fbc1191a0a52ef"
                                        "f69f2445df4f9b17ad2b417be66c3710")),
              Bytes("3ad77bb40d7a3660a89ecaf32466ef97"
                    "f5d3d58503b9699de785895a96fdbaaf"
                    "43b1cd7f598ece23881b00e3ed030688"
                    "7b0c785e27e8ad3f8223207104725dd4"));
}

TEST(Crypto, HmacSha1Rfc2202) {
    Provider hmac(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    EXPECT_EQ(ULongProperty(hmac.handle, BCRYPT_HASH_LENGTH), 20u);
    struct {
        std::string key, data;
        const char* mac;
    } const cases[] = {
        {Repeat(0x0b, 20), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {Repeat(0xaa, 20), Repeat(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {Bytes("0102030405060708090a0b0c0d0e0f10111213141516171819"), Repeat(0xcd, 50),
         "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {Repeat(0x0c, 20), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {Repeat(0xaa, 80), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {Repeat(0xaa, 80), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Mac(hmac.handle, c.key, {c.data}), Bytes(c.mac)) << c.mac;
        // The same in pieces across a block's end, as entry data comes.
        std::string first = c.data.substr(0, c.data.size() / 3), rest = c.data.substr(first.size());
        EXPECT_EQ(Mac(hmac.handle, c.key, {first, "", rest}), Bytes(c.mac)) << c.mac;
    }
    // SHA-1 itself (FIPS 180 "abc"), from the provider without the flag.
    Provider sha1(BCRYPT_SHA1_ALGORITHM, 0);
    EXPECT_EQ(Mac(sha1.handle, "", {"abc"}), Bytes("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

TEST(Crypto, Pbkdf2HmacSha1Rfc6070) {
    Provider prf(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    struct {
        std::string password, salt;
        ULONGLONG iterations;
        const char* key;
    } const cases[] = {
        {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
        // Longer than one block of the PRF: the second block cut short.
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto& c : cases) {
        std::string password = c.password, salt = c.salt, want = Bytes(c.key);
        std::string got(want.size(), '\0');
        EXPECT_EQ(BCryptDeriveKeyPBKDF2(prf.handle, Data(password), static_cast<ULONG>(password.size()), Data(salt),
                                        static_cast<ULONG>(salt.size()), c.iterations, Data(got),
                                        static_cast<ULONG>(got.size()), 0),
                  kSuccess);
        EXPECT_EQ(got, want) << c.key;
    }
}

TEST(Crypto, ErrorContracts) {
    BCRYPT_ALG_HANDLE none = nullptr;
    EXPECT_EQ(BCryptOpenAlgorithmProvider(&none, L"NoSuchAlgorithm", nullptr, 0), kNotFound);
    EXPECT_EQ(BCryptOpenAlgorithmProvider(nullptr, BCRYPT_AES_ALGORITHM, nullptr, 0), kInvalidParameter);
    EXPECT_EQ(BCryptCloseAlgorithmProvider(nullptr, 0), kInvalidHandle);

    // A property's size: asked without a buffer, refused in too small a one.
    Aes aes;
    ULONG value = 0, size = 0;
    EXPECT_EQ(BCryptGetProperty(aes.handle, BCRYPT_OBJECT_LENGTH, nullptr, 0, &size, 0), kSuccess);
    EXPECT_EQ(size, sizeof(ULONG));
    EXPECT_EQ(BCryptGetProperty(aes.handle, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&value), 2, &size, 0),
              kBufferTooSmall);
    EXPECT_EQ(BCryptGetProperty(aes.handle, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&value), sizeof value,
                                &size, 0),
              kNotSupported);

    // A key: its object too small, its secret of no AES size.
    ULONG objectLength = ULongProperty(aes.handle, BCRYPT_OBJECT_LENGTH);
    std::vector<UCHAR> object(objectLength);
    std::string secret = Repeat(1, 32);
    BCRYPT_KEY_HANDLE key = nullptr;
    EXPECT_EQ(BCryptGenerateSymmetricKey(aes.handle, &key, object.data(), objectLength - 1, Data(secret), 32, 0),
              kBufferTooSmall);
    for (ULONG wrong : {0u, 15u, 17u, 31u, 33u})
        EXPECT_EQ(BCryptGenerateSymmetricKey(aes.handle, &key, object.data(), objectLength, Data(secret), wrong, 0),
                  kInvalidParameter)
            << wrong;

    // Encryption: not whole blocks, an output too small, the size asked.
    Key aesKey(aes.handle, secret);
    std::string data = Repeat(7, 32);
    std::string out(32, '\0');
    ULONG done = 0;
    for (ULONG wrong : {1u, 15u, 17u, 31u})
        EXPECT_EQ(BCryptEncrypt(aesKey.handle, Data(data), wrong, nullptr, nullptr, 0, Data(out), 32, &done, 0),
                  kInvalidBufferSize)
            << wrong;
    EXPECT_EQ(BCryptEncrypt(aesKey.handle, Data(data), 32, nullptr, nullptr, 0, Data(out), 16, &done, 0),
              kBufferTooSmall);
    EXPECT_EQ(BCryptEncrypt(aesKey.handle, Data(data), 32, nullptr, nullptr, 0, nullptr, 0, &done, 0), kSuccess);
    EXPECT_EQ(done, 32u);
    EXPECT_EQ(out, std::string(32, '\0'));  // nothing written by the refused calls

    // A hash: its object too small, a result of other than the digest's size.
    Provider hmac(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    std::vector<UCHAR> hashObject(ULongProperty(hmac.handle, BCRYPT_OBJECT_LENGTH));
    BCRYPT_HASH_HANDLE hash = nullptr;
    EXPECT_EQ(BCryptCreateHash(hmac.handle, &hash, hashObject.data(), static_cast<ULONG>(hashObject.size()) - 1,
                               Data(secret), 32, 0),
              kBufferTooSmall);
    ASSERT_EQ(BCryptCreateHash(hmac.handle, &hash, hashObject.data(), static_cast<ULONG>(hashObject.size()),
                               Data(secret), 32, 0),
              kSuccess);
    std::string mac(21, '\0');
    EXPECT_EQ(BCryptFinishHash(hash, Data(mac), 19, 0), kInvalidParameter);
    EXPECT_EQ(BCryptFinishHash(hash, Data(mac), 21, 0), kInvalidParameter);
    EXPECT_EQ(BCryptDestroyHash(hash), kSuccess);

    // PBKDF2: no iterations.
    std::string derived(32, '\0');
    EXPECT_EQ(BCryptDeriveKeyPBKDF2(hmac.handle, Data(secret), 32, Data(secret), 16, 0, Data(derived), 32, 0),
              kInvalidParameter);
}

#ifndef _WIN32
// What the Linux layer promises beyond CNG's contracts (crypto.cpp): keys
// and hashes live only in the caller's buffers and are wiped when destroyed.
TEST(Crypto, LayerWipesObjectsAndAllocatesNone) {
    Aes aes;
    ULONG objectLength = ULongProperty(aes.handle, BCRYPT_OBJECT_LENGTH);
    std::vector<UCHAR> object(objectLength + 1);  // unaligned on purpose
    std::string secret = Repeat(0x5a, 32);
    BCRYPT_KEY_HANDLE key = nullptr;
    EXPECT_EQ(BCryptGenerateSymmetricKey(aes.handle, &key, nullptr, 0, Data(secret), 32, 0), kInvalidParameter);
    ASSERT_EQ(BCryptGenerateSymmetricKey(aes.handle, &key, object.data() + 1, objectLength, Data(secret), 32, 0),
              kSuccess);
    EXPECT_NE(object, std::vector<UCHAR>(objectLength + 1, 0));
    EXPECT_EQ(BCryptDestroyKey(key), kSuccess);
    EXPECT_EQ(object, std::vector<UCHAR>(objectLength + 1, 0));
    EXPECT_EQ(BCryptDestroyKey(key), kInvalidHandle);  // the wiped tag

    Provider hmac(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    std::vector<UCHAR> hashObject(ULongProperty(hmac.handle, BCRYPT_OBJECT_LENGTH));
    BCRYPT_HASH_HANDLE hash = nullptr;
    EXPECT_EQ(BCryptCreateHash(hmac.handle, &hash, nullptr, 0, Data(secret), 32, 0), kInvalidParameter);
    ASSERT_EQ(BCryptCreateHash(hmac.handle, &hash, hashObject.data(), static_cast<ULONG>(hashObject.size()),
                               Data(secret), 32, 0),
              kSuccess);
    EXPECT_EQ(BCryptHashData(hash, Data(secret), 32, 0), kSuccess);
    EXPECT_NE(hashObject, std::vector<UCHAR>(hashObject.size(), 0));
    EXPECT_EQ(BCryptDestroyHash(hash), kSuccess);
    EXPECT_EQ(hashObject, std::vector<UCHAR>(hashObject.size(), 0));

    // Handles of the wrong kind.
    EXPECT_EQ(BCryptGenerateSymmetricKey(hmac.handle, &key, object.data(), objectLength, Data(secret), 32, 0),
              kInvalidHandle);
    EXPECT_EQ(BCryptCreateHash(aes.handle, &hash, hashObject.data(), static_cast<ULONG>(hashObject.size()),
                               nullptr, 0, 0),
              kInvalidHandle);
    EXPECT_EQ(BCryptDeriveKeyPBKDF2(aes.handle, Data(secret), 32, Data(secret), 16, 1, Data(secret), 16, 0),
              kInvalidHandle);
}

TEST(Crypto, LayerOffersEcbAlone) {
    Provider aes(BCRYPT_AES_ALGORITHM, 0);  // still in CBC, CNG's default
    Key key(aes.handle, Repeat(1, 16));
    std::string data = Repeat(2, 16);
    ULONG done = 0;
    EXPECT_EQ(BCryptEncrypt(key.handle, Data(data), 16, nullptr, nullptr, 0, Data(data), 16, &done, 0),
              kNotSupported);
    UCHAR* cbc = reinterpret_cast<UCHAR*>(const_cast<WCHAR*>(L"ChainingModeCBC"));
    EXPECT_EQ(BCryptSetProperty(aes.handle, BCRYPT_CHAINING_MODE, cbc, sizeof L"ChainingModeCBC", 0), kNotSupported);
    // ECB set on the key itself.
    UCHAR* ecb = reinterpret_cast<UCHAR*>(const_cast<WCHAR*>(BCRYPT_CHAIN_MODE_ECB));
    EXPECT_EQ(BCryptSetProperty(key.handle, BCRYPT_CHAINING_MODE, ecb, sizeof BCRYPT_CHAIN_MODE_ECB, 0), kSuccess);
    EXPECT_EQ(BCryptEncrypt(key.handle, Data(data), 16, nullptr, nullptr, 0, Data(data), 16, &done, 0), kSuccess);
}
#endif

}  // namespace
