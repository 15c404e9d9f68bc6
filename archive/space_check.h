// The free-space check before the first file is written.
#pragma once

#include "platform/winapi.h"

// Compares what the entries declare (the structure check's total) with the
// free space where they go (the target directory, or the nearest folder
// above it that exists; the current directory without a target). When it
// is short, the "Not Enough Space" box asks, No being the default; any
// answer but Yes is a user abort, except under --yes: the box's text on
// standard error and the exit status DiskFull. True when the run goes on.
bool SpaceAccepted(HWND dialog);
