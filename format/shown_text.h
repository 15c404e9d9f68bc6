// How a text is shown to a person: on a terminal, through a pipe, in a
// dialog. Texts from an archive (its description, comments, names, command)
// are outside input, and a terminal acts on the control characters in what
// it is sent (ESC starts sequences that move, clear, retitle, write the
// clipboard), so no control character leaves the program raw:
//   - a text of well-formed UTF-8 is read as UTF-8, any other as
//     Windows-1252 (so the bytes 0x80 to 0x9F never reach a terminal as C1
//     controls; the five the code page leaves undefined are marked);
//   - line feed and tab stay, CR LF is one line feed;
//   - every other C0 control, a lone CR, DEL and every C1 control
//     (U+0080 to U+009F) is shown as U+FFFD, the replacement character.
// What comes out is always well-formed UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#define SHOWN_INSTEAD 0xFFFD  // what a control character is shown as

// Windows-1252 as a character; 0 for the five bytes it leaves undefined.
char32_t Windows1252Character(std::uint8_t byte);

// Reads the character at `*at` as it is shown (rules above) and moves
// `*at` past it. `utf8` is IsUtf8Text of the whole text.
char32_t NextShownCharacter(const std::uint8_t* text, std::size_t length, bool utf8, std::size_t* at);

// The whole of `text` as shown, in UTF-8, into `out` (`size` bytes,
// zero-terminated), starting at `*at` and moving it; true when all of it
// fitted, else call again with the same `*at` for the rest. Nothing is
// allocated, so a writer can go through a long text in pieces.
bool ShownTextPiece(const char* text, std::size_t length, bool utf8, std::size_t* at, char* out, std::size_t size);

// The whole of `text` as shown, for the programs that may allocate (the
// Linux layer, mksfx).
std::string ShownText(const std::string& text);
