// The progress dialog's colours and bars, window placement, and the draining
// of the message queue between extraction steps.
#include "ui/progress_dialog.h"

#include "run/extract_run.h"
#include "ui/resource_ids.h"

#define LIGHT_GREY RGB(192, 192, 192)
#define DESCRIPTION_COLOUR RGB(255, 0, 0)
#define FILE_PATH_COLOUR RGB(192, 0, 192)
#define FILE_COMMENT_COLOUR RGB(0, 0, 255)
#define CREDIT_COLOUR RGB(255, 0, 255)
#define BAR_COLOUR RGB(0, 0, 255)
#define PERCENT_COLOUR RGB(255, 255, 0)

// The one brush that fills the static texts' background; lives from the
// first colour request to WM_DESTROY.
static HBRUSH staticBrush;

static LRESULT ColourStatic(HDC dc, HWND control) {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, LIGHT_GREY);
    switch (GetDlgCtrlID(control)) {
        case IDC_DESCRIPTION: SetTextColor(dc, DESCRIPTION_COLOUR); break;
        case IDC_CREDIT:
            SetTextColor(dc, CREDIT_COLOUR);
            SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
            break;
        case IDC_FILE_PATH: SetTextColor(dc, FILE_PATH_COLOUR); break;
        case IDC_FILE_COMMENT: SetTextColor(dc, FILE_COMMENT_COLOUR); break;
    }
    if (!staticBrush) staticBrush = CreateSolidBrush(LIGHT_GREY);
    return (LRESULT)staticBrush;
}

LRESULT CALLBACK DialogColourProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CTLCOLORSTATIC: return ColourStatic((HDC)wParam, (HWND)lParam);
        case WM_DESTROY:
            if (staticBrush) DeleteObject(staticBrush);
            staticBrush = NULL;
            break;
    }
    return CallWindowProc(extractRun.savedDialogProc, window, message, wParam, lParam);
}

void PaintExtractDialog(HWND dialog) {
    PAINTSTRUCT paint;
    BeginPaint(dialog, &paint);
    if (!extractRun.have3d) {
        HBRUSH face = CreateSolidBrush(LIGHT_GREY);
        FillRect(paint.hdc, &paint.rcPaint, face);
        DeleteObject(face);
    }
    EndPaint(dialog, &paint);
    PaintProgressBar(extractRun.fileBar, extractRun.filePercent);
    PaintProgressBar(extractRun.totalBar, extractRun.totalPercent);
}

void PaintProgressBar(HWND bar, short percent) {
    // The group box draws its frame first; the bar goes inside it.
    InvalidateRect(bar, NULL, TRUE);
    UpdateWindow(bar);

    HDC dc = GetDC(bar);
    RECT inner;
    GetClientRect(bar, &inner);
    inner.left += 2;
    inner.top += 8;
    inner.right -= 2;
    inner.bottom -= 2;

    HBRUSH grey = CreateSolidBrush(LIGHT_GREY);
    FillRect(dc, &inner, grey);
    DeleteObject(grey);

    if (percent != 0) {
        RECT filled = inner;
        filled.right = inner.left + (LONG)((std::int32_t)(inner.right - inner.left) * percent / 100);
        HBRUSH blue = CreateSolidBrush(BAR_COLOUR);
        FillRect(dc, &filled, blue);
        DeleteObject(blue);
    }

    char text[8];
    wsprintf(text, "%d%%", (int)percent);
    SetTextColor(dc, PERCENT_COLOUR);
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, text, -1, &inner, DT_CENTER | DT_VCENTER);
    ReleaseDC(bar, dc);
}

void CenterWindow(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    short w = (short)(rect.right - rect.left);
    short h = (short)(rect.bottom - rect.top);
    short x = (short)((short)(GetSystemMetrics(SM_CXSCREEN) - w) / 2);
    short y = (short)((short)(GetSystemMetrics(SM_CYSCREEN) - h) / 3);
    MoveWindow(window, x, y, w, h, FALSE);
}

void DrainMessages(HWND dialog) {
    MSG msg;
    while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
        // The dialog manager's keys first (Esc, Enter on the focused button),
        // as the modal loop would: this loop stands in for it between steps.
        if (IsDialogMessage(dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}
