#pragma once

#include "platform/winapi.h"

// One extraction step: start the next entry when none is in progress, move
// one chunk of it, paint, then post the next step or complete the run.
void ExtractStep(HWND dialog);

// The current entry's name inside the target, as the run writes it (the
// end of outputPath; "" before the text block is there): its progress records.
const char* EntryNameInTarget();

// A run that could create nothing at all in its target: says so in a box
// and returns true (the run ends with EXIT_NOTHING_WRITTEN). False when
// something was made, or no creation failed.
bool TellNothingWritten(HWND dialog);

// Told of every file the step finished (outputPath names it), and whether
// it passed its CRC check and stays: the completion starts a program of the
// archive only when this run wrote and verified it.
void NoteFinishedFile(bool verified);

// The work done once all entries are out: archive bar at 100, announcement,
// auto-start. Sets status to Done.
void CompleteRun(HWND dialog);
