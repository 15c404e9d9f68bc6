#pragma once

#include "platform/winapi.h"

// Put in front of the dialog's procedure: colours the static texts.
LRESULT CALLBACK DialogColourProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_PAINT of dialog 101: the face (without 3-D controls) and both bars.
void PaintExtractDialog(HWND dialog);
void PaintProgressBar(HWND bar, short percent);
void CenterWindow(HWND window);
// Handles what waits in the queue between extraction steps; the dialog
// manager takes its keys for `dialog` first.
void DrainMessages(HWND dialog);
