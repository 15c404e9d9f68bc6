// The observed extraction dialog of the in-process run fixture.
#include "testing/test_run.h"

#include "run/extract_run.h"
#include "shell/extract_dialog.h"

namespace sfxtest {

namespace {
void (*g_observe)(HWND dialog) = nullptr;
}

void ObserveSteps(void (*observe)(HWND dialog)) { g_observe = observe; }

INT_PTR CALLBACK ObservedExtractDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result = ExtractDialog(dialog, message, wParam, lParam);
    if (message == WM_EXTRACT_STEP && g_observe) g_observe(dialog);
    return result;
}

}  // namespace sfxtest
