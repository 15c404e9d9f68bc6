/*
 * Encrypts or decrypts one AES archive entry in place and authenticates its stored bytes, with the
 * cryptography itself called through the function pointers in AesPrimitives. StartAesEntry or
 * OpenAesEntry derives the keys and resets the AesCipher, whose counter, leftover key stream and
 * failure flag carry over between data calls. Pieces must therefore be passed in entry order,
 * though their sizes are free. AesFinishCode or AesCodeMatches comes after the last piece, then
 * CloseAesEntry. Separate helpers read and write the extra field that announces such an entry.
 */
#include "format/aes_entry.h"

#include "format/le.h"

namespace {

// The derived bytes: encryption key, HMAC key, verifier.
constexpr std::size_t kMaxDerived = 2 * AES_MAX_KEY_SIZE + AES_VERIFIER_SIZE;

// Derives the keys and, when `cipher` is given, sets them. `verifier`
// receives the derived verifier.
AesOpen Derive(AesCipher* cipher, const AesPrimitives* p, std::uint8_t strength, const char* password,
               std::size_t length, const std::uint8_t* salt, std::uint8_t verifier[AES_VERIFIER_SIZE]) {
    const std::size_t key = AesKeySize(strength);
    if (key == 0) return AES_CRYPTO_FAILED;
    std::uint8_t derived[kMaxDerived];
    // Strength 3 gives 2 * 32 + 2 = 66 bytes, exactly kMaxDerived; strength 1 uses 34.
    const std::size_t size = 2 * key + AES_VERIFIER_SIZE;
    AesOpen result = AES_OPENED;
    if (!p->derive(p->context, reinterpret_cast<const std::uint8_t*>(password), length, salt, AesSaltSize(strength),
                   AES_ITERATIONS, derived, size)) {
        result = AES_CRYPTO_FAILED;
    } else {
        verifier[0] = derived[2 * key];
        verifier[1] = derived[2 * key + 1];
        if (cipher) {
            cipher->primitives = p;
            // Set before the key calls, so that CloseAesEntry still runs forget when setKey or
            // macStart fails halfway.
            cipher->open = true;
            cipher->failed = false;
            // Equal positions mean no key stream is held, so the first ApplyStream call makes
            // some.
            cipher->streamAt = cipher->streamHeld = 0;
            for (std::uint8_t& b : cipher->counter) b = 0;
            if (!p->setKey(p->context, derived, key) || !p->macStart(p->context, derived + key, key))
                result = AES_CRYPTO_FAILED;
        }
    }
    WipeBytes(derived, sizeof derived);
    return result;
}

// Derive, then the derived verifier compared with the one stored after
// the salt in `front`.
AesOpen DeriveAndVerify(AesCipher* cipher, const AesPrimitives* p, std::uint8_t strength, const char* password,
                        std::size_t length, const std::uint8_t* front) {
    std::uint8_t verifier[AES_VERIFIER_SIZE];
    AesOpen result = Derive(cipher, p, strength, password, length, front, verifier);
    const std::uint8_t* stored = front + AesSaltSize(strength);
    // The result is tested first: after a failed derivation the verifier was never written.
    if (result == AES_OPENED && (verifier[0] != stored[0] || verifier[1] != stored[1])) result = AES_WRONG_PASSWORD;
    WipeBytes(verifier, sizeof verifier);
    return result;
}

// The counter block after the last one: a 128-bit little-endian count.
void NextCounter(std::uint8_t counter[AES_BLOCK_SIZE]) {
    // A carry moves on only when a byte wraps to 0: FF 00 becomes 00 01, which is block 256.
    for (int i = 0; i < AES_BLOCK_SIZE; ++i)
        if (++counter[i] != 0) break;
}

// Key stream for `count` more bytes at most: a batch of counter blocks.
bool MakeStream(AesCipher* c, std::size_t count) {
    // Rounded up to whole blocks: 40 bytes need 3 blocks, and the 8 bytes left over serve the next
    // call. 5000 bytes would need 313, so the cap gives 256 blocks (4096 bytes) and ApplyStream
    // comes back for the rest.
    std::size_t blocks = (count + AES_BLOCK_SIZE - 1) / AES_BLOCK_SIZE;
    if (blocks > AES_STREAM_BLOCKS) blocks = AES_STREAM_BLOCKS;
    for (std::size_t b = 0; b < blocks; ++b) {
        // Incremented before use: the counter starts at zero, so the first block encrypted holds
        // 1.
        NextCounter(c->counter);
        for (int i = 0; i < AES_BLOCK_SIZE; ++i) c->stream[b * AES_BLOCK_SIZE + i] = c->counter[i];
    }
    c->streamAt = 0;
    c->streamHeld = static_cast<std::uint32_t>(blocks * AES_BLOCK_SIZE);
    const AesPrimitives* p = c->primitives;
    return p->encryptBlocks(p->context, c->stream, blocks);
}

// The counter mode itself: the data XOR the key stream.
void ApplyStream(AesCipher* c, std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        if (c->streamAt == c->streamHeld && !MakeStream(c, count)) {
            c->failed = true;
            c->streamAt = 0;
            // A full buffer of zeros lets the loop run to its end with the data unchanged; the
            // failed flag stays set for the rest of the entry.
            c->streamHeld = AES_STREAM_BLOCKS * AES_BLOCK_SIZE;
            WipeBytes(c->stream, sizeof c->stream);  // no key stream: the code will not match either
        }
        std::size_t n = c->streamHeld - c->streamAt;
        if (n > count) n = count;
        const std::uint8_t* s = c->stream + c->streamAt;
        for (std::size_t i = 0; i < n; ++i) data[i] ^= s[i];
        c->streamAt += static_cast<std::uint32_t>(n);
        data += n;
        count -= n;
    }
}

