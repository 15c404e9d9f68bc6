// How the Windows layer names what it opened and compares names: the one
// form of both for target.cpp (ANSI names, UTF-8 by the manifest) and
// temp_folder.cpp (wide names).
#include <cstring>
#include <string>

#include "platform/win32/layer.h"

namespace {

DWORD SystemName(HANDLE handle, char* buffer, DWORD size) {
    return GetFinalPathNameByHandleA(handle, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
}
DWORD SystemName(HANDLE handle, wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(handle, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
}

template <typename C>
bool Starts(const C* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (*text != static_cast<C>(*prefix)) return false;
    return true;
}

template <typename C>
bool FinalPath(HANDLE handle, C* out, DWORD size) {
    C buffer[MAX_PATH + 16];
    DWORD n = SystemName(handle, buffer, MAX_PATH + 16);
    if (n == 0 || n >= MAX_PATH + 16) return false;
    const C* p = buffer;
    const char* lead = "";
    if (Starts(p, "\\\\?\\UNC\\")) {
        p += 8;
        lead = "\\\\";
    } else if (Starts(p, "\\\\?\\")) {
        p += 4;
    }
    std::size_t leadLength = std::strlen(lead), length = std::char_traits<C>::length(p);
    if (leadLength + length >= size) return false;
    for (std::size_t i = 0; i < leadLength; ++i) out[i] = static_cast<C>(lead[i]);
    std::char_traits<C>::copy(out + leadLength, p, length + 1);
    return true;
}

template <typename C>
C Fold(C c) {
    return c >= 'a' && c <= 'z' ? static_cast<C>(c - 32) : c == '/' ? static_cast<C>('\\') : c;
}

template <typename C>
bool SameName(const C* a, const C* b) {
    for (; *a && *b; ++a, ++b)
        if (Fold(*a) != Fold(*b)) return false;
    return *a == *b;
}

}  // namespace

bool Win32FinalPath(HANDLE handle, char* out, DWORD size) { return FinalPath(handle, out, size); }
bool Win32FinalPath(HANDLE handle, wchar_t* out, DWORD size) { return FinalPath(handle, out, size); }
bool Win32SameName(const char* a, const char* b) { return SameName(a, b); }
bool Win32SameName(const wchar_t* a, const wchar_t* b) { return SameName(a, b); }
