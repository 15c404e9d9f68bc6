// Windows, messages and message boxes through the scripted front-end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/hooks/scripted.h"
#include "platform/posix/user/window_system.h"
#include "platform/winapi.h"
#include "ui/resource_ids.h"

namespace {

// Log shared by the dialog procedures below, which append to it, and the tests, which compare it
// once DialogBoxParamA has returned. It outlives a single test, so a test that compares it clears
// it before opening its dialog.
std::vector<std::string> events;

struct BoxCase {
    UINT style;
    int scripted;  // what the script presses, 0 for nothing
    int expected;
    // In these cases the first button is expected between angle brackets and a later one between
    // square brackets.
    const char* buttons;  // the row of buttons as drawn
};

TEST(MessageBoxTest, EveryStyleReturnsThePressedOrTheCtrlCAnswer) {
    const BoxCase cases[] = {
        {MB_OK, IDOK, IDOK, "<   OK   >"},
        {MB_OK, 0, IDOK, "<   OK   >"},
        {MB_ICONERROR | MB_OKCANCEL, IDOK, IDOK, "[ Cancel ]"},
        {MB_ICONERROR | MB_OKCANCEL, 0, IDCANCEL, "[ Cancel ]"},
        {MB_ICONERROR | MB_YESNOCANCEL, IDNO, IDNO, "[   No   ]"},
        {MB_ICONERROR | MB_YESNOCANCEL, 0, IDCANCEL, "[ Cancel ]"},
        {MB_ICONQUESTION | MB_YESNO, IDYES, IDYES, "<  Yes   >"},
        {MB_ICONERROR | MB_YESNO, 0, IDNO, "[   No   ]"},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " scripted " << c.scripted);
        ScriptReset();
        // With 0 nothing is queued, so the box gets the Ctrl-C answer: Cancel, else No, else OK.
        // MB_YESNO has no Cancel and so gives IDNO, while MB_OK gives IDOK.
        if (c.scripted) ScriptAnswer(c.scripted);
        EXPECT_EQ(MessageBoxA(nullptr, "First line\nSecond line", "Question", c.style), c.expected);
        // Fatal, since the checks below index entry 0.
        ASSERT_EQ(ScriptBoxes().size(), 1u);
        EXPECT_EQ(ScriptBoxes()[0].caption, "Question");
        EXPECT_EQ(ScriptBoxes()[0].text, "First line\nSecond line");
        EXPECT_EQ(ScriptBoxes()[0].style, c.style);
        EXPECT_EQ(ScriptBoxes()[0].answer, c.expected);
        // A box that the script left unanswered adds an entry here, which tells a scripted IDOK
        // from the same IDOK reached by the fallback.
        EXPECT_EQ(ScriptUnscripted().size(), c.scripted ? 0u : 1u);
        // The box as drawn: both lines of its text, on rows of their own, and its buttons.
        std::string screen;
        int firstLine = -1, secondLine = -1;
        // The box has closed by now; its cells can still be read because the scripted front-end
        // leaves the last picture on the screen. 24 is the number of rows after a plain
        // ScriptReset.
        for (int r = 0; r < 24; ++r) {
            std::string row = ScriptRowText(r);
            screen += row + "\n";
            if (row.find("First line") != std::string::npos) firstLine = r;
            if (row.find("Second line") != std::string::npos) secondLine = r;
        }
        EXPECT_NE(firstLine, -1) << screen;
        EXPECT_EQ(secondLine, firstLine + 1) << screen;
        EXPECT_NE(screen.find(c.buttons), std::string::npos) << screen;
        bool icon = (c.style & MB_ICONMASK) != 0;
        // A style without an icon is searched for " X " and must not have it; an error style must
        // show " X " and a question style " ? ".
        EXPECT_EQ(screen.find(c.style & MB_ICONQUESTION ? " ? " : " X ") != std::string::npos, icon) << screen;
    }
}

