// The words of a Windows command line, as the C run time splits them for a
// started program's arguments, and the quoting that gives each word back
// exactly. The extractor reads its own options with these rules, the Linux
// layer splits what WinExec is given with them, and its start-up code joins
// argv with the inverse.
#pragma once

#include <cstddef>

// Splitting. Blanks (space, tab) separate words; double quotes group. In a
// program's name (the first word of a command) quotes only group. In an
// argument, 2n backslashes before a quote stand for n backslashes and the
// quote groups; 2n + 1 stand for n and a literal quote; "" inside a quoted
// part is a literal quote; any other backslash is itself.
//
// Reads the word at *cursor (blanks before it are passed over) into `word`
// (`size` bytes, always zero-terminated when size > 0) and moves *cursor past
// it. Returns false when only blanks are left. *cut (when given) is set when
// the word did not fit and was shortened.
bool NextCommandWord(const char** cursor, char* word, std::size_t size, bool programName, bool* cut);

// Passes over blanks; returns where the next word (or the end) begins.
const char* SkipCommandBlanks(const char* text);

// Quoting. Writes `word` as one argument that NextCommandWord reads back
// unchanged (quoted only when it is empty or holds a blank or a quote).
// Returns the length of the quoted form; `out` holds all of it,
// zero-terminated, when `size` is larger than that length.
std::size_t QuoteCommandWord(const char* word, char* out, std::size_t size);
