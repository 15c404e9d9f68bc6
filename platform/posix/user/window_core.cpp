// Windows, the message queue, focus and the window fields: the USER core of
// the layer's window system.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/api/user_api.h"
#include "platform/posix/user/window_system.h"
#include "platform/resource_templates.h"

namespace ws {

namespace {

// Handle 48, for example, is slot 2. New windows are appended and a destroyed one leaves a null
// slot, so a stale handle finds nothing instead of a newer window until ResetWindows empties the
// table.
std::vector<Window*> table;      // slot i holds handle (i + 1) * 16
std::vector<Window*> topLevels;  // bottom to top
// Posted messages are taken before input. They are kept apart because only input is redirected to
// the focus window and dropped for disabled windows.
std::deque<MSG> posted;
std::deque<MSG> input;
HWND focus = nullptr;
std::unique_ptr<Frontend> frontend;
Record record;
// Indexed by the window's Kind, so all windows of one kind share an icon. A kind with a value
// above 5 would need a larger array.
ULONG_PTR classIcons[6];
DWORD ticks = 0;
// WH_CBT hooks, the latest first; a hook's handle is its slot + 1.
std::vector<HOOKPROC> cbtHooks;

// A range of 0 to 0 means no filter, as in the Windows message functions.
bool InRange(UINT message, UINT first, UINT last) {
    if (first == 0 && last == 0) return true;
    return message >= first && message <= last;
}

// A message without a window, or for one already destroyed, matches only when there is no window
// filter. With a filter, messages for the filter's descendants match too.
bool Matches(const MSG& m, Window* filter, UINT first, UINT last) {
    if (!InRange(m.message, first, last)) return false;
    if (!filter) return true;
    Window* w = Find(m.hwnd);
    return w && IsDescendant(w, filter);
}

bool IsFrame(Window* w) { return w->kind == Kind::Static && (w->style & 0x1F) == SS_BLACKFRAME; }

// Returns the next window to paint, a parent before its children so that its background does not
// cover them. A hidden window ends the search of its whole subtree. A window outside the filter is
// still searched, since the filter may lie below it.
Window* FirstInvalid(Window* w, Window* filter) {
    if (!w->visible) return nullptr;
    if (w->invalid && (!filter || IsDescendant(w, filter))) return w;
    // Frames first, so that the texts they surround are drawn over them.
    for (int pass = 0; pass < 2; ++pass)
        for (Window* c : w->children)
            if (IsFrame(c) == (pass == 0))
                if (Window* found = FirstInvalid(c, filter)) return found;
    return nullptr;
}

// Queued messages for the window must go before it is deleted. The focus is simply cleared here,
// without WM_KILLFOCUS.
void Forget(Window* w) {
    auto drop = [w](std::deque<MSG>& q) {
        q.erase(std::remove_if(q.begin(), q.end(), [w](const MSG& m) { return m.hwnd == w->handle; }), q.end());
    };
    drop(posted);
    drop(input);
    if (focus == w->handle) focus = nullptr;
}

// The rectangle is in the client coordinates of w, and null means all of the client area. Repeated
// calls grow one bounding box: {0,0,8,16} and then {16,0,24,16} give {0,0,24,16}. The children are
// marked whole, whatever part of w was given.
void MarkInvalid(Window* w, const RECT* rect, bool erase) {
    // Without a cell display nothing is marked, so no WM_PAINT arises from here. SetFrontend makes
    // up for it when a front-end with cells takes over.
    if (!FrontendShowsCells()) return;
    RECT client;
    GetClientRect(w->handle, &client);
    RECT r = rect ? *rect : client;
    if (w->invalid) {
        w->invalidRect.left = std::min(w->invalidRect.left, r.left);
        w->invalidRect.top = std::min(w->invalidRect.top, r.top);
        w->invalidRect.right = std::max(w->invalidRect.right, r.right);
        w->invalidRect.bottom = std::max(w->invalidRect.bottom, r.bottom);
    } else {
        w->invalidRect = r;
    }
    w->invalid = true;
    w->erase = w->erase || erase;
    for (Window* c : w->children) MarkInvalid(c, nullptr, erase);
}

// With a cell of 8, 11 becomes 8, 12 becomes 16 and -12 becomes -16. The sign is handled apart
// because integer division truncates toward zero.
int Snap(int pixels, int cell) {
    // Round to the nearest cell, halves away from zero.
    return (pixels >= 0 ? (pixels + cell / 2) / cell : -((-pixels + cell / 2) / cell)) * cell;
}

// The default handling of WM_SETTEXT ends here. Null text is stored as an empty string. The record
// gets an entry only when the top-level window has a template id and the front-end keeps a record.
void SetTextInternal(Window* w, const char* text) {
    w->text = text ? text : "";
    if (Window* top = TopLevel(w); top && top->templateId && Recording()) {
        if (w == top)
            record.captions.push_back({top->templateId, w->text});
        else
            record.controlTexts.push_back({top->templateId, w->id, w->text});
    }
    if (w->parent)
        InvalidateRect(w->handle, nullptr, TRUE);
    else
        MarkInvalid(w, nullptr, false);  // the caption is drawn with the frame
    CurrentFrontend()->TextChanged(w);
}

}  // namespace

// PeekMessageA reads and clears this after polling the front-end, so several interrupts before
// that point count as one.
volatile int interruptPending = 0;

Record& TheRecord() { return record; }

bool Recording() {
    Frontend* f = InstalledFrontend();
    return f && f->KeepsRecord();
}

// Turns a handle back into its slot. Null, values that are not multiples of 16 and slots past the
// end give null, as does the slot of a destroyed window, so callers can pass handles of uncertain
// age.
Window* Find(HWND handle) {
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value == 0 || value % 16 != 0) return nullptr;
    std::size_t slot = value / 16 - 1;
    return slot < table.size() ? table[slot] : nullptr;
}

