// The dialog manager's parts that message boxes share.
#pragma once

#include "platform/posix/user/window_system.h"

namespace ws {

// A top-level window of `kind` for a dialog or box whose client area is
// that many cells, hidden, run by DefaultDialogProc.
Window* NewTopLevel(Kind kind, DWORD style, const char* caption, int clientColumns, int clientRows, Window* owner);
// Focuses the first tab stop.
void InitialFocus(Window* dialog);
// The modal loop: messages go through the dialog manager's keys until the
// dialog ends.
void RunModal(Window* dialog);

// Disables the owner while a modal window is up; gives back what it did.
struct OwnerLock {
    Window* owner = nullptr;
    explicit OwnerLock(HWND handle);
    void Release();
};

}  // namespace ws
