// Started as sfx.exe is (platform/win32/main.cpp), derives one key through
// bcrypt.dll (RFC 6070's two-iteration vector) and tells by its status
// where bcrypt.dll came from: 0 the system folder and the right key, 2 a
// wrong key or a failed call, 3 a bcrypt.dll from anywhere else.
#include <windows.h>

#include "platform/crypto_vectors.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const crypto_vectors::Pbkdf2 vector = crypto_vectors::Pbkdf2Vectors()[1];
    NTSTATUS status = 0;
    std::string key =
        crypto_vectors::DerivePbkdf2(vector.password, vector.salt, vector.iterations, vector.key.size(), &status);
    wchar_t loaded[MAX_PATH] = {}, system[MAX_PATH] = {};
    GetModuleFileNameW(GetModuleHandleW(L"bcrypt.dll"), loaded, MAX_PATH);
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    bool fromSystem = length && CompareStringOrdinal(loaded, static_cast<int>(length), system,
                                                     static_cast<int>(length), TRUE) == CSTR_EQUAL &&
                      loaded[length] == L'\\' && !wcschr(loaded + length + 1, L'\\');
    if (!fromSystem) return 3;
    return BCRYPT_SUCCESS(status) && key == vector.key ? 0 : 2;
}