Window* TopLevel(Window* w) {
    while (w && w->parent) w = w->parent;
    return w;
}

bool IsDescendant(Window* w, Window* ancestor) {
    for (; w; w = w->parent)
        if (w == ancestor) return true;
    return false;
}

bool ReallyVisible(Window* w) {
    for (; w; w = w->parent)
        if (!w->visible) return false;
    return true;
}

bool ReallyEnabled(Window* w) {
    for (; w; w = w->parent)
        if (!w->enabled) return false;
    return true;
}

// The client area in screen pixels. A child has no frame, so its client area is its whole
// rectangle. For a child, GetWindowRect calls back here for the parent, and the recursion ends at
// the top-level window.
RECT ScreenClientRect(Window* w) {
    RECT r;
    GetWindowRect(w->handle, &r);
    if (!w->parent && (w->style & WS_CAPTION)) {
        r.left += kCellWidth;
        r.right -= kCellWidth;
        r.top += kCellHeight;
        r.bottom -= kCellHeight;
    }
    return r;
}

// A third of the spare height goes above the window, so it sits higher than the middle: on a
// screen 384 high, a window 240 high starts at 48. MoveWindow then snaps the result to cells.
void CenterOnScreen(Window* w, bool repaint) {
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    MoveWindow(w->handle, (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 3,
               width, height, repaint);
}

HWND FocusWindow() { return focus; }

const std::vector<Window*>& TopLevelWindows() { return topLevels; }

void InvalidateAll() {
    for (Window* w : topLevels) MarkInvalid(w, nullptr, true);
}

namespace {
void (*frontendChooser)() = nullptr;
}

void ChooseFrontendWhenNeeded(void (*choose)()) { frontendChooser = choose; }

// Runs the chooser at the first need and may still return null when none is set or it installs
// nothing.
Frontend* InstalledFrontend() {
    if (!frontend && frontendChooser) {
        void (*choose)() = frontendChooser;
        // Cleared before the call, so that a chooser which asks for the front-end itself does not
        // start the choice again.
        frontendChooser = nullptr;
        choose();
    }
    return frontend.get();
}

// For callers that cannot go on without a front-end: it never returns null but ends the process
// instead.
Frontend* CurrentFrontend() {
    Frontend* f = InstalledFrontend();
    if (!f) {
        std::fprintf(stderr, "window layer: no front-end (LayerUiStartup or a test installs one first)\n");
        std::abort();
    }
    return f;
}

bool FrontendShowsCells() {
    Frontend* f = InstalledFrontend();
    return f && f->ShowsCells();
}

// Takes ownership of f. The old front-end is stopped and asked whether it showed cells before
// reset destroys it. Any pending chooser is dropped, so an explicit choice is not overridden
// later.
void SetFrontend(Frontend* f) {
    frontendChooser = nullptr;
    if (frontend) frontend->Stop();
    bool painted = frontend && frontend->ShowsCells();
    frontend.reset(f);
    if (f && !painted && f->ShowsCells()) InvalidateAll();  // nothing was marked before
}

namespace {

// A message as it goes into a queue, stamped with the next tick.
MSG Stamped(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    // A counter and not a clock: both queues draw from it, so the times give the order in which
    // messages were queued.
    m.time = ++ticks;
    return m;
}

}  // namespace

void QueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    input.push_back(Stamped(window, message, wParam, lParam));
}

