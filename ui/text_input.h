#pragma once

#include "platform/winapi.h"

// Modal box 104: caption, message, one edit field (masked on request).
// The text goes in and comes back in the run's scratchText.
// Returns 1 for OK, 2 for Cancel, -1 when the box cannot be made.
short TextInputBox(HWND owner, const char* title, const char* message, WORD masked);
INT_PTR CALLBACK TextInputProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
