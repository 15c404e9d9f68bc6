// The progress dialog's look on the scripted front-end's grid of cells:
// bars, static colours, placement.
#include "ui/progress_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/posix/hooks/layer.h"
#include "platform/posix/hooks/scripted.h"
#include "run/extract_run.h"
#include "ui/resource_ids.h"

namespace {

// Opens the real progress dialog on a scripted screen and reads back the character cells to check
// what the painting code left there. WithDialog resets the script and the shared extractRun,
// stores the test's function in look and runs the modal dialog; LookProc then connects the window
// to extractRun and calls the function. Checks that need the live window run inside that function,
// while results copied to the test's locals can be compared after the dialog has closed. The
// colours below repeat those in the painting code and must change with them.
const COLORREF kGrey = RGB(192, 192, 192);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kYellow = RGB(255, 255, 0);

// Runs dialog 101 with a procedure of the test's own; `look` runs inside
// WM_INITDIALOG with the dialog shown and painted, then the dialog ends.
std::function<void(HWND)> look;

// Handles WM_INITDIALOG alone. Since WM_PAINT is left to the default handling, PaintExtractDialog
// runs only where a test calls it.
INT_PTR CALLBACK LookProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    // Saved before the next line replaces it, because DialogColourProc forwards to savedDialogProc
    // whatever it does not handle itself.
    extractRun.savedDialogProc = (WNDPROC)GetWindowLongPtr(dialog, GWLP_WNDPROC);
    SetWindowLongPtr(dialog, GWLP_WNDPROC, (LONG_PTR)DialogColourProc);
    // PaintExtractDialog finds the bars through these two handles, so they are set before look can
    // call it.
    extractRun.fileBar = GetDlgItem(dialog, IDC_FILE_BAR);
    extractRun.totalBar = GetDlgItem(dialog, IDC_TOTAL_BAR);
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    // Works off what showing the window has queued, so that look starts from a settled screen.
    DrainMessages(dialog);
    look(dialog);
    // Takes DialogColourProc out again once look is done; later messages go straight to the
    // dialog's own procedure.
    SetWindowLongPtr(dialog, GWLP_WNDPROC, (LONG_PTR)extractRun.savedDialogProc);
    EndDialog(dialog, 1);
    return TRUE;
}

// DialogBox returns only after EndDialog, so a function that captures the test's locals by
// reference runs while they still exist.
void WithDialog(std::function<void(HWND)> f) {
    ScriptReset();
    // Clears the percentages and window handles of the previous dialog. A test that wants its own
    // values in extractRun must therefore set them inside its function, not before this call.
    extractRun = ExtractRun{};
    look = std::move(f);
    DialogBox(LayerInstance(), MAKEINTRESOURCE(IDD_PROGRESS), nullptr, LookProc);
}

struct Cells {
    int left, top, right, bottom;  // cells covered by the window, right/bottom exclusive
};
// Rounds the left and top down and the right and bottom up, so a cell the window covers only in
// part is counted. With cells 8 pixels wide, a window from 10 to 20 gives 10 / 8 = 1 and (20 + 7)
// / 8 = 3, that is cells 1 and 2.
Cells CellsOf(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    int w = ScriptCellWidth(), h = ScriptCellHeight();
    return {static_cast<int>(r.left / w), static_cast<int>(r.top / h), static_cast<int>((r.right + w - 1) / w),
            static_cast<int>((r.bottom + h - 1) / h)};
}

