// The console of a windowed program: its standard handles when it was given
// them (redirected, or on Linux always), else the console of the program
// that started it.
#include "ui/console_text.h"

#include "format/entry_name.h"
#include "format/shown_text.h"

namespace {

bool Usable(HANDLE handle) { return handle != NULL && handle != INVALID_HANDLE_VALUE; }

HANDLE ConsoleHandle(bool error) {
    DWORD which = error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    HANDLE handle = GetStdHandle(which);
    if (!Usable(handle) && AttachConsole(ATTACH_PARENT_PROCESS)) handle = GetStdHandle(which);
    return Usable(handle) ? handle : NULL;
}

}  // namespace

// Archive texts go out as every text is shown (format/shown_text.h), a
// piece at a time.
bool WriteConsoleText(bool error, const char* text) {
    HANDLE handle = ConsoleHandle(error);
    if (!handle) return false;
    std::size_t length = (std::size_t)lstrlen(text);
    bool utf8 = IsUtf8Text((const std::uint8_t*)text, length);
    std::size_t at = 0;
    char piece[512];
    bool whole;
    do {
        whole = ShownTextPiece(text, length, utf8, &at, piece, sizeof piece);
        DWORD count = (DWORD)lstrlen(piece);
        DWORD written = 0;
        if (!WriteFile(handle, piece, count, &written, NULL) || written != count) return false;
    } while (!whole);
    return true;
}

// A console that cannot take the text (a closed pipe) gets no box instead.
void ShowConsoleText(bool error, const char* text, const char* caption) {
    if (ConsoleHandle(error))
        WriteConsoleText(error, text);
    else
        MessageBox(NULL, text, caption, error ? MB_ICONSTOP | MB_OK : MB_OK);
}

void AppendDecimal(char* to, std::uint64_t value, int width) {
    char digits[32];
    int n = 0;
    int group = 0;
    do {
        if (group == 3) {
            digits[n++] = ',';
            group = 0;
        }
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
        ++group;
    } while (value != 0);
    int length = lstrlen(to);
    for (int pad = n; pad < width; ++pad) to[length++] = ' ';
    while (n > 0) to[length++] = digits[--n];
    to[length] = '\0';
}
