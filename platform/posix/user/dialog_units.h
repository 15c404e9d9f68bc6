// Dialog units to the grid of cells: where a template's dialog and controls go.
#pragma once

#include "platform/posix/user/window_system.h"
#include "platform/resource_templates.h"

namespace ws {

// A dialog-unit position to pixels on the nearest cell edge.
LONG DluToX(int dlu);
LONG DluToY(int dlu);
// A control's rectangle in a dialog of `rows` client rows, in client pixels.
RECT ControlRect(const DialogControlTemplate& c, int rows);
// The size of a dialog's client area in cells.
void DialogCells(const DialogTemplate& t, int* columns, int* rows);

}  // namespace ws
