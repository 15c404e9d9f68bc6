// The scripted front-end: in-process tests queue what the user does, run the
// program's code, and read back everything it showed. Never included by the
// system's own code.
#pragma once

#include <string>
#include <vector>

#include "platform/posix/api/win_types.h"

// Selects the scripted front-end, destroys every window, empties the message
// queue, the script and the record. Screen 80 x 24 cells unless given.
void ScriptReset(int columns = 80, int rows = 24);

// --- What the user does. Actions are taken in the order queued, each when
// the program next waits for the user at a matching window.
// The next message box: press the button with this answer (IDOK, IDCANCEL,
// IDYES, IDNO).
void ScriptAnswer(int answer);
// The next message box whose caption is `caption`: press `answer`. Boxes
// with other captions that come first take the next plain ScriptAnswer.
void ScriptAnswerCaption(const char* caption, int answer);
// The next text input box (dialog 104): set the edit field to `text`, then
// press the button `button` (IDOK or IDCANCEL).
void ScriptType(const char* text, int button);
// The message the program runs its steps on: each dispatch of it to a
// dialog counts as one of that dialog's steps (for the two below). None is
// counted until this is called; ScriptReset forgets it.
void ScriptCountSteps(UINT message);
// Press the Cancel button (id 2) of the running dialog made from template
// `dialogId` once `steps` step messages have been dispatched to it (0: at the
// first chance).
void ScriptCancelAfterSteps(int dialogId, int steps);
// Raw keys to the window that has the focus ("\t", "\r", "\x1b", printable
// text, UTF-8 given byte by byte as the terminal gives it), delivered the
// next time the program waits for the user.
void ScriptKeys(const char* keys);
// Keys as ScriptKeys gives them, typed into the running dialog made from
// template `dialogId` once it has had `steps` step messages: while the
// program is busy with its steps, not waiting for the user.
void ScriptKeysAfterSteps(int dialogId, int steps, const char* keys);

// When the program waits for the user and no action matches, the scripted
// front-end records the window in ScriptUnscripted() and answers as Ctrl-C
// would (Cancel, else No, else OK), so a run always ends.

// --- What the program showed.
struct ScriptBox {
    std::string caption;
    std::string text;
    unsigned style;
    int answer;
    bool ownerWasDisabled;  // the owner window was disabled while it was up
};
const std::vector<ScriptBox>& ScriptBoxes();

struct ScriptInput {  // one showing of a text input box
    std::string caption;
    std::string message;
    std::string initialText;
    bool masked;
    int button;
};
const std::vector<ScriptInput>& ScriptInputs();

// Every text a control of dialog `dialogId` was given, in order, for `id`.
std::vector<std::string> ScriptControlTexts(int dialogId, int controlId);
// Captions given to dialogs of that template, in order.
std::vector<std::string> ScriptDialogCaptions(int dialogId);

// Windows shown to the user that no action answered.
const std::vector<std::string>& ScriptUnscripted();

// The grid of cells as last painted.
struct ScriptCell {
    char32_t ch;
    COLORREF foreground;
    COLORREF background;
};
ScriptCell ScriptCellAt(int column, int row);
std::string ScriptRowText(int row);  // UTF-8
// Pixels per cell, as GetSystemMetrics and the GDI calls measure them.
int ScriptCellWidth();
int ScriptCellHeight();

// --- Further helpers for tests.
// Brushes made by CreateSolidBrush and not yet deleted; device contexts from
// GetDC or BeginPaint not yet released.
int ScriptLiveBrushes();
int ScriptLiveDeviceContexts();
// Dispatches every pending WM_PAINT, as an idle message loop would.
void ScriptPaint();