void TakeIntoCode(AesCipher* c, const std::uint8_t* data, std::size_t count) {
    const AesPrimitives* p = c->primitives;
    if (count != 0 && !p->macUpdate(p->context, data, count)) c->failed = true;
}

}  // namespace

bool FindAesField(const std::uint8_t* extra, std::size_t length, AesField* field) {
    std::size_t pos = 0;
    // The first test keeps the unsigned subtraction from wrapping. Fewer than 4 bytes cannot hold
    // a header and end the search.
    while (pos <= length && length - pos >= 4) {
        std::uint16_t id = le::Get16(extra + pos), size = le::Get16(extra + pos + 2);
        if (size > length - pos - 4) return false;  // a field cut off: nothing after it is read
        if (id == AES_EXTRA_ID) {
            const std::uint8_t* d = extra + pos + 4;
            // The first field with this id decides: a malformed one ends the search even if
            // another follows.
            if (size != AES_EXTRA_DATA_SIZE) return false;
            // Filled locally, so the caller's field is untouched unless all checks pass.
            AesField f;
            f.version = le::Get16(d);
            f.strength = d[4];
            f.method = le::Get16(d + 5);
            if ((f.version != AES_VERSION_AE1 && f.version != AES_VERSION_AE2) || d[2] != 'A' || d[3] != 'E' ||
                AesKeySize(f.strength) == 0)
                return false;
            *field = f;
            return true;
        }
        pos += 4 + std::size_t(size);
    }
    return false;
}

void WriteAesField(const AesField& field, std::uint8_t out[4 + AES_EXTRA_DATA_SIZE]) {
    le::Put16(out, AES_EXTRA_ID);
    le::Put16(out + 2, AES_EXTRA_DATA_SIZE);
    le::Put16(out + 4, field.version);
    out[6] = 'A';
    out[7] = 'E';
    out[8] = field.strength;
    le::Put16(out + 9, field.method);
}

std::size_t AesKeySize(std::uint8_t strength) {
    // The 0 for an unknown strength doubles as the validity test in Derive and FindAesField.
    return strength >= AES_STRENGTH_128 && strength <= AES_STRENGTH_256 ? 8u + 8u * strength : 0;
}

