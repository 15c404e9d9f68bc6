// Dialogs from the template data: layout, the edit field, painting of bars.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/hooks/scripted.h"
#include "platform/winapi.h"
#include "platform/resource_templates.h"
#include "ui/progress_dialog.h"
#include "ui/resource_ids.h"

namespace {

// Every control sits where its template puts it: each edge less than a cell
// from the template's own, converted at 4 x 11 dialog units a cell; a control
// inside a frame stays inside it; all is on the screen; texts, buttons, edit
// fields and bars never share a cell.
void CheckLayout(HWND dialog, int templateId) {
    const DialogTemplate* t = FindDialogTemplate(templateId);
    ASSERT_NE(t, nullptr);
    RECT window, client;
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    const int cw = ScriptCellWidth(), ch = ScriptCellHeight();
    EXPECT_LE(std::abs(client.right - t->cx * cw / 4), cw);
    EXPECT_LE(std::abs(client.bottom - t->cy * ch / 11), ch);
    EXPECT_GE(window.left, 0);
    EXPECT_GE(window.top, 0);
    EXPECT_LE(window.right, 80 * cw);
    EXPECT_LE(window.bottom, 24 * ch);
    int originX = window.left + cw, originY = window.top + ch;  // frame and caption
    std::set<std::pair<int, int>> textCells;
    for (int i = 0; i < t->controlCount; ++i) {
        const DialogControlTemplate& c = t->controls[i];
        SCOPED_TRACE(testing::Message() << "control " << i << " id " << c.id);
        RECT r;
        bool frame = std::string(c.windowClass) == "STATIC" && (c.style & 0x1F) == SS_BLACKFRAME;
        if (c.id == -1) continue;  // frames share an id and cannot be looked up
        HWND control = GetDlgItem(dialog, c.id);
        ASSERT_NE(control, nullptr);
        GetWindowRect(control, &r);
        r = RECT{r.left - originX, r.top - originY, r.right - originX, r.bottom - originY};
        EXPECT_LT(std::abs(r.left - c.x * cw / 4), cw);
        EXPECT_LT(std::abs(r.right - (c.x + c.cx) * cw / 4), cw);
        EXPECT_LT(std::abs(r.top - c.y * ch / 11), ch);
        EXPECT_LT(std::abs(std::max<LONG>(r.bottom, r.top + ch) - std::max((c.y + c.cy) * ch / 11, int(r.top) + ch)),
                  ch);
        if (IsWindowVisible(dialog)) {
            EXPECT_TRUE(IsWindowVisible(control));
        }
        if (frame) continue;
        for (int y = r.top; y < r.bottom; y += ch)
            for (int x = r.left; x < r.right; x += cw) {
                bool fresh = textCells.insert({x / cw, y / ch}).second;
                EXPECT_TRUE(fresh) << "cell " << x / cw << "," << y / ch;
            }
    }
}

int PaintedPercent = 0;
RECT fileBarRect;

INT_PTR CALLBACK ProgressProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemTextA(dialog, IDC_DESCRIPTION, "An archive of test files");
            SetDlgItemTextA(dialog, IDC_FILE_PATH, "C:\\OUT\\README.TXT");
            SetDlgItemTextA(dialog, IDC_CREDIT, "made by sfxkit");
            ShowWindow(dialog, SW_SHOW);
            PostMessageA(dialog, WM_USER, 0, 0);
            return TRUE;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(dialog, &ps);
            EndPaint(dialog, &ps);
        }
            PaintProgressBar(GetDlgItem(dialog, IDC_FILE_BAR), PaintedPercent);
            PaintProgressBar(GetDlgItem(dialog, IDC_TOTAL_BAR), 100);
            return FALSE;
        case WM_USER:
            CheckLayout(dialog, IDD_PROGRESS);
            GetWindowRect(GetDlgItem(dialog, IDC_FILE_BAR), &fileBarRect);
            return TRUE;
        case WM_COMMAND: EndDialog(dialog, 2); return TRUE;
    }
    return FALSE;
}

TEST(ProgressDialogTest, LaidOutFromTheTemplateWithEveryControlVisible) {
    ScriptReset();
    PaintedPercent = 50;
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_PROGRESS), nullptr, ProgressProc, 0), 2);
    std::string screen;
    for (int r = 0; r < 24; ++r) screen += ScriptRowText(r) + "\n";
    for (const char* text : {"Processing File:", "C:\\OUT\\README.TXT", "An archive of test files", "Percent Complete",
                             "Cancel", "made by sfxkit"})
        EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    EXPECT_EQ(ScriptUnscripted(), std::vector<std::string>{"Self Extracting EXE"});
}

