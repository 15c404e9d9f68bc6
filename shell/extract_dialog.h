// The progress dialog's procedure and the run's one exit path.
#pragma once

#include "platform/winapi.h"

INT_PTR CALLBACK ExtractDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Reports a positive status once, closes the archive and the output file,
// releases the four blocks and ends the dialog. Safe to run twice.
void EndRun(HWND dialog);

// Unlocks and frees the block whose handle the field holds; sets it to 0.
void ReleaseBlock(HGLOBAL* block);
