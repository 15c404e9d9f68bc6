// The layer's text helpers: UTF-8 and the two 8-bit code pages it meets
// (code page 437 for file names that are not UTF-8, Windows-1252 for the
// texts the program draws).
#pragma once

#include <cstddef>
#include <string>

namespace text_codes {

void AppendUtf8(std::string& out, char32_t c);
// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when invalid
// (overlong forms, surrogates and values beyond U+10FFFF included).
std::size_t DecodeUtf8(const std::string& s, std::size_t i, char32_t* c);
char32_t Cp437ToUnicode(unsigned char c);
// Windows-1252 as drawn in a cell: control bytes show as spaces, the bytes
// the code page leaves undefined as '?'.
char32_t AnsiToUnicode(unsigned char c);

}  // namespace text_codes
