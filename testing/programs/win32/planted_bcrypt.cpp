// A DLL named like the system's bcrypt.dll, as anyone could leave it in a
// Downloads folder beside an installer. Loaded, it leaves its mark
// (planted_loaded.cpp); it has the entry points sfx.exe imports, each failing
// but the random source, which gives zeros (the name a planter would expect).
#include <windows.h>

namespace {
constexpr LONG kRefused = static_cast<LONG>(0xC00000BBL);  // STATUS_NOT_SUPPORTED
}

extern "C" {

__declspec(dllexport) LONG WINAPI BCryptOpenAlgorithmProvider(void**, const WCHAR*, const WCHAR*, ULONG) {
    return kRefused;
}
__declspec(dllexport) LONG WINAPI BCryptCloseAlgorithmProvider(void*, ULONG) { return kRefused; }
__declspec(dllexport) LONG WINAPI BCryptGetProperty(void*, const WCHAR*, UCHAR*, ULONG, ULONG*, ULONG) {
    return kRefused;
}
__declspec(dllexport) LONG WINAPI BCryptSetProperty(void*, const WCHAR*, UCHAR*, ULONG, ULONG) { return kRefused; }
__declspec(dllexport) LONG WINAPI BCryptGenerateSymmetricKey(void*, void**, UCHAR*, ULONG, UCHAR*, ULONG, ULONG) {
    return kRefused;
}
__declspec(dllexport) LONG WINAPI BCryptEncrypt(void*, UCHAR*, ULONG, void*, UCHAR*, ULONG, UCHAR*, ULONG, ULONG*,
                                                ULONG) {
    return kRefused;
}
__declspec(dllexport) LONG WINAPI BCryptDestroyKey(void*) { return kRefused; }
__declspec(dllexport) LONG WINAPI BCryptCreateHash(void*, void**, UCHAR*, ULONG, UCHAR*, ULONG, ULONG) {
    return kRefused;
}
__declspec(dllexport) LONG WINAPI BCryptHashData(void*, UCHAR*, ULONG, ULONG) { return kRefused; }
__declspec(dllexport) LONG WINAPI BCryptFinishHash(void*, UCHAR*, ULONG, ULONG) { return kRefused; }
__declspec(dllexport) LONG WINAPI BCryptDestroyHash(void*) { return kRefused; }
__declspec(dllexport) LONG WINAPI BCryptGenRandom(void*, UCHAR* buffer, ULONG size, ULONG) {
    for (ULONG i = 0; i < size; ++i) buffer[i] = 0;
    return 0;
}
__declspec(dllexport) LONG WINAPI BCryptDeriveKeyPBKDF2(void*, UCHAR*, ULONG, UCHAR*, ULONG, ULONGLONG, UCHAR*, ULONG,
                                                        ULONG) {
    return kRefused;
}
}
