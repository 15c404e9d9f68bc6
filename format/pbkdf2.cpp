#include "format/pbkdf2.h"

#include <cstring>

#include "format/aes_entry.h"

// T_i = U_1 ^ ... ^ U_c, U_1 = HMAC(P, S || INT(i)), U_j = HMAC(P, U_j-1).
void Pbkdf2HmacSha1(const KeyedHmacSha1& hmac, const std::uint8_t* salt, std::size_t saltLength,
                    std::uint64_t iterations, std::uint8_t* out, std::size_t outLength) {
    std::uint8_t u[HMAC_SHA1_SIZE];
    std::uint8_t t[HMAC_SHA1_SIZE];
    for (std::uint32_t block = 1; outLength > 0; ++block) {
        const std::uint8_t index[4] = {static_cast<std::uint8_t>(block >> 24), static_cast<std::uint8_t>(block >> 16),
                                       static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)};
        hmac.start(hmac.context);
        hmac.update(hmac.context, salt, saltLength);
        hmac.update(hmac.context, index, sizeof index);
        hmac.finish(hmac.context, u);
        std::memcpy(t, u, sizeof t);
        for (std::uint64_t j = 1; j < iterations; ++j) {
            hmac.start(hmac.context);
            hmac.update(hmac.context, u, sizeof u);
            hmac.finish(hmac.context, u);
            for (std::size_t k = 0; k < sizeof t; ++k) t[k] ^= u[k];
        }
        const std::size_t take = outLength < sizeof t ? outLength : sizeof t;
        std::memcpy(out, t, take);
        out += take;
        outLength -= take;
    }
    WipeBytes(u, sizeof u);
    WipeBytes(t, sizeof t);
}
