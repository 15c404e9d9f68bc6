// A DLL named like the 3-D controls library, as anyone could leave it in a
// Downloads folder beside an installer. Loaded, it writes the file
// "planted-dll-loaded.txt" into the current directory, so a test sees that
// it ran; it has the four entry points, so a program would use it.
#include <windows.h>

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        HANDLE marker =
            CreateFileA("planted-dll-loaded.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    }
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI Ctl3dRegister(HINSTANCE) { return TRUE; }
__declspec(dllexport) BOOL WINAPI Ctl3dAutoSubClass(HINSTANCE) { return TRUE; }
__declspec(dllexport) BOOL WINAPI Ctl3dUnregister(HINSTANCE) { return TRUE; }
__declspec(dllexport) BOOL WINAPI Ctl3dColorChange() { return TRUE; }
}
