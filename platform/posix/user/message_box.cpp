// Message boxes: the box laid out on cells from its text, icon and buttons,
// run modally like a dialog.
#include "platform/posix/user/message_box.h"

#include <algorithm>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/api/user_api.h"
#include "platform/posix/user/controls.h"
#include "platform/posix/user/dialog.h"
#include "platform/posix/user/word_wrap.h"

namespace ws {

namespace {

// Builds a message box out of ordinary windows and returns the id of the button chosen.
// MessageBoxA measures the wrapped text, the title and the button row in cells, creates the box
// and its controls, and holds it in RunModal until BoxProc ends it. BoxHasButton decides which ids
// count as buttons, so the list built in MessageBoxA has to agree with it. The answer is stored in
// the box window and must be read before that window is destroyed.
constexpr int kBoxTextId = 0xFFFF;
constexpr int kBoxIconId = 20;

INT_PTR CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM) {
    Window* w = Find(box);
    switch (message) {
        case WM_INITDIALOG: return TRUE;
        case WM_COMMAND: {
            int id = LOWORD(wParam);
            // An id without a button leaves the box open, so IDCANCEL does nothing in a Yes/No
            // box. In an OK box it counts as OK, the one id that style has.
            if (BoxHasButton(w->boxStyle, id))
                EndDialog(box, id);
            else if (id == IDCANCEL && (w->boxStyle & MB_TYPEMASK) == MB_OK)
                EndDialog(box, IDOK);
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace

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
    // Cancel is tried before No: a Yes/No/Cancel box gives IDCANCEL, a Yes/No box IDNO. The result
    // is always an id that BoxHasButton accepts for the style.
    if (BoxHasButton(boxStyle, IDCANCEL)) return IDCANCEL;
    if (BoxHasButton(boxStyle, IDNO)) return IDNO;
    return IDOK;
}

}  // namespace ws

using namespace ws;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    // Paths in the host's form (text_codes.h), but in the record of the
    // scripted front-end, which keeps the program's own texts.
    std::string body = text ? text : "";
    std::string title = caption ? caption : "Error";
    if (!Recording()) {
        body = display_paths::WithLinuxPaths(body);
        title = display_paths::WithLinuxPaths(title);
    }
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
    // The icon covers columns 2 to 4 and two blank ones follow, so the text starts at column 7
    // instead of 2. Other icon styles reserve no columns.
    int iconColumns = (icon == MB_ICONHAND || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION) ? 5 : 0;
    // MB_DEFBUTTON2 and 3 name the second or third button as the default.
    std::size_t defaultButton = (style & MB_DEFMASK) >> 8;
    // MB_DEFBUTTON2 gives index 1, which is out of range in a box with just OK; the first button
    // is then the default.
    if (defaultButton >= buttons.size()) defaultButton = 0;
    int screenColumns = ScreenColumns();
    // With an icon, 80 screen columns leave 80 - 8 - 5 = 67, cut to 64; 50 columns leave 37.
    int maxText = std::max(10, std::min(64, screenColumns - 8 - iconColumns));
    std::vector<std::string> lines = WrapText(body, maxText);
    int textWidth = 1;
    for (const std::string& l : lines)
        textWidth = std::max(textWidth, static_cast<int>(DrawnText(l.data(), l.size()).size()));
    const int buttonWidth = 10, gap = 2;
    int buttonsWidth = static_cast<int>(buttons.size()) * buttonWidth + (static_cast<int>(buttons.size()) - 1) * gap;
    // Three buttons take 3 * 10 + 2 * 2 = 34 columns, so such a box asks for at least 38 before
    // the screen limits it.
    int columns = std::max({2 + iconColumns + textWidth + 2, buttonsWidth + 4,
                            static_cast<int>(DrawnText(title.data(), title.size()).size()) + 6});
    columns = std::min(columns, std::max(20, screenColumns - 2));
    int textRows = static_cast<int>(lines.size());
    // Two lines of text give six rows: blank, text, text, blank, buttons, blank.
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
        AddControl(box, "STATIC", WS_VISIBLE | kIconStyle, kBoxIconId,
                   icon == MB_ICONHAND       ? "stop"
                   : icon == MB_ICONQUESTION ? "question"
                                             : "warning",
                   cells(2, 1, 5, 2));
    AddControl(box, "STATIC", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kBoxTextId, wrapped.c_str(),
               cells(2 + iconColumns, 1, 2 + iconColumns + textWidth, 1 + textRows));
    int x = (columns - buttonsWidth) / 2;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        DWORD kind = i == defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        AddControl(box, "BUTTON", WS_VISIBLE | WS_TABSTOP | kind, buttons[i].id, buttons[i].name,
                   cells(x, textRows + 2, x + buttonWidth, textRows + 3));
        x += buttonWidth + gap;
    }
    CenterOnScreen(box, false);
    OwnerLock lock(owner);
    HWND previousFocus = GetFocus();
    SendMessageA(box->handle, WM_INITDIALOG, 0, 0);
    InitialFocus(box);
    if (defaultButton != 0) SetFocus(GetDlgItem(box->handle, buttons[defaultButton].id));
    ShowWindow(box->handle, SW_SHOW);
    bool ownerDisabled = ownerWindow && !IsWindowEnabled(TopLevel(ownerWindow)->handle);
    RunModal(box);
    CurrentFrontend()->Closed(box);
    // Destroying the box deletes the window that holds the result.
    int answer = static_cast<int>(box->result);
    if (Recording()) TheRecord().boxes.push_back(ScriptBox{title, body, style, answer, ownerDisabled});
    lock.Release();
    DestroyWindowInternal(box);
    // Comes after the destruction, which clears the focus if a control of the box had it. The
    // earlier window may itself have gone while the box ran.
    if (IsWindow(previousFocus)) SetFocus(previousFocus);
    return answer;
}
