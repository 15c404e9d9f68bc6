// Windows string and memory-block helpers.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/posix/api/kernel_api.h"

int lstrlenA(LPCSTR text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

LPSTR lstrcpyA(LPSTR to, LPCSTR from) { return std::strcpy(to, from); }

// `size` counts the terminating zero: with 4, "abcdef" is stored as "abc". With 1 only the zero is
// written, with 0 or less nothing.
LPSTR lstrcpynA(LPSTR to, LPCSTR from, int size) {
    if (size <= 0) return to;
    int i = 0;
    for (; i < size - 1 && from[i]; ++i) to[i] = from[i];
    to[i] = '\0';
    return to;
}

LPSTR lstrcatA(LPSTR to, LPCSTR from) { return std::strcat(to, from); }

int lstrcmpA(LPCSTR a, LPCSTR b) { return std::strcmp(a, b); }

int lstrcmpiA(LPCSTR a, LPCSTR b) {
    for (;; ++a, ++b) {
        // Unsigned, so bytes from 0x80 up sort after ASCII. Only a to z are folded, 'a' (97) to
        // 'A' (65); accented letters compare as they are.
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

// Windows caps wsprintf output at 1,024 bytes.
int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    // 1,024 characters and the zero. vsnprintf returns the untruncated length, so 1,500 is
    // reported as 1,024; a negative error result passes through.
    int n = std::vsnprintf(buffer, 1025, format, args);
    va_end(args);
    return n > 1024 ? 1024 : n;
}

void CopyMemory(void* to, const void* from, std::size_t count) {
    if (count) std::memcpy(to, from, count);
}
void MoveMemory(void* to, const void* from, std::size_t count) {
    if (count) std::memmove(to, from, count);
}
void FillMemory(void* to, std::size_t count, BYTE value) {
    if (count) std::memset(to, value, count);
}
void ZeroMemory(void* to, std::size_t count) {
    if (count) std::memset(to, 0, count);
}
void SecureZeroMemory(void* to, std::size_t count) {
    // Volatile keeps the compiler from dropping stores to memory that is not read again.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(to);
    while (count--) *p++ = 0;
}