// A file name comes as UTF-8 (as Linux stores it) and is drawn one
// character a cell; other 8-bit text is Windows-1252.
TEST(MessageBoxTest, DrawsUtf8NamesAndWindows1252TextCharacterByCharacter) {
    // The first literal is split after \x9F because the e that follows would otherwise be read as
    // one more hex digit. In the second, \xE9 opens a three-byte UTF-8 sequence but a space
    // follows, so the text is not valid UTF-8 and \x80 is read as the euro sign of Windows-1252.
    const struct {
        const char* text;
        const char* drawn;  // UTF-8, as the row reads back
    } cases[] = {
        {"File: 'Gr\xC3\xBC\xC3\x9F"
         "e/\xE2\x82\xAC.txt'",
         "File: 'Grüße/€.txt'"},
        {"Caf\xE9 \x80 5", "Café € 5"},  // not UTF-8: Windows-1252
    };
    for (const auto& c : cases) {
        ScriptReset();
        ScriptAnswer(IDOK);
        MessageBoxA(nullptr, c.text, "Names", MB_OK);
        std::string screen;
        for (int r = 0; r < 24; ++r) screen += ScriptRowText(r) + "\n";
        EXPECT_NE(screen.find(c.drawn), std::string::npos) << screen;
    }
}

TEST(MessageBoxTest, CaptionActionsWaitForTheirBoxWhilePlainAnswersGoInOrder) {
    ScriptReset();
    // Queued first, yet the box "First" passes over it and takes IDYES. "Overwrite" then takes
    // IDNO and leaves IDCANCEL for "Third".
    ScriptAnswerCaption("Overwrite", IDNO);
    ScriptAnswer(IDYES);
    ScriptAnswer(IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "a", "First", MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "b", "Overwrite", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "c", "Third", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_TRUE(ScriptUnscripted().empty());
}

TEST(MessageBoxTest, KeysAnswerABoxLikeAUser) {
    ScriptReset();
    // Keys are queued before the box exists, because MessageBoxA returns only when the box has
    // been answered.
    ScriptKeys("\t\r");  // from Yes to No, then Enter
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Keys", MB_YESNO), IDNO);
    ScriptKeys("\x1b");  // Escape: Cancel
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Keys", MB_YESNOCANCEL), IDCANCEL);
    ScriptKeys("\x1b");  // Escape in an OK box is OK
    EXPECT_EQ(MessageBoxA(nullptr, "Done", "Keys", MB_OK), IDOK);
    ScriptKeys("\r");  // Enter presses the default, the first button
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Keys", MB_OKCANCEL), IDOK);
    ScriptKeys("\x1b");  // Escape in a box without Cancel is No, as Ctrl-C is
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Keys", MB_YESNO), IDNO);
    ScriptKeys("\x1b");
    // Escape gives No whichever button is the default: Yes in the case above, No here.
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Keys", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_TRUE(ScriptUnscripted().empty());
}

// A dialog that asks a question from WM_INITDIALOG, as the run's prompts do.
bool ownerEnabledAfter = false;
INT_PTR CALLBACK AskingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            ShowWindow(dialog, SW_SHOW);
            // The box runs its own modal loop inside this call, so the next line sees the owner as
            // it is after the box has gone.
            MessageBoxA(dialog, "Sure?", "Ask", MB_YESNO);
            ownerEnabledAfter = IsWindowEnabled(dialog);
            EndDialog(dialog, 7);
            return TRUE;
        case WM_COMMAND: (void)wParam; return TRUE;
    }
    return FALSE;
}

TEST(MessageBoxTest, DisablesItsOwnerWhileUp) {
    ScriptReset();
    ScriptAnswer(IDYES);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(101), nullptr, AskingProc, 0), 7);
    ASSERT_EQ(ScriptBoxes().size(), 1u);
    // Noted while the box was up, since the test itself regains control only after the owner has
    // been enabled again.
    EXPECT_TRUE(ScriptBoxes()[0].ownerWasDisabled);
    EXPECT_TRUE(ownerEnabledAfter);
    // Without an owner nothing is disabled.
    MessageBoxA(nullptr, "x", "y", MB_OK);
    // The record still holds the first box, so this one is entry 1. It had no scripted answer and
    // closed through the fallback.
    EXPECT_FALSE(ScriptBoxes()[1].ownerWasDisabled);
}

