// The generic text input box (dialog 104). Its text comes from and goes back
// to the run's scratchText.
#include "ui/text_input.h"

#include "run/extract_run.h"
#include "ui/progress_dialog.h"
#include "ui/resource_ids.h"

// Settings of the box that is up, written just before it starts.
static const char* inputTitle;
static const char* inputMessage;
static WORD inputMasked;

// The dialog procedure receives only window messages, so the settings reach it through file
// statics, which must be set before DialogBox starts. Only the pointers are kept: both strings
// must stay valid until WM_INITDIALOG has used them.
short TextInputBox(HWND owner, const char* title, const char* message, WORD masked) {
    inputTitle = title;
    inputMessage = message;
    inputMasked = masked;
    DLGPROC proc = MakeProcInstance(TextInputProc, extractRun.instance);
    INT_PTR result = DialogBox(extractRun.instance, MAKEINTRESOURCE(IDD_TEXT_INPUT), owner, proc);
    // DialogBox returns only once the box has closed, so no message can still need the procedure
    // instance.
    FreeProcInstance(proc);
    return (short)result;
}

static void InitInputBox(HWND dialog) {
    CenterWindow(dialog);
    SetWindowText(dialog, inputTitle);
    SetDlgItemText(dialog, IDC_INPUT_MESSAGE, inputMessage);
    // Whatever the caller left in scratchText appears as the initial text; clear it first for an
    // empty field.
    SetDlgItemText(dialog, IDC_INPUT_EDIT, extractRun.scratchText);
    if (inputMasked) SendDlgItemMessage(dialog, IDC_INPUT_EDIT, EM_SETPASSWORDCHAR, '*', 0);
}

static void InputCommand(HWND dialog, WORD command) {
    switch (command) {
        case IDOK:
            // Read the field before the box closes. SCRATCH_SIZE counts the terminating null, and
            // Cancel skips this copy, leaving scratchText unchanged.
            GetDlgItemText(dialog, IDC_INPUT_EDIT, extractRun.scratchText, SCRATCH_SIZE);
            EndDialog(dialog, IDOK);
            break;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    }
}

INT_PTR CALLBACK TextInputProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG: InitInputBox(dialog); return TRUE;
        case WM_COMMAND: InputCommand(dialog, LOWORD(wParam)); return FALSE;
    }
    return FALSE;
}
