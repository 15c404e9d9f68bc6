// The multi-line read-only edit control (dialog 105's text) through the
// scripted front-end: wrap, scroll by keys, wheel and scroll-bar clicks,
// the scroll bar as drawn, and the EM_ messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/hooks/scripted.h"
#include "platform/posix/user/window_system.h"
#include "platform/winapi.h"
#include "ui/resource_ids.h"

namespace {

// What the dialog procedure saw when Escape ended it.
struct Seen {
    int firstLine = -1;
    int lineCount = -1;
    std::vector<std::string> rows;  // the screen, painted
} seen;

std::string viewText;
std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> inputAtStart;  // queued before the keys

INT_PTR CALLBACK ViewProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    HWND text = GetDlgItem(dialog, IDC_LICENSE_TEXT);
    switch (message) {
        case WM_INITDIALOG:
            SetWindowTextA(text, viewText.c_str());
            SetFocus(text);
            for (const auto& m : inputAtStart) ws::QueueInput(text, m.first, m.second.first, m.second.second);
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDC_LICENSE_AGREE) {
                seen.firstLine = static_cast<int>(SendMessageA(text, EM_GETFIRSTVISIBLELINE, 0, 0));
                seen.lineCount = static_cast<int>(SendMessageA(text, EM_GETLINECOUNT, 0, 0));
                ScriptPaint();
                seen.rows.clear();
                for (int r = 0; r < 24; ++r) seen.rows.push_back(ScriptRowText(r));
                EndDialog(dialog, LOWORD(wParam));
            }
            return TRUE;
    }
    return FALSE;
}

std::string Numbered(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

// The rows of the screen that show "line N" (N as shown), top to bottom.
std::vector<int> ShownNumbers() {
    std::vector<int> numbers;
    for (const std::string& row : seen.rows) {
        std::size_t at = row.find("line ");
        if (at != std::string::npos) numbers.push_back(std::atoi(row.c_str() + at + 5));
    }
    return numbers;
}

int Show(const std::string& text, const char* keys, std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> input = {}) {
    ScriptReset();
    viewText = text;
    inputAtStart = std::move(input);
    seen = Seen{};
    ScriptKeys(keys);
    return static_cast<int>(DialogBoxParamA(nullptr, MAKEINTRESOURCE(IDD_LICENSE), nullptr, ViewProc, 0));
}

TEST(TextViewTest, KeysScrollAsInATextViewerWithinTheText) {
    // 40 lines and the empty one after the last line break.
    const std::string text = Numbered(40);
    ASSERT_EQ(Show(text, "\x1b"), IDCANCEL);
    std::vector<int> first = ShownNumbers();
    ASSERT_GE(first.size(), 5u);
    const int rows = static_cast<int>(first.size());  // the text's rows
    EXPECT_EQ(first.front(), 1);
    EXPECT_EQ(seen.lineCount, 41);
    const int last = 41 - rows;  // the first line in view at the end
    struct Case {
        const char* keys;
        int firstLine;
    } cases[] = {
        {"\x1b[B\x1b[B\x1b[B\x1b", 3},
        {"\x1b[B\x1b[A\x1b[A\x1b", 0},  // not above the top
        {"\x1b[6~\x1b", rows - 1},       // a page, one line kept
        {"\x1b[6~\x1b[6~\x1b[5~\x1b", rows - 1},
        {"\x1b[F\x1b", last},
        {"\x1b[F\x1b[B\x1b[6~\x1b", last},  // not below the end
        {"\x1b[F\x1b[H\x1b", 0},
        {"\r\x1b[C\x1b[D x\x1b", 0},  // Enter, left, right and typing: no scroll
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(Show(text, c.keys), IDCANCEL);
        EXPECT_EQ(seen.firstLine, c.firstLine);
        std::vector<int> shown = ShownNumbers();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), c.firstLine + 1);
        EXPECT_EQ(static_cast<int>(shown.size()), std::min(rows, 40 - c.firstLine));
    }
}