// The modal loop delivers a posted message before queued input.
INT_PTR CALLBACK OrderProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        // Posted, so the first step runs from the modal loop and not inside WM_INITDIALOG.
        case WM_INITDIALOG: PostMessageA(dialog, WM_USER, 0, 0); return TRUE;
        case WM_USER: {
            events.push_back("step");
            // As a program's step does, let the user's input through, then
            // post the next step (at most ten), unless Cancel ended the dialog.
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            // A Cancel dispatched by the drain has already added "command 2" when the drain ends,
            // so no step is posted to an ended dialog. Otherwise the limit of ten entries breaks
            // the chain, so a Cancel that never arrives cannot keep the steps going forever.
            if (events.back() != "command 2" && events.size() < 10) PostMessageA(dialog, WM_USER, 0, 0);
            return TRUE;
        }
        case WM_COMMAND:
            events.push_back("command " + std::to_string(LOWORD(wParam)));
            // EndDialog only marks the dialog as ended; the step whose drain dispatched this
            // command still runs to the end of its case.
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
    }
    return FALSE;
}

TEST(ModalLoopTest, PostedMessagesComeBeforeInput) {
    ScriptReset();
    ScriptCountSteps(WM_USER);  // OrderProc's step
    events.clear();
    // Zero steps make the press due at once, so a modal loop that looked at input first would log
    // "command 2" before any "step". The id has to be that of the template opened below, as steps
    // are counted per template.
    ScriptCancelAfterSteps(IDD_PROGRESS, 0);  // wants to press Cancel at the first chance
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(101), nullptr, OrderProc, 0), IDCANCEL);
    // Fatal, since front() and back() need an entry to read.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), "step");
    EXPECT_EQ(events.back(), "command 2");
}

TEST(ModalLoopTest, CancelAfterStepsCountsTheSteps) {
    ScriptReset();
    ScriptCountSteps(WM_USER);  // OrderProc's step
    events.clear();
    // Step 1 brings the count to 1, finds no input and posts step 2. Dispatching that one brings
    // the count to 2, so its drain finds the Cancel and no third step is posted.
    ScriptCancelAfterSteps(IDD_PROGRESS, 2);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(101), nullptr, OrderProc, 0), IDCANCEL);
    // Pressed once the second step was dispatched: that step's drain lets it
    // through (uncounted steps would run all ten before a press).
    std::vector<std::string> expected{"step", "step", "command 2"};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(ScriptUnscripted().empty());  // the script pressed Cancel, not the fallback
}

// A loop of the program's own that asks IsDialogMessage first, as the
// extraction's draining does: the dialog manager's keys act once, whether
// IsDialogMessage takes them or, with no dialog named, the dispatch does.
struct DialogMessageCase {
    const char* name;
    int focus;  // the control focused before the key
    UINT message;
    WPARAM key;
    bool named;  // the loop names the dialog
    // What IsDialogMessageA returned for the key itself, not for other messages the loop meets.
    BOOL taken;
    std::vector<std::string> commands;
};
// Enter presses the focused button, or the default one when the focus is in the field. The
// character 27 is taken without a command, so an Escape that arrives as both WM_KEYDOWN and
// WM_CHAR cancels once. The last case is not taken, but its dispatch still yields the command.
const DialogMessageCase dialogMessageCases[] = {
    {"Escape", IDCANCEL, WM_KEYDOWN, VK_ESCAPE, true, TRUE, {"command 2"}},
    {"Enter on the focused Cancel", IDCANCEL, WM_KEYDOWN, VK_RETURN, true, TRUE, {"command 2"}},
    {"Enter in the field: the default button", IDC_INPUT_EDIT, WM_KEYDOWN, VK_RETURN, true, TRUE, {"command 1"}},
    {"Tab", IDOK, WM_KEYDOWN, VK_TAB, true, TRUE, {}},
    {"Escape's character", IDCANCEL, WM_CHAR, 27, true, TRUE, {}},
    {"a letter", IDCANCEL, WM_KEYDOWN, 'X', true, FALSE, {}},
    {"a key's release", IDCANCEL, WM_KEYUP, VK_ESCAPE, true, FALSE, {}},
    {"Escape, no dialog named", IDCANCEL, WM_KEYDOWN, VK_ESCAPE, false, FALSE, {"command 2"}},
};
// Faults are gathered as text inside the dialog procedure and compared with an empty list
// afterwards, so a failure prints the cases by name.
std::vector<std::string> dialogMessageFaults;

