#include "platform/posix/user/dialog_units.h"

#include <algorithm>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/api/user_api.h"

namespace ws {

namespace {

// Dialog units to cells. A control other than a frame goes to the nearest
// cell edges across, and down takes only the rows wholly inside its rectangle
// (at least the nearest one). A frame takes every cell its rectangle touches,
// and down also the rows just outside those a text of its rectangle would
// take (within the dialog's `rows`): a text stays inside the frame drawn
// around it, with a line above and below it. Frames that meet share a row.
int FloorCell(int dlu, int unit) { return dlu >= 0 ? dlu / unit : -((-dlu + unit - 1) / unit); }
int CeilCell(int dlu, int unit) { return -FloorCell(-dlu, unit); }
int NearestCell(int dlu, int unit) { return FloorCell(2 * dlu + unit, 2 * unit); }
void CellSpan(int from, int size, int unit, bool frame, bool across, int* first, int* end) {
    if (across && !frame) {
        *first = NearestCell(from, unit);
        *end = std::max(*first + 1, NearestCell(from + size, unit));
        return;
    }
    if (frame) {
        *first = FloorCell(from, unit);
        *end = std::max(*first + 1, CeilCell(from + size, unit));
        return;
    }
    *first = CeilCell(from, unit);
    *end = FloorCell(from + size, unit);
    if (*end <= *first) {
        *first = NearestCell(from, unit);
        *end = *first + 1;
    }
}

}  // namespace

LONG DluToX(int dlu) { return NearestCell(dlu, kDluPerCellX) * kCellWidth; }
LONG DluToY(int dlu) { return NearestCell(dlu, kDluPerCellY) * kCellHeight; }

RECT ControlRect(const DialogControlTemplate& c, int rows) {
    bool frame = lstrcmpiA(c.windowClass, "STATIC") == 0 && (c.style & 0x1F) == SS_BLACKFRAME;
    int c0, c1, r0, r1;
    CellSpan(c.x, c.cx, kDluPerCellX, frame, true, &c0, &c1);
    CellSpan(c.y, c.cy, kDluPerCellY, frame, false, &r0, &r1);
    if (frame) {
        int inside0, inside1;
        CellSpan(c.y, c.cy, kDluPerCellY, false, false, &inside0, &inside1);
        r0 = std::max(0, std::min(r0, inside0 - 1));
        r1 = std::max(r0 + 1, std::min(rows, std::max(r1, inside1 + 1)));
    }
    return RECT{c0 * kCellWidth, r0 * kCellHeight, c1 * kCellWidth, r1 * kCellHeight};
}

void DialogCells(const DialogTemplate& t, int* columns, int* rows) {
    *columns = std::max(1, (t.cx + kDluPerCellX / 2) / kDluPerCellX);
    *rows = std::max(1, (2 * t.cy + kDluPerCellY) / (2 * kDluPerCellY));
}

}  // namespace ws
