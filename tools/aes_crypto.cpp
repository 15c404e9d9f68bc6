/*
 * Adapts BearSSL to the function tables that the format code calls. The static BearAes functions
 * get their object back through the context pointer in primitives_. SetKey must come before
 * EncryptBlocks, and MacStart before MacUpdate and MacFinish; a call out of turn returns false.
 * Forget ends this state, after which both keys must be set again.
 */
#include "tools/aes_crypto.h"

#include "format/pbkdf2.h"

namespace {

// BearSSL's HMAC-SHA1 keyed once with the password, lent to format/'s loop.
struct PasswordHmac {
    br_hmac_key_context key;
    br_hmac_context mac;
};
void HmacStart(void* c) {
    auto* h = static_cast<PasswordHmac*>(c);
    // Restarts from the prepared key, so the password is not processed again for each HMAC; 0 asks
    // for the full 20-byte output.
    br_hmac_init(&h->mac, &h->key, 0);
}
void HmacUpdate(void* c, const std::uint8_t* data, std::size_t length) {
    br_hmac_update(&static_cast<PasswordHmac*>(c)->mac, data, length);
}
void HmacFinish(void* c, std::uint8_t* out) { br_hmac_out(&static_cast<PasswordHmac*>(c)->mac, out); }

}  // namespace

void Pbkdf2HmacSha1(const std::uint8_t* password, std::size_t passwordLength, const std::uint8_t* salt,
                    std::size_t saltLength, std::uint32_t iterations, std::uint8_t* out, std::size_t outLength) {
    PasswordHmac hmac;
    br_hmac_key_init(&hmac.key, &br_sha1_vtable, password, passwordLength);
    // Not recursion: the KeyedHmacSha1 argument selects the overload that holds the iteration
    // loop.
    Pbkdf2HmacSha1(KeyedHmacSha1{&hmac, HmacStart, HmacUpdate, HmacFinish}, salt, saltLength, iterations, out,
                   outLength);
    WipeBytes(&hmac, sizeof hmac);
}

BearAes::BearAes() {
    // Null when the processor lacks AES-NI.
    aesClass_ = br_aes_x86ni_cbcenc_get_vtable();
    if (aesClass_ == nullptr) aesClass_ = &br_aes_ct64_cbcenc_vtable;
    // The table stores `this`, so it is valid only while this object lives at this address.
    primitives_ = AesPrimitives{this, Derive, SetKey, EncryptBlocks, MacStart, MacUpdate, MacFinish, Forget};
}

BearAes::~BearAes() { Forget(this); }

bool BearAes::Derive(void*, const std::uint8_t* password, std::size_t passwordLength, const std::uint8_t* salt,
                     std::size_t saltLength, std::uint32_t iterations, std::uint8_t* out, std::size_t outLength) {
    Pbkdf2HmacSha1(password, passwordLength, salt, saltLength, iterations, out, outLength);
    return true;
}

bool BearAes::SetKey(void* context, const std::uint8_t* key, std::size_t length) {
    BearAes* self = static_cast<BearAes*>(context);
    // Checked here because init reports no error; a refused length leaves an earlier key in force.
    if (length != 16 && length != 24 && length != 32) return false;
    self->aesClass_->init(&self->aes_.vtable, key, length);
    self->keyed_ = true;
    return true;
}

// Each block on its own: CBC from a zero IV over one block is the block cipher.
bool BearAes::EncryptBlocks(void* context, std::uint8_t* blocks, std::size_t count) {
    BearAes* self = static_cast<BearAes*>(context);
    if (!self->keyed_) return false;
    for (std::size_t b = 0; b < count; ++b) {
        // run overwrites the IV with the last ciphertext block, so a shared one would chain block
        // 1 to block 0.
        std::uint8_t iv[AES_BLOCK_SIZE] = {};
        self->aesClass_->run(&self->aes_.vtable, iv, blocks + b * AES_BLOCK_SIZE, AES_BLOCK_SIZE);
    }
    return true;
}

bool BearAes::MacStart(void* context, const std::uint8_t* key, std::size_t length) {
    BearAes* self = static_cast<BearAes*>(context);
    br_hmac_key_init(&self->macKey_, &br_sha1_vtable, key, length);
    br_hmac_init(&self->mac_, &self->macKey_, 0);
    self->macing_ = true;
    return true;
}

bool BearAes::MacUpdate(void* context, const std::uint8_t* data, std::size_t length) {
    BearAes* self = static_cast<BearAes*>(context);
    if (!self->macing_) return false;
    br_hmac_update(&self->mac_, data, length);
    return true;
}

bool BearAes::MacFinish(void* context, std::uint8_t out[AES_MAC_SIZE]) {
    BearAes* self = static_cast<BearAes*>(context);
    if (!self->macing_) return false;
    // Leaves the HMAC context unchanged, and macing_ stays set until Forget.
    br_hmac_out(&self->mac_, out);
    return true;
}

void BearAes::Forget(void* context) {
    BearAes* self = static_cast<BearAes*>(context);
    // The flags must fall with the wiped state, or later calls would run on erased keys.
    WipeBytes(&self->aes_, sizeof self->aes_);
    WipeBytes(&self->macKey_, sizeof self->macKey_);
    WipeBytes(&self->mac_, sizeof self->mac_);
    self->keyed_ = self->macing_ = false;
}
