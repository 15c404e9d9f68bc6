#pragma once

#include "platform/winapi.h"

// With OPT_LICENSE, before anything else: the licence accepted (--accept),
// or shown in dialog 105 until "I Agree" or Cancel. True when accepted;
// otherwise the run is over (status 6, or ended unattended under --yes,
// which never accepts a licence).
bool LicenseAccepted(HWND dialog);

// Dialog 105's procedure: the licence text read-only, no default button.
INT_PTR CALLBACK LicenseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
