#include "platform/posix/kernel/text_codes.h"

#include <cstdint>

#include "format/entry_name.h"

namespace text_codes {

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t AnsiToUnicode(unsigned char c) {
    static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    if (c < 0x20) return U' ';
    if (c >= 0x80 && c < 0xA0) {
        char32_t u = high[c - 0x80];
        return u < 0xA0 ? U'?' : u;
    }
    return c;
}

std::u32string DrawnText(const char* text, std::size_t length) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    std::u32string out;
    out.reserve(length);
    bool utf8 = IsUtf8Text(bytes, length);
    for (std::size_t i = 0; i < length;) {
        std::uint8_t b = bytes[i];
        char32_t c = b;
        std::size_t n = 1;
        if (utf8 && b >= 0x80) {
            // Well-formed, so the lead byte gives the length and no check is left.
            n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            c = b & (0x7F >> n);
            for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
        } else if (b == '\n' || b == '\r') {
            c = b;
        } else {
            c = AnsiToUnicode(b);
        }
        if (c < 0x20 && c != U'\n' && c != U'\r') c = U' ';
        out += c;
        i += n;
    }
    return out;
}

}  // namespace text_codes
