// The dialog manager: dialogs from templates, the modal loop and its
// keyboard navigation, the default dialog procedure.
#include "platform/posix/user/dialog.h"

#include <algorithm>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/api/user_api.h"
#include "platform/posix/user/controls.h"
#include "platform/posix/user/dialog_units.h"
#include "platform/posix/user/message_box.h"
#include "platform/resource_templates.h"

namespace ws {

namespace {

// Creates dialogs from templates, runs them modally and answers the messages their own procedure
// leaves. DialogBoxParamA builds the window and its controls, disables the owner, sends
// WM_INITDIALOG and enters RunModal, which pumps messages until EndDialog sets `ended`; the window
// is destroyed after that. Keys are tried against the innermost modal dialog, the top of
// modalStack, so nested loops must push and pop in strict order. Buttons and keys finish in
// WM_COMMAND, which the dialog's procedure answers, often by calling EndDialog.
std::vector<Window*> modalStack;

// Tab order is the order of `children`. Hidden and disabled controls drop out, so the list must be
// made afresh whenever a control's state may have changed.
std::vector<Window*> TabStops(Window* dialog) {
    std::vector<Window*> stops;
    for (Window* c : dialog->children)
        if ((c->style & WS_TABSTOP) && c->visible && c->enabled) stops.push_back(c);
    return stops;
}

void FocusControl(Window* c) {
    SetFocus(c->handle);
    if (c->kind == Kind::Edit) SelectAllText(c);
}

// Steps to the next or previous tab stop and wraps at the ends. With three stops and the focus on
// the first, going back gives (0 + 3 - 1) % 3 = 2, the last; adding the size first keeps the
// unsigned index from going below zero.
void MoveFocus(Window* dialog, bool back) {
    std::vector<Window*> stops = TabStops(dialog);
    if (stops.empty()) return;
    Window* current = Find(GetFocus());
    auto it = std::find(stops.begin(), stops.end(), current);
    std::size_t index = 0;
    // When the focus is on no tab stop, forward starts at the first one and back at the last.
    if (it != stops.end()) {
        std::size_t at = static_cast<std::size_t>(it - stops.begin());
        index = back ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
    } else if (back) {
        index = stops.size() - 1;
    }
    FocusControl(stops[index]);
}

// The low four bits of a button's style are its type, so check boxes, radio buttons and group
// boxes fail here.
bool IsPushButton(Window* c) {
    if (c->kind != Kind::Button) return false;
    DWORD type = c->style & 0x0F;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// The dialog manager's keyboard handling for the keys of `dialog`. True when
// it used the key; when false it has changed nothing.
bool DialogKeyboard(Window* dialog, const MSG& m) {
    Window* target = Find(m.hwnd);
    if (!target || !IsDescendant(target, dialog)) return false;
    // TranslateMessage makes these characters from Tab, Enter and Escape (27) besides their
    // key-down. The key-down does the work; the character is swallowed so that it does not reach a
    // control as typed input.
    if (m.message == WM_CHAR && (m.wParam == '\t' || m.wParam == '\r' || m.wParam == 27)) return true;
    if (m.message != WM_KEYDOWN) return false;
    Window* focused = Find(GetFocus());
    switch (m.wParam) {
        case VK_TAB: MoveFocus(dialog, (m.lParam & kKeyShift) != 0); return true;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            // Arrows move the focus from push buttons only. Elsewhere the key is left, so an edit
            // field can use it for its caret.
            if (focused && IsPushButton(focused)) {
                MoveFocus(dialog, m.wParam == VK_LEFT || m.wParam == VK_UP);
                return true;
            }
            return false;
        case VK_RETURN: {
            // Enter presses the focused push button first, then the first enabled default button,
            // and with neither sends a bare IDOK command.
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
            // A box without Cancel takes its nearest answer, as Ctrl-C does.
            if (dialog->kind == Kind::Box) {
                PressInterrupt(dialog);
                return true;
            }
            HWND cancel = GetDlgItem(dialog->handle, IDCANCEL);
            Window* c = Find(cancel);
            // A disabled Cancel button uses up the key and nothing happens. A dialog with no such
            // button still gets IDCANCEL, with a null control handle.
            if (c && !ReallyEnabled(c)) return true;
            SendMessageA(dialog->handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(cancel));
            return true;
        }
    }
    return false;
}

// Must run before the modal loop, while the edit field still holds its initial text. The last edit
// field wins, while the message is the first non-empty static text that is not a frame.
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

}  // namespace

void RunModal(Window* dialog) {
    modalStack.push_back(dialog);
    while (!dialog->ended) {
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);  // the dialog manager's keys on the way
            continue;
        }
        // Asked again after the peek: if the dialog has ended by then, waiting for more input
        // could hold it open.
        if (dialog->ended) break;
        CurrentFrontend()->Wait(dialog);
    }
    modalStack.pop_back();
}

