// The layer's text helpers: UTF-8, and the texts the program shows as they
// are drawn in cells and written to a terminal or a pipe. (File names are
// the host's bytes; the extractor decodes entry names into UTF-8 itself, so
// texts that show them are UTF-8.)
#pragma once

#include <cstddef>
#include <string>

namespace text_codes {

void AppendUtf8(std::string& out, char32_t c);
// A text the program draws, one character a cell, as every text is shown
// (format/shown_text.h): UTF-8 when its bytes are well-formed UTF-8, else
// Windows-1252; line breaks stay, a tab is a blank, and every other control
// character is the replacement character.
std::u32string DrawnText(const char* text, std::size_t length);
// A text written to a terminal or a pipe: the same rule, in UTF-8.
std::string ShownText(const char* text, std::size_t length);
inline std::string ShownText(const std::string& text) { return ShownText(text.data(), text.size()); }

}  // namespace text_codes

// Paths as a person on Linux reads them. The system's code speaks DOS
// paths, and the layer's drive C: is the host's root, so a path it shows
// is shown in the host's form: "C:\home\me\x" as "/home/me/x" and
// "t5\a.txt" as "t5/a.txt". Only what the layer knows to be a path
// changes; any other backslash (a description's "C:\Program Files\x",
// a fixed text's "drive:\path") stays.
namespace display_paths {

// A text that is a path, all of it: the drive form "C:\" becomes "/",
// every backslash a slash, and a line break in it is marked (DEL, shown
// as every control character is).
std::string LinuxPath(const std::string& dosPath);
// True when `text` at `at` starts the drive form "C:\" (or "c:\").
bool StartsDriveForm(const std::string& text, std::size_t at);
// A path the layer gave the program (its own file name, the current
// directory) or that the program showed as a path (the file being
// written): the last 16 are kept.
void NoteShownPath(const std::string& dosPath);
void ForgetShownPaths();
// The paths inside a text: where a known path, or its tail from one of its
// components on, is spelled at the start of a word, it is shown in the
// host's form; the rest stays as it is.
std::string WithLinuxPaths(const std::string& text);

}  // namespace display_paths
