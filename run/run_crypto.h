// The extractor's AES primitives for format/aes_entry.h, on the Windows
// crypto API (CNG): AES in ECB for the counter blocks, HMAC-SHA1, and
// PBKDF2-HMAC-SHA1. The providers are opened once, at opening, for an
// archive with AES entries; the key and hash objects live in fixed room
// of the run record, whose size the providers are asked for then.
#pragma once

#include "format/aes_entry.h"
#include "platform/winapi.h"

// Room for the AES key object and the HMAC hash object (CNG asks for a
// few hundred bytes each).
#define RUN_KEY_OBJECT_ROOM 2048
#define RUN_HASH_OBJECT_ROOM 2048

struct RunCrypto {
    BCRYPT_ALG_HANDLE aes;   // AES, chaining mode ECB
    BCRYPT_ALG_HANDLE hmac;  // SHA-1 with the HMAC flag: the code and PBKDF2's function
    BCRYPT_KEY_HANDLE key;   // the entry's AES key, in keyObject
    BCRYPT_HASH_HANDLE hash; // the entry's HMAC, in hashObject
    ULONG keyObjectSize;
    ULONG hashObjectSize;
    BYTE keyObject[RUN_KEY_OBJECT_ROOM];
    BYTE hashObject[RUN_HASH_OBJECT_ROOM];
    AesPrimitives primitives;
};

// Opens the providers and asks their objects' sizes: false (everything
// closed again) when a provider is missing or an object does not fit its
// room.
bool OpenRunCrypto(RunCrypto* crypto);
// Destroys the key and hash, wipes their room and closes the providers.
// Safe to call more than once, and on a record never opened.
void CloseRunCrypto(RunCrypto* crypto);