// The lines of a single-line frame by their arms: up, down, left, right.
unsigned Arms(char32_t ch) {
    switch (ch) {
        case U'─': return 12;
        case U'│': return 3;
        case U'┌': return 10;
        case U'┐': return 6;
        case U'└': return 9;
        case U'┘': return 5;
        case U'├': return 11;
        case U'┤': return 7;
        case U'┬': return 14;
        case U'┴': return 13;
        case U'┼': return 15;
    }
    return 0;
}

// Every frame of the progress dialog shows as a closed outline: no line ends
// in the open (frames that share a row join there), and each text of the
// file area, the description and the archive bar has a line on all four
// sides of it.
TEST(ProgressDialogTest, FramesAreClosedOutlinesAroundTheirTexts) {
    ScriptReset();
    PaintedPercent = 50;
    static HWND shown;
    shown = nullptr;
    struct Rects {
        RECT client;
        RECT text[5];
    };
    static Rects rects;
    static const int ids[5] = {IDC_PROCESSING_LABEL, IDC_FILE_PATH, IDC_FILE_COMMENT, IDC_DESCRIPTION,
                               IDC_PERCENT_LABEL};
    auto proc = [](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        if (message == WM_INITDIALOG) SetDlgItemTextA(dialog, IDC_FILE_COMMENT, "a comment");
        if (message == WM_USER) {
            shown = dialog;
            RECT w;
            GetWindowRect(dialog, &w);
            const int cw = ScriptCellWidth(), ch = ScriptCellHeight();
            RECT client;
            GetClientRect(dialog, &client);
            rects.client = RECT{w.left / cw + 1, w.top / ch + 1, w.left / cw + 1 + client.right / cw,
                                w.top / ch + 1 + client.bottom / ch};
            for (int i = 0; i < 5; ++i) {
                RECT r;
                GetWindowRect(GetDlgItem(dialog, ids[i]), &r);
                rects.text[i] = RECT{r.left / cw, r.top / ch, r.right / cw, r.bottom / ch};
            }
        }
        return ProgressProc(dialog, message, wParam, lParam);
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_PROGRESS), nullptr, proc, 0), 2);
    ASSERT_NE(shown, nullptr);
    std::string screen;
    for (int r = 0; r < 24; ++r) screen += ScriptRowText(r) + "\n";
    SCOPED_TRACE(screen);
    const RECT& c = rects.client;
    const struct {
        unsigned arm, opposite;
        int dx, dy;
    } arms[] = {{1, 2, 0, -1}, {2, 1, 0, 1}, {4, 8, -1, 0}, {8, 4, 1, 0}};
    int lines = 0;
    for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x) {
            unsigned here = Arms(ScriptCellAt(x, y).ch);
            lines += here != 0;
            for (const auto& a : arms) {
                if (here & a.arm) {
                    EXPECT_TRUE(Arms(ScriptCellAt(x + a.dx, y + a.dy).ch) & a.opposite)
                        << "line at " << x - c.left << "," << y - c.top << " ends in the open";
                }
            }
        }
    EXPECT_GT(lines, 4 * 77);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(ids[i]);
        const RECT& t = rects.text[i];
        // The first line met going out from the text's middle, each way.
        auto met = [&](int x, int y, int dx, int dy) {
            for (x += dx, y += dy; x >= c.left && x < c.right && y >= c.top && y < c.bottom; x += dx, y += dy)
                if (unsigned a = Arms(ScriptCellAt(x, y).ch)) return a;
            return 0u;
        };
        int mx = (t.left + t.right) / 2, my = (t.top + t.bottom - 1) / 2;
        EXPECT_TRUE(met(mx, t.top, 0, -1) & 12) << "above";
        EXPECT_TRUE(met(mx, t.bottom - 1, 0, 1) & 12) << "below";
        EXPECT_TRUE(met(t.left, my, -1, 0) & 3) << "left";
        EXPECT_TRUE(met(t.right - 1, my, 1, 0) & 3) << "right";
    }
}

