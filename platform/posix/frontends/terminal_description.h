// What the terminal front-end needs to know of a terminal: read from the
// machine's compiled terminfo entry for TERM when there is one, else a
// built-in description for xterm-compatible terminals. The screen itself
// is drawn with ECMA-48 sequences (cursor position, SGR colours), so only
// terminals that take them are used.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ws {

enum class TermKey { None, Up, Down, Left, Right, Home, End, Delete, Backspace, BackTab, Enter, PageUp, PageDown };

struct TerminalDescription {
    std::string source;  // the terminfo file read, or "built-in"
    bool ansi = false;   // cursor addressing is ECMA-48's CUP
    int colours = 0;     // 0: none to use
    bool direct = false; // 24-bit colour (the RGB flag)
    std::string enterScreen, leaveScreen;  // smcup, rmcup
    std::string showCursor, hideCursor;    // cnorm, civis
    std::string keypadOn, keypadOff;       // smkx, rmkx
    struct Key {
        std::string sequence;
        TermKey key;
    };
    std::vector<Key> keys;  // the entry's key sequences
};

// The compiled terminfo entry in `data` (the legacy and the 32-bit number
// formats, with the extended capabilities). False when it is not one.
bool ParseTerminfo(const unsigned char* data, std::size_t size, TerminalDescription* out);

// The entry for `term` from the terminfo folders ($TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, then the usual system folders). False when none is found.
bool ReadTerminfo(const char* term, TerminalDescription* out);

// A description for `term` when it names an xterm-compatible terminal
// (xterm, tmux, screen, rxvt and the like; 256 colours when the name says
// 256color, 24-bit when it says direct). False for others.
bool BuiltinDescription(const char* term, TerminalDescription* out);

// The description the terminal front-end uses for `term`: the machine's, else
// the built-in one. False, with why in `reason`, when neither fits.
bool DescribeTerminal(const char* term, TerminalDescription* out, std::string* reason);

}  // namespace ws
