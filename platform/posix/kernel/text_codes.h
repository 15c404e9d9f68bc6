// The layer's text helpers: UTF-8, and Windows-1252 for the texts the
// program draws. (File names are the host's bytes; the extractor decodes
// entry names into UTF-8 itself, so texts that show them are UTF-8.)
#pragma once

#include <cstddef>
#include <string>

namespace text_codes {

void AppendUtf8(std::string& out, char32_t c);
// Windows-1252 as drawn in a cell: control bytes show as spaces, the bytes
// the code page leaves undefined as '?'.
char32_t AnsiToUnicode(unsigned char c);
// A text the program draws, one character a cell: UTF-8 when its bytes are
// well-formed UTF-8 (file names on Linux are), else Windows-1252. Line
// breaks stay; other control characters show as spaces.
std::u32string DrawnText(const char* text, std::size_t length);

}  // namespace text_codes