// Only queues the press and release, both at client position 0,0. The click takes effect when the
// message loop reaches them.
void QueueClick(Window* w) {
    QueueInput(w->handle, WM_LBUTTONDOWN, 0, 0);
    QueueInput(w->handle, WM_LBUTTONUP, 0, 0);
}

namespace {
UINT stepMessage = 0;  // none: nothing is counted
}

// Names the one message that DispatchMessageA counts for windows made from a template. Zero
// switches the counting off.
void CountStepMessage(UINT message) { stepMessage = message; }

void NoteStepDispatched(Window* w) {
    if (w->templateId) ++record.stepsDispatched[w->templateId];
}

// The fields are filled in before WM_CREATE is sent, because the procedure may already use the
// handle. The rectangle is taken as given, without snapping, and the result of WM_CREATE is
// ignored.
Window* CreateWindowInternal(Kind kind, Window* parent, DWORD style, int id, const char* text, RECT rect,
                             WNDPROC proc) {
    CurrentFrontend();  // the first window brings the front-end up
    auto* w = new Window;
    table.push_back(w);
    // Taken after the push, so the first window gets 16 and no window gets the null handle.
    w->handle = reinterpret_cast<HWND>(table.size() * 16);
    w->kind = kind;
    w->parent = parent;
    w->style = style;
    w->id = id;
    w->text = text ? text : "";
    w->proc = proc;
    w->enabled = (style & WS_DISABLED) == 0;
    w->rect = rect;
    if (parent) {
        parent->children.push_back(w);
        // Only a child takes its visibility from WS_VISIBLE. A top-level window goes through
        // ShowWindow, which also raises it, tells the front-end and calls the hooks.
        w->visible = (style & WS_VISIBLE) != 0;
    } else {
        topLevels.push_back(w);
    }
    SendMessageA(w->handle, WM_CREATE, 0, 0);
    return w;
}

// WM_DESTROY reaches a parent before its children, WM_NCDESTROY after they are gone. The handle
// stays valid through both messages, and w is deleted at the end, so callers must not use the
// pointer afterwards.
void DestroyWindowInternal(Window* w) {
    if (!w || w->destroying) return;
    // Set before any message goes out, so a procedure that destroys its own window again while
    // handling WM_DESTROY does not start a second destruction.
    w->destroying = true;
    bool wasVisible = w->visible && !w->parent;
    SendMessageA(w->handle, WM_DESTROY, 0, 0);
    while (!w->children.empty()) DestroyWindowInternal(w->children.back());
    SendMessageA(w->handle, WM_NCDESTROY, 0, 0);
    Forget(w);
    if (w->parent) {
        // The parent's own destruction loops until this list is empty, so the child has to leave
        // it here.
        auto& siblings = w->parent->children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), w));
    } else {
        topLevels.erase(std::find(topLevels.begin(), topLevels.end(), w));
    }
    table[reinterpret_cast<std::uintptr_t>(w->handle) / 16 - 1] = nullptr;
    delete w;
    // Only after the window has left the list and the table, so that the new owners are not worked
    // out from a deleted window.
    if (wasVisible) RecomputeOwners();
}

// Handles start again at 16 after this, so none from before may be kept. The front-end, the tick
// counter and the counted step message are not reset here.
void ResetWindows() {
    while (!topLevels.empty()) {
        Window* w = topLevels.back();
        w->proc = DefWindowProcA;  // no program code runs during a reset
        // The whole tree gets the default procedure before anything is destroyed, since destroying
        // the top window also sends messages to its descendants. An explicit stack stands in for
        // recursion.
        std::vector<Window*> stack{w};
        while (!stack.empty()) {
            Window* x = stack.back();
            stack.pop_back();
            x->proc = DefWindowProcA;
            for (Window* c : x->children) stack.push_back(c);
        }
        DestroyWindowInternal(w);
    }
    table.clear();
    posted.clear();
    input.clear();
    focus = nullptr;
    record = Record{};
    std::fill(std::begin(classIcons), std::end(classIcons), 0);
    cbtHooks.clear();
    interruptPending = 0;
    ResetGdi();
}

