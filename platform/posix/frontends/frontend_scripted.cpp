// The scripted front-end: in-process tests queue what the user does and read
// back what the program showed.
#include <cstring>

#include "platform/posix/hooks/scripted.h"
#include "platform/posix/api/user_api.h"
#include "platform/posix/user/message_box.h"
#include "platform/posix/user/window_system.h"

namespace ws {

namespace {

// Plays a queue of prepared user actions to the program's windows and hands back what was recorded
// and drawn. The Script functions at the end append to one shared queue; Wait, entered with the
// window that needs an answer, takes the first action that fits it, while Poll fires the actions
// that depend on a count of dispatched steps. A window that no action fits is noted as unscripted
// and interrupted, so a missing action shows up in the record. ScriptReset empties the queue, so
// it has to come before the actions of a test are queued.
enum class ActionKind { Answer, AnswerCaption, Type, CancelAfterSteps, Keys, KeysAfterSteps };
struct Action {
    ActionKind kind;
    int value = 0;     // answer, button, or steps
    std::string text;  // caption, typed text, or keys
    int baseSteps = 0;
    int dialogId = 0;  // the dialog a Cancel goes to
};
std::deque<Action> script;

// A hidden, disabled or ended dialog does not count as running, so a step action aimed at it stays
// queued until the dialog can take input again.
Window* RunningDialog(int templateId) {
    for (Window* w : TopLevelWindows())
        if (w->templateId == templateId && !w->ended && w->visible && w->enabled) return w;
    return nullptr;
}

bool IsInputBox(Window* w) {
    for (Window* c : w->children)
        if (c->kind == Kind::Edit) return true;
    return false;
}

// Keys fit whatever window waits next, so their place in the queue matters: queued ahead of an
// answer, they are taken first.
bool ActionFits(const Action& a, Window* w) {
    switch (a.kind) {
        case ActionKind::Keys: return true;
        case ActionKind::Answer: return w->kind == Kind::Box;
        case ActionKind::AnswerCaption: return w->kind == Kind::Box && w->text == a.text;
        case ActionKind::Type: return w->kind == Kind::Dialog && IsInputBox(w);
        // The step count is not looked at here: once the dialog itself waits for the user, the
        // action is due even if fewer steps have run.
        case ActionKind::CancelAfterSteps:
        case ActionKind::KeysAfterSteps: return w->kind == Kind::Dialog && w->templateId == a.dialogId;
    }
    return false;
}

void Apply(const Action& a, Window* w) {
    switch (a.kind) {
        case ActionKind::Keys: QueueKeys(a.text.c_str()); break;
        case ActionKind::Answer:
        case ActionKind::AnswerCaption: PressButton(w, a.value); break;
        case ActionKind::Type:
            // Each edit field of the dialog gets the same text before the button is pressed.
            for (Window* c : w->children)
                if (c->kind == Kind::Edit) SetWindowTextA(c->handle, a.text.c_str());
            PressButton(w, a.value);
            break;
        case ActionKind::CancelAfterSteps: PressButton(w, IDCANCEL); break;
        case ActionKind::KeysAfterSteps: QueueKeys(a.text.c_str()); break;
    }
}

class Scripted : public Frontend {
public:
    // Fires at most one step action per call.
    void Poll() override {
        for (auto it = script.begin(); it != script.end(); ++it) {
            if (it->kind != ActionKind::CancelAfterSteps && it->kind != ActionKind::KeysAfterSteps) continue;
            Window* dialog = RunningDialog(it->dialogId);
            // Returning instead of going on keeps step actions in queue order: a later one cannot
            // overtake the first, even if its own dialog is running.
            if (!dialog) return;
            // The count is relative to the moment of queueing: with 40 steps dispatched then and a
            // value of 3, the action fires once the total reaches 43.
            if (TheRecord().stepsDispatched[it->dialogId] - it->baseSteps < it->value) return;
            Action a = *it;
            script.erase(it);
            if (a.kind == ActionKind::CancelAfterSteps)
                PressButton(dialog, IDCANCEL);
            else
                QueueKeys(a.text.c_str());  // typed while the steps run: no wait for the user
            return;
        }
    }

    void Wait(Window* active) override {
        if (!active) return;
        // Counts waits in a row on the same window, whether or not an action was used. The first
        // sets the count to 0, so the 52nd in a row forces the window closed.
        if (active == lastWait_) {
            // The last answer changed nothing: end the window so a test never hangs.
            if (++repeats_ > 50) {
                TheRecord().unscripted.push_back(active->text + " (forced closed)");
                EndDialog(active->handle, active->kind == Kind::Box ? InterruptAnswer(active->boxStyle) : IDCANCEL);
                return;
            }
        } else {
            lastWait_ = active;
            repeats_ = 0;
        }
        for (auto it = script.begin(); it != script.end(); ++it) {
            if (!ActionFits(*it, active)) continue;
            // Copied because erase destroys the element, and taken off the queue before it is
            // applied so that it cannot be used twice.
            Action a = *it;
            script.erase(it);
            Apply(a, active);
            return;
        }
        TheRecord().unscripted.push_back(active->text);
        PressInterrupt(active);
    }

