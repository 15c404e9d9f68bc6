#include "run/run_crypto.h"

namespace {

RunCrypto* Of(void* context) { return (RunCrypto*)context; }

void DropKey(RunCrypto* c) {
    if (c->key) BCryptDestroyKey(c->key);
    c->key = NULL;
    SecureZeroMemory(c->keyObject, sizeof c->keyObject);
}

void DropHash(RunCrypto* c) {
    if (c->hash) BCryptDestroyHash(c->hash);
    c->hash = NULL;
    SecureZeroMemory(c->hashObject, sizeof c->hashObject);
}

bool Derive(void* context, const std::uint8_t* password, std::size_t passwordLength, const std::uint8_t* salt,
            std::size_t saltLength, std::uint32_t iterations, std::uint8_t* out, std::size_t outLength) {
    return BCRYPT_SUCCESS(BCryptDeriveKeyPBKDF2(Of(context)->hmac, (PUCHAR)password, (ULONG)passwordLength,
                                                (PUCHAR)salt, (ULONG)saltLength, (ULONGLONG)iterations, (PUCHAR)out,
                                                (ULONG)outLength, 0));
}

bool SetKey(void* context, const std::uint8_t* key, std::size_t length) {
    RunCrypto* c = Of(context);
    DropKey(c);
    return BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(c->aes, &c->key, c->keyObject, c->keyObjectSize, (PUCHAR)key,
                                                     (ULONG)length, 0));
}

bool EncryptBlocks(void* context, std::uint8_t* blocks, std::size_t count) {
    RunCrypto* c = Of(context);
    ULONG size = (ULONG)(count * AES_BLOCK_SIZE), done = 0;
    if (!c->key) return false;
    NTSTATUS result = BCryptEncrypt(c->key, (PUCHAR)blocks, size, NULL, NULL, 0, (PUCHAR)blocks, size, &done, 0);
    return BCRYPT_SUCCESS(result) && done == size;
}

bool MacStart(void* context, const std::uint8_t* key, std::size_t length) {
    RunCrypto* c = Of(context);
    DropHash(c);
    return BCRYPT_SUCCESS(
        BCryptCreateHash(c->hmac, &c->hash, c->hashObject, c->hashObjectSize, (PUCHAR)key, (ULONG)length, 0));
}

bool MacUpdate(void* context, const std::uint8_t* data, std::size_t length) {
    RunCrypto* c = Of(context);
    return c->hash && BCRYPT_SUCCESS(BCryptHashData(c->hash, (PUCHAR)data, (ULONG)length, 0));
}

bool MacFinish(void* context, std::uint8_t out[AES_MAC_SIZE]) {
    RunCrypto* c = Of(context);
    bool made = c->hash && BCRYPT_SUCCESS(BCryptFinishHash(c->hash, out, AES_MAC_SIZE, 0));
    DropHash(c);  // a finished hash takes no more data
    return made;
}

void Forget(void* context) {
    RunCrypto* c = Of(context);
    DropKey(c);
    DropHash(c);
}

// The object size of a provider's keys or hashes; 0 when it cannot say.
ULONG ObjectSize(BCRYPT_ALG_HANDLE algorithm) {
    ULONG size = 0, got = 0;
    if (!BCRYPT_SUCCESS(BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH, (PUCHAR)&size, sizeof size, &got, 0)) ||
        got != sizeof size)
        return 0;
    return size;
}

}  // namespace

bool OpenRunCrypto(RunCrypto* c) {
    c->primitives.context = c;
    c->primitives.derive = Derive;
    c->primitives.setKey = SetKey;
    c->primitives.encryptBlocks = EncryptBlocks;
    c->primitives.macStart = MacStart;
    c->primitives.macUpdate = MacUpdate;
    c->primitives.macFinish = MacFinish;
    c->primitives.forget = Forget;
    bool open = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&c->aes, BCRYPT_AES_ALGORITHM, NULL, 0)) &&
                BCRYPT_SUCCESS(BCryptSetProperty(c->aes, BCRYPT_CHAINING_MODE, (PUCHAR)BCRYPT_CHAIN_MODE_ECB,
                                                 (ULONG)sizeof BCRYPT_CHAIN_MODE_ECB, 0)) &&
                BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&c->hmac, BCRYPT_SHA1_ALGORITHM, NULL,
                                                           BCRYPT_ALG_HANDLE_HMAC_FLAG));
    if (open) {
        c->keyObjectSize = ObjectSize(c->aes);
        c->hashObjectSize = ObjectSize(c->hmac);
        open = c->keyObjectSize != 0 && c->keyObjectSize <= RUN_KEY_OBJECT_ROOM && c->hashObjectSize != 0 &&
               c->hashObjectSize <= RUN_HASH_OBJECT_ROOM;
    }
    if (!open) CloseRunCrypto(c);
    return open;
}

void CloseRunCrypto(RunCrypto* c) {
    Forget(c);
    if (c->aes) BCryptCloseAlgorithmProvider(c->aes, 0);
    if (c->hmac) BCryptCloseAlgorithmProvider(c->hmac, 0);
    c->aes = c->hmac = NULL;
}