// The end of the list is the top. The window must already be in the list, because the result of
// the search is erased unchecked.
void RaiseTopLevel(Window* w) {
    topLevels.erase(std::find(topLevels.begin(), topLevels.end(), w));
    topLevels.push_back(w);
}

// Used by both DispatchMessageA and UpdateWindow. The frame is drawn first, and only for a
// top-level window that is still marked.
void SendPaint(Window* w) {
    if (!w->parent && w->invalid) PaintNonClient(w);
    SendMessageA(w->handle, WM_PAINT, 0, 0);
    w->invalid = false;  // a procedure that never validates must not loop the queue
    w->erase = false;
}

}  // namespace ws

using namespace ws;

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    if (!w || !w->proc) return 0;
    return w->proc(window, message, wParam, lParam);
}

// A null window is accepted: the message can be taken by an unfiltered loop, but DispatchMessageA
// finds no target for it and returns 0.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !Find(window)) return FALSE;
    posted.push_back(Stamped(window, message, wParam, lParam));
    return TRUE;
}

// Tries posted messages, then polls for input, and only then looks for windows to paint. A steady
// flow of messages therefore delays painting, and changes are presented only when nothing is left
// to do.
BOOL PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
    Window* filter = nullptr;
    if (window && !(filter = Find(window))) return FALSE;
    auto take = [&](std::deque<MSG>& q, bool isInput) -> bool {
        for (auto it = q.begin(); it != q.end(); ++it) {
            // A key goes to the window that has the focus when it is taken,
            // as on Windows: keys read together (Tab, then Space) reach
            // the control the one before moved the focus to.
            if (isInput && (it->message == WM_KEYDOWN || it->message == WM_CHAR))
                if (HWND focus = FocusWindow()) it->hwnd = focus;
            if (!Matches(*it, filter, first, last)) continue;
            if (isInput) {
                Window* target = Find(it->hwnd);
                if (!target || !ReallyEnabled(target) || !ReallyEnabled(TopLevel(target))) {
                    it = q.erase(it);  // input for a disabled window is lost
                    if (it == q.end()) break;
                    --it;
                    continue;
                }
            }
            *msg = *it;
            if (remove & PM_REMOVE) q.erase(it);
            return true;
        }
        return false;
    };
    if (take(posted, false)) return TRUE;
    CurrentFrontend()->Poll();
    if (interruptPending) {
        // Ctrl-C: a press of Cancel on the active window (No, or OK, in a box without it).
        interruptPending = 0;
        // Without an active modal window, the topmost one that is visible and enabled is chosen,
        // by walking the list from its end.
        Window* target = ActiveModal();
        for (auto it = topLevels.rbegin(); !target && it != topLevels.rend(); ++it)
            if ((*it)->visible && (*it)->enabled) target = *it;
        PressInterrupt(target);
    }
    if (take(input, true)) return TRUE;
    if (InRange(WM_PAINT, first, last)) {
        // Paint messages are made up on the spot and never queued. PM_REMOVE makes no difference
        // to them: the same window is reported again until its invalid mark is cleared, which
        // SendPaint does at dispatch.
        for (Window* top : topLevels) {
            if (Window* w = FirstInvalid(top, filter)) {
                *msg = MSG{};
                msg->hwnd = w->handle;
                msg->message = WM_PAINT;
                return TRUE;
            }
        }
    }
    CurrentFrontend()->Present();
    return FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT first, UINT last) {
    while (!PeekMessageA(msg, window, first, last, PM_REMOVE)) CurrentFrontend()->Wait(ActiveModal());
    // WM_QUIT gets no special treatment, so the result is never FALSE. A loop around this call
    // needs its own condition to end.
    return TRUE;
}

// No WM_CHAR is made from a WM_KEYDOWN here. Characters have to arrive in the input queue as
// messages of their own.
BOOL TranslateMessage(const MSG*) { return FALSE; }

