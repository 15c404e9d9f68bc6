// GDI on the grid of cells: the screen, device contexts, brushes, fills,
// text, and the window system's own frames and captions.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/api/user_api.h"
#include "platform/posix/user/window_system.h"
#include "platform/posix/user/word_wrap.h"

namespace ws {

namespace {

constexpr COLORREF kDesktop = RGB(0, 0, 0);
constexpr COLORREF kFaceColour = RGB(192, 192, 192);

// The screen's size in cells, at least 1 by 1 since ScreenResize clamps it. A cell's index in both
// tables is row * columns + column, so the tables have to be rebuilt when either number changes.
int columns = 80, rows = 24;
// The cells and the top-level window owning each; made only while a
// front-end shows them (line mode has none).
std::vector<Cell> cells;
// Raw pointers that own nothing. WindowAtCell follows them, so RecomputeOwners has to run once a
// top-level window is gone and before the next lookup.
std::vector<Window*> owners;
// Raised whenever CellFor hands out a cell, even if the caller then leaves it as it was, and
// lowered by ScreenClean.
bool dirty = true;

enum class ObjectType { Brush, Font, Dc };
struct Object {
    ObjectType type;
    bool stock;
    COLORREF colour;
};
// Origin and clip are worked out once, in MakeDc, and do not follow a window that moves later. The
// window is kept as a handle and looked up at each drawing call, so a context can outlive its
// window.
struct Dc {
    HWND window;   // nullptr for the whole screen
    bool whole;    // drawing on the window's frame too
    POINT origin;  // screen pixels of the drawing origin
    RECT clip;     // screen pixels
    COLORREF text = RGB(0, 0, 0);
    COLORREF back = RGB(255, 255, 255);
    int mode = OPAQUE;
    HGDIOBJ font = nullptr;
    HGDIOBJ brush = nullptr;
};
std::map<std::uintptr_t, Object> objects;
std::map<std::uintptr_t, Dc> dcs;
std::uintptr_t nextHandle = 0x100000;

// The first handle given out is 0x100010, well above the stock range that starts at 0x80000, so
// the two kinds can't collide. The counter is not wound back by ResetGdi, so a handle from before
// a reset does not come to name a newer object.
std::uintptr_t NewHandle() { return nextHandle += 16; }

bool Grid();

HGDIOBJ StockObject(int index) {
    // Stock objects live at fixed handles so they survive resets.
    auto handle = static_cast<std::uintptr_t>(0x80000 + index * 16);
    // Made on first use. Indices from 10 up are fonts, which have no colour here; GetStockObject
    // keeps its callers to the indices that are meant to exist.
    if (!objects.count(handle)) {
        static const COLORREF brushes[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                           RGB(0, 0, 0)};
        ObjectType type = index >= 10 ? ObjectType::Font : ObjectType::Brush;
        objects[handle] = Object{type, true, index < 5 ? brushes[index] : 0};
    }
    return reinterpret_cast<HGDIOBJ>(handle);
}

// Division rounding down for a negative `a` as well, where C++ would round towards zero: -1 by 8
// gives -1, not 0. Positions left of or above the screen therefore don't fall into cell 0. `b`
// must be positive.
long FloorDiv(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Cells whose centres lie in [a, b) are [FirstCell(a), FirstCell(b)).
long FirstCell(long p, long size) { return FloorDiv(p - size / 2 + size - 1, size); }

// The pointer goes into the map and holds until that context is released or ResetGdi runs; adding
// other contexts does not move it.
Dc* FindDc(HDC dc) {
    auto it = dcs.find(reinterpret_cast<std::uintptr_t>(dc));
    return it == dcs.end() ? nullptr : &it->second;
}

// Rectangles that don't meet give an empty one rather than one with negative sides, so further
// intersections and the centre test in CellFor simply find nothing.
RECT Intersect(RECT a, RECT b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// `clipClient` is relative to the drawing origin and may be null. Each context made here stays in
// `dcs` until ReleaseDC or ResetGdi, so callers must pair the two.
HDC MakeDc(Window* w, bool whole, const RECT* clipClient) {
    Dc dc{};
    dc.window = w ? w->handle : nullptr;
    dc.whole = whole;
    RECT screen{0, 0, columns * kCellWidth, rows * kCellHeight};
    if (!w) {
        dc.origin = POINT{0, 0};
        dc.clip = screen;
    } else {
        // A whole-window context has its origin at the frame's corner, a plain one at the client
        // area's, so the same coordinates mean different cells in the two.
        RECT area = whole ? RECT{} : ScreenClientRect(w);
        if (whole) GetWindowRect(w->handle, &area);
        dc.origin = POINT{area.left, area.top};
        RECT clip = area;
        // Clip to every ancestor's client area.
        for (Window* p = w->parent; p; p = p->parent) clip = Intersect(clip, ScreenClientRect(p));
        if (clipClient) {
            RECT c{clipClient->left + area.left, clipClient->top + area.top, clipClient->right + area.left,
                   clipClient->bottom + area.top};
            clip = Intersect(clip, c);
        }
        dc.clip = Intersect(clip, screen);
    }
    dc.font = StockObject(13);
    auto handle = NewHandle();
    dcs[handle] = dc;
    return reinterpret_cast<HDC>(handle);
}

// For the screen context `top` comes back null, which makes CellFor skip its owner test. For a
// window that is gone or hidden the answer is false and nothing may be drawn.
bool CanDraw(const Dc& dc, Window** top) {
    *top = nullptr;
    if (!dc.window) return true;
    Window* w = Find(dc.window);
    if (!w || !ReallyVisible(w)) return false;
    *top = TopLevel(w);
    return true;
}

// The gate for drawing: a cell is given out if it is on the screen, its centre is inside the clip
// and the drawing window's top-level window owns it. The last test keeps a covered window from
// painting over the one above it. Null means skip the cell. The pointer is good until the grid is
// resized.
Cell* CellFor(const Dc& dc, Window* top, long column, long row) {
    if (!Grid()) return nullptr;
    if (column < 0 || row < 0 || column >= columns || row >= rows) return nullptr;
    long cx = column * kCellWidth + kCellWidth / 2, cy = row * kCellHeight + kCellHeight / 2;
    if (cx < dc.clip.left || cx >= dc.clip.right || cy < dc.clip.top || cy >= dc.clip.bottom) return nullptr;
    std::size_t index = static_cast<std::size_t>(row * columns + column);
    if (top && owners[index] != top) return nullptr;
    dirty = true;
    return &cells[index];
}

// `ok` is false for a font, a deleted brush or an unknown handle; it tells these from a black
// brush, whose colour is 0 too.
COLORREF BrushColour(HBRUSH brush, bool* ok) {
    auto it = objects.find(reinterpret_cast<std::uintptr_t>(brush));
    *ok = it != objects.end() && it->second.type == ObjectType::Brush;
    return *ok ? it->second.colour : 0;
}

std::vector<std::u32string> Lines(const char* text, int count, UINT format, long width) {
    std::u32string all = DrawnText(text, static_cast<std::size_t>(count));
    // Line breaks are dropped, not turned into spaces: "a\nb" is drawn as "ab". The result has one
    // line even for empty text.
    if (format & DT_SINGLELINE) {
        std::u32string line;
        for (char32_t c : all)
            if (c != U'\n' && c != U'\r') line += c;
        return {line};
    }
    return WrapText(all, (format & DT_WORDBREAK) ? width : 0);
}

// True when the grid is shown; made at the screen's size when missing.
bool Grid() {
    if (!FrontendShowsCells()) return false;
    auto size = static_cast<std::size_t>(columns * rows);
    // Both tables get their full size before RecomputeOwners runs, because that function calls
    // Grid again; the sizes then match and the recursion stops. With all owners null at first,
    // each visible window on the grid counts as new there and gets repainted.
    if (cells.size() != size || owners.size() != size) {
        cells.assign(size, Cell{U' ', kFaceColour, kDesktop});
        owners.assign(size, nullptr);
        dirty = true;
        RecomputeOwners();
    }
    return true;
}

}  // namespace

HBRUSH FaceBrush() { return reinterpret_cast<HBRUSH>(StockObject(1)); }
HBRUSH WindowBrush() { return reinterpret_cast<HBRUSH>(StockObject(0)); }

void ScreenResize(int newColumns, int newRows) {
    columns = std::max(1, newColumns);
    rows = std::max(1, newRows);
    // The tables are emptied, not left for Grid to notice, because Grid compares the total alone:
    // 80 by 24 and 96 by 20 are both 1920 cells, and the old layout would stay. In line mode they
    // remain empty.
    std::vector<Cell>().swap(cells);
    std::vector<Window*>().swap(owners);
    Grid();
    dirty = true;
    RecomputeOwners();
    InvalidateAll();
}

int ScreenColumns() { return columns; }
int ScreenRows() { return rows; }
// Off the screen, or without a grid, the caller gets a shared default cell. Otherwise the
// reference points into the grid and does not survive a resize.
const Cell& ScreenCell(int column, int row) {
    static const Cell outside{};
    if (!Grid() || column < 0 || row < 0 || column >= columns || row >= rows) return outside;
    return cells[static_cast<std::size_t>(row * columns + column)];
}
bool ScreenDirty() { return dirty; }
void ScreenClean() { dirty = false; }

// Builds the owner table afresh and compares it with the old one, so that what changed hands
// decides the repainting. Must be called after anything that shows, hides, moves or reorders
// top-level windows.
void RecomputeOwners() {
    if (!Grid()) return;
    std::vector<Window*> fresh(owners.size(), nullptr);
    // Later windows overwrite earlier ones, so the list has to run from the bottom window to the
    // top one.
    for (Window* w : TopLevelWindows()) {
        if (!w->visible) continue;
        RECT r;
        GetWindowRect(w->handle, &r);
        for (long row = std::max(0L, FirstCell(r.top, kCellHeight));
             row < std::min<long>(rows, FirstCell(r.bottom, kCellHeight)); ++row)
            for (long c = std::max(0L, FirstCell(r.left, kCellWidth));
                 c < std::min<long>(columns, FirstCell(r.right, kCellWidth)); ++c)
                fresh[static_cast<std::size_t>(row * columns + c)] = w;
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (fresh[i] == owners[i]) continue;
        if (!fresh[i]) {
            // Such a front-end leaves the last picture standing where a window has gone; the cell
            // still loses its owner in the table.
            if (CurrentFrontend()->KeepsLastPicture()) continue;
            cells[i] = Cell{U' ', kFaceColour, kDesktop};
            dirty = true;
        } else {
            // A cell gained by a window holds another's picture or a blank, so the window is
            // repainted with its background. The whole window is invalidated, not just the cell.
            InvalidateRect(fresh[i]->handle, nullptr, TRUE);
        }
    }
    owners.swap(fresh);
}

Window* WindowAtCell(int column, int row) {
    if (!Grid() || column < 0 || row < 0 || column >= columns || row >= rows) return nullptr;
    Window* w = owners[static_cast<std::size_t>(row * columns + column)];
    if (!w) return nullptr;
    long x = column * kCellWidth + kCellWidth / 2, y = row * kCellHeight + kCellHeight / 2;
    // Goes one level down per round until no visible child holds the cell's centre, so the result
    // is the deepest window there, or the top-level window itself.
    for (bool found = true; found;) {
        found = false;
        // Backwards, so that of overlapping children the last in the list wins.
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            Window* c = *it;
            if (!c->visible) continue;
            DWORD type = c->style & 0x1F;
            // A black frame is drawn around other controls; if it counted, it could take the hit
            // meant for a control inside it.
            if (c->kind == Kind::Static && type == SS_BLACKFRAME) continue;
            RECT r;
            GetWindowRect(c->handle, &r);
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                w = c;
                found = true;
                break;
            }
        }
    }
    return w;
}

bool CaretCell(int* column, int* row) {
    Window* w = Find(FocusWindow());
    // A multi-line viewer's caret stays in its first cell: it shows where the focus is.
    if (!w || (w->kind != Kind::Edit && w->kind != Kind::TextView) || !ReallyVisible(w)) return false;
    RECT r = ScreenClientRect(w);
    *column = static_cast<int>(FirstCell(r.left, kCellWidth)) + w->caret - w->scroll;
    *row = static_cast<int>(FirstCell(r.top, kCellHeight));
    // The caret's offset is taken after scrolling: a field starting at column 10 with caret 7 and
    // scroll 3 gives column 14. This checks the screen's edges, not the field's, and both outputs
    // are already set when it fails.
    return *column >= 0 && *column < columns && *row >= 0 && *row < rows;
}

namespace {

// Single lines by their arms, so that frames meeting in a cell join there.
enum : unsigned { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };
// Indexed by the sum of the arms: right and down is 10, the upper left corner. A lone arm has no
// character of its own and shows as the full straight line.
constexpr char32_t kLines[16] = {U' ', U'│', U'│', U'│', U'─', U'┘', U'┐', U'┤',
                                 U'─', U'└', U'┌', U'├', U'─', U'┴', U'┬', U'┼'};

unsigned Arms(char32_t ch) {
    // The straight lines occur three times each in the table, and the search below would stop at
    // the first, giving one arm instead of two. Anything that is not a single line, a double one
    // included, has no arms.
    if (ch == U'─') return kLeft | kRight;
    if (ch == U'│') return kUp | kDown;
    for (unsigned arms = 0; arms < 16; ++arms)
        if (kLines[arms] == ch && ch != U' ') return arms;
    return 0;
}

}  // namespace

void DrawFrame(HDC hdc, const RECT& rect, COLORREF colour, bool doubleLine) {
    Dc* dc = FindDc(hdc);
    Window* top;
    if (!dc || !FrontendShowsCells() || !CanDraw(*dc, &top)) return;
    // Takes each cell the rectangle touches, not those whose centres it covers as text does. The
    // last pixel is right - 1, so with cells 8 wide a right edge of 640 ends in column 79, not 80.
    long l = FloorDiv(rect.left + dc->origin.x, kCellWidth), r = FloorDiv(rect.right - 1 + dc->origin.x, kCellWidth);
    long t = FloorDiv(rect.top + dc->origin.y, kCellHeight), b = FloorDiv(rect.bottom - 1 + dc->origin.y, kCellHeight);
    // A single line joins the single lines already in the cell (a shared
    // edge becomes a junction); a double line replaces what is there.
    auto put = [&](long c, long row, unsigned arms) {
        Cell* cell = CellFor(*dc, top, c, row);
        if (!cell) return;
        if (doubleLine) {
            static const char32_t doubles[16] = {U' ', U'║', U'║', U'║', U'═', U'╝', U'╗', U'║',
                                                 U'═', U'╚', U'╔', U'║', U'═', U'═', U'═', U'═'};
            cell->ch = doubles[arms];
        } else {
            // An upper right corner (left and down, 6) joined by an upper left one (right and
            // down, 10) gives 14, a tee pointing down. Arms pile up in the same way over an old
            // picture, so a frame that has moved needs its background filled first.
            cell->ch = kLines[arms | Arms(cell->ch)];
        }
        cell->fg = colour;
    };
    // A rectangle within one row becomes a plain horizontal line, as there is no room for corners.
    if (t == b) {
        for (long c = l; c <= r; ++c) put(c, t, kLeft | kRight);
        return;
    }
    for (long c = l + 1; c < r; ++c) {
        put(c, t, kLeft | kRight);
        put(c, b, kLeft | kRight);
    }
    for (long row = t + 1; row < b; ++row) {
        put(l, row, kUp | kDown);
        put(r, row, kUp | kDown);
    }
    put(l, t, kRight | kDown);
    put(r, t, kLeft | kDown);
    put(l, b, kRight | kUp);
    put(r, b, kLeft | kUp);
}

// Paints from the back forward: the sides and bottom are filled first, which clears old line
// characters so they can't join the new frame, then comes the frame, and last the caption bar,
// which covers the frame's top edge.
void PaintNonClient(Window* w) {
    if (!(w->style & WS_CAPTION) || !ReallyVisible(w)) return;
    HDC dc = MakeDc(w, true, nullptr);
    RECT r;
    GetWindowRect(w->handle, &r);
    RECT all{0, 0, r.right - r.left, r.bottom - r.top};
    HBRUSH face = FaceBrush();
    RECT left{0, 0, kCellWidth, all.bottom}, right{all.right - kCellWidth, 0, all.right, all.bottom};
    RECT bottom{0, all.bottom - kCellHeight, all.right, all.bottom};
    FillRect(dc, &left, face);
    FillRect(dc, &right, face);
    FillRect(dc, &bottom, face);
    bool modal = (w->style & DS_MODALFRAME) != 0;
    DrawFrame(dc, all, RGB(0, 0, 0), modal);
    // A window that is disabled, such as the owner of a modal box, gets a grey bar.
    bool active = ReallyEnabled(w);
    HBRUSH bar = CreateSolidBrush(active ? RGB(0, 0, 128) : RGB(128, 128, 128));
    RECT caption{0, 0, all.right, kCellHeight};
    FillRect(dc, &caption, bar);
    // FillRect has copied the colour into the cells, so the brush can go at once; left alive it
    // would add to LiveBrushes on each repaint.
    DeleteObject(bar);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    // Four cells are kept free at each end: one for the border and three for a button. In a window
    // 40 cells wide the menu takes columns 1 to 3, the title 4 to 35 and the minimize box 36 to
    // 38.
    RECT title{4 * kCellWidth, 0, all.right - 4 * kCellWidth, kCellHeight};
    DrawTextA(dc, w->text.c_str(), -1, &title, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (w->style & WS_SYSMENU) {
        RECT menu{kCellWidth, 0, 4 * kCellWidth, kCellHeight};
        DrawTextA(dc, "[-]", -1, &menu, DT_LEFT | DT_SINGLELINE);
    }
    if (w->style & WS_MINIMIZEBOX) {
        RECT box{all.right - 4 * kCellWidth, 0, all.right - kCellWidth, kCellHeight};
        DrawTextA(dc, "[v]", -1, &box, DT_LEFT | DT_SINGLELINE);
    }
    ReleaseDC(w->handle, dc);
}

void ResetGdi() {
    // The next position is taken before the element goes, since erasing ends the iterator to it.
    // Stock objects stay, so handles to them that callers hold remain good.
    for (auto it = objects.begin(); it != objects.end();) it = it->second.stock ? std::next(it) : objects.erase(it);
    dcs.clear();
}

int LiveBrushes() {
    int n = 0;
    for (auto& [handle, o] : objects)
        if (!o.stock && o.type == ObjectType::Brush) ++n;
    return n;
}

int LiveDeviceContexts() { return static_cast<int>(dcs.size()); }

}  // namespace ws

using namespace ws;

HDC GetDC(HWND window) {
    Window* w = Find(window);
    // A null window means the whole screen; a handle that is not null but unknown must not fall
    // through to that.
    if (window && !w) return nullptr;
    return MakeDc(w, false, nullptr);
}

// The window is not looked at. Releasing a context twice does no harm and returns 0 the second
// time.
int ReleaseDC(HWND, HDC dc) { return dcs.erase(reinterpret_cast<std::uintptr_t>(dc)) ? 1 : 0; }

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    Window* w = Find(window);
    if (!w || !paint) return nullptr;
    RECT area;
    GetClientRect(window, &area);
    // When nothing is marked invalid the whole client area is painted.
    if (w->invalid) area = Intersect(area, w->invalidRect);
    bool erase = w->erase;
    // The marks are cleared before the erase message goes out, so that anything the window
    // invalidates while handling it is kept for the next paint.
    w->invalid = false;
    w->erase = false;
    *paint = PAINTSTRUCT{};
    paint->rcPaint = area;
    paint->hdc = MakeDc(w, false, &area);
    // A handler that returns 0 has not erased the background, and fErase then tells the painter to
    // do it.
    if (erase) paint->fErase = SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0;
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint) ReleaseDC(window, paint->hdc);
    return TRUE;
}

