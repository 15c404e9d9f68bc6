/*
 * Turns an entry's stored name into zero-terminated UTF-8. DecodeEntryName picks the source in a
 * fixed order: the stored bytes when flagged and valid as UTF-8, the Unicode path field when it
 * belongs to this name, the stored bytes when they are valid UTF-8 without the flag, and code page
 * 437 last. The copying helpers write whole characters only and return false when the name was
 * shortened.
 */
#include "format/entry_name.h"

#include "codec/crc32.h"
#include "format/le.h"

namespace {

// Code page 437, bytes 0x80 to 0xFF.
const char16_t kCp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

using le::Get16;
using le::Get32;

// Copies UTF-8 text whole, or as many whole characters as fit.
bool CopyUtf8(const std::uint8_t* text, std::size_t length, char* out, std::size_t size, std::size_t* written) {
    bool fits = length < size;
    // Here size must be at least 1, or size - 1 would wrap; DecodeEntryName turns 0 away first.
    // When cutting, text[keep] is the first byte left out: for C3 A9 and size 2, keep starts at 1,
    // finds the continuation byte A9 and drops to 0.
    std::size_t keep = fits ? length : size - 1;
    if (!fits) {
        while (keep > 0 && (text[keep] & 0xC0) == 0x80) --keep;  // not inside a character
    }
    for (std::size_t i = 0; i < keep; ++i) out[i] = static_cast<char>(text[i]);
    out[keep] = '\0';
    *written = keep;
    return fits;
}

// Code page 437 to UTF-8.
bool Cp437ToUtf8(const std::uint8_t* text, std::size_t length, char* out, std::size_t size, std::size_t* written) {
    std::size_t at = 0;
    bool fits = true;
    for (std::size_t i = 0; i < length; ++i) {
        // The table starts at byte 0x80: 0x82 is entry 2, U+00E9, written as C3 A9.
        char32_t c = text[i] < 0x80 ? char32_t(text[i]) : char32_t(kCp437[text[i] - 0x80]);
        char bytes[4];
        std::size_t n = PutUtf8(c, bytes);
        // One byte is held back for the zero. at never passes size - 1, so the subtraction cannot
        // wrap.
        if (size - 1 - at < n) {
            fits = false;
            break;
        }
        for (std::size_t k = 0; k < n; ++k) out[at++] = bytes[k];
    }
    out[at] = '\0';
    *written = at;
    return fits;
}

std::uint32_t NameCrc(const std::uint8_t* bytes, std::size_t length) {
    return ~Crc32Update(0xFFFFFFFFu, static_cast<std::uint32_t>(length), bytes);
}

}  // namespace

// Writes up to four bytes and no zero. The value is not checked, so the caller must pass a valid
// code point.
std::size_t PutUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (char)(0xC0 | (c >> 6));
        out[1] = (char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = (char)(0xE0 | (c >> 12));
        out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[2] = (char)(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | (c >> 18));
    out[1] = (char)(0x80 | ((c >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((c >> 6) & 0x3F));
    out[3] = (char)(0x80 | (c & 0x3F));
    return 4;
}

bool InCodePage437(char32_t c) {
    if (c < 0x80) return true;
    // The table has only the upper half, so ASCII is answered before the search.
    for (char16_t k : kCp437)
        if (k == c) return true;
    return false;
}

bool FindUnicodePathField(const std::uint8_t* extra, std::size_t length, UnicodePathField* field) {
    std::size_t at = 0;
    // Each field opens with a two-byte id and a two-byte size. at never passes length, so length -
    // at cannot wrap.
    while (length - at >= 4) {
        std::uint16_t id = Get16(extra + at), size = Get16(extra + at + 2);
        at += 4;
        // A size running past the end leaves no way to find the next field, so the search stops.
        if (size > length - at) return false;
        // Version 1, the CRC, and at least one byte of name.
        if (id == UNICODE_PATH_FIELD && size > 5 && extra[at] == 1) {
            // The name is not copied: field->name points into extra, which must outlive it. A
            // field of size 9 holds a name of 4 bytes.
            field->storedNameCrc = Get32(extra + at + 1);
            field->name = extra + at + 5;
            field->length = size - 5u;
            return true;
        }
        at += size;
    }
    return false;
}

// Empty text counts as valid.
bool IsUtf8Text(const std::uint8_t* text, std::size_t length) {
    for (std::size_t i = 0; i < length;) {
        std::uint8_t b = text[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t n;
        char32_t v, least;
        if ((b & 0xE0) == 0xC0) {
            n = 2, v = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3, v = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            n = 4, v = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (length - i < n) return false;
        for (std::size_t k = 1; k < n; ++k) {
            std::uint8_t t = text[i + k];
            if ((t & 0xC0) != 0x80) return false;
            v = (v << 6) | (t & 0x3F);
        }
        // least refuses a value written in more bytes than it needs: C0 80 decodes to 0, below
        // 0x80. Surrogates and values above 0x10FFFF are refused as well.
        if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

bool DecodeEntryName(std::uint16_t flags, const std::uint8_t* stored, std::size_t storedLength,
                     const std::uint8_t* extra, std::size_t extraLength, char* out, std::size_t size,
                     std::size_t* length) {
    *length = 0;
    if (size == 0) return false;
    bool utf8 = IsUtf8Text(stored, storedLength);
    if ((flags & FLAG_UTF8_NAME) && utf8) return CopyUtf8(stored, storedLength, out, size, length);
    UnicodePathField field;
    // The field holds the CRC of the name it was made for. If the stored name has changed since,
    // the two differ and the field is passed over.
    if (FindUnicodePathField(extra, extraLength, &field) && IsUtf8Text(field.name, field.length) &&
        NameCrc(stored, storedLength) == field.storedNameCrc)
        return CopyUtf8(field.name, field.length, out, size, length);
    // Tried before code page 437, as nearly any bytes would pass there: C3 A9 is read as U+00E9,
    // not as U+251C and U+2310.
    if (utf8) return CopyUtf8(stored, storedLength, out, size, length);
    return Cp437ToUtf8(stored, storedLength, out, size, length);
}
