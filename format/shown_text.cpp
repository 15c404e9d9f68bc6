/*
 * Turns untrusted text into UTF-8 that holds no control characters but line feed and tab.
 * NextShownCharacter decodes and filters one character and moves the position; ShownTextPiece and
 * ShownText both loop over it, one into a fixed buffer, the other into a string. Whether the text
 * is UTF-8 is settled once for the whole text and passed in.
 */
#include "format/shown_text.h"

#include "format/entry_name.h"

char32_t Windows1252Character(std::uint8_t byte) {
    static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // The table covers 0x80 to 0x9F only; other bytes have the same number as their character.
    if (byte >= 0x80 && byte < 0xA0) return high[byte - 0x80];
    return byte;
}

// `*at` must be below `length`, as the first byte is read unchecked.
char32_t NextShownCharacter(const std::uint8_t* text, std::size_t length, bool utf8, std::size_t* at) {
    std::size_t i = *at;
    std::uint8_t b = text[i];
    char32_t c = b;
    std::size_t n = 1;
    if (b >= 0x80 && utf8) {
        // Well-formed, so the lead byte gives the length and no check is left.
        n = Utf8SequenceLength(b);
        // The mask keeps the lead byte's payload: for C3 A9, n is 2, C3 & 1F is 3, and (3 << 6) |
        // 29 hex gives U+00E9.
        c = b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (text[i + k] & 0x3F);
    } else if (b >= 0x80) {
        c = Windows1252Character(b);
        if (c == 0) c = SHOWN_INSTEAD;
    } else if (b == '\r' && i + 1 < length && text[i + 1] == '\n') {
        c = '\n';
        n = 2;
    }
    *at = i + n;
    if (c == '\n' || c == '\t') return c;
    // Tested after decoding, so a C1 control written as two UTF-8 bytes is caught too.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return SHOWN_INSTEAD;
    return c;
}

bool ShownTextPiece(const char* text, std::size_t length, bool utf8, std::size_t* at, char* out, std::size_t size) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    std::size_t used = 0;
    while (*at < length) {
        // Room for the longest UTF-8 character, four bytes, and the zero. With `size` below 5
        // nothing is ever consumed and a calling loop would not end.
        if (size - used < 5) {
            out[used] = '\0';
            return false;
        }
        used += PutUtf8(NextShownCharacter(bytes, length, utf8, at), out + used);
    }
    out[used] = '\0';
    return true;
}

std::string ShownText(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    bool utf8 = IsUtf8Text(bytes, text.size());
    std::string out;
    out.reserve(text.size());
    char character[4];
    for (std::size_t at = 0; at < text.size();)
        out.append(character, PutUtf8(NextShownCharacter(bytes, text.size(), utf8, &at), character));
    return out;
}
