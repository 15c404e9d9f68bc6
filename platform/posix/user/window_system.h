// Inside the layer's window system: windows, the screen of cells, the
// front-ends and the record that tests read. Not for the system's code.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/posix/hooks/scripted.h"
#include "platform/posix/kernel/text_codes.h"
#include "platform/posix/api/win_types.h"

namespace ws {

// Pixels per cell. A cell is 4 dialog units wide and 11 dialog units high, so
// that dialog 101 (309 x 211) fits 80 x 24 cells with its frame and caption.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kDluPerCellX = 4;
constexpr int kDluPerCellY = 11;

// Button press helpers and internal messages.
constexpr UINT kMsgClick = 0x00F5;  // BM_CLICK
// Set in the lParam of WM_KEYDOWN when shift was held.
constexpr LPARAM kKeyShift = 0x01000000;

// TextView: a multi-line edit control (ES_MULTILINE), which the layer has
// read-only alone: a scrolled, word-wrapped text.
enum class Kind { Generic, Dialog, Box, Static, Button, Edit, TextView };

struct Window {
    HWND handle = nullptr;
    Kind kind = Kind::Generic;
    WNDPROC proc = nullptr;
    DLGPROC dialogProc = nullptr;
    Window* parent = nullptr;  // child windows
    Window* owner = nullptr;   // top-level windows
    std::vector<Window*> children;
    DWORD style = 0;
    int id = 0;
    std::string text;
    std::string templateText;  // the text the template gave
    RECT rect{};               // screen pixels (top-level) or parent-client pixels (child)
    bool enabled = true;
    bool visible = false;
    bool invalid = false;
    bool erase = false;
    RECT invalidRect{};  // client pixels
    LONG_PTR userData = 0;
    LONG_PTR msgResult = 0;
    bool destroying = false;
    // Dialogs.
    int templateId = 0;  // 0 for boxes and windows not made from a template
    bool ended = false;
    INT_PTR result = 0;
    HWND lastFocus = nullptr;
    // Message boxes.
    UINT boxStyle = 0;
    // Edit fields.
    char passwordChar = 0;
    int limit = 30000;
    int caret = 0;   // in characters
    int scroll = 0;  // the first character in view
    bool allSelected = false;
    std::string partialCharacter;  // the UTF-8 bytes so far of a character being typed
    // Multi-line edits (TextView): the first wrapped line in view.
    int firstLine = 0;
};

// Windows.
// Creates a window; the caller fills in what its kind needs.
Window* CreateWindowInternal(Kind kind, Window* parent, DWORD style, int id, const char* text, RECT rect, WNDPROC proc);
void DestroyWindowInternal(Window* w);
Window* Find(HWND handle);
Window* TopLevel(Window* w);
bool IsDescendant(Window* w, Window* ancestor);
bool ReallyVisible(Window* w);
bool ReallyEnabled(Window* w);
RECT ScreenClientRect(Window* w);  // the client area in screen pixels
// Moves a top-level window to the middle across, a third of the way down.
void CenterOnScreen(Window* w, bool repaint);
Window* WindowAtCell(int column, int row);  // deepest visible window there
Window* ActiveModal();                      // innermost running modal window
// The dialog manager's keys (Tab, arrows, Enter, Escape) for the innermost
// running modal window, taken on their way to dispatch: they act in the
// modal loop and in any loop of the program's own that dispatches, whether
// or not it asks IsDialogMessage first (the extraction's draining between
// steps does, as Windows needs). True when the key was used.
bool DialogKeys(const MSG& m);
HWND FocusWindow();
const std::vector<Window*>& TopLevelWindows();  // bottom to top
void InvalidateAll();
LRESULT DefaultDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Input, queued by the front-ends.
void QueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void QueueKeys(const char* keys);  // text with ANSI escape sequences for special keys
void QueueClick(Window* w);
// Presses a button of a dialog or box: a click on the child with that id,
// or WM_COMMAND when there is none.
void PressButton(Window* dialog, int id);
// What Ctrl-C does to the active window: Cancel, else No, else OK.
void PressInterrupt(Window* dialog);

// The screen of cells.
struct Cell {
    char32_t ch = U' ';
    COLORREF fg = 0;
    COLORREF bg = 0;
};
void ScreenResize(int columns, int rows);
int ScreenColumns();
int ScreenRows();
const Cell& ScreenCell(int column, int row);
bool ScreenDirty();
void ScreenClean();
void RecomputeOwners();  // after a top-level window moved, showed or went
// The caret cell of the focused edit field, or false.
bool CaretCell(int* column, int* row);
// Painting helpers for the window system's own drawing, in client pixels.
void DrawFrame(HDC dc, const RECT& rect, COLORREF colour, bool doubleLine);
HBRUSH FaceBrush();    // the stock brush of dialog faces
HBRUSH WindowBrush();  // the stock brush of edit fields
void PaintNonClient(Window* w);
void ResetGdi();
int LiveBrushes();
int LiveDeviceContexts();

// Front-ends.
class Frontend {
public:
    virtual ~Frontend() = default;
    // Turns pending user input into queued input; never blocks.
    virtual void Poll() {}
    // The program waits for the user at `active` and nothing is queued:
    // block until something is queued or done.
    virtual void Wait(Window* active) = 0;
    // Show the screen as painted.
    virtual void Present() {}
    virtual void Shown(Window*) {}
    // A modal dialog or message box has ended (its result is set), before
    // it is destroyed.
    virtual void Closed(Window*) {}
    virtual void TextChanged(Window*) {}
    virtual void Stop() {}
    // Leave what a window painted on the screen when it goes (tests read it).
    virtual bool KeepsLastPicture() const { return false; }
    // Keep the record of texts, captions, boxes and inputs (tests read it);
    // other front-ends keep nothing, so a long run does not grow.
    virtual bool KeepsRecord() const { return false; }
    // Shows the painted cells; when false, nothing is marked for painting and
    // drawing leaves the cells alone (line mode).
    virtual bool ShowsCells() const { return true; }
};
// The window system makes no front-end of its own: the start-up
// (LayerUiStartup) or a test (ScriptReset, SetFrontend) installs one before
// the first window. CurrentFrontend ends the process when none is;
// InstalledFrontend is nullptr then (while the choice itself runs).
Frontend* CurrentFrontend();
Frontend* InstalledFrontend();
bool FrontendShowsCells();  // false while none is installed
void SetFrontend(Frontend* frontend);  // takes ownership
// The front-end is made by `choose` when a window first needs one (so a
// program that makes no window never takes the terminal); SetFrontend
// cancels a choice still pending.
void ChooseFrontendWhenNeeded(void (*choose)());
// The front-ends (platform/posix/frontends/).
Frontend* MakeScriptedFrontend();
Frontend* MakeLineFrontend();
Frontend* MakeTerminalFrontend();  // nullptr when the terminal cannot be used
void ResetWindows();               // destroys every window, empties the queues
// The message a test counts as a program's steps (ScriptCountSteps): each
// dispatch of it to a dialog is one of that dialog's steps in the record.
// 0: none is counted.
void CountStepMessage(UINT message);
void NoteStepDispatched(Window* w);
extern volatile int interruptPending;  // Ctrl-C or SIGINT
// The terminal modes of standard input at start-up, given back at every end.
void RestoreTerminalModes();

// The record tests read.
struct Record {
    std::vector<ScriptBox> boxes;
    std::vector<ScriptInput> inputs;
    struct Text {
        int dialogId;
        int controlId;
        std::string text;
    };
    std::vector<Text> controlTexts;
    struct Caption {
        int dialogId;
        std::string text;
    };
    std::vector<Caption> captions;
    std::vector<std::string> unscripted;
    std::map<int, int> stepsDispatched;  // step messages dispatched, by dialog template
};
Record& TheRecord();
bool Recording();  // the current front-end keeps the record

// Text helpers.
using text_codes::ShownText;
using text_codes::AppendUtf8;
using text_codes::DrawnText;

}  // namespace ws