std::size_t AesSaltSize(std::uint8_t strength) {
    return strength >= AES_STRENGTH_128 && strength <= AES_STRENGTH_256 ? 4u + 4u * strength : 0;
}

AesOpen OpenAesEntry(AesCipher* cipher, const AesPrimitives* primitives, std::uint8_t strength, const char* password,
                     std::size_t length, const std::uint8_t* front) {
    AesOpen result = DeriveAndVerify(cipher, primitives, strength, password, length, front);
    // With a wrong password the keys have already been set by the time the verifiers are compared,
    // so they are dropped here.
    if (result != AES_OPENED) CloseAesEntry(cipher);
    return result;
}

bool AesPasswordMatches(const AesPrimitives* primitives, std::uint8_t strength, const char* password,
                        std::size_t length, const std::uint8_t* front) {
    // Without a cipher, Derive skips setKey and macStart, which leaves nothing to forget.
    return DeriveAndVerify(nullptr, primitives, strength, password, length, front) == AES_OPENED;
}

AesOpen StartAesEntry(AesCipher* cipher, const AesPrimitives* primitives, std::uint8_t strength, const char* password,
                      std::size_t length, std::uint8_t* front) {
    // The verifier goes straight into `front` behind the salt, so the buffer needs room for
    // AesFrontSize(strength) bytes.
    AesOpen result = Derive(cipher, primitives, strength, password, length, front, front + AesSaltSize(strength));
    if (result != AES_OPENED) CloseAesEntry(cipher);
    return result;
}

void AesDecrypt(AesCipher* cipher, std::uint8_t* data, std::size_t count) {
    // Must precede ApplyStream, which overwrites the stored bytes with the plain ones.
    TakeIntoCode(cipher, data, count);
    ApplyStream(cipher, data, count);
}

void AesEncrypt(AesCipher* cipher, std::uint8_t* data, std::size_t count) {
    ApplyStream(cipher, data, count);
    TakeIntoCode(cipher, data, count);
}

bool AesFinishCode(AesCipher* cipher, std::uint8_t code[AES_CODE_SIZE]) {
    std::uint8_t mac[AES_MAC_SIZE];
    const AesPrimitives* p = cipher->primitives;
    // After an earlier failure macFinish is not called, and the code comes out as zeros.
    bool made = !cipher->failed && p->macFinish(p->context, mac);
    for (int i = 0; i < AES_CODE_SIZE; ++i) code[i] = made ? mac[i] : 0;
    WipeBytes(mac, sizeof mac);
    return made;
}

bool AesCodeMatches(AesCipher* cipher, const std::uint8_t code[AES_CODE_SIZE]) {
    std::uint8_t made[AES_CODE_SIZE];
    bool sound = AesFinishCode(cipher, made);
    std::uint8_t differ = 0;  // every byte compared, whatever the first difference
    for (int i = 0; i < AES_CODE_SIZE; ++i) differ |= static_cast<std::uint8_t>(made[i] ^ code[i]);
    WipeBytes(made, sizeof made);
    // Without `sound`, a stored code of ten zeros would match the zeros that a failure leaves.
    return sound && differ == 0;
}

void CloseAesEntry(AesCipher* cipher) {
    if (cipher == nullptr) return;
    // Clearing `open` afterwards makes a second close skip forget.
    if (cipher->open && cipher->primitives) cipher->primitives->forget(cipher->primitives->context);
    cipher->open = false;
    WipeBytes(cipher->stream, sizeof cipher->stream);
    WipeBytes(cipher->counter, sizeof cipher->counter);
    cipher->streamAt = cipher->streamHeld = 0;
}

void WipeBytes(void* bytes, std::size_t count) {
    // Volatile writes must be carried out, even for a local buffer that is never read again.
    volatile std::uint8_t* b = static_cast<volatile std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < count; ++i) b[i] = 0;
}
