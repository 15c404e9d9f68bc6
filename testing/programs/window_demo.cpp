// A small program on the window system, for the terminal and line-mode
// tests and the screenshot: a question, the input box, dialog 101 with two
// moving bars, and a closing box. With "hold" the bars stop part-filled and
// the dialog waits for Cancel.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/posix/hooks/layer.h"
#include "platform/winapi.h"
#include "ui/progress_dialog.h"
#include "ui/resource_ids.h"

namespace {

bool hold = false;
// Kept at file scope because WM_USER advances the values and WM_PAINT redraws the bars from them
// at any time.
int filePercent = 0, totalPercent = 0;
// OK in the input box overwrites this default and Cancel leaves it; main prints whatever it holds
// at the end.
char typed[256] = "C:\\SFXDEMO";
// inputResult stays 0 when the question is answered No, which tells that run apart from OK (1) and
// Cancel (2).
int inputResult = 0, questionResult = 0;
bool masked = false;

// One dialog template serves for both the directory and the password; masked picks the texts and
// hides the typed characters.
INT_PTR CALLBACK InputProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            CenterWindow(dialog);
            SetWindowTextA(dialog, masked ? "Password" : "Target Directory");
            SetDlgItemTextA(dialog, IDC_INPUT_MESSAGE, masked ? "Enter the password:" : "Extract the files to:");
            SetDlgItemTextA(dialog, IDC_INPUT_EDIT, masked ? "" : typed);
            if (masked) SendDlgItemMessageA(dialog, IDC_INPUT_EDIT, EM_SETPASSWORDCHAR, '*', 0);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                // The size bounds the copy to 255 characters and the terminator.
                GetDlgItemTextA(dialog, IDC_INPUT_EDIT, typed, sizeof typed);
                EndDialog(dialog, 1);
            } else if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 2);
            }
            return FALSE;
    }
    return FALSE;
}

// Drives itself by a chain of WM_USER messages: WM_INITDIALOG posts the first and each step posts
// the next, so at most one is pending. The chain ends when the total reaches 100 or, with hold,
// 35.
INT_PTR CALLBACK ProgressProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    static const char* const files[] = {"C:\\SFXDEMO\\README.TXT", "C:\\SFXDEMO\\SETUP.EXE", "C:\\SFXDEMO\\DATA.BIN"};
    switch (message) {
        case WM_INITDIALOG: {
            CenterWindow(dialog);
            SetWindowTextA(dialog, "Self-Extracting: C:\\DEMO.EXE");
            SetDlgItemTextA(dialog, IDC_DESCRIPTION, "sfxkit demo archive\n\nThree files of a small program.");
            SetDlgItemTextA(dialog, IDC_CREDIT, "sfxkit self-extractor");
            ShowWindow(dialog, SW_SHOW);
            // Posted rather than sent, so that the first step runs only after initialisation has
            // returned.
            PostMessageA(dialog, WM_USER, 0, 0);
            (void)lParam;
            return TRUE;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // This pair validates the update region; without it WM_PAINT would keep coming. The
            // bars are drawn afterwards, outside that paint cycle.
            BeginPaint(dialog, &ps);
            EndPaint(dialog, &ps);
            PaintProgressBar(GetDlgItem(dialog, IDC_FILE_BAR), filePercent);
            PaintProgressBar(GetDlgItem(dialog, IDC_TOTAL_BAR), totalPercent);
            return FALSE;
        }
        case WM_USER: {
            // Splits the total among three names: 0 to 33 gives 0, 34 to 67 gives 1, and from 68
            // on gives 2. The clamp below guards the end of the array.
            int file = totalPercent / 34;
            SetDlgItemTextA(dialog, IDC_FILE_PATH, files[file > 2 ? 2 : file]);
            // Cycles through 20, 40, 60, 80, 100 and 0, as if one file followed another.
            filePercent = (filePercent + 20) % 120;
            totalPercent += 5;
            if (hold && totalPercent >= 35) {
                // Reached on the seventh step, where the cycle would give 20; both values are set
                // outright so that the held picture is fixed.
                filePercent = 60;
                totalPercent = 35;
            }
            PaintProgressBar(GetDlgItem(dialog, IDC_FILE_BAR), filePercent);
            PaintProgressBar(GetDlgItem(dialog, IDC_TOTAL_BAR), totalPercent);
            MSG m;
            // Handles waiting paint and input messages between steps, while this handler is still
            // running.
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            if (hold && totalPercent >= 35) return TRUE;  // waits for Cancel
            if (totalPercent >= 100) {
                totalPercent = 100;
                PaintProgressBar(GetDlgItem(dialog, IDC_TOTAL_BAR), 100);
                MessageBoxA(dialog, "All files were extracted.", "Done", MB_OK);
                EndDialog(dialog, 1);
                return TRUE;
            }
            // Twenty steps of 5 percent with this 20 ms pause between them make the run last about
            // 0.4 seconds or more.
            usleep(20000);
            PostMessageA(dialog, WM_USER, 0, 0);
            return TRUE;
        }
        case WM_COMMAND:
            // The control's ID is not examined: whatever command arrives ends the dialog with 2.
            MessageBoxA(dialog, "User aborted. Cannot continue.", "Critical Error", MB_OK | MB_ICONSTOP);
            EndDialog(dialog, 2);
            return TRUE;
    }
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "hold") == 0) hold = true;
        if (std::strcmp(argv[i], "password") == 0) masked = true;
    }
    LayerUiStartup();
    questionResult = MessageBoxA(nullptr, "This will extract the demo files.\nDo you want to continue?", "Demo",
                                 MB_YESNO | MB_ICONQUESTION);
    INT_PTR dialogResult = 0;
    if (questionResult == IDYES) {
        inputResult =
            static_cast<int>(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_TEXT_INPUT), nullptr, InputProc, 0));
        if (inputResult == 1)
            dialogResult = DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_PROGRESS), nullptr, ProgressProc, 0);
    }
    LayerUiShutdown();
    std::fprintf(stderr, "question=%d input=%d text=%s dialog=%d\n", questionResult, inputResult, typed,
                 static_cast<int>(dialogResult));
    return 0;
}
