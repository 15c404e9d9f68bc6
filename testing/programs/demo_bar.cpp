/*
 * Paints the bar directly onto the control in layers: grey background, blue share from the left,
 * then the percentage text across both.
 */
#include "testing/programs/demo_bar.h"

void PaintDemoBar(HWND bar, int percent) {
    InvalidateRect(bar, nullptr, TRUE);
    UpdateWindow(bar);
    HDC dc = GetDC(bar);
    RECT r;
    GetClientRect(bar, &r);
    r.left += 2;
    r.top += 8;
    r.right -= 2;
    r.bottom -= 2;
    HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
    FillRect(dc, &r, grey);
    DeleteObject(grey);
    if (percent) {
        RECT part = r;
        // Multiplying before dividing keeps the integer share: 200 pixels at 35 percent give 70.
        part.right = r.left + (r.right - r.left) * percent / 100;
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &part, blue);
        DeleteObject(blue);
    }
    SetTextColor(dc, RGB(255, 255, 0));
    SetBkMode(dc, TRANSPARENT);
    char text[8];
    wsprintfA(text, "%d%%", percent);
    DrawTextA(dc, text, -1, &r, DT_CENTER | DT_VCENTER);
    ReleaseDC(bar, dc);
}
