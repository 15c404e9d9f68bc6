// The CNG subset of platform/posix/api/crypto_api.h on BearSSL: AES (its
// constant-time 64-bit code, or AES-NI where the processor has it) in ECB
// mode, SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1 (format/pbkdf2's loop over
// BearSSL's HMAC, which has no PBKDF2 of its own).
//
// Nothing here allocates. An algorithm handle is one of a few static slots;
// keys and hashes live in the buffers their callers give (the size that
// BCRYPT_OBJECT_LENGTH tells), as CNG lets callers do. Windows 7 and later
// allocate an object themselves when given no buffer; this layer refuses
// that (STATUS_INVALID_PARAMETER): the system always passes one.
// Destroying a key or a hash wipes its buffer. Of the chaining modes only
// ECB is offered (the system builds counter mode on it): a key made while
// the algorithm's mode is still the default CBC encrypts nothing
// (STATUS_NOT_SUPPORTED), and so does a request for padding.

#include "platform/posix/api/crypto_api.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/random.h>

#include <bearssl.h>

#include "format/pbkdf2.h"
#include "platform/posix/api/kernel_api.h"

namespace {

constexpr ULONG kAesBlock = 16;
constexpr ULONG kSha1Length = 20;

// Each kind of object begins with its tag, so that a handle of the wrong
// kind (or a destroyed object, whose tag is wiped) is STATUS_INVALID_HANDLE.
enum : std::uint32_t {
    kAlgorithmTag = 0x43414c47,  // "CALG"
    kKeyTag = 0x434b4559,        // "CKEY"
    kHashTag = 0x43485348,       // "CHSH"
};

enum class Kind : std::uint32_t { Aes, Sha1, HmacSha1 };

struct Algorithm {
    std::uint32_t tag;
    Kind kind;
    bool ecb;
    std::atomic<bool> inUse;
};

struct Key {
    std::uint32_t tag;
    bool ecb;
    br_aes_gen_cbcenc_keys aes;
};

struct Hash {
    std::uint32_t tag;
    bool hmac;
    bool finished;
    union {
        br_sha1_context sha1;
        br_hmac_context hmac;
    } state;
};

// More than the system opens at once (AES and HMAC-SHA1), for a caller
// that opens a provider per use.
Algorithm algorithms[16];

// A caller's buffer need not be aligned: the object is placed at its first
// aligned address, and the length asked for covers that.
template <typename T>
constexpr ULONG ObjectLength() {
    return static_cast<ULONG>(sizeof(T) + alignof(T) - 1);
}
template <typename T>
T* PlaceIn(PUCHAR buffer) {
    auto address = reinterpret_cast<std::uintptr_t>(buffer);
    address = (address + alignof(T) - 1) & ~static_cast<std::uintptr_t>(alignof(T) - 1);
    return reinterpret_cast<T*>(address);
}

std::uint32_t TagOf(BCRYPT_HANDLE handle) {
    std::uint32_t tag;
    std::memcpy(&tag, handle, sizeof tag);
    return tag;
}
Algorithm* AsAlgorithm(BCRYPT_HANDLE handle) {
    return handle && TagOf(handle) == kAlgorithmTag ? static_cast<Algorithm*>(handle) : nullptr;
}
Key* AsKey(BCRYPT_HANDLE handle) {
    return handle && TagOf(handle) == kKeyTag ? static_cast<Key*>(handle) : nullptr;
}
Hash* AsHash(BCRYPT_HANDLE handle) {
    return handle && TagOf(handle) == kHashTag ? static_cast<Hash*>(handle) : nullptr;
}

// A key or hash is destroyed by wiping it: its secrets, and its tag, so
// that the handle is no longer taken.
template <typename T>
NTSTATUS Destroy(T* object) {
    if (!object) return STATUS_INVALID_HANDLE;
    SecureZeroMemory(object, sizeof *object);
    return STATUS_SUCCESS;
}

// Whether the wide string `given` (at most `units` characters, ended by
// the end or a 0) is `name`.
bool SameName(const WCHAR* given, std::size_t units, const WCHAR* name) {
    std::size_t i = 0;
    for (; i < units && given[i]; ++i)
        if (given[i] != name[i]) return false;
    return name[i] == 0;
}
bool SameName(LPCWSTR given, const WCHAR* name) {
    return SameName(given, static_cast<std::size_t>(-1), name);
}

const br_block_cbcenc_class* AesImplementation() {
    const br_block_cbcenc_class* hardware = br_aes_x86ni_cbcenc_get_vtable();
    return hardware ? hardware : &br_aes_ct64_cbcenc_vtable;
}

// One block: CBC with a zero vector is ECB.
void EncryptBlock(Key& key, const UCHAR* in, UCHAR* out) {
    unsigned char vector[kAesBlock] = {};
    unsigned char block[kAesBlock];
    std::memcpy(block, in, kAesBlock);
    key.aes.vtable->run(&key.aes.vtable, vector, block, kAesBlock);
    std::memcpy(out, block, kAesBlock);
    SecureZeroMemory(block, sizeof block);
    SecureZeroMemory(vector, sizeof vector);
}

// BearSSL's HMAC-SHA1 under one key, for format/'s PBKDF2 loop: the key's
// inner and outer pads are hashed once, in `key`.
struct BearHmacSha1 {
    br_hmac_key_context key;
    br_hmac_context mac;

