// The dialog manager: dialogs from templates, the modal loop, keyboard
// navigation, the controls (static, button, group box, edit) and message
// boxes.
#include <algorithm>
#include <cstring>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/api/user_api.h"
#include "platform/posix/user/window_system.h"
#include "platform/resource_templates.h"

namespace ws {

Window* CreateWindowInternal(Kind kind, Window* parent, DWORD style, int id, const char* text, RECT rect, WNDPROC proc);
void DestroyWindowInternal(Window* w);
HBRUSH FaceBrush();
HBRUSH WindowBrush();

constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kNavy = RGB(0, 0, 128);
constexpr COLORREF kGreyText = RGB(128, 128, 128);
constexpr DWORD kIconStyle = 0x0003;  // SS_ICON
constexpr int kBoxTextId = 0xFFFF;
constexpr int kBoxIconId = 20;

namespace {

std::vector<Window*> modalStack;

// Dialog units to cells. A control other than a frame goes to the nearest
// cell edges across, and down takes only the rows wholly inside its rectangle
// (at least the nearest one). A frame takes every cell its rectangle touches,
// and down also the rows just outside those a text of its rectangle would
// take (within the dialog's `rows`): a text stays inside the frame drawn
// around it, with a line above and below it. Frames that meet share a row.
int FloorCell(int dlu, int unit) { return dlu >= 0 ? dlu / unit : -((-dlu + unit - 1) / unit); }
int CeilCell(int dlu, int unit) { return -FloorCell(-dlu, unit); }
int NearestCell(int dlu, int unit) { return FloorCell(2 * dlu + unit, 2 * unit); }
LONG DluToX(int dlu) { return NearestCell(dlu, kDluPerCellX) * kCellWidth; }
LONG DluToY(int dlu) { return NearestCell(dlu, kDluPerCellY) * kCellHeight; }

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

std::vector<Window*> TabStops(Window* dialog) {
    std::vector<Window*> stops;
    for (Window* c : dialog->children)
        if ((c->style & WS_TABSTOP) && c->visible && c->enabled) stops.push_back(c);
    return stops;
}

void FocusControl(Window* c) {
    SetFocus(c->handle);
    if (c->kind == Kind::Edit) {
        c->allSelected = !c->text.empty();
        c->caret = static_cast<int>(c->text.size());
    }
}

void MoveFocus(Window* dialog, bool back) {
    std::vector<Window*> stops = TabStops(dialog);
    if (stops.empty()) return;
    Window* current = Find(GetFocus());
    auto it = std::find(stops.begin(), stops.end(), current);
    std::size_t index = 0;
    if (it != stops.end()) {
        std::size_t at = static_cast<std::size_t>(it - stops.begin());
        index = back ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
    } else if (back) {
        index = stops.size() - 1;
    }
    FocusControl(stops[index]);
}

bool IsPushButton(Window* c) {
    if (c->kind != Kind::Button) return false;
    DWORD type = c->style & 0x0F;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// The dialog manager's keyboard handling, for messages of the modal loop.
bool DialogKeyboard(Window* dialog, const MSG& m) {
    Window* target = Find(m.hwnd);
    if (!target || !IsDescendant(target, dialog)) return false;
    if (m.message == WM_CHAR && (m.wParam == '\t' || m.wParam == '\r' || m.wParam == 27)) return true;
    if (m.message != WM_KEYDOWN) return false;
    Window* focused = Find(GetFocus());
    switch (m.wParam) {
        case VK_TAB: MoveFocus(dialog, (m.lParam & kKeyShift) != 0); return true;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            if (focused && IsPushButton(focused)) {
                MoveFocus(dialog, m.wParam == VK_LEFT || m.wParam == VK_UP);
                return true;
            }
            return false;
        case VK_RETURN: {
            if (focused && IsPushButton(focused) && IsDescendant(focused, dialog)) {
                SendMessageA(focused->handle, BM_CLICK, 0, 0);
                return true;
            }
            for (Window* c : dialog->children) {
                if (c->kind == Kind::Button && (c->style & 0x0F) == BS_DEFPUSHBUTTON && ReallyEnabled(c)) {
                    SendMessageA(c->handle, BM_CLICK, 0, 0);
                    return true;
                }
            }
            SendMessageA(dialog->handle, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return true;
        }
        case VK_ESCAPE: {
            HWND cancel = GetDlgItem(dialog->handle, IDCANCEL);
            Window* c = Find(cancel);
            if (c && !ReallyEnabled(c)) return true;
            SendMessageA(dialog->handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(cancel));
            return true;
        }
    }
    return false;
}

void RunModal(Window* dialog) {
    modalStack.push_back(dialog);
    while (!dialog->ended) {
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (!DialogKeyboard(dialog, m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            continue;
        }
        if (dialog->ended) break;
        CurrentFrontend()->Wait(dialog);
    }
    modalStack.pop_back();
}

// Disables the owner while a modal window is up; gives back what it did.
struct OwnerLock {
    Window* owner = nullptr;
    explicit OwnerLock(HWND handle) {
        Window* w = Find(handle);
        if (w) w = TopLevel(w);
        if (w && w->enabled) {
            owner = w;
            EnableWindow(w->handle, FALSE);
        }
    }
    void Release() {
        if (owner && IsWindow(owner->handle)) EnableWindow(owner->handle, TRUE);
        owner = nullptr;
    }
};

void CenterOnScreen(Window* w) {
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    MoveWindow(w->handle, (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 3,
               width, height, FALSE);
}

// --- Controls ---------------------------------------------------------------

void NotifyClick(Window* w) {
    if (!w->parent) return;
    SendMessageA(w->parent->handle, WM_COMMAND, MAKEWPARAM(w->id, BN_CLICKED), reinterpret_cast<LPARAM>(w->handle));
}

HBRUSH AskColours(Window* w, UINT message, HDC dc) {
    if (!w->parent) return FaceBrush();
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageA(w->parent->handle, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(w->handle)));
    return brush ? brush : (message == WM_CTLCOLOREDIT ? WindowBrush() : FaceBrush());
}

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    switch (message) {
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT client;
            GetClientRect(window, &client);
            DWORD type = w->style & 0x1F;
            if (type == SS_BLACKFRAME) {
                DrawFrame(dc, client, kBlack, false);
            } else if (type == kIconStyle) {
                bool stop = w->text == "stop";
                HBRUSH brush = CreateSolidBrush(stop ? RGB(192, 0, 0) : RGB(0, 0, 192));
                FillRect(dc, &client, brush);
                DeleteObject(brush);
                SetTextColor(dc, kWhite);
                SetBkMode(dc, TRANSPARENT);
                DrawTextA(dc, stop ? "X" : "?", -1, &client, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
            } else {
                HBRUSH brush = AskColours(w, WM_CTLCOLORSTATIC, dc);
                FillRect(dc, &client, brush);
                UINT format = DT_NOPREFIX;
                if (type == SS_CENTER)
                    format |= DT_CENTER | DT_WORDBREAK;
                else if (type == SS_RIGHT)
                    format |= DT_RIGHT | DT_WORDBREAK;
                else if (type == SS_LEFTNOWORDWRAP)
                    format |= DT_LEFT;
                else
                    format |= DT_LEFT | DT_WORDBREAK;
                if (!w->enabled) SetTextColor(dc, kGreyText);
                DrawTextA(dc, w->text.c_str(), -1, &client, format);
            }
            EndPaint(window, &ps);
            return 0;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    bool groupBox = (w->style & 0x0F) == BS_GROUPBOX;
    switch (message) {
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT client;
            GetClientRect(window, &client);
            HBRUSH face = AskColours(w, WM_CTLCOLORBTN, dc);
            if (groupBox) {
                FillRect(dc, &client, face);
                DrawFrame(dc, client, kBlack, false);
                if (!w->text.empty()) {
                    RECT label{client.left + 2 * kCellWidth, client.top, client.right, client.top + kCellHeight};
                    DrawTextA(dc, w->text.c_str(), -1, &label, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
                }
            } else {
                bool focused = GetFocus() == window;
                bool isDefault = (w->style & 0x0F) == BS_DEFPUSHBUTTON;
                HBRUSH brush = CreateSolidBrush(focused ? kNavy : kWhite);
                FillRect(dc, &client, brush);
                DeleteObject(brush);
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, !ReallyEnabled(w) ? kGreyText : focused ? kWhite : kBlack);
                RECT row{client.left, client.top, client.right, client.top + kCellHeight};
                DrawTextA(dc, w->text.c_str(), -1, &row, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
                RECT left{client.left, client.top, client.left + kCellWidth, client.top + kCellHeight};
                RECT right{client.right - kCellWidth, client.top, client.right, client.top + kCellHeight};
                DrawTextA(dc, isDefault ? "<" : "[", 1, &left, DT_LEFT | DT_SINGLELINE);
                DrawTextA(dc, isDefault ? ">" : "]", 1, &right, DT_LEFT | DT_SINGLELINE);
            }
            EndPaint(window, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
            if (!groupBox && (w->style & WS_TABSTOP)) SetFocus(window);
            return 0;
        case WM_LBUTTONUP:
            if (!groupBox) NotifyClick(w);
            return 0;
        case BM_CLICK:
            if (!groupBox && ReallyEnabled(w)) NotifyClick(w);
            return 0;
        case WM_CHAR:
            if (!groupBox && wParam == ' ') NotifyClick(w);
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int EditWidth(Window* w) {
    RECT client;
    GetClientRect(w->handle, &client);
    return std::max<int>(1, (client.right - client.left) / kCellWidth);
}

void EditScroll(Window* w) {
    int width = EditWidth(w);
    int length = static_cast<int>(w->text.size());
    w->caret = std::clamp(w->caret, 0, length);
    if (w->caret < w->scroll) w->scroll = w->caret;
    if (w->caret >= w->scroll + width) w->scroll = w->caret - width + 1;
    w->scroll = std::clamp(w->scroll, 0, std::max(0, length));
    InvalidateRect(w->handle, nullptr, TRUE);
}

// What the DOS code page cannot hold is turned into its nearest plain form.
char OemConvert(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80) return c;
    static const char* const accents = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy";
    if (u >= 0xC0) {
        // Letters that code page 437 has keep their form.
        static const unsigned char kept[] = {0xC4, 0xC5, 0xC6, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xDF, 0xE0, 0xE1, 0xE2,
                                             0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
                                             0xF1, 0xF2, 0xF3, 0xF4, 0xF6, 0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFF};
        for (unsigned char k : kept)
            if (k == u) return c;
        return accents[u - 0xC0];
    }
    static const unsigned char keptSymbols[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA5, 0xAA, 0xAB, 0xAC, 0xB0,
                                                0xB1, 0xB2, 0xB5, 0xB7, 0xBA, 0xBB, 0xBC, 0xBD, 0xBF};
    for (unsigned char k : keptSymbols)
        if (k == u) return c;
    return '?';
}

LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    switch (message) {
        case WM_ERASEBKGND: return 1;
        case WM_SETTEXT: {
            LRESULT r = DefWindowProcA(window, message, wParam, lParam);
            w->caret = static_cast<int>(w->text.size());
            w->scroll = 0;
            w->allSelected = false;
            EditScroll(w);
            return r;
        }
        case EM_LIMITTEXT: w->limit = wParam ? static_cast<int>(wParam) : 0x7FFFFFFE; return 0;
        case EM_SETPASSWORDCHAR:
            w->passwordChar = static_cast<char>(wParam);
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN: SetFocus(window); return 0;
        case WM_KEYDOWN: {
            int length = static_cast<int>(w->text.size());
            bool selected = w->allSelected;
            w->allSelected = false;
            switch (wParam) {
                case VK_LEFT: w->caret = selected ? 0 : w->caret - 1; break;
                case VK_RIGHT: w->caret = selected ? length : w->caret + 1; break;
                case VK_HOME: w->caret = 0; break;
                case VK_END: w->caret = length; break;
                case VK_DELETE:
                    if (selected) {
                        w->text.clear();
                        w->caret = 0;
                    } else if (w->caret < length) {
                        w->text.erase(static_cast<std::size_t>(w->caret), 1);
                    }
                    break;
                case VK_BACK: return SendMessageA(window, WM_CHAR, 8, 0 | (selected ? 1 : 0));
                default: w->allSelected = selected; return 0;
            }
            EditScroll(w);
            return 0;
        }
        case WM_CHAR: {
            unsigned char c = static_cast<unsigned char>(wParam);
            bool selected = w->allSelected || (c == 8 && lParam == 1);
            w->allSelected = false;
            if (selected) {
                w->text.clear();
                w->caret = 0;
                if (c == 8) {
                    EditScroll(w);
                    return 0;
                }
            }
            if (c == 8) {
                if (w->caret > 0) {
                    w->text.erase(static_cast<std::size_t>(w->caret - 1), 1);
                    --w->caret;
                }
            } else if (c >= 32 && c != 127) {
                char ch = static_cast<char>(c);
                if (w->style & ES_OEMCONVERT) ch = OemConvert(ch);
                if (static_cast<int>(w->text.size()) < w->limit) {
                    w->text.insert(static_cast<std::size_t>(w->caret), 1, ch);
                    ++w->caret;
                }
            }
            EditScroll(w);
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT client;
            GetClientRect(window, &client);
            HBRUSH brush = AskColours(w, WM_CTLCOLOREDIT, dc);
            FillRect(dc, &client, brush);
            std::string shown = w->text.substr(std::min<std::size_t>(w->text.size(), w->scroll));
            if (w->passwordChar) shown.assign(shown.size(), w->passwordChar);
            if (static_cast<int>(shown.size()) > EditWidth(w)) shown.resize(static_cast<std::size_t>(EditWidth(w)));
            if (w->allSelected && GetFocus() == window) {
                SetBkColor(dc, kNavy);
                SetTextColor(dc, kWhite);
                SetBkMode(dc, OPAQUE);
            } else {
                SetBkMode(dc, TRANSPARENT);
            }
            RECT row{client.left, client.top, client.right, client.top + kCellHeight};
            DrawTextA(dc, shown.c_str(), -1, &row, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
            EndPaint(window, &ps);
            return 0;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

WNDPROC ProcFor(Kind kind) {
    switch (kind) {
        case Kind::Static: return StaticProc;
        case Kind::Button: return ButtonProc;
        case Kind::Edit: return EditProc;
        default: return DefWindowProcA;
    }
}

Window* AddControl(Window* dialog, const char* windowClass, DWORD style, int id, const char* text, RECT rect) {
    Kind kind = Kind::Static;
    if (lstrcmpiA(windowClass, "BUTTON") == 0) kind = Kind::Button;
    if (lstrcmpiA(windowClass, "EDIT") == 0) kind = Kind::Edit;
    return CreateWindowInternal(kind, dialog, style | WS_CHILD, id, text, rect, ProcFor(kind));
}

Window* NewTopLevel(Kind kind, DWORD style, const char* caption, int clientColumns, int clientRows, Window* owner) {
    RECT rect{0, 0, (clientColumns + 2) * kCellWidth, (clientRows + 2) * kCellHeight};
    Window* w = CreateWindowInternal(kind, nullptr, style & ~static_cast<DWORD>(WS_VISIBLE), 0, caption, rect,
                                     DefaultDialogProc);
    w->owner = owner;
    return w;
}

// First tab stop after WM_INITDIALOG asked for the default focus.
void InitialFocus(Window* dialog) {
    std::vector<Window*> stops = TabStops(dialog);
    if (!stops.empty()) FocusControl(stops.front());
}

void RecordInput(Window* dialog, ScriptInput& input) {
    for (Window* c : dialog->children) {
        if (c->kind == Kind::Edit) {
            input.initialText = c->text;
            input.masked = c->passwordChar != 0;
        } else if (c->kind == Kind::Static && input.message.empty() && (c->style & 0x1F) != SS_BLACKFRAME) {
            input.message = c->text;
        }
    }
    input.caption = dialog->text;
}

bool HasEdit(Window* dialog) {
    for (Window* c : dialog->children)
        if (c->kind == Kind::Edit) return true;
    return false;
}

INT_PTR CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
    Window* w = Find(box);
    switch (message) {
        case WM_INITDIALOG: return TRUE;
        case WM_COMMAND: {
            int id = LOWORD(wParam);
            if (BoxHasButton(w->boxStyle, id))
                EndDialog(box, id);
            else if (id == IDCANCEL && (w->boxStyle & MB_TYPEMASK) == MB_OK)
                EndDialog(box, IDOK);
            return TRUE;
        }
    }
    return FALSE;
}

std::vector<std::string> WrapText(const std::string& text, int width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        do {
            if (static_cast<int>(paragraph.size()) <= width) {
                lines.push_back(paragraph);
                break;
            }
            std::size_t cut = paragraph.rfind(' ', static_cast<std::size_t>(width));
            if (cut == std::string::npos || cut == 0) cut = static_cast<std::size_t>(width);
            lines.push_back(paragraph.substr(0, cut));
            paragraph.erase(0, cut);
            while (!paragraph.empty() && paragraph[0] == ' ') paragraph.erase(0, 1);
        } while (!paragraph.empty());
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

Window* ActiveModal() { return modalStack.empty() ? nullptr : modalStack.back(); }

bool BoxHasButton(UINT boxStyle, int id) {
    switch (boxStyle & MB_TYPEMASK) {
        case MB_OK: return id == IDOK;
        case MB_OKCANCEL: return id == IDOK || id == IDCANCEL;
        case MB_YESNOCANCEL: return id == IDYES || id == IDNO || id == IDCANCEL;
        case MB_YESNO: return id == IDYES || id == IDNO;
    }
    return id == IDOK;
}

int InterruptAnswer(UINT boxStyle) {
    if (BoxHasButton(boxStyle, IDCANCEL)) return IDCANCEL;
    if (BoxHasButton(boxStyle, IDNO)) return IDNO;
    return IDOK;
}

void PressButton(Window* dialog, int id) {
    Window* button = Find(GetDlgItem(dialog->handle, id));
    if (button && button->kind == Kind::Button && ReallyVisible(button) && ReallyEnabled(button))
        QueueClick(button);
    else
        QueueInput(dialog->handle, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

void PressInterrupt(Window* dialog) {
    if (!dialog) return;
    PressButton(dialog, dialog->kind == Kind::Box ? InterruptAnswer(dialog->boxStyle) : IDCANCEL);
}

LRESULT DefaultDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    if (!w) return 0;
    if (w->dialogProc) {
        INT_PTR handled = w->dialogProc(window, message, wParam, lParam);
        if (!IsWindow(window)) return handled;
        if (handled) {
            switch (message) {
                case WM_INITDIALOG:
                case WM_CTLCOLORSTATIC:
                case WM_CTLCOLORBTN:
                case WM_CTLCOLOREDIT:
                case WM_CTLCOLORDLG: return handled;
            }
            return w->msgResult;
        }
    }
    switch (message) {
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, FaceBrush());
            return 1;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
            SetBkColor(reinterpret_cast<HDC>(wParam), kFace);
            SetTextColor(reinterpret_cast<HDC>(wParam), kBlack);
            return reinterpret_cast<LRESULT>(FaceBrush());
        case WM_CTLCOLOREDIT:
            SetBkColor(reinterpret_cast<HDC>(wParam), kWhite);
            SetTextColor(reinterpret_cast<HDC>(wParam), kBlack);
            return reinterpret_cast<LRESULT>(WindowBrush());
        case WM_CLOSE: SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace ws

using namespace ws;

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    if (!IS_INTRESOURCE(templateName)) return -1;
    const DialogTemplate* t = FindDialogTemplate(static_cast<int>(reinterpret_cast<std::uintptr_t>(templateName)));
    if (!t) return -1;
    Window* ownerWindow = Find(owner);
    int columns = std::max(1, (t->cx + kDluPerCellX / 2) / kDluPerCellX);
    int rows = std::max(1, (2 * t->cy + kDluPerCellY) / (2 * kDluPerCellY));
    Window* dialog =
        NewTopLevel(Kind::Dialog, t->style, t->caption, columns, rows, ownerWindow ? TopLevel(ownerWindow) : nullptr);
    dialog->templateId = t->id;
    dialog->dialogProc = proc;
    bool recording = Recording();
    if (recording) TheRecord().captions.push_back({t->id, t->caption});
    MoveWindow(dialog->handle, DluToX(t->x), DluToY(t->y), dialog->rect.right, dialog->rect.bottom, FALSE);
    for (int i = 0; i < t->controlCount; ++i) {
        const DialogControlTemplate& c = t->controls[i];
        Window* control = AddControl(dialog, c.windowClass, c.style, c.id, c.text, ControlRect(c, rows));
        if (recording && c.text && *c.text) TheRecord().controlTexts.push_back({t->id, c.id, c.text});
        control->templateText = c.text ? c.text : "";
    }
    OwnerLock lock(owner);
    HWND handle = dialog->handle;
    HWND previousFocus = GetFocus();
    std::vector<Window*> stops = TabStops(dialog);
    if (SendMessageA(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(stops.empty() ? nullptr : stops[0]->handle),
                     param))
        InitialFocus(dialog);
    bool input = HasEdit(dialog);
    ScriptInput shown{};
    if (!dialog->ended) {
        if (t->style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
        if (input) RecordInput(dialog, shown);
        RunModal(dialog);
    }
    INT_PTR result = dialog->result;
    if (input && Recording() && shown.caption.size() + shown.message.size() + shown.initialText.size() > 0) {
        shown.button = static_cast<int>(result);
        TheRecord().inputs.push_back(shown);
    }
    lock.Release();
    DestroyWindowInternal(dialog);
    if (IsWindow(previousFocus)) SetFocus(previousFocus);
    return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    Window* w = Find(dialog);
    if (!w) return FALSE;
    w->ended = true;
    w->result = result;
    return TRUE;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    std::string body = text ? text : "";
    std::string title = caption ? caption : "Error";
    struct Label {
        int id;
        const char* name;
    };
    std::vector<Label> buttons;
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL: buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}; break;
        case MB_YESNOCANCEL: buttons = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}}; break;
        case MB_YESNO: buttons = {{IDYES, "Yes"}, {IDNO, "No"}}; break;
        default: buttons = {{IDOK, "OK"}}; break;
    }
    UINT icon = style & MB_ICONMASK;
    int iconColumns = (icon == MB_ICONHAND || icon == MB_ICONQUESTION) ? 5 : 0;
    int screenColumns = ScreenColumns();
    int maxText = std::max(10, std::min(64, screenColumns - 8 - iconColumns));
    std::vector<std::string> lines = WrapText(body, maxText);
    int textWidth = 1;
    for (const std::string& l : lines) textWidth = std::max(textWidth, static_cast<int>(l.size()));
    const int buttonWidth = 10, gap = 2;
    int buttonsWidth = static_cast<int>(buttons.size()) * buttonWidth + (static_cast<int>(buttons.size()) - 1) * gap;
    int columns = std::max({2 + iconColumns + textWidth + 2, buttonsWidth + 4, static_cast<int>(title.size()) + 6});
    columns = std::min(columns, std::max(20, screenColumns - 2));
    int textRows = static_cast<int>(lines.size());
    int rows = textRows + 4;
    std::string wrapped;
    for (std::size_t i = 0; i < lines.size(); ++i) wrapped += (i ? "\n" : "") + lines[i];

    Window* ownerWindow = Find(owner);
    Window* box = NewTopLevel(Kind::Box, WS_POPUP | WS_CAPTION | DS_MODALFRAME, title.c_str(), columns, rows,
                              ownerWindow ? TopLevel(ownerWindow) : nullptr);
    box->boxStyle = style;
    box->templateText = body;
    box->dialogProc = BoxProc;
    auto cells = [](int c0, int r0, int c1, int r1) {
        return RECT{c0 * kCellWidth, r0 * kCellHeight, c1 * kCellWidth, r1 * kCellHeight};
    };
    if (iconColumns)
        AddControl(box, "STATIC", WS_VISIBLE | kIconStyle, kBoxIconId, icon == MB_ICONHAND ? "stop" : "question",
                   cells(2, 1, 5, 2));
    AddControl(box, "STATIC", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kBoxTextId, wrapped.c_str(),
               cells(2 + iconColumns, 1, 2 + iconColumns + textWidth, 1 + textRows));
    int x = (columns - buttonsWidth) / 2;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        DWORD kind = i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        AddControl(box, "BUTTON", WS_VISIBLE | WS_TABSTOP | kind, buttons[i].id, buttons[i].name,
                   cells(x, textRows + 2, x + buttonWidth, textRows + 3));
        x += buttonWidth + gap;
    }
    CenterOnScreen(box);
    OwnerLock lock(owner);
    HWND previousFocus = GetFocus();
    SendMessageA(box->handle, WM_INITDIALOG, 0, 0);
    InitialFocus(box);
    ShowWindow(box->handle, SW_SHOW);
    bool ownerDisabled = ownerWindow && !IsWindowEnabled(TopLevel(ownerWindow)->handle);
    RunModal(box);
    int answer = static_cast<int>(box->result);
    if (Recording()) TheRecord().boxes.push_back(ScriptBox{title, body, style, answer, ownerDisabled});
    lock.Release();
    DestroyWindowInternal(box);
    if (IsWindow(previousFocus)) SetFocus(previousFocus);
    return answer;
}
