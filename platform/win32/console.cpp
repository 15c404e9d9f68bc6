// WriteFile as the system relies on it for its console text: the text is
// UTF-8, and a console shows bytes in its own code page (437 or 850 in a
// Western cmd.exe), which the manifest's UTF-8 code page does not change;
// so a console gets the characters through WriteConsoleW. Files and pipes
// get the bytes as they are.
#include <windows.h>

#include "platform/win32/win16_extras.h"

#undef WriteFile

namespace {

bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

bool Continues(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

BOOL SfxWriteFile(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
    if (overlapped || !IsConsole(file)) return WriteFile(file, data, count, written, overlapped);
    // A piece at a time, each ended between characters (a UTF-16 piece is
    // never longer than its UTF-8 bytes).
    static WCHAR wide[1024];
    const char* bytes = static_cast<const char*>(data);
    DWORD done = 0;
    while (done < count) {
        DWORD take = count - done < 1024 ? count - done : 1024;
        DWORD whole = take;
        while (whole > 0 && done + whole < count && Continues(bytes[done + whole])) --whole;
        if (whole > 0) take = whole;  // else no character starts in it: cut where it is
        int length = MultiByteToWideChar(CP_UTF8, 0, bytes + done, static_cast<int>(take), wide, 1024);
        DWORD shown = 0;
        if (length > 0 && !WriteConsoleW(file, wide, static_cast<DWORD>(length), &shown, NULL)) return FALSE;
        done += take;
    }
    if (written) *written = count;
    return TRUE;
}
