// The name an entry comes out under. A ZIP stores a name as bytes; which
// character set they are in depends on its maker: flag bit 11 says UTF-8,
// the Unicode Path extra field carries a UTF-8 copy of a name stored in an
// older code page, archivers on Linux store UTF-8 names without saying so,
// and anything else is code page 437, the ZIP default. Extractor and
// builder decode names alike, into UTF-8 for the file system.
#pragma once

#include <cstddef>
#include <cstdint>

#define FLAG_UTF8_NAME 0x0800      // general-purpose bit 11: the stored name is UTF-8
#define UNICODE_PATH_FIELD 0x7075  // extra field: version 1, CRC-32 of the stored name, UTF-8 name

// The Unicode Path field of an extra block: the CRC-32 of the stored name it
// was made for, and its UTF-8 name (inside the block).
struct UnicodePathField {
    std::uint32_t storedNameCrc;
    const std::uint8_t* name;
    std::size_t length;
};

// Finds the first Unicode Path field of version 1 with a non-empty name.
// Stops at the first field whose length runs past the block.
bool FindUnicodePathField(const std::uint8_t* extra, std::size_t length, UnicodePathField* field);

// Well-formed UTF-8: no overlong forms, surrogates or values above
// U+10FFFF. A zero byte is a character like any other here.
bool IsUtf8Text(const std::uint8_t* text, std::size_t length);

// The UTF-8 rules of the system, in one place: the encoder, and the length
// of a sequence by its lead byte (in text that IsUtf8Text accepts; 1 for
// an ASCII byte).
// Writes a character in UTF-8 into `out` (room for 4); returns its bytes.
std::size_t PutUtf8(char32_t c, char* out);
inline std::size_t Utf8SequenceLength(std::uint8_t lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Whether code page 437 has the character (every ASCII one is there).
bool InCodePage437(char32_t c);

// Writes the entry's name as UTF-8 into `out` (`size` bytes, zero-terminated):
//   1. flag bit 11 set and the stored name UTF-8: the stored name;
//   2. else a Unicode Path field whose CRC-32 matches the stored name and
//      whose name is UTF-8: that name;
//   3. else the stored name when it is UTF-8 (and so hardly code page 437);
//   4. else the stored name read as code page 437.
// `length` receives the bytes written before the terminator; zero bytes of
// the stored name are kept, for the name rules to find. False when the name
// does not fit: `out` then holds what fits, ended between characters.
bool DecodeEntryName(std::uint16_t flags, const std::uint8_t* stored, std::size_t storedLength,
                     const std::uint8_t* extra, std::size_t extraLength, char* out, std::size_t size,
                     std::size_t* length);
