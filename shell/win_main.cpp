// Program entry: one copy at a time, the 3-D controls when installed, then
// the extraction dialog, modally.
#include "shell/extract_dialog.h"
#include "run/extract_run.h"
#include "ui/resource_ids.h"

#define SECOND_COPY_STATUS 9
#define DIALOG_FAILED_STATUS OutOfMemory

// The loaded 3-D controls library, for this routine alone.
static HMODULE ctl3dLibrary;

static bool Loaded(HMODULE library) { return (UINT_PTR)library > 32; }

template <typename Proc>
static Proc Entry(const char* name) {
    FARPROC found = GetProcAddress(ctl3dLibrary, name);
    return found ? reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(found)) : nullptr;
}

// The 3-D controls: "CTL3DV2.DLL", else "CTL3D.DLL"; used only when the
// library found has all four entry points.
static void LoadCtl3d() {
    ctl3dLibrary = LoadLibrary("CTL3DV2.DLL");
    if (!Loaded(ctl3dLibrary)) ctl3dLibrary = LoadLibrary("CTL3D.DLL");
    if (!Loaded(ctl3dLibrary)) return;
    extractRun.have3d = 1;
    extractRun.ctl3dRegister = Entry<Ctl3dInstanceProc>("Ctl3dRegister");
    extractRun.ctl3dAutoSubClass = Entry<Ctl3dInstanceProc>("Ctl3dAutoSubClass");
    extractRun.ctl3dUnregister = Entry<Ctl3dInstanceProc>("Ctl3dUnregister");
    extractRun.ctl3dColorChange = Entry<Ctl3dPlainProc>("Ctl3dColorChange");
    if (!extractRun.ctl3dRegister || !extractRun.ctl3dAutoSubClass || !extractRun.ctl3dUnregister ||
        !extractRun.ctl3dColorChange) {
        FreeLibrary(ctl3dLibrary);
        ctl3dLibrary = NULL;
        extractRun.have3d = 0;
        return;
    }
    extractRun.ctl3dRegister(extractRun.instance);
    extractRun.ctl3dAutoSubClass(extractRun.instance);
}

static void UnloadCtl3d() {
    if (!extractRun.have3d) return;
    extractRun.ctl3dUnregister(extractRun.instance);
    FreeLibrary(ctl3dLibrary);
    ctl3dLibrary = NULL;
}

// Returns 0 after a completed run, the reported status 1 to 8 after a
// failed one, 9 when another copy is running.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)commandLine;
    (void)show;
    extractRun.instance = instance;
    if (previous) {
        MessageBox(NULL, "Sorry, but only one instance of this application is allowed.", " Cannot continue.",
                   MB_ICONSTOP | MB_OK);
        return SECOND_COPY_STATUS;
    }
    SetErrorMode(SEM_NOOPENFILEERRORBOX);
    LoadCtl3d();

    DLGPROC proc = MakeProcInstance(ExtractDialog, instance);
    INT_PTR result = DialogBox(instance, MAKEINTRESOURCE(IDD_PROGRESS), NULL, proc);
    FreeProcInstance(proc);
    if (result == -1 && !extractRun.runEnded) extractRun.exitCode = DIALOG_FAILED_STATUS;

    UnloadCtl3d();
    return extractRun.exitCode;
}