// Blue cells of the bar, and the text written over it.
struct BarLook {
    int blue = 0;
    int grey = 0;
    std::string text;
    bool textYellow = true;
};
// Reads the cells row by row, so the digits come out in reading order. Cells under the figure
// still count as blue or grey, since the text is drawn transparently and keeps the bar's
// background.
BarLook LookAtBar(HWND bar) {
    Cells c = CellsOf(bar);
    BarLook look;
    for (int row = c.top; row < c.bottom; ++row) {
        for (int col = c.left; col < c.right; ++col) {
            ScriptCell cell = ScriptCellAt(col, row);
            if (cell.background == kBlue) ++look.blue;
            if (cell.background == kGrey) ++look.grey;
            if ((cell.ch >= '0' && cell.ch <= '9') || cell.ch == '%') {
                look.text += static_cast<char>(cell.ch);
                // One cell of another colour is enough to clear the flag. With no digits at all it
                // stays true, so it says something only together with a check of the text.
                if (cell.foreground != kYellow) look.textYellow = false;
            }
        }
    }
    return look;
}

TEST(ProgressBar, FillFollowsThePercentAndIsCutAtTheControl) {
    struct Case {
        short percent;
        BarLook look;
    } cases[] = {{0, {}}, {50, {}}, {100, {}}, {130, {}}};
    int innerCells = 0;
    for (Case& c : cases) {
        // Each percentage gets a fresh dialog, so no blue from the case before can be left in the
        // bar.
        WithDialog([&](HWND) {
            PaintProgressBar(extractRun.fileBar, c.percent);
            c.look = LookAtBar(extractRun.fileBar);
            Cells cells = CellsOf(extractRun.fileBar);
            // The width of the whole control in cells, not of the area inside its frame.
            innerCells = cells.right - cells.left;
        });
    }
    // On a very narrow bar the tolerance of 3 cells used below would prove nothing.
    ASSERT_GT(innerCells, 10);
    EXPECT_EQ(cases[0].look.blue, 0);
    EXPECT_GT(cases[0].look.grey, 0);
    EXPECT_EQ(cases[0].look.text, "0%");
    EXPECT_EQ(cases[1].look.text, "50%");
    EXPECT_EQ(cases[2].look.text, "100%");
    EXPECT_EQ(cases[3].look.text, "130%");
    for (const Case& c : cases) EXPECT_TRUE(c.look.textYellow) << c.percent;
    // Half the bar at 50; the whole inner width at 100; above 100 no more
    // than the control holds.
    EXPECT_GT(cases[2].look.blue, 0);
    // The tolerance covers cells filled in part. With 8-pixel cells and 540 pixels inside the
    // frame, 50 percent ends exactly after 34 cells, while 100 percent ends at 67 and three
    // quarters and shows 67 blue ones: 68 against 67 in a row.
    EXPECT_NEAR(cases[1].look.blue * 2.0, cases[2].look.blue, 3.0);
    EXPECT_GE(cases[3].look.blue, cases[2].look.blue);
    // At 130 percent the computed fill is wider than the control, and drawing is clipped to the
    // window. The limit allows two rows of cells.
    EXPECT_LE(cases[3].look.blue, innerCells * 2);
}

// A repaint draws both bars with the last percentages, over the grey face
// (which the 3-D controls would own instead).
TEST(ProgressDialog, RepaintShowsTheLastPercentages) {
    BarLook file, total;
    ScriptCell face{};
    WithDialog([&](HWND dialog) {
        extractRun.filePercent = 40;
        extractRun.totalPercent = 70;
        // Marks the whole dialog for painting. PaintExtractDialog fills only the rectangle
        // BeginPaint reports, which would be empty after the painting already done.
        InvalidateRect(dialog, nullptr, TRUE);
        PaintExtractDialog(dialog);
        file = LookAtBar(extractRun.fileBar);
        total = LookAtBar(extractRun.totalBar);
        Cells c = CellsOf(dialog);
        // A cell at the lower left, below both bars, where the dialog's own face shows.
        face = ScriptCellAt(c.left + 2, c.bottom - 3);
    });
    EXPECT_EQ(file.text, "40%");
    EXPECT_EQ(total.text, "70%");
    // Both bars are equally wide in the template, so their blue cells can be compared directly.
    EXPECT_GT(total.blue, file.blue);
    EXPECT_EQ(face.background, kGrey);
}

