#pragma once

#include "platform/winapi.h"

// Dresses the dialog, takes the run's memory, opens and validates the
// archive, shows the description. Leaves status 0 or 1..5.
void OpenArchive(HWND dialog);