// Locks the top-level window above `handle`. One that is already disabled is not recorded, so
// Release leaves it disabled for whoever did that, such as an outer dialog with the same owner.
OwnerLock::OwnerLock(HWND handle) {
    Window* w = Find(handle);
    if (w) w = TopLevel(w);
    if (w && w->enabled) {
        owner = w;
        EnableWindow(w->handle, FALSE);
    }
}

// There is no destructor, so the holder must call this. Clearing `owner` makes a second call do
// nothing.
void OwnerLock::Release() {
    if (owner && IsWindow(owner->handle)) EnableWindow(owner->handle, TRUE);
    owner = nullptr;
}

Window* NewTopLevel(Kind kind, DWORD style, const char* caption, int clientColumns, int clientRows, Window* owner) {
    // One cell of frame on each side: a client area of 40 by 10 cells makes a window of 42 by 12.
    // WS_VISIBLE is masked out below, so the window stays hidden while it is being filled.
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

Window* ActiveModal() { return modalStack.empty() ? nullptr : modalStack.back(); }

bool DialogKeys(const MSG& m) {
    if (m.message != WM_KEYDOWN && m.message != WM_CHAR) return false;
    Window* dialog = ActiveModal();
    if (!dialog || dialog->ended) return false;
    return DialogKeyboard(dialog, m);
}

// The click or command is queued, not sent, so it runs later from the message loop. An id without
// a usable button still reaches the dialog as a command.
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
        // The procedure may have destroyed the window, so `w` must not be read before this check.
        if (!IsWindow(window)) return handled;
        if (handled) {
            // For these messages the returned value is itself the answer, such as a brush. For
            // others it just says "handled", and the real result is in `msgResult`.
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
        // Closing becomes a Cancel command, so the dialog's procedure decides whether the dialog
        // ends.
        case WM_CLOSE: SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); return 0;
        case DM_GETDEFID:
            for (Window* c : w->children)
                if (c->kind == Kind::Button && (c->style & 0x0F) == BS_DEFPUSHBUTTON)
                    return MAKELONG(c->id, DC_HASDEFID);
            return 0;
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
    int columns, rows;
    DialogCells(*t, &columns, &rows);
    Window* dialog =
        NewTopLevel(Kind::Dialog, t->style, t->caption, columns, rows, ownerWindow ? TopLevel(ownerWindow) : nullptr);
    dialog->templateId = t->id;
    dialog->dialogProc = proc;
    bool recording = Recording();
    if (recording) TheRecord().captions.push_back({t->id, t->caption});
    // The window was created at the origin, so its right and bottom edges are also its width and
    // height.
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
    // WM_INITDIALOG returning zero means the procedure has placed the focus itself. InitialFocus
    // lists the tab stops again, since the procedure may have hidden or disabled some.
    if (SendMessageA(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(stops.empty() ? nullptr : stops[0]->handle),
                     param))
        InitialFocus(dialog);
    bool input = HasEdit(dialog);
    ScriptInput shown{};
    // EndDialog may have been called during WM_INITDIALOG. The dialog is then never shown or run,
    // but its result is still returned.
    if (!dialog->ended) {
        if (t->style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
        if (input) RecordInput(dialog, shown);
        RunModal(dialog);
        CurrentFrontend()->Closed(dialog);
    }
    INT_PTR result = dialog->result;
    if (input && Recording() && shown.caption.size() + shown.message.size() + shown.initialText.size() > 0) {
        shown.button = static_cast<int>(result);
        TheRecord().inputs.push_back(shown);
    }
    // The owner is enabled before the dialog goes, so that it can take the focus back.
    lock.Release();
    DestroyWindowInternal(dialog);
    if (IsWindow(previousFocus)) SetFocus(previousFocus);
    return result;
}

// The same keys as at dispatch, for the dialog named. A key it leaves is
// left untouched, so the dispatch that follows cannot act on it a second time.
BOOL IsDialogMessageA(HWND dialog, MSG* msg) {
    Window* w = Find(dialog);
    if (!w || w->ended || !msg || (msg->message != WM_KEYDOWN && msg->message != WM_CHAR)) return FALSE;
    return DialogKeyboard(w, *msg) ? TRUE : FALSE;
}

// Marks the dialog and stores the result; the window lives on until DialogBoxParamA destroys it,
// so the calling procedure can go on using it. A later call replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    Window* w = Find(dialog);
    if (!w) return FALSE;
    w->ended = true;
    w->result = result;
    return TRUE;
}