INT_PTR CALLBACK DialogMessageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        // The cases run from one posted message, once the modal loop is going, because DialogKeys
        // acts for the innermost running modal window.
        case WM_INITDIALOG: PostMessageA(dialog, WM_USER, 0, 0); return TRUE;
        case WM_USER:
            for (const DialogMessageCase& c : dialogMessageCases) {
                events.clear();
                HWND focus = GetDlgItem(dialog, c.focus);
                SetFocus(focus);
                PostMessageA(focus, c.message, c.key, 0);
                // Neither TRUE nor FALSE, so a key that never leaves the queue fails its case
                // whatever the case expects.
                BOOL taken = -1;
                MSG m;
                while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                    BOOL t = IsDialogMessageA(c.named ? dialog : nullptr, &m);
                    // The loop can also meet other messages, such as a WM_CHAR posted by
                    // TranslateMessage; they must not overwrite the key's result.
                    if (m.message == c.message && m.wParam == c.key) taken = t;
                    // A message that was taken has already acted; dispatching it as well could
                    // make the key act twice.
                    if (t) continue;
                    TranslateMessage(&m);
                    DispatchMessageA(&m);
                }
                if (taken != c.taken) dialogMessageFaults.push_back(std::string(c.name) + ": taken " + std::to_string(taken));
                if (events != c.commands)
                    dialogMessageFaults.push_back(std::string(c.name) + ": " + std::to_string(events.size()) + " commands");
                // Tab yields no command, so its effect shows only in the focus.
                if (c.key == VK_TAB && GetFocus() == focus) dialogMessageFaults.push_back("Tab kept the focus");
            }
            EndDialog(dialog, 9);
            return TRUE;
        // Unlike in OrderProc, a command is only logged and the dialog stays open, so that the
        // remaining cases can run.
        case WM_COMMAND: events.push_back("command " + std::to_string(LOWORD(wParam))); return TRUE;
    }
    return FALSE;
}

TEST(ModalLoopTest, IsDialogMessageTakesTheDialogKeysAndEachActsOnce) {
    ScriptReset();
    dialogMessageFaults.clear();
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_TEXT_INPUT), nullptr, DialogMessageProc, 0), 9);
    EXPECT_EQ(dialogMessageFaults, std::vector<std::string>{});
}

INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_USER: events.push_back("user " + std::to_string(wParam) + " " + std::to_string(lParam)); return TRUE;
        case WM_COMMAND: EndDialog(dialog, LOWORD(wParam)); return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK FilterProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        HWND a = GetDlgItem(dialog, IDC_INPUT_EDIT), b = GetDlgItem(dialog, IDOK);
        // The message for b lies between the two for a, so reading 1 and then 3 shows that the
        // window filter passes over it and keeps the order.
        PostMessageA(a, WM_USER + 1, 1, 0);
        PostMessageA(b, WM_USER + 1, 2, 0);
        PostMessageA(a, WM_USER + 1, 3, 0);
        MSG m;
        // The range 0, 0 sets no limit on the message number, so other messages of a are removed
        // here too, but not logged.
        while (PeekMessageA(&m, a, 0, 0, PM_REMOVE | PM_NOYIELD))
            if (m.message == WM_USER + 1) events.push_back("a " + std::to_string(m.wParam));
        // With no window and a narrow range, this takes what is left of WM_USER + 1, namely 2 for
        // b, and leaves messages with other numbers queued.
        while (PeekMessageA(&m, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE))
            events.push_back("rest " + std::to_string(m.wParam) + (m.hwnd == b ? " b" : " ?"));
        // PM_NOREMOVE leaves the message in the queue.
        PostMessageA(dialog, WM_USER + 2, 0, 0);
        EXPECT_TRUE(PeekMessageA(&m, dialog, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
        EXPECT_TRUE(PeekMessageA(&m, dialog, WM_USER + 2, WM_USER + 2, PM_REMOVE));
        // Nothing is left: the first peek neither removed the message nor added a copy of it.
        EXPECT_FALSE(PeekMessageA(&m, dialog, WM_USER + 2, WM_USER + 2, PM_REMOVE));
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

TEST(MessageQueueTest, PeekWithAWindowRemovesOnlyThatWindowsMessages) {
    ScriptReset();
    events.clear();
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(104), nullptr, FilterProc, 0), 1);
    std::vector<std::string> expected{"a 1", "a 3", "rest 2 b"};
    EXPECT_EQ(events, expected);
}

