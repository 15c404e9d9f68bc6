// The licence an archive carries, accepted before the first question.
//
// Enter never accepts: "I Agree" is no default button and not IDOK, and
// the IDOK a dialog sends for Enter when no button has the focus is
// ignored here. Tab takes the focus from the text to "I Agree" and
// "Cancel", where Enter or Space presses the button focused. Escape, the
// close box and Ctrl-C (in a terminal) are Cancel.
#include "archive/license_prompt.h"

#include "archive/unattended_end.h"
#include "run/extract_run.h"
#include "ui/progress_dialog.h"
#include "ui/resource_ids.h"

#define NOT_ACCEPTED \
    "This archive's licence is not accepted by --yes: read it with --list, and give --accept to accept it. " \
    "Nothing was extracted."

bool LicenseAccepted(HWND dialog) {
    ExtractRun& run = extractRun;
    if (run.command.accept) return true;
    if (run.command.yes) {
        EndUnattended(UserAborted, NOT_ACCEPTED);
        return false;
    }
    DLGPROC proc = MakeProcInstance(LicenseProc, run.instance);
    INT_PTR answer = DialogBox(run.instance, MAKEINTRESOURCE(IDD_LICENSE), dialog, proc);
    FreeProcInstance(proc);
    if (answer == IDC_LICENSE_AGREE) return true;
    run.status = UserAborted;
    return false;
}

// The text box's own procedure, kept while it is subclassed.
static WNDPROC plainTextProc;

// The keys of a text viewer, the same in every layer: the arrows up and
// down a line, Page Up and Page Down a page, Home and End to the top and
// the end of the text. (A Windows edit control would move an unseen caret
// instead, and scroll only once it left the view.)
static LRESULT CALLBACK LicenseTextProc(HWND text, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) {
        switch (wParam) {
            case VK_UP: SendMessage(text, EM_SCROLL, SB_LINEUP, 0); return 0;
            case VK_DOWN: SendMessage(text, EM_SCROLL, SB_LINEDOWN, 0); return 0;
            case VK_PRIOR: SendMessage(text, EM_SCROLL, SB_PAGEUP, 0); return 0;
            case VK_NEXT: SendMessage(text, EM_SCROLL, SB_PAGEDOWN, 0); return 0;
            case VK_HOME:
                SendMessage(text, EM_LINESCROLL, 0, -(LPARAM)SendMessage(text, EM_GETFIRSTVISIBLELINE, 0, 0));
                return 0;
            case VK_END:
                SendMessage(text, EM_LINESCROLL, 0, (LPARAM)SendMessage(text, EM_GETLINECOUNT, 0, 0));
                return 0;
        }
    }
    return CallWindowProc(plainTextProc, text, message, wParam, lParam);
}

INT_PTR CALLBACK LicenseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG: {
            CenterWindow(dialog);
            HWND text = GetDlgItem(dialog, IDC_LICENSE_TEXT);
            SendMessage(text, EM_LIMITTEXT, 0, 0);  // the whole licence, however long
            SetWindowText(text, extractRun.licenseText);
            plainTextProc = (WNDPROC)SetWindowLongPtr(text, GWLP_WNDPROC, (LONG_PTR)LicenseTextProc);
            // The focus on the text, nothing selected, the first line in view.
            SetFocus(text);
            SendMessage(text, EM_SETSEL, 0, 0);
            return FALSE;  // the focus is set
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_LICENSE_AGREE: EndDialog(dialog, IDC_LICENSE_AGREE); return TRUE;
                case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
            }
            return TRUE;  // IDOK (Enter) and anything else: nothing
    }
    return FALSE;
}