// A window destroyed since the message was taken is skipped. Painting bypasses the dialog keys and
// the step count, and a message that DialogKeys takes reaches neither the count nor the window
// procedure.
LRESULT DispatchMessageA(const MSG* msg) {
    Window* w = Find(msg->hwnd);
    if (!w) return 0;
    if (msg->message == WM_PAINT) {
        SendPaint(w);
        return 0;
    }
    if (DialogKeys(*msg)) return 0;
    if (stepMessage && msg->message == stepMessage) NoteStepDispatched(w);
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(window, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    if (!w) return 0;
    switch (message) {
        case WM_SETTEXT: SetTextInternal(w, reinterpret_cast<const char*>(lParam)); return TRUE;
        case WM_GETTEXT: {
            char* buffer = reinterpret_cast<char*>(lParam);
            int size = static_cast<int>(wParam);
            if (!buffer || size <= 0) return 0;
            // lstrcpynA copies at most size - 1 characters and ends the text with a zero, so the
            // length returned is that of the possibly shortened copy.
            lstrcpynA(buffer, w->text.c_str(), size);
            return lstrlenA(buffer);
        }
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(window, &ps);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORDLG:
            // Colour questions climb from parent to parent until some procedure answers. At the
            // top-level window the default is 0.
            if (w->parent) return SendMessageA(w->parent->handle, message, wParam, lParam);
            return 0;
        // Unlike on Windows, the default does not destroy the window. A procedure that wants
        // closing to have an effect must handle this message.
        case WM_CLOSE: return 0;
    }
    return 0;
}

// Returns the old value, which a subclassing caller keeps for CallWindowProcA. Zero can also mean
// an unknown window or index, in which case nothing is changed.
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    Window* w = Find(window);
    if (!w) return 0;
    LONG_PTR old = 0;
    switch (index) {
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_USERDATA:
            old = w->userData;
            w->userData = value;
            break;
        case DWLP_MSGRESULT:
            old = w->msgResult;
            w->msgResult = value;
            break;
    }
    return old;
}

LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    Window* w = Find(window);
    if (!w) return 0;
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_USERDATA: return w->userData;
        case DWLP_MSGRESULT: return w->msgResult;
    }
    return 0;
}

ULONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value) {
    Window* w = Find(window);
    if (!w || index != GCLP_HICON) return 0;
    ULONG_PTR& slot = classIcons[static_cast<int>(w->kind)];
    ULONG_PTR old = slot;
    slot = static_cast<ULONG_PTR>(value);
    return old;
}

ULONG_PTR GetClassLongPtrA(HWND window, int index) {
    Window* w = Find(window);
    if (!w || index != GCLP_HICON) return 0;
    return classIcons[static_cast<int>(w->kind)];
}

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
    if (!FindIconTemplate(id)) return nullptr;
    // The handle is just the id in another form, with nothing loaded: id 2 gives 0x70020. So
    // DestroyIcon has nothing to free.
    return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(0x70000 + id * 16));
}

BOOL DestroyIcon(HICON icon) { return icon != nullptr; }

BOOL IsWindow(HWND window) { return Find(window) != nullptr; }