// The dialog's window procedure from before RedStatics took its place. It must be set before the
// exchange, since RedStatics passes messages on through it.
WNDPROC savedProc;
LRESULT CALLBACK RedStatics(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Made at the first colour request and kept, because the brush is used after this procedure
    // has returned and again at later repaints. It goes back to null on WM_DESTROY, so that a
    // later dialog makes its own.
    static HBRUSH brush;
    switch (message) {
        case WM_CTLCOLORSTATIC:
            // lParam is the control that asks and wParam its device context. Other statics go on
            // to the saved procedure and keep their usual colours.
            if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == IDC_INPUT_MESSAGE) {
                SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 0, 0));
                // This colours the cells behind the letters; the brush of the same colour fills
                // the rest of the control.
                SetBkColor(reinterpret_cast<HDC>(wParam), RGB(0, 255, 255));
                if (!brush) brush = CreateSolidBrush(RGB(0, 255, 255));
                return reinterpret_cast<LRESULT>(brush);
            }
            break;
        case WM_DESTROY:
            if (brush) DeleteObject(brush);
            brush = nullptr;
            break;
    }
    return CallWindowProcA(savedProc, window, message, wParam, lParam);
}

INT_PTR CALLBACK SubclassingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            savedProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(dialog, GWLP_WNDPROC));
            // The call returns the procedure it replaced, which must be the one just saved.
            EXPECT_EQ(SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RedStatics)),
                      reinterpret_cast<LONG_PTR>(savedProc));
            SetDlgItemTextA(dialog, IDC_INPUT_MESSAGE, "Coloured");
            SetWindowTextA(dialog, "Sub");
            return TRUE;
        case WM_COMMAND:
            events.push_back("command " + std::to_string(LOWORD(wParam)));
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
    }
    return FALSE;
}

// Returns the first row from the top that holds the text and stores its column in cells. When the
// text is absent it returns -1 and leaves *column unset, so callers check the row before they use
// the column.
int FindInGrid(const char* text, int* column) {
    for (int r = 0; r < 24; ++r) {
        std::string row = ScriptRowText(r);
        std::size_t at = row.find(text);
        if (at != std::string::npos) {
            // Column in cells: count UTF-8 lead bytes before it.
            int c = 0;
            // find gives a byte offset, but cells are looked up by column. In "│ OK" the word
            // starts at byte 4, because the frame character takes three bytes; leaving out the
            // continuation bytes (10xxxxxx) gives column 2.
            for (std::size_t i = 0; i < at; ++i)
                if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++c;
            *column = c;
            return r;
        }
    }
    return -1;
}

TEST(SubclassTest, ColoursComeFromTheProcedureInFrontAndTheRestPassesOn) {
    ScriptReset();
    events.clear();
    ScriptType("x", IDOK);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(104), nullptr, SubclassingProc, 0), IDOK);
    // WM_COMMAND went through the procedure in front to the dialog's own.
    EXPECT_EQ(events, std::vector<std::string>{"command 1"});
    int column;
    int row = FindInGrid("Coloured", &column);
    ASSERT_GE(row, 0);
    ScriptCell cell = ScriptCellAt(column, row);
    EXPECT_EQ(cell.foreground, RGB(255, 0, 0));
    EXPECT_EQ(cell.background, RGB(0, 255, 255));
    // The rest of the static is filled with the returned brush too.
    EXPECT_EQ(ScriptCellAt(column, row + 1).background, RGB(0, 255, 255));
    // The OK button is a button: its colours are not the static's.
    int okColumn;
    int okRow = FindInGrid("OK", &okColumn);
    ASSERT_GE(okRow, 0);
    EXPECT_NE(ScriptCellAt(okColumn, okRow).foreground, RGB(255, 0, 0));
    // Zero depends on WM_DESTROY reaching RedStatics, which deletes its brush there.
    EXPECT_EQ(ScriptLiveBrushes(), 0);
    EXPECT_EQ(ScriptLiveDeviceContexts(), 0);
    // The template's caption comes first, then the one set in WM_INITDIALOG. The record goes by
    // template id, so it can be read after the dialog has gone.
    EXPECT_EQ(ScriptDialogCaptions(104), (std::vector<std::string>{"Generic Text Input Box", "Sub"}));
    EXPECT_EQ(ScriptControlTexts(104, IDC_INPUT_MESSAGE), std::vector<std::string>{"Coloured"});
}

