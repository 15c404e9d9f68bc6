// Runs the crypto subset's published vectors (platform/crypto_vectors.h) in
// a portable stub's build: the layer on BearSSL as built there with musl,
// for x86-64 (with AES-NI where the processor has it) and, under qemu-user,
// for arm64 (its constant-time AES). Says each failure; status 1 if any.
#include <cstdio>

#include "platform/crypto_vectors.h"

namespace {

int failures = 0;

void Expect(bool right, NTSTATUS status, const char* what, std::size_t which) {
    if (right && BCRYPT_SUCCESS(status)) return;
    std::printf("crypto check: %s vector %zu: %s (status 0x%08x)\n", what, which + 1,
                right ? "a call failed" : "wrong result", static_cast<unsigned>(status));
    ++failures;
}

}  // namespace

int main() {
    using namespace crypto_vectors;
    std::size_t count = 0;
    std::vector<Aes> aes = AesVectors();
    for (std::size_t i = 0; i < aes.size(); ++i, ++count) {
        NTSTATUS status = 0;
        Expect(AesEcb(aes[i].key, aes[i].plain, &status) == aes[i].cipher, status, "AES", i);
    }
    std::vector<Mac> macs = MacVectors();
    for (std::size_t i = 0; i < macs.size(); ++i, ++count) {
        NTSTATUS status = 0;
        Expect(HashSha1(macs[i].hmac, macs[i].key, {macs[i].data}, &status) == macs[i].mac, status, "SHA-1", i);
    }
    std::vector<Pbkdf2> keys = Pbkdf2Vectors();
    for (std::size_t i = 0; i < keys.size(); ++i, ++count) {
        NTSTATUS status = 0;
        std::string key = DerivePbkdf2(keys[i].password, keys[i].salt, keys[i].iterations, keys[i].key.size(), &status);
        Expect(key == keys[i].key, status, "PBKDF2", i);
    }
    std::printf("crypto check: %zu vectors, %d wrong\n", count, failures);
    return failures ? 1 : 0;
}
