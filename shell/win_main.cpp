// Program entry: one copy at a time, the 3-D controls when installed, then
// the extraction dialog, modally.
#include "archive/given_password.h"
#include "shell/command_line.h"
#include "shell/extract_dialog.h"
#include "run/extract_run.h"
#include "ui/resource_ids.h"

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

// --yes: every message box and text input box is answered with its
// default button as soon as it is shown, so no input is read; it is still
// shown (told, in line mode). The progress dialog is no question.
static void PressDefaultButton(HWND box) {
    LRESULT found = SendMessage(box, DM_GETDEFID, 0, 0);
    WORD button = HIWORD(found) == DC_HASDEFID ? LOWORD(found) : (WORD)IDOK;
#ifdef _WIN32
    // A Windows message box answers DM_GETDEFID with IDOK (under Wine
    // whatever its buttons); its default button is the one styled so.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char type[8];
        if (GetClassName(child, type, sizeof type) && lstrcmpi(type, "Button") == 0 && IsWindowVisible(child) &&
            (GetWindowLongPtr(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            button = (WORD)GetDlgCtrlID(child);
            break;
        }
    }
#endif
    PostMessage(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

#ifdef _WIN32
// Windows activates a message box before its WM_INITDIALOG chooses the
// default button (MB_DEFBUTTON1/2/3): the answer waits for the box's own
// loop, where a timer comes after everything the box was sent.
static void CALLBACK AnswerWhenReady(HWND box, UINT, UINT_PTR timer, DWORD) {
    KillTimer(box, timer);
    PressDefaultButton(box);
}
#endif

static LRESULT CALLBACK AnswerQuestion(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = (HWND)wParam;
        if (!GetDlgItem(window, IDC_TOTAL_BAR)) {
#ifdef _WIN32
            SetTimer(window, 1, 0, AnswerWhenReady);
#else
            PressDefaultButton(window);
#endif
        }
    }
    return CallNextHookEx(extractRun.answerHook, code, wParam, lParam);
}

// The program's file name without its folder.
static void ProgramName(char* name) {
    char path[MODULE_NAME_SIZE];
    DWORD length = GetModuleFileName(extractRun.instance, path, MODULE_NAME_SIZE);
    if (length > MODULE_NAME_SIZE - 1) length = MODULE_NAME_SIZE - 1;
    path[length] = '\0';
    const char* base = path;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/') base = c + 1;
    lstrcpy(name, base);
}

// Everything after the command line has been read.
static int Run(HINSTANCE previous) {
    HINSTANCE instance = extractRun.instance;
    CommandOptions& command = extractRun.command;
    if (previous) {
        MessageBox(NULL, "Sorry, but only one instance of this application is allowed.", " Cannot continue.",
                   MB_ICONSTOP | MB_OK);
        return EXIT_SECOND_COPY;
    }
    if (command.passwordSource != PASSWORD_PROMPT && command.action != ACTION_LIST && !ReadGivenPassword()) {
        char name[MODULE_NAME_SIZE];
        ProgramName(name);
        return PrintCommandAnswer(command, name);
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

// Returns one of the statuses of run/exit_status.h.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    (void)show;
    extractRun.instance = instance;
    CommandOptions& command = extractRun.command;
    ReadCommandLine(commandLine, &command);
    // Help, the version and wrong usage are answered before anything is
    // done; a handle or file for the records that is none is wrong usage.
    if (command.action == ACTION_HELP || command.action == ACTION_VERSION || command.action == ACTION_USAGE_ERROR ||
        !OpenProgressRecords()) {
        char name[MODULE_NAME_SIZE];
        ProgramName(name);
        return PrintCommandAnswer(command, name);
    }
    if (command.yes) extractRun.answerHook = SetWindowsHookEx(WH_CBT, AnswerQuestion, NULL, GetCurrentThreadId());
    int status = Run(previous);
    if (extractRun.answerHook) UnhookWindowsHookEx(extractRun.answerHook);
    extractRun.answerHook = NULL;
    RecordDone(status);
    return status;
}