    void Stop() override { script.clear(); }
    bool KeepsLastPicture() const override { return true; }
    bool KeepsRecord() const override { return true; }

private:
    Window* lastWait_ = nullptr;
    int repeats_ = 0;
};

}  // namespace

Frontend* MakeScriptedFrontend() { return new Scripted; }

// Keys as a terminal sends them: printable text, "\t", "\r", "\x1b", "\x7f"
// and the escape sequences of the arrows, home, end, delete and shift-tab.
void QueueKeys(const char* keys) {
    for (const char* p = keys; *p; ++p) {
        HWND target = FocusWindow();
        // Without a focused window the keys go to the active modal window; with neither, the rest
        // of the string is dropped.
        if (!target) {
            if (Window* modal = ActiveModal()) target = modal->handle;
        }
        if (!target) return;
        auto key = [&](WPARAM vk, LPARAM flags = 0) { QueueInput(target, WM_KEYDOWN, vk, flags); };
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == 0x1b && p[1] == '[') {
            const char* q = p + 2;
            switch (*q) {
                case 'A': key(VK_UP); break;
                case 'B': key(VK_DOWN); break;
                case 'C': key(VK_RIGHT); break;
                case 'D': key(VK_LEFT); break;
                case 'H': key(VK_HOME); break;
                case 'F': key(VK_END); break;
                case 'Z': key(VK_TAB, kKeyShift); break;
                case '3':
                case '5':
                case '6':
                    // Delete, page up and page down end in a tilde, as in "\x1b[3~"; q steps onto
                    // it so that the loop goes on behind it.
                    if (q[1] == '~') {
                        key(*q == '3' ? VK_DELETE : *q == '5' ? VK_PRIOR : VK_NEXT);
                        ++q;
                    }
                    break;
                // Steps back onto the bracket, so an unknown letter is then handled as an ordinary
                // key, and a string ending in "\x1b[" does not carry p past its terminator.
                default: --q; break;
            }
            p = q;
            continue;
        }
        switch (c) {
            case '\t': key(VK_TAB); break;
            case '\r':
            case '\n': key(VK_RETURN); break;
            case 0x1b: key(VK_ESCAPE); break;
            case 0x7f:
            case 0x08: key(VK_BACK); break;
            default:
                // Bytes from 128 up pass too, so a UTF-8 character arrives as one WM_CHAR per
                // byte; other control characters are dropped.
                if (c >= 32) QueueInput(target, WM_CHAR, c, 0);
                break;
        }
    }
}

}  // namespace ws

using namespace ws;

void ScriptReset(int columns, int rows) {
    SetFrontend(nullptr);
    ResetWindows();
    script.clear();
    CountStepMessage(0);
    SetFrontend(MakeScriptedFrontend());
    ScreenResize(columns, rows);
}

void ScriptAnswer(int answer) { script.push_back(Action{ActionKind::Answer, answer, "", 0, 0}); }

void ScriptAnswerCaption(const char* caption, int answer) {
    // A null caption is replaced first, since building a std::string from a null pointer is
    // undefined.
    script.push_back(Action{ActionKind::AnswerCaption, answer, caption ? caption : "", 0, 0});
}

void ScriptType(const char* text, int button) {
    script.push_back(Action{ActionKind::Type, button, text ? text : "", 0, 0});
}

void ScriptCountSteps(UINT message) { CountStepMessage(message); }

void ScriptCancelAfterSteps(int dialogId, int steps) {
    // The present step count is stored as the base, so steps dispatched before this call do not
    // count.
    script.push_back(Action{ActionKind::CancelAfterSteps, steps, "", TheRecord().stepsDispatched[dialogId], dialogId});
}

void ScriptKeysAfterSteps(int dialogId, int steps, const char* keys) {
    script.push_back(
        Action{ActionKind::KeysAfterSteps, steps, keys ? keys : "", TheRecord().stepsDispatched[dialogId], dialogId});
}

void ScriptKeys(const char* keys) { script.push_back(Action{ActionKind::Keys, 0, keys ? keys : "", 0, 0}); }

// Refers to the live record, not a copy: boxes recorded later appear in it as well.
const std::vector<ScriptBox>& ScriptBoxes() { return TheRecord().boxes; }
const std::vector<ScriptInput>& ScriptInputs() { return TheRecord().inputs; }

std::vector<std::string> ScriptControlTexts(int dialogId, int controlId) {
    std::vector<std::string> out;
    for (const auto& t : TheRecord().controlTexts)
        if (t.dialogId == dialogId && t.controlId == controlId) out.push_back(t.text);
    return out;
}

std::vector<std::string> ScriptDialogCaptions(int dialogId) {
    std::vector<std::string> out;
    for (const auto& c : TheRecord().captions)
        if (c.dialogId == dialogId) out.push_back(c.text);
    return out;
}

const std::vector<std::string>& ScriptUnscripted() { return TheRecord().unscripted; }

ScriptCell ScriptCellAt(int column, int row) {
    const Cell& c = ScreenCell(column, row);
    return ScriptCell{c.ch, c.fg, c.bg};
}

// The result is UTF-8, so a byte offset in it equals the column only while the cells before it
// hold ASCII.
std::string ScriptRowText(int row) {
    std::string out;
    for (int c = 0; c < ScreenColumns(); ++c) AppendUtf8(out, ScreenCell(c, row).ch);
    return out;
}

int ScriptCellWidth() { return kCellWidth; }
int ScriptCellHeight() { return kCellHeight; }

int ScriptLiveBrushes() { return LiveBrushes(); }
int ScriptLiveDeviceContexts() { return LiveDeviceContexts(); }

// The filter lets only WM_PAINT through, so pending keys and other messages stay queued while the
// windows are painted.
void ScriptPaint() {
    MSG m;
    while (PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&m);
}