// A cell shows the colour at its centre; the right edge of a fill that ends
// inside a cell shows as a block of that many eighths.
TEST(ProgressDialogTest, BarsFillTheirInnerWidthInEighthsWithTheFigureOnTop) {
    const struct {
        int percent;
        int blueCells;
        char32_t partial;
    } cases[] = {{0, 0, U' '}, {50, 34, U' '}, {25, 17, U'▏'}, {33, 22, U'▌'}, {100, 67, U'▊'}, {150, 68, U' '}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        ScriptReset();
        PaintedPercent = c.percent;
        DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_PROGRESS), nullptr, ProgressProc, 0);
        const int cw = ScriptCellWidth();
        // The bar's inner rectangle starts 2 pixels into its first cell, so that
        // cell is blue (its centre is inside); 540 pixels wide on 68 cells.
        int row = fileBarRect.top / ScriptCellHeight();
        int first = fileBarRect.left / cw;
        ASSERT_EQ(fileBarRect.right - fileBarRect.left, 68 * cw);
        int blue = 0;
        for (int x = first - 2; x < first + 70; ++x)
            if (ScriptCellAt(x, row).background == RGB(0, 0, 255)) {
                EXPECT_GE(x, first);
                ++blue;
            }
        EXPECT_EQ(blue, c.blueCells);
        for (int x = first; x < first + c.blueCells; ++x) EXPECT_EQ(ScriptCellAt(x, row).background, RGB(0, 0, 255));
        if (c.partial != U' ') {
            ScriptCell p = ScriptCellAt(first + c.blueCells, row);
            EXPECT_EQ(p.ch, c.partial);
            EXPECT_EQ(p.foreground, RGB(0, 0, 255));
            EXPECT_EQ(p.background, RGB(192, 192, 192));
        }
        // The figure is centred over the inner width, in yellow, on the top row.
        std::string figure = std::to_string(c.percent) + "%";
        int at = first + (68 - static_cast<int>(figure.size())) / 2;
        for (std::size_t i = 0; i < figure.size(); ++i) {
            ScriptCell cell = ScriptCellAt(at + static_cast<int>(i), row);
            EXPECT_EQ(cell.ch, static_cast<char32_t>(figure[i])) << ScriptRowText(row);
            EXPECT_EQ(cell.foreground, RGB(255, 255, 0));
        }
    }
}

// The text input box, as the system's own procedure drives it.
const char* inputText = "";
bool inputMasked = false;
char answer[2304];
INT_PTR CALLBACK InputProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowTextA(dialog, "Password");
            SetDlgItemTextA(dialog, IDC_INPUT_MESSAGE, "Enter the password:");
            SetDlgItemTextA(dialog, IDC_INPUT_EDIT, inputText);
            if (inputMasked) SendDlgItemMessageA(dialog, IDC_INPUT_EDIT, EM_SETPASSWORDCHAR, '*', 0);
            SendDlgItemMessageA(dialog, IDC_INPUT_EDIT, EM_LIMITTEXT, 20, 0);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                GetDlgItemTextA(dialog, IDC_INPUT_EDIT, answer, sizeof answer);
                EndDialog(dialog, 1);
            } else if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 2);
            }
            return FALSE;
    }
    return FALSE;
}

TEST(TextInputTest, LaidOutFromTheTemplate) {
    ScriptReset();
    inputText = "";
    inputMasked = false;
    static bool checked = false;
    checked = false;
    ScriptKeys("\r");
    struct Local {
        static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == WM_INITDIALOG) PostMessageA(dialog, WM_USER + 5, 0, 0);
            if (message == WM_USER + 5) {
                CheckLayout(dialog, IDD_TEXT_INPUT);
                // The first tab stop, the edit field, has the focus.
                EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_INPUT_EDIT));
                checked = true;
            }
            return InputProc(dialog, message, wParam, lParam);
        }
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_TEXT_INPUT), nullptr, Local::Proc, 0), 1);
    EXPECT_TRUE(checked);
}

