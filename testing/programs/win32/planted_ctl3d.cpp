// A DLL named like the 3-D controls library, as anyone could leave it in a
// Downloads folder beside an installer. Loaded, it leaves its mark
// (planted_loaded.cpp); it has the four entry points, so a program would use it.
#include <windows.h>

extern "C" {

__declspec(dllexport) BOOL WINAPI Ctl3dRegister(HINSTANCE) { return TRUE; }
__declspec(dllexport) BOOL WINAPI Ctl3dAutoSubClass(HINSTANCE) { return TRUE; }
__declspec(dllexport) BOOL WINAPI Ctl3dUnregister(HINSTANCE) { return TRUE; }
__declspec(dllexport) BOOL WINAPI Ctl3dColorChange() { return TRUE; }
}