TEST(WindowTest, MissingTemplatesAndStaleHandles) {
    ScriptReset();
    // Neither an unknown id nor a string name yields a window, so the result is -1 and
    // RecordingProc has nothing to handle.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(999), nullptr, RecordingProc, 0), -1);
    EXPECT_EQ(DialogBoxParamA(nullptr, "NAMED", nullptr, RecordingProc, 0), -1);
    // A made-up value that names no window; the calls must report this with FALSE or 0 instead of
    // using it as a pointer.
    HWND stale = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x12340));
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_EQ(SendMessageA(stale, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(stale, WM_USER, 0, 0));
    // Metrics are in pixels: with cells of 8 by 16 pixels, 80 by 24 cells give 640 by 384, and 100
    // columns give 800.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 80 * ScriptCellWidth());
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 24 * ScriptCellHeight());
    ScriptReset(100, 30);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 100 * ScriptCellWidth());
}

TEST(WindowTest, IconsAndClassFields) {
    ScriptReset();
    EXPECT_NE(LoadIconA(nullptr, MAKEINTRESOURCE(IDI_SFX)), nullptr);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCE(55)), nullptr);
}

}  // namespace

namespace {

int paintsSeen = 0;

INT_PTR CALLBACK ManyTextsProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            // Shown before the texts change, so that the changes happen to a visible dialog and
            // can call for painting.
            ShowWindow(dialog, SW_SHOW);
            for (int i = 0; i < 50; ++i)
                SetDlgItemTextA(dialog, IDC_FILE_PATH, ("C:\\OUT\\FILE" + std::to_string(i) + ".TXT").c_str());
            PostMessageA(dialog, WM_USER, 0, 0);
            return TRUE;
        // Only counted; FALSE leaves the painting itself to the default handling.
        case WM_PAINT: ++paintsSeen; return FALSE;
        case WM_USER:
            // UpdateWindow sends WM_PAINT at once if something is marked for painting, so a paint
            // that is due gets counted before the dialog ends.
            UpdateWindow(dialog);
            EndDialog(dialog, 7);
            return TRUE;
    }
    return FALSE;
}

}  // namespace

// Line mode tells the texts and keeps nothing of them, and nothing is
// painted; the scripted front-end records the same run.
TEST(LineModeTest, KeepsNoRecordAndPaintsNothing) {
    ScriptReset();
    // Must follow ScriptReset, which installs the scripted front-end that this one replaces.
    ws::SetFrontend(ws::MakeLineFrontend());
    paintsSeen = 0;
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(101), nullptr, ManyTextsProc, 0), 7);
    EXPECT_TRUE(ws::TheRecord().controlTexts.empty());
    EXPECT_TRUE(ws::TheRecord().captions.empty());
    EXPECT_EQ(paintsSeen, 0);

    // Puts the scripted front-end back, so the same dialog now runs with a record and painted
    // cells.
    ScriptReset();
    paintsSeen = 0;
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(101), nullptr, ManyTextsProc, 0), 7);
    // One entry for each SetDlgItemTextA call, FILE0 to FILE49. The number of paints is left open,
    // since one WM_PAINT can cover several changes.
    EXPECT_EQ(ScriptControlTexts(101, IDC_FILE_PATH).size(), 50u);
    EXPECT_GT(paintsSeen, 0);
}
