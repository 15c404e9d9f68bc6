// The controls of dialogs and message boxes: static texts, frames and icons,
// push buttons and group boxes, the one-line edit field.
#include "platform/posix/user/controls.h"

#include <algorithm>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/api/user_api.h"

namespace ws {

namespace {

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
                bool stop = w->text == "stop", warning = w->text == "warning";
                HBRUSH brush = CreateSolidBrush(stop ? RGB(192, 0, 0) : warning ? RGB(192, 192, 0) : RGB(0, 0, 192));
                FillRect(dc, &client, brush);
                DeleteObject(brush);
                SetTextColor(dc, warning ? kBlack : kWhite);
                SetBkMode(dc, TRANSPARENT);
                DrawTextA(dc, stop ? "X" : warning ? "!" : "?", -1, &client, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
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

}  // namespace

Window* AddControl(Window* dialog, const char* windowClass, DWORD style, int id, const char* text, RECT rect) {
    Kind kind = Kind::Static;
    if (lstrcmpiA(windowClass, "BUTTON") == 0) kind = Kind::Button;
    if (lstrcmpiA(windowClass, "EDIT") == 0) kind = Kind::Edit;
    return CreateWindowInternal(kind, dialog, style | WS_CHILD, id, text, rect, ProcFor(kind));
}

}  // namespace ws