// Returns whether the window was disabled before, not whether the call worked. WM_ENABLE is sent
// only on a real change. The children keep their own flags, and ReallyEnabled takes the ancestors
// into account.
BOOL EnableWindow(HWND window, BOOL enable) {
    Window* w = Find(window);
    if (!w) return FALSE;
    BOOL wasDisabled = !w->enabled;
    if (w->enabled != (enable != 0)) {
        w->enabled = enable != 0;
        SendMessageA(window, WM_ENABLE, enable, 0);
        MarkInvalid(w, nullptr, true);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    Window* w = Find(window);
    return w && w->enabled;
}

// The WH_CBT hooks, latest first, until one of them does not pass it on.
static void CallActivateHooks(Window* w) {
    if (cbtHooks.empty()) return;
    // The hook's result is ignored, so a hook can act on the activation but cannot prevent it.
    CBTACTIVATESTRUCT activate{FALSE, nullptr};
    for (std::size_t i = cbtHooks.size(); i-- > 0;) {
        if (!cbtHooks[i]) continue;
        cbtHooks[i](HCBT_ACTIVATE, reinterpret_cast<WPARAM>(w->handle), reinterpret_cast<LPARAM>(&activate));
        break;  // a hook calls CallNextHookEx for the ones before it
    }
}

// Returns the former visibility. If nothing changes, no message is sent and the window is not
// raised.
BOOL ShowWindow(HWND window, int show) {
    Window* w = Find(window);
    if (!w) return FALSE;
    BOOL wasVisible = w->visible;
    bool visible = show != SW_HIDE;
    if (visible == w->visible) return wasVisible;
    if (visible && !w->parent) {
        // The window may refuse to be shown (it takes SWP_SHOWWINDOW away).
        WINDOWPOS pos{window, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER};
        SendMessageA(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
        // The procedure may have destroyed the window while handling the message, so the handle is
        // looked up again before w is used.
        if (!Find(window) || !(pos.flags & SWP_SHOWWINDOW)) return wasVisible;
    }
    w->visible = visible;
    SendMessageA(window, WM_SHOWWINDOW, visible, 0);
    if (!w->parent) {
        if (visible) RaiseTopLevel(w);
        RecomputeOwners();
        if (visible) MarkInvalid(w, nullptr, true);
        if (visible) CurrentFrontend()->Shown(w);
        if (visible) CallActivateHooks(w);
    } else if (visible) {
        MarkInvalid(w, nullptr, true);
    } else {
        // A hidden child leaves a gap that its parent must redraw. Its rectangle is already in the
        // parent's client coordinates.
        MarkInvalid(w->parent, &w->rect, true);
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
    Window* w = Find(window);
    return w && ReallyVisible(w);
}

// What a window is given to show: its paths in the host's form
// (text_codes.h). An edit field keeps what it is given unless it is a path
// in the drive form (the target proposed), which the user then edits in the
// host's form; a typed host path is taken as it is. A password is never
// touched. The scripted front-end of the tests keeps the program's own
// texts, DOS paths and all, in its record.
static std::string TextShown(Window* w, const char* text) {
    std::string given = text ? text : "";
    if (Recording() || w->kind == Kind::TextView) return given;  // a viewer shows its text as given
    if (w->kind == Kind::Edit) {
        if (w->passwordChar || !display_paths::StartsDriveForm(given, 0)) return given;
        return display_paths::LinuxPath(given);
    }
    if (w->parent && w->parent->templateId && TemplateControlShowsPath(w->parent->templateId, w->id)) {
        display_paths::NoteShownPath(given);
        return display_paths::LinuxPath(given);
    }
    return display_paths::WithLinuxPaths(given);
}

// The conversion happens here and not in WM_SETTEXT, so a message sent directly stores its text
// unchanged. The pointer is good only during the send, and SetTextInternal copies the text.
BOOL SetWindowTextA(HWND window, LPCSTR text) {
    Window* w = Find(window);
    if (!w) return FALSE;
    std::string shown = TextShown(w, text);
    return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str())) != 0;
}

// Gives the text as stored, so a path that TextShown converted does not read back the way the
// program set it.
int GetWindowTextA(HWND window, LPSTR buffer, int size) {
    if (!Find(window)) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return static_cast<int>(SendMessageA(window, WM_GETTEXT, size, reinterpret_cast<LPARAM>(buffer)));
}

// Looks at direct children only. If several share an id, the one created first is found.
HWND GetDlgItem(HWND dialog, int id) {
    Window* w = Find(dialog);
    if (!w) return nullptr;
    for (Window* c : w->children)
        if (c->id == id) return c->handle;
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    Window* w = Find(control);
    return w ? w->id : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(item, buffer, size));
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, message, wParam, lParam) : 0;
}

// For a top-level window this gives the owner, if it has one.
HWND GetParent(HWND window) {
    Window* w = Find(window);
    if (!w) return nullptr;
    if (w->parent) return w->parent->handle;
    return w->owner ? w->owner->handle : nullptr;
}

// A null window clears the focus. An unknown one changes nothing and gives null, which is also the
// answer when nothing had the focus before.
HWND SetFocus(HWND window) {
    HWND old = focus;
    Window* w = Find(window);
    if (window && !w) return nullptr;
    if (old == window) return old;
    // Changed before the messages go out, so GetFocus already gives the new window while the old
    // one handles WM_KILLFOCUS.
    focus = window;
    if (Window* o = Find(old)) {
        SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
        MarkInvalid(o, nullptr, true);
    }
    if (w) {
        SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        MarkInvalid(w, nullptr, true);
    }
    return old;
}

