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

INT_PTR CALLBACK LicenseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
        case WM_INITDIALOG: {
            CenterWindow(dialog);
            HWND text = GetDlgItem(dialog, IDC_LICENSE_TEXT);
            SendMessage(text, EM_LIMITTEXT, 0, 0);  // the whole licence, however long
            SetWindowText(text, extractRun.licenseText);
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
