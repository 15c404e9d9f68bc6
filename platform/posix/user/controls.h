// The controls of dialogs and message boxes, and the colours they paint in.
#pragma once

#include "platform/posix/user/window_system.h"

namespace ws {

constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kGreyText = RGB(128, 128, 128);
constexpr DWORD kIconStyle = 0x0003;  // SS_ICON

// A child of `dialog` of the window class "STATIC", "BUTTON" or "EDIT",
// with that class's window procedure.
Window* AddControl(Window* dialog, const char* windowClass, DWORD style, int id, const char* text, RECT rect);

// An edit field given the focus by the dialog manager: all its text
// selected, the caret after it.
void SelectAllText(Window* edit);

}  // namespace ws