// The caller owns the brush and must pass it to DeleteObject. The top byte is dropped so that
// colours compare equal in FillRect.
HBRUSH CreateSolidBrush(COLORREF colour) {
    auto handle = NewHandle();
    objects[handle] = Object{ObjectType::Brush, false, colour & 0xFFFFFF};
    return reinterpret_cast<HBRUSH>(handle);
}

HGDIOBJ GetStockObject(int object) {
    if ((object >= 0 && object <= 4) || object == ANSI_VAR_FONT || object == 13) return StockObject(object);
    return nullptr;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    Dc* dc = FindDc(hdc);
    auto it = objects.find(reinterpret_cast<std::uintptr_t>(object));
    if (!dc || it == objects.end()) return nullptr;
    // The object's own type picks the slot. A new context has no brush, so the first brush
    // selected returns null although the call worked.
    HGDIOBJ& slot = it->second.type == ObjectType::Font ? dc->font : dc->brush;
    HGDIOBJ old = slot;
    slot = object;
    return old;
}

BOOL DeleteObject(HGDIOBJ object) {
    auto it = objects.find(reinterpret_cast<std::uintptr_t>(object));
    if (it == objects.end()) return FALSE;
    // Deleting a stock object reports success and leaves it in place, since everyone shares it.
    if (!it->second.stock) objects.erase(it);
    return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    Dc* dc = FindDc(hdc);
    bool ok;
    COLORREF colour = BrushColour(brush, &ok);
    Window* top;
    if (!dc || !rect || !ok || !CanDraw(*dc, &top)) return 0;
    // The arguments are checked before this, so a bad brush fails the same way with or without a
    // grid.
    if (!FrontendShowsCells()) return 1;
    long l = rect->left + dc->origin.x, r = rect->right + dc->origin.x;
    long t = rect->top + dc->origin.y, b = rect->bottom + dc->origin.y;
    if (r <= l || b <= t) return 1;
    long r0 = std::max(0L, FirstCell(t, kCellHeight)), r1 = std::min<long>(rows, FirstCell(b, kCellHeight));
    // Rows go by their centres, but columns take in each cell touched, because a partly covered
    // one at the right end may be drawn in eighths.
    long c0 = std::max(0L, FloorDiv(l, kCellWidth)), c1 = std::min<long>(columns, FloorDiv(r - 1, kCellWidth) + 1);
    for (long row = r0; row < r1; ++row) {
        for (long c = c0; c < c1; ++c) {
            long x0 = c * kCellWidth, x1 = x0 + kCellWidth;
            Cell* cell = CellFor(*dc, top, c, row);
            if (!cell) continue;
            if (x0 >= l && x1 <= r) {
                *cell = Cell{U' ', cell->fg, colour};
            } else if (x0 >= l && r < x1) {
                // The left part of the cell, in eighths.
                static const char32_t eighths[8] = {U' ', U'▏', U'▎', U'▍', U'▌', U'▋', U'▊', U'▉'};
                // With cells 8 wide, a fill ending at 13 covers 5 pixels of the cell from 8 to 16,
                // so it gets the five-eighths block in the fill colour over the old background.
                // This lets a bar grow by less than a cell. A cell already of that colour stays
                // plain.
                long part = (r - x0) * 8 / kCellWidth;
                if (part > 0)
                    *cell = cell->bg == colour ? Cell{U' ', cell->fg, colour} : Cell{eighths[part], colour, cell->bg};
            } else if (l <= x0 + kCellWidth / 2 && x0 + kCellWidth / 2 < r) {
                *cell = Cell{U' ', cell->fg, colour};
            }
        }
    }
    return 1;
}

