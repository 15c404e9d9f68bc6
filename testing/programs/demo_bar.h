// A progress bar painted the way the system's progress dialog paints its own,
// for the window tests and the demo program.
#pragma once

#include "platform/winapi.h"

void PaintDemoBar(HWND bar, int percent);