    static void Start(void* self) {
        auto* h = static_cast<BearHmacSha1*>(self);
        br_hmac_init(&h->mac, &h->key, 0);
    }
    static void Update(void* self, const std::uint8_t* data, std::size_t length) {
        br_hmac_update(&static_cast<BearHmacSha1*>(self)->mac, data, length);
    }
    static void Finish(void* self, std::uint8_t* out) { br_hmac_out(&static_cast<BearHmacSha1*>(self)->mac, out); }
    KeyedHmacSha1 Keyed() { return KeyedHmacSha1{this, Start, Update, Finish}; }
};

NTSTATUS PutLength(ULONG value, PUCHAR output, ULONG outputSize, ULONG* resultSize) {
    *resultSize = sizeof(ULONG);
    if (!output) return STATUS_SUCCESS;
    if (outputSize < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(output, &value, sizeof value);
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS WINAPI BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR algId, LPCWSTR implementation,
                                            ULONG flags) {
    if (!algorithm || !algId) return STATUS_INVALID_PARAMETER;
    if (flags & ~static_cast<ULONG>(BCRYPT_ALG_HANDLE_HMAC_FLAG)) return STATUS_INVALID_PARAMETER;
    if (implementation && !SameName(implementation, MS_PRIMITIVE_PROVIDER)) return STATUS_NOT_FOUND;
    bool hmac = flags & BCRYPT_ALG_HANDLE_HMAC_FLAG;
    Kind kind;
    if (SameName(algId, BCRYPT_AES_ALGORITHM) && !hmac)
        kind = Kind::Aes;
    else if (SameName(algId, BCRYPT_SHA1_ALGORITHM))
        kind = hmac ? Kind::HmacSha1 : Kind::Sha1;
    else
        return STATUS_NOT_FOUND;
    for (Algorithm& slot : algorithms) {
        bool free = false;
        if (!slot.inUse.compare_exchange_strong(free, true)) continue;
        slot.kind = kind;
        slot.ecb = false;  // CBC is every new AES provider's mode
        slot.tag = kAlgorithmTag;
        *algorithm = &slot;
        return STATUS_SUCCESS;
    }
    return STATUS_NO_MEMORY;
}

NTSTATUS WINAPI BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE handle, ULONG flags) {
    Algorithm* algorithm = AsAlgorithm(handle);
    if (!algorithm) return STATUS_INVALID_HANDLE;
    if (flags) return STATUS_INVALID_PARAMETER;
    algorithm->tag = 0;
    algorithm->inUse.store(false);
    return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptGetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR output, ULONG outputSize,
                                  ULONG* resultSize, ULONG flags) {
    Kind kind;
    if (Algorithm* algorithm = AsAlgorithm(object))
        kind = algorithm->kind;
    else if (AsKey(object))
        kind = Kind::Aes;
    else if (Hash* hash = AsHash(object))
        kind = hash->hmac ? Kind::HmacSha1 : Kind::Sha1;
    else
        return STATUS_INVALID_HANDLE;
    if (!property || !resultSize || flags) return STATUS_INVALID_PARAMETER;
    if (SameName(property, BCRYPT_OBJECT_LENGTH))
        return PutLength(kind == Kind::Aes ? ObjectLength<Key>() : ObjectLength<Hash>(), output, outputSize,
                         resultSize);
    if (SameName(property, BCRYPT_HASH_LENGTH) && kind != Kind::Aes)
        return PutLength(kSha1Length, output, outputSize, resultSize);
    return STATUS_NOT_SUPPORTED;
}

NTSTATUS WINAPI BCryptSetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR input, ULONG inputSize,
                                  ULONG flags) {
    Algorithm* algorithm = AsAlgorithm(object);
    Key* key = AsKey(object);
    if (!algorithm && !key) return AsHash(object) ? STATUS_NOT_SUPPORTED : STATUS_INVALID_HANDLE;
    if (!property || flags) return STATUS_INVALID_PARAMETER;
    if (!SameName(property, BCRYPT_CHAINING_MODE) || (algorithm && algorithm->kind != Kind::Aes))
        return STATUS_NOT_SUPPORTED;
    if (!input || inputSize < sizeof(WCHAR)) return STATUS_INVALID_PARAMETER;
    if (!SameName(reinterpret_cast<const WCHAR*>(input), inputSize / sizeof(WCHAR), BCRYPT_CHAIN_MODE_ECB))
        return STATUS_NOT_SUPPORTED;
    if (algorithm) algorithm->ecb = true;
    if (key) key->ecb = true;
    return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptGenerateSymmetricKey(BCRYPT_ALG_HANDLE handle, BCRYPT_KEY_HANDLE* keyHandle, PUCHAR keyObject,
                                           ULONG keyObjectSize, PUCHAR secret, ULONG secretSize, ULONG flags) {
    Algorithm* algorithm = AsAlgorithm(handle);
    if (!algorithm || algorithm->kind != Kind::Aes) return STATUS_INVALID_HANDLE;
    if (!keyHandle || !keyObject || !secret || flags) return STATUS_INVALID_PARAMETER;
    if (keyObjectSize < ObjectLength<Key>()) return STATUS_BUFFER_TOO_SMALL;
    if (secretSize != 16 && secretSize != 24 && secretSize != 32) return STATUS_INVALID_PARAMETER;
    Key* key = PlaceIn<Key>(keyObject);
    const br_block_cbcenc_class* aes = AesImplementation();
    aes->init(&key->aes.vtable, secret, secretSize);
    key->ecb = algorithm->ecb;
    key->tag = kKeyTag;
    *keyHandle = key;
    return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptEncrypt(BCRYPT_KEY_HANDLE handle, PUCHAR input, ULONG inputSize, void* paddingInfo, PUCHAR iv,
                              ULONG ivSize, PUCHAR output, ULONG outputSize, ULONG* resultSize, ULONG flags) {
    (void)iv;
    (void)ivSize;  // ECB has no vector
    Key* key = AsKey(handle);
    if (!key) return STATUS_INVALID_HANDLE;
    if (!resultSize || paddingInfo || (inputSize && !input)) return STATUS_INVALID_PARAMETER;
    if (flags & ~static_cast<ULONG>(BCRYPT_BLOCK_PADDING)) return STATUS_INVALID_PARAMETER;
    if (!key->ecb || flags) return STATUS_NOT_SUPPORTED;
    if (inputSize % kAesBlock) return STATUS_INVALID_BUFFER_SIZE;
    *resultSize = inputSize;
    if (!output) return STATUS_SUCCESS;
    if (outputSize < inputSize) return STATUS_BUFFER_TOO_SMALL;
    for (ULONG at = 0; at < inputSize; at += kAesBlock) EncryptBlock(*key, input + at, output + at);
    return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptDestroyKey(BCRYPT_KEY_HANDLE handle) { return Destroy(AsKey(handle)); }

NTSTATUS WINAPI BCryptCreateHash(BCRYPT_ALG_HANDLE handle, BCRYPT_HASH_HANDLE* hashHandle, PUCHAR hashObject,
                                 ULONG hashObjectSize, PUCHAR secret, ULONG secretSize, ULONG flags) {
    Algorithm* algorithm = AsAlgorithm(handle);
    if (!algorithm || algorithm->kind == Kind::Aes) return STATUS_INVALID_HANDLE;
    if (!hashHandle || !hashObject || flags) return STATUS_INVALID_PARAMETER;
    if (hashObjectSize < ObjectLength<Hash>()) return STATUS_BUFFER_TOO_SMALL;
    bool hmac = algorithm->kind == Kind::HmacSha1;
    if (hmac && secretSize && !secret) return STATUS_INVALID_PARAMETER;
    Hash* hash = PlaceIn<Hash>(hashObject);
    if (hmac) {
        br_hmac_key_context keyContext;
        br_hmac_key_init(&keyContext, &br_sha1_vtable, secret, secretSize);
        br_hmac_init(&hash->state.hmac, &keyContext, 0);
        SecureZeroMemory(&keyContext, sizeof keyContext);
    } else {
        br_sha1_init(&hash->state.sha1);  // a plain hash has no secret: CNG ignores one
    }
    hash->hmac = hmac;
    hash->finished = false;
    hash->tag = kHashTag;
    *hashHandle = hash;
    return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptHashData(BCRYPT_HASH_HANDLE handle, PUCHAR input, ULONG inputSize, ULONG flags) {
    Hash* hash = AsHash(handle);
    if (!hash || hash->finished) return STATUS_INVALID_HANDLE;
    if ((inputSize && !input) || flags) return STATUS_INVALID_PARAMETER;
    if (hash->hmac)
        br_hmac_update(&hash->state.hmac, input, inputSize);
    else
        br_sha1_update(&hash->state.sha1, input, inputSize);
    return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptFinishHash(BCRYPT_HASH_HANDLE handle, PUCHAR output, ULONG outputSize, ULONG flags) {
    Hash* hash = AsHash(handle);
    if (!hash || hash->finished) return STATUS_INVALID_HANDLE;
    if (!output || outputSize != kSha1Length || flags) return STATUS_INVALID_PARAMETER;
    if (hash->hmac)
        br_hmac_out(&hash->state.hmac, output);
    else
        br_sha1_out(&hash->state.sha1, output);
    // A finished hash takes no more data: what it held is of no more use.
    SecureZeroMemory(&hash->state, sizeof hash->state);
    hash->finished = true;
    return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptDestroyHash(BCRYPT_HASH_HANDLE handle) { return Destroy(AsHash(handle)); }

NTSTATUS WINAPI BCryptDeriveKeyPBKDF2(BCRYPT_ALG_HANDLE prf, PUCHAR password, ULONG passwordSize, PUCHAR salt,
                                      ULONG saltSize, ULONGLONG iterations, PUCHAR derivedKey,
                                      ULONG derivedKeySize, ULONG flags) {
    Algorithm* algorithm = AsAlgorithm(prf);
    if (!algorithm || algorithm->kind != Kind::HmacSha1) return STATUS_INVALID_HANDLE;
    if ((passwordSize && !password) || (saltSize && !salt) || !iterations || !derivedKey || !derivedKeySize ||
        flags)
        return STATUS_INVALID_PARAMETER;
    BearHmacSha1 hmac;
    br_hmac_key_init(&hmac.key, &br_sha1_vtable, password, passwordSize);
    Pbkdf2HmacSha1(hmac.Keyed(), salt, saltSize, iterations, derivedKey, derivedKeySize);
    SecureZeroMemory(&hmac, sizeof hmac);
    return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, PUCHAR buffer, ULONG bufferSize, ULONG flags) {
    // No random-number provider is offered: only the system's, asked for
    // with a null handle.
    if (!(flags & BCRYPT_USE_SYSTEM_PREFERRED_RNG)) return STATUS_INVALID_HANDLE;
    if (algorithm || flags != BCRYPT_USE_SYSTEM_PREFERRED_RNG) return STATUS_INVALID_PARAMETER;
    if (bufferSize == 0) return STATUS_SUCCESS;
    if (!buffer) return STATUS_INVALID_PARAMETER;
    // Blocking until the kernel's pool is ready (once, early at boot), never
    // GRND_NONBLOCK's weaker way out. A large request may come in parts,
    // and a signal may cut one short.
    ULONG done = 0;
    while (done < bufferSize) {
        ssize_t got = getrandom(buffer + done, bufferSize - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return STATUS_UNSUCCESSFUL;
        }
        if (got == 0) return STATUS_UNSUCCESSFUL;  // no progress: never an endless wait
        done += static_cast<ULONG>(got);
    }
    return STATUS_SUCCESS;
}