TEST(TextViewTest, TheWheelTurnsThreeLinesANotchAndScrollBarClicksALineOrAPage) {
    const std::string text = Numbered(40);
    auto wheel = [](int notches) {
        return std::make_pair(static_cast<UINT>(WM_MOUSEWHEEL),
                              std::make_pair(static_cast<WPARAM>(MAKEWPARAM(0, static_cast<WORD>(notches * WHEEL_DELTA))),
                                             static_cast<LPARAM>(0)));
    };
    EXPECT_EQ(Show(text, "\x1b", {wheel(-1)}), IDCANCEL);
    EXPECT_EQ(seen.firstLine, 3);
    EXPECT_EQ(Show(text, "\x1b", {wheel(-2), wheel(1)}), IDCANCEL);
    EXPECT_EQ(seen.firstLine, 3);
    EXPECT_EQ(Show(text, "\x1b", {wheel(1)}), IDCANCEL);
    EXPECT_EQ(seen.firstLine, 0);

    // The scroll bar is the client's last column: its arrows a line, the
    // track below the thumb a page. Client pixels, 8 x 16 a cell.
    ASSERT_EQ(Show(text, "\x1b"), IDCANCEL);
    const int rows = static_cast<int>(ShownNumbers().size());
    RECT client{};
    {
        // The viewer's width from the template: 288 dialog units, 72 cells.
        client.right = 72 * 8;
        client.bottom = rows * 16;
    }
    auto click = [&](int row) {
        LPARAM at = MAKELPARAM(static_cast<WORD>(client.right - 4), static_cast<WORD>(row * 16 + 8));
        return std::make_pair(static_cast<UINT>(WM_LBUTTONDOWN), std::make_pair(static_cast<WPARAM>(0), at));
    };
    EXPECT_EQ(Show(text, "\x1b", {click(rows - 1), click(rows - 1)}), IDCANCEL);
    EXPECT_EQ(seen.firstLine, 2);
    EXPECT_EQ(Show(text, "\x1b", {click(rows - 2)}), IDCANCEL);
    EXPECT_EQ(seen.firstLine, rows - 1);
    EXPECT_EQ(Show(text, "\x1b", {click(rows - 1), click(0)}), IDCANCEL);
    EXPECT_EQ(seen.firstLine, 0);
}

TEST(TextViewTest, WrapsWordsBesideItsScrollBarAndDrawsTheThumbWhereTheViewIs) {
    // One paragraph of 30 words: wrapped at blanks, never into the bar.
    std::string paragraph;
    for (int i = 0; i < 30; ++i) paragraph += "word" + std::to_string(i) + " ";
    const std::string text = paragraph + "\n" + Numbered(40);
    ASSERT_EQ(Show(text, "\x1b"), IDCANCEL);
    std::string screen;
    for (const std::string& r : seen.rows) screen += r + "\n";
    int top = -1, bottom = -1, wrapped = 0;
    for (int r = 0; r < 24; ++r) {
        const std::string& row = seen.rows[static_cast<std::size_t>(r)];
        if (row.find("\xE2\x96\xB2") != std::string::npos) top = r;      // ▲
        if (row.find("\xE2\x96\xBC") != std::string::npos) bottom = r;   // ▼
        if (row.find("word") != std::string::npos) ++wrapped;
    }
    ASSERT_NE(top, -1) << screen;
    ASSERT_GT(bottom, top) << screen;
    EXPECT_GE(wrapped, 3) << screen;
    // Every word whole on its row.
    for (int i = 0; i < 30; ++i)
        EXPECT_NE(screen.find("word" + std::to_string(i) + " "), std::string::npos) << i << "\n" << screen;
    // The thumb (█) right below ▲ at the top; at the end, right above ▼.
    auto thumbAt = [&](int row) { return seen.rows[static_cast<std::size_t>(row)].find("\xE2\x96\x88") != std::string::npos; };
    EXPECT_TRUE(thumbAt(top + 1)) << screen;
    EXPECT_FALSE(thumbAt(bottom - 1)) << screen;
    ASSERT_EQ(Show(text, "\x1b[F\x1b"), IDCANCEL);
    EXPECT_FALSE(thumbAt(top + 1));
    EXPECT_TRUE(thumbAt(bottom - 1));
    EXPECT_NE(seen.rows[static_cast<std::size_t>(bottom - 1)].find("line 40"), std::string::npos);
}

TEST(TextViewTest, ControlCharactersAreMarkedAndTabReachesTheButtons) {
    // A terminal sequence in the text is drawn marked, never as an escape.
    ASSERT_EQ(Show("clear \x1b[2J here\r\n", "\t\r"), IDC_LICENSE_AGREE);
    std::string screen;
    for (const std::string& r : seen.rows) screen += r + "\n";
    EXPECT_NE(screen.find("clear \xEF\xBF\xBD[2J here"), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\x1b'), std::string::npos);
    // Tab, Tab: Cancel; shift-Tab back to the text, where Enter does nothing.
    EXPECT_EQ(Show("text", "\t\t\r"), IDCANCEL);
    EXPECT_EQ(Show("text", "\t\x1b[Z\r\x1b"), IDCANCEL);
    EXPECT_TRUE(ScriptUnscripted().empty());
}

}  // namespace