// The last two entries are labels for which ColourStatic picks no text colour: they keep the
// default black but still get the grey background.
TEST(ProgressDialog, StaticTextsAreColouredByControl) {
    struct Expect {
        int id;
        const char* text;
        COLORREF colour;
    } expects[] = {
        {IDC_DESCRIPTION, "DESCRIPTION", RGB(255, 0, 0)},
        {IDC_FILE_PATH, "C:\\PATH", RGB(192, 0, 192)},
        {IDC_FILE_COMMENT, "COMMENT", RGB(0, 0, 255)},
        {IDC_CREDIT, "CREDIT", RGB(255, 0, 255)},
        {IDC_PROCESSING_LABEL, "Processing File:", RGB(0, 0, 0)},
        {IDC_PERCENT_LABEL, "Percent Complete", RGB(0, 0, 0)},
    };
    WithDialog([&](HWND dialog) {
        // The two labels bring their text from the template; the other controls are empty there
        // and need one to be found by.
        for (const Expect& e : expects)
            if (e.id != IDC_PROCESSING_LABEL && e.id != IDC_PERCENT_LABEL) SetDlgItemText(dialog, e.id, e.text);
        UpdateWindow(dialog);
        DrainMessages(dialog);
        for (const Expect& e : expects) {
            Cells c = CellsOf(GetDlgItem(dialog, e.id));
            bool found = false;
            for (int row = c.top; row < c.bottom && !found; ++row) {
                for (int col = c.left; col < c.right; ++col) {
                    ScriptCell cell = ScriptCellAt(col, row);
                    // The first letter is enough to locate the text, wherever the control's
                    // alignment puts it.
                    if (cell.ch == static_cast<unsigned char>(e.text[0])) {
                        found = true;
                        EXPECT_EQ(cell.foreground, e.colour) << e.id;
                        EXPECT_EQ(cell.background, kGrey) << e.id;
                        break;
                    }
                }
            }
            // Without this a text that was never drawn would skip the colour checks and pass.
            EXPECT_TRUE(found) << e.id;
        }
    });
}

// The layer places windows on whole cells, so a position is checked to the
// cell that holds it.
TEST(CenterWindow, PlacesAThirdDownAndGoesNegativeWhenTooLarge) {
    WithDialog([&](HWND dialog) {
        int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        int cw = ScriptCellWidth(), ch = ScriptCellHeight();
        struct Size {
            // Half the screen, larger than it, exactly as large, and much larger. With 13 extra
            // columns the left edge should be at minus six and a half cells, a position between
            // two cells.
            int w, h;
        } sizes[] = {{sw / 2, sh / 2}, {sw + 13 * cw, sh + 7 * ch}, {sw, sh}, {sw + 40 * cw, sh + 20 * ch}};
        for (Size s : sizes) {
            // Starts the window away from its goal, so a CenterWindow that moved nothing would
            // fail.
            MoveWindow(dialog, 5 * cw, 3 * ch, s.w, s.h, FALSE);
            RECT before;
            GetWindowRect(dialog, &before);
            // Measured after the move, because the size the window really got is what CenterWindow
            // works from.
            int w = before.right - before.left, h = before.bottom - before.top;
            CenterWindow(dialog);
            RECT r;
            GetWindowRect(dialog, &r);
            EXPECT_EQ(r.right - r.left, w);
            EXPECT_EQ(r.bottom - r.top, h);
            int x = (sw - w) / 2, y = (sh - h) / 3;  // C++ division truncates toward zero
            EXPECT_LT(std::abs(r.left - x), cw) << w << " at " << r.left << ", wanted " << x;
            EXPECT_LT(std::abs(r.top - y), ch) << h << " at " << r.top << ", wanted " << y;
            // Only a window larger than the screen must start outside it; one of exactly the
            // screen's size belongs at 0.
            if (w > sw) {
                EXPECT_LT(r.left, 0);
            }
            if (h > sh) {
                EXPECT_LT(r.top, 0);
            }
        }
    });
}

}  // namespace