TEST(TextInputTest, EditFieldKeysLimitAndMasking) {
    const struct {
        const char* initial;
        bool masked;
        const char* keys;
        int result;
        const char* text;
    } cases[] = {
        {"", false, "abc\r", 1, "abc"},
        {"old", false, "new\r", 1, "new"},                                       // typing replaces the selected text
        {"old", false, "\x1b[Dx\r", 1, "xold"},                                  // left first: caret at the start
        {"", false, "abcd\x1b[D\x1b[D\x7f\r", 1, "acd"},                         // backspace before the caret
        {"", false, "abcd\x1b[H\x1b[3~\x1b[F!\r", 1, "bcd!"},                    // home, delete, end
        {"", false, "abcdefghijklmnopqrstuvwxyz\r", 1, "abcdefghijklmnopqrst"},  // limit 20
        {"", true, "secret|\r", 1, "secret"},      // | : the screen is painted between the two
        {"keep", false, "typed\x1b", 2, nullptr},  // Escape is Cancel
        {"", false, "a\t\t\r", 2, nullptr},        // tab to OK, tab to Cancel, Enter presses it
        {"", false, "a\x1b[Z\r", 2, nullptr},      // shift-tab from the edit wraps to Cancel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ScriptReset();
        inputText = c.initial;
        inputMasked = c.masked;
        answer[0] = '\0';
        std::string keys = c.keys;
        std::size_t bar = keys.find('|');
        ScriptKeys(keys.substr(0, bar).c_str());
        if (bar != std::string::npos) ScriptKeys(keys.substr(bar + 1).c_str());
        EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_TEXT_INPUT), nullptr, InputProc, 0), c.result);
        if (c.text) {
            EXPECT_STREQ(answer, c.text);
        }
        ASSERT_EQ(ScriptInputs().size(), 1u);
        EXPECT_EQ(ScriptInputs()[0].caption, "Password");
        EXPECT_EQ(ScriptInputs()[0].message, "Enter the password:");
        EXPECT_EQ(ScriptInputs()[0].initialText, c.initial);
        EXPECT_EQ(ScriptInputs()[0].masked, c.masked);
        EXPECT_EQ(ScriptInputs()[0].button, c.result);
        // A masked field never shows what was typed.
        if (c.masked) {
            std::string screen;
            for (int r = 0; r < 24; ++r) screen += ScriptRowText(r);
            EXPECT_EQ(screen.find("secret"), std::string::npos);
            EXPECT_NE(screen.find("******"), std::string::npos);
        }
    }
}

// Typed text is UTF-8, a character's bytes one key message each: a
// character is one character of the field for every key, and the byte limit
// never cuts one in half. The field converts to the DOS character set.
TEST(TextInputTest, EditFieldTakesUtf8CharactersWhole) {
    const struct {
        const char* initial;
        const char* keys;
        const char* text;
    } cases[] = {
        {"", "s\xC3\xA9" "cret pw\r", "s\xC3\xA9" "cret pw"},
        {"", "a\xC3\xA9\x7f\r", "a"},                                      // backspace: the whole é
        {"", "a\xC3\xA9" "b\x1b[D\x1b[D\x7f\r", "\xC3\xA9" "b"},           // left twice passes b and é
        {"", "\xC3\xA9" "a\x1b[H\x1b[3~\r", "a"},                            // delete: the whole é
        {"", "\xE2\x82\xAC\xC3\xA9\x1b[D!\r", "?!\xC3\xA9"},             // € has no DOS form
        {"", "\xC3\x80\xCE\xB1\xE4\xB8\xAD\r", "A\xCE\xB1?"},            // À plain, α kept, 中 none
        {"", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\r",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},  // limit 20 bytes
        {"", "abcdefghijklmnopqrs\xC3\xA9\r", "abcdefghijklmnopqrs"},       // é would pass it: not taken
        {"", "\xA9x\xC3y\xC2\x85z\xC3\r", "xyz"},  // stray, cut short, a C1 control: dropped
        {"caf\xC3\xA9", "\x1b[F\x7f\r", "caf"},     // a UTF-8 text set by the program
        {"caf\xE9", "\x1b[F\x7f\r", "caf"},          // a text that is not UTF-8: its bytes
        {"caf\xC3\xA9", "\x1b[F\x1b[D\x1b[D\x1b[3~\r", "ca\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
        ScriptReset();
        inputText = c.initial;
        inputMasked = false;
        answer[0] = '\0';
        ScriptKeys(c.keys);
        EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_TEXT_INPUT), nullptr, InputProc, 0), 1);
        EXPECT_EQ(std::string(answer), c.text);
    }
}

// A masked field shows one asterisk per character, not per byte.
TEST(TextInputTest, MaskedUtf8ShowsOneAsteriskPerCharacter) {
    ScriptReset();
    inputText = "";
    inputMasked = true;
    ScriptKeys("s\xC3\xA9" "cr\xC3\xA9t");  // 6 characters, 8 bytes
    ScriptKeys("\r");
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_TEXT_INPUT), nullptr, InputProc, 0), 1);
    EXPECT_STREQ(answer, "s\xC3\xA9" "cr\xC3\xA9t");
    std::string screen;
    for (int r = 0; r < 24; ++r) screen += ScriptRowText(r) + "\n";
    EXPECT_NE(screen.find(" ****** "), std::string::npos) << screen;
    EXPECT_EQ(screen.find("*******"), std::string::npos) << screen;
}

