// Text for the console the program was started from.
#pragma once

#include <cstdint>

#include "platform/winapi.h"

// Writes to standard output (or standard error), in UTF-8 with every
// control character but line feed and tab shown as U+FFFD
// (format/shown_text.h); false when the program has no console or the text
// could not be written.
bool WriteConsoleText(bool error, const char* text);
// The same, or, when the program has no console, in a message box with
// this caption.
void ShowConsoleText(bool error, const char* text, const char* caption);

// Appends `value` in decimal, thousands separated by commas, right-aligned
// in `width` characters (0: as long as it is).
void AppendDecimal(char* to, std::uint64_t value, int width);
