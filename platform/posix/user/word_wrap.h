// Word wrap for texts drawn on the grid of cells (DrawText, message boxes).
#pragma once

#include <string>
#include <vector>

namespace ws {

// The lines of `text`: each of its own lines ('\n', a '\r' before it
// dropped), cut at the last space within `width` columns, or at `width`
// when a word is longer; the spaces after a cut go. Not cut when `width` <= 0.
// Bytes (std::string) or the characters of cells (std::u32string).
std::vector<std::string> WrapText(const std::string& text, long width);
std::vector<std::u32string> WrapText(const std::u32string& text, long width);

}  // namespace ws