// The caret and the scroll count characters: a long UTF-8 text keeps its
// end in view, the caret in the cell after it.
TEST(TextInputTest, LongUtf8TextScrollsByCharacters) {
    ScriptReset();
    inputText = "";
    inputMasked = false;
    static int caretColumn = -1, endColumn = -1;
    caretColumn = endColumn = -1;
    struct Local {
        static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
            INT_PTR r = InputProc(dialog, message, wParam, lParam);
            if (message == WM_INITDIALOG) SendDlgItemMessageA(dialog, IDC_INPUT_EDIT, EM_LIMITTEXT, 0, 0);
            if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
                ScriptPaint();
                RECT edit;
                GetWindowRect(GetDlgItem(dialog, IDC_INPUT_EDIT), &edit);
                int row = edit.top / ScriptCellHeight();
                std::u32string cells;
                for (int x = 0; x < 80; ++x) cells += ScriptCellAt(x, row).ch;
                std::size_t end = cells.find(U"END");
                if (end != std::u32string::npos) endColumn = static_cast<int>(end) + 3;
                caretColumn = (edit.right / ScriptCellWidth()) - 1;
            }
            return r;
        }
    };
    std::string e = "\xC3\xA9";
    std::string longText = "START";
    for (int i = 0; i < 50; ++i) longText += e;
    longText += "END";
    ScriptKeys(longText.c_str());
    ScriptKeys("\r");
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_TEXT_INPUT), nullptr, Local::Proc, 0), 1);
    EXPECT_EQ(std::string(answer), longText);
    std::string screen;
    for (int r = 0; r < 24; ++r) screen += ScriptRowText(r) + "\n";
    EXPECT_NE(screen.find(e + e + e + "END"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("START"), std::string::npos) << screen;
    // The text ends one cell before the field's last: the caret's cell.
    EXPECT_EQ(endColumn, caretColumn) << screen;
}

TEST(TextInputTest, LongTextScrollsToKeepTheCaretInView) {
    ScriptReset();
    inputText = "";
    inputMasked = false;
    // No limit this time: a text longer than the field's cells.
    struct Local {
        static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
            INT_PTR r = InputProc(dialog, message, wParam, lParam);
            if (message == WM_INITDIALOG) SendDlgItemMessageA(dialog, IDC_INPUT_EDIT, EM_LIMITTEXT, 0, 0);
            return r;
        }
    };
    std::string longText = "START" + std::string(50, 'm') + "END";
    ScriptKeys(longText.c_str());
    ScriptKeys("\r");
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_TEXT_INPUT), nullptr, Local::Proc, 0), 1);
    EXPECT_EQ(std::string(answer), longText);
    // The end of the text is in view, its start scrolled away.
    std::string screen;
    for (int r = 0; r < 24; ++r) screen += ScriptRowText(r) + "\n";
    EXPECT_NE(screen.find("mmmmEND"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("START"), std::string::npos) << screen;
}

TEST(TextInputTest, TypedTextAndUnscriptedCancel) {
    ScriptReset();
    inputText = "C:\\";
    inputMasked = false;
    ScriptType("D:\\TARGET", IDOK);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_TEXT_INPUT), nullptr, InputProc, 0), 1);
    EXPECT_STREQ(answer, "D:\\TARGET");
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_TEXT_INPUT), nullptr, InputProc, 0), 2);
    EXPECT_EQ(ScriptUnscripted(), std::vector<std::string>{"Password"});
}

}  // namespace

namespace {

// Dialog 105, the licence: laid out from its template within 80 x 24, its
// text box the first tab stop, then "I Agree" and "Cancel"; no default
// button (DM_GETDEFID has none).
TEST(LicenseDialogTest, LaidOutFromTheTemplateWithNoDefaultButton) {
    ScriptReset();
    static bool checked = false;
    checked = false;
    struct Local {
        static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM, LPARAM) {
            if (message == WM_INITDIALOG) {
                ShowWindow(dialog, SW_SHOW);
                PostMessageA(dialog, WM_USER + 5, 0, 0);
                return TRUE;
            }
            if (message == WM_USER + 5) {
                CheckLayout(dialog, IDD_LICENSE);
                EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_LICENSE_TEXT));
                EXPECT_NE(HIWORD(SendMessageA(dialog, DM_GETDEFID, 0, 0)), DC_HASDEFID);
                std::vector<int> order;
                for (int i = 0; i < 3; ++i) {
                    order.push_back(GetDlgCtrlID(GetFocus()));
                    MSG tab{GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
                    EXPECT_TRUE(IsDialogMessageA(dialog, &tab));
                }
                EXPECT_EQ(order, (std::vector<int>{IDC_LICENSE_TEXT, IDC_LICENSE_AGREE, IDCANCEL}));
                checked = true;
                EndDialog(dialog, 3);
                return TRUE;
            }
            return FALSE;
        }
    };
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_LICENSE), nullptr, Local::Proc, 0), 3);
    EXPECT_TRUE(checked);
}

}  // namespace
