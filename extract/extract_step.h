#pragma once

#include "platform/winapi.h"

// One extraction step: start the next entry when none is in progress, move
// one chunk of it, paint, then post the next step or complete the run.
void ExtractStep(HWND dialog);

// The work done once all entries are out: archive bar at 100, announcement,
// auto-start. Sets status to Done.
void CompleteRun(HWND dialog);