COLORREF SetTextColor(HDC hdc, COLORREF colour) {
    Dc* dc = FindDc(hdc);
    if (!dc) return 0xFFFFFFFF;
    COLORREF old = dc->text;
    dc->text = colour & 0xFFFFFF;
    return old;
}

COLORREF SetBkColor(HDC hdc, COLORREF colour) {
    Dc* dc = FindDc(hdc);
    if (!dc) return 0xFFFFFFFF;
    COLORREF old = dc->back;
    dc->back = colour & 0xFFFFFF;
    return old;
}

int SetBkMode(HDC hdc, int mode) {
    Dc* dc = FindDc(hdc);
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    int old = dc->mode;
    dc->mode = mode;
    return old;
}

// Returns the height of all the lines, including those cut off or not drawn at all, so a caller
// can measure text with no grid shown.
int DrawTextA(HDC hdc, LPCSTR text, int count, RECT* rect, UINT format) {
    Dc* dc = FindDc(hdc);
    if (!dc || !text || !rect) return 0;
    if (count < 0) count = lstrlenA(text);
    long l = rect->left + dc->origin.x, r = rect->right + dc->origin.x;
    long t = rect->top + dc->origin.y, b = rect->bottom + dc->origin.y;
    long c0 = FirstCell(l, kCellWidth), c1 = FirstCell(r, kCellWidth);
    long r0 = FirstCell(t, kCellHeight), r1 = FirstCell(b, kCellHeight);
    long width = std::max(0L, c1 - c0);
    std::vector<std::u32string> lines = Lines(text, count, format, width);
    int height = static_cast<int>(lines.size()) * kCellHeight;
    Window* top;
    if (!FrontendShowsCells() || !CanDraw(*dc, &top)) return height;
    long row = r0;
    // Of an even number of rows the upper middle one is taken: four rows put the text in the
    // second.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER) && r1 > r0) row = r0 + (r1 - r0 - 1) / 2;
    for (const std::u32string& line : lines) {
        long n = static_cast<long>(line.size());
        long start = c0;
        if (format & DT_CENTER)
            start = c0 + FloorDiv(width - n, 2);
        else if (format & DT_RIGHT)
            start = c1 - n;
        // The first row counts as inside even if the rectangle covers no row's centre, so a line
        // in a very low rectangle still shows.
        if (row >= r0 && row < std::max(r1, r0 + 1)) {
            for (long i = 0; i < n; ++i) {
                long c = start + i;
                if (c < c0 || c >= c1) continue;
                if (Cell* cell = CellFor(*dc, top, c, row)) {
                    cell->ch = line[static_cast<std::size_t>(i)];
                    cell->fg = dc->text;
                    // In transparent mode the cell keeps its background, which is how the title
                    // shows on the caption bar.
                    if (dc->mode == OPAQUE) cell->bg = dc->back;
                }
            }
        }
        ++row;
    }
    return height;
}