HWND GetFocus() { return focus; }

BOOL GetWindowRect(HWND window, RECT* rect) {
    Window* w = Find(window);
    if (!w || !rect) return FALSE;
    RECT r = w->rect;
    if (w->parent) {
        // A child's rectangle is relative to its parent's client area. With cells of 8 x 16, a
        // captioned parent at 80,48 has its client origin at 88,64, so a child at 16,0 lies at
        // 104,64 on the screen.
        RECT origin = ScreenClientRect(w->parent);
        r.left += origin.left;
        r.right += origin.left;
        r.top += origin.top;
        r.bottom += origin.top;
    }
    *rect = r;
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    Window* w = Find(window);
    if (!w || !rect) return FALSE;
    RECT r = ScreenClientRect(w);
    *rect = RECT{0, 0, std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top)};
    return TRUE;
}

// The window to insert after is ignored, so this never changes the stacking order.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
    Window* w = Find(window);
    if (!w) return FALSE;
    RECT old = w->rect;
    if (flags & SWP_NOMOVE) {
        x = old.left;
        y = old.top;
    }
    if (flags & SWP_NOSIZE) {
        width = old.right - old.left;
        height = old.bottom - old.top;
    }
    // Windows live on the grid of cells.
    x = Snap(x, kCellWidth);
    y = Snap(y, kCellHeight);
    // At least one cell in each direction, so that a size that rounds to zero still leaves
    // something to draw.
    width = std::max(kCellWidth, Snap(width, kCellWidth));
    height = std::max(kCellHeight, Snap(height, kCellHeight));
    w->rect = RECT{x, y, x + width, y + height};
    if (w->parent) {
        // The parent redraws the area the child covered before the move, hence the copy of the old
        // rectangle.
        MarkInvalid(w->parent, &old, true);
    } else if (w->visible) {
        RecomputeOwners();
    }
    if (!(flags & SWP_NOREDRAW)) MarkInvalid(w, nullptr, true);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

int GetSystemMetrics(int index) {
    CurrentFrontend();  // the screen is the front-end's
    switch (index) {
        case SM_CXSCREEN: return ScreenColumns() * kCellWidth;
        case SM_CYSCREEN: return ScreenRows() * kCellHeight;
    }
    return 0;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    if (!window) {
        InvalidateAll();
        return TRUE;
    }
    Window* w = Find(window);
    if (!w) return FALSE;
    MarkInvalid(w, rect, erase != 0);
    return TRUE;
}

// Paints at once, past the queue, and only this window. Marked children wait for their own
// WM_PAINT.
BOOL UpdateWindow(HWND window) {
    Window* w = Find(window);
    if (!w) return FALSE;
    if (w->invalid && ReallyVisible(w)) SendPaint(w);
    return TRUE;
}

// Only WH_CBT hooks for the calling thread, or for thread 0, are taken. Anything else gives null.
HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    if (idHook != WH_CBT || !proc || (threadId != 0 && threadId != GetCurrentThreadId())) return nullptr;
    cbtHooks.push_back(proc);
    return reinterpret_cast<HHOOK>(cbtHooks.size());
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    std::size_t slot = reinterpret_cast<std::uintptr_t>(hook);
    if (slot == 0 || slot > cbtHooks.size() || !cbtHooks[slot - 1]) return FALSE;
    // The slot is emptied, not erased, because the handles of later hooks are slot numbers. Empty
    // slots at the end are then dropped: with three hooks, removing 2 and then 3 leaves a list of
    // one.
    cbtHooks[slot - 1] = nullptr;
    while (!cbtHooks.empty() && !cbtHooks.back()) cbtHooks.pop_back();
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
    std::size_t slot = reinterpret_cast<std::uintptr_t>(hook);
    // Starts just below the caller's slot: hook 3 of three tries slots 1 and 0. The limit covers a
    // caller that has unhooked itself: if the list shrank to one, hook 3 starts at slot 0.
    for (std::size_t i = std::min(slot, cbtHooks.size() + 1) - 1; i-- > 0;)
        if (cbtHooks[i]) return cbtHooks[i](code, wParam, lParam);
    return 0;
}
