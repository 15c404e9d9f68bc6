// The Cryptography API: Next Generation subset the extractor uses for
// AES-encrypted entries: AES (one block at a time, for counter mode),
// HMAC-SHA1 and PBKDF2-HMAC-SHA1; and the system's random source
// (BCryptGenRandom, for names nobody can guess). Names, values and contracts are the
// Windows ones (bcrypt.h); on Windows the real bcrypt.dll provides them.
// The Linux layer (platform/posix/kernel/crypto.cpp) allocates nothing: keys
// and hashes need the caller's object buffer (BCRYPT_OBJECT_LENGTH bytes),
// and AES encrypts in ECB only.
#pragma once

#include "platform/posix/api/win_types.h"

typedef wchar_t WCHAR;
typedef const WCHAR* LPCWSTR;
typedef unsigned char UCHAR;
typedef UCHAR* PUCHAR;
typedef std::uint32_t ULONG;
typedef ULONG* PULONG;
typedef std::uint64_t ULONGLONG;
typedef LONG NTSTATUS;
typedef void* BCRYPT_HANDLE;
typedef void* BCRYPT_ALG_HANDLE;
typedef void* BCRYPT_KEY_HANDLE;
typedef void* BCRYPT_HASH_HANDLE;

// The system tests results with BCRYPT_SUCCESS only: <windows.h> has no
// STATUS_ names, which the layer uses for its own results.
#define BCRYPT_SUCCESS(status) (((NTSTATUS)(status)) >= 0)
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#define STATUS_UNSUCCESSFUL ((NTSTATUS)0xC0000001L)
#define STATUS_INVALID_HANDLE ((NTSTATUS)0xC0000008L)
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#define STATUS_NO_MEMORY ((NTSTATUS)0xC0000017L)
#define STATUS_BUFFER_TOO_SMALL ((NTSTATUS)0xC0000023L)
#define STATUS_NOT_SUPPORTED ((NTSTATUS)0xC00000BBL)
#define STATUS_NOT_FOUND ((NTSTATUS)0xC0000225L)
#define STATUS_INVALID_BUFFER_SIZE ((NTSTATUS)0xC0000206L)

#define BCRYPT_AES_ALGORITHM L"AES"
#define BCRYPT_SHA1_ALGORITHM L"SHA1"
#define BCRYPT_OBJECT_LENGTH L"ObjectLength"
#define BCRYPT_HASH_LENGTH L"HashDigestLength"
#define BCRYPT_CHAINING_MODE L"ChainingMode"
#define BCRYPT_CHAIN_MODE_ECB L"ChainingModeECB"
#define BCRYPT_ALG_HANDLE_HMAC_FLAG 0x00000008
#define BCRYPT_BLOCK_PADDING 0x00000001
#define BCRYPT_USE_SYSTEM_PREFERRED_RNG 0x00000002
#define MS_PRIMITIVE_PROVIDER L"Microsoft Primitive Provider"

NTSTATUS WINAPI BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR algId,
                                            LPCWSTR implementation, ULONG flags);
NTSTATUS WINAPI BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags);
NTSTATUS WINAPI BCryptGetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR output, ULONG outputSize,
                                  ULONG* resultSize, ULONG flags);
NTSTATUS WINAPI BCryptSetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR input, ULONG inputSize,
                                  ULONG flags);
NTSTATUS WINAPI BCryptGenerateSymmetricKey(BCRYPT_ALG_HANDLE algorithm, BCRYPT_KEY_HANDLE* key,
                                           PUCHAR keyObject, ULONG keyObjectSize, PUCHAR secret,
                                           ULONG secretSize, ULONG flags);
NTSTATUS WINAPI BCryptEncrypt(BCRYPT_KEY_HANDLE key, PUCHAR input, ULONG inputSize, void* paddingInfo,
                              PUCHAR iv, ULONG ivSize, PUCHAR output, ULONG outputSize, ULONG* resultSize,
                              ULONG flags);
NTSTATUS WINAPI BCryptDestroyKey(BCRYPT_KEY_HANDLE key);
NTSTATUS WINAPI BCryptCreateHash(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE* hash, PUCHAR hashObject,
                                 ULONG hashObjectSize, PUCHAR secret, ULONG secretSize, ULONG flags);
NTSTATUS WINAPI BCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG inputSize, ULONG flags);
NTSTATUS WINAPI BCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG outputSize, ULONG flags);
NTSTATUS WINAPI BCryptDestroyHash(BCRYPT_HASH_HANDLE hash);
NTSTATUS WINAPI BCryptDeriveKeyPBKDF2(BCRYPT_ALG_HANDLE prf, PUCHAR password, ULONG passwordSize, PUCHAR salt,
                                      ULONG saltSize, ULONGLONG iterations, PUCHAR derivedKey,
                                      ULONG derivedKeySize, ULONG flags);
// Fills the whole buffer from the system's random source. The layer offers
// no random-number provider of its own: the algorithm handle is null and
// the flags BCRYPT_USE_SYSTEM_PREFERRED_RNG, as Windows allows. A source
// that fails is an error status (STATUS_UNSUCCESSFUL), never weaker bytes.
NTSTATUS WINAPI BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, PUCHAR buffer, ULONG bufferSize, ULONG flags);
