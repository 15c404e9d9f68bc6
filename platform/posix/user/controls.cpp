// The controls of dialogs and message boxes: static texts, frames and icons,
// push buttons and group boxes, the one-line edit field.
#include "platform/posix/user/controls.h"

#include <algorithm>
#include <cstring>

#include "format/entry_name.h"
#include "platform/posix/api/kernel_api.h"
#include "platform/posix/api/user_api.h"
#include "platform/posix/user/word_wrap.h"

namespace ws {

namespace {

// Runs the controls inside a dialog: their painting, their reaction to mouse and keys, and their
// reports to the parent window. AddControl picks a kind from the class name and style, and ProcFor
// gives the procedure that gets the control's messages. The procedures keep their state in the
// shared Window record; handlers change text, caret or view there and invalidate, and the drawing
// itself happens in WM_PAINT, after the parent has been asked for colours. The edit field counts
// positions in characters and turns them into bytes only where it touches the text, while the
// multi-line viewer wraps its text afresh whenever it needs the lines.
void NotifyClick(Window* w) {
    if (!w->parent) return;
    SendMessageA(w->parent->handle, WM_COMMAND, MAKEWPARAM(w->id, BN_CLICKED), reinterpret_cast<LPARAM>(w->handle));
}

// The parent gets the control's own device context, so besides returning a brush it can set text
// colours there. Callers that want a fixed colour must therefore set it after this call. A null
// answer falls back to the window brush for edit fields and the face brush for the rest.
HBRUSH AskColours(Window* w, UINT message, HDC dc) {
    if (!w->parent) return FaceBrush();
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageA(w->parent->handle, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(w->handle)));
    return brush ? brush : (message == WM_CTLCOLOREDIT ? WindowBrush() : FaceBrush());
}

LRESULT CALLBACK StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    switch (message) {
        // Reports the background as erased without drawing, since WM_PAINT fills the client area
        // itself.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT client;
            GetClientRect(window, &client);
            // The low five bits hold one type number, not separate flags, so the type is compared
            // as a whole.
            DWORD type = w->style & 0x1F;
            if (type == SS_BLACKFRAME) {
                DrawFrame(dc, client, kBlack, false);
            } else if (type == kIconStyle) {
                // The control's text is not shown here but selects the picture: "stop" is a white
                // X on red, "warning" a black ! on yellow, and any other text a white ? on blue.
                bool stop = w->text == "stop", warning = w->text == "warning";
                HBRUSH brush = CreateSolidBrush(stop ? RGB(192, 0, 0) : warning ? RGB(192, 192, 0) : RGB(0, 0, 192));
                FillRect(dc, &client, brush);
                DeleteObject(brush);
                SetTextColor(dc, warning ? kBlack : kWhite);
                SetBkMode(dc, TRANSPARENT);
                DrawTextA(dc, stop ? "X" : warning ? "!" : "?", -1, &client, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
            } else {
                HBRUSH brush = AskColours(w, WM_CTLCOLORSTATIC, dc);
                FillRect(dc, &client, brush);
                // Prefix handling is off, so an & in the text is drawn as it stands. Of the types
                // below, only SS_LEFTNOWORDWRAP leaves out the word break.
                UINT format = DT_NOPREFIX;
                if (type == SS_CENTER)
                    format |= DT_CENTER | DT_WORDBREAK;
                else if (type == SS_RIGHT)
                    format |= DT_RIGHT | DT_WORDBREAK;
                else if (type == SS_LEFTNOWORDWRAP)
                    format |= DT_LEFT;
                else
                    format |= DT_LEFT | DT_WORDBREAK;
                // Comes after AskColours, so that grey wins over a text colour the parent has set.
                if (!w->enabled) SetTextColor(dc, kGreyText);
                DrawTextA(dc, w->text.c_str(), -1, &client, format);
            }
            EndPaint(window, &ps);
            return 0;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    // The low four bits are the button's type. A group box is only a frame with a label, so the
    // click, focus and space handlers below all leave it out.
    bool groupBox = (w->style & 0x0F) == BS_GROUPBOX;
    switch (message) {
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT client;
            GetClientRect(window, &client);
            HBRUSH face = AskColours(w, WM_CTLCOLORBTN, dc);
            if (groupBox) {
                FillRect(dc, &client, face);
                DrawFrame(dc, client, kBlack, false);
                if (!w->text.empty()) {
                    // The label starts two cells in and is drawn after the frame, so it covers
                    // part of the top edge.
                    RECT label{client.left + 2 * kCellWidth, client.top, client.right, client.top + kCellHeight};
                    DrawTextA(dc, w->text.c_str(), -1, &label, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
                }
            } else {
                bool focused = GetFocus() == window;
                bool isDefault = (w->style & 0x0F) == BS_DEFPUSHBUTTON;
                HBRUSH brush = CreateSolidBrush(focused ? kNavy : kWhite);
                FillRect(dc, &client, brush);
                DeleteObject(brush);
                SetBkMode(dc, TRANSPARENT);
                // Being disabled is tested first, so a disabled button keeps its grey text even
                // where the focus would make it white.
                SetTextColor(dc, !ReallyEnabled(w) ? kGreyText : focused ? kWhite : kBlack);
                RECT row{client.left, client.top, client.right, client.top + kCellHeight};
                DrawTextA(dc, w->text.c_str(), -1, &row, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
                // The brackets go on last, over the first and last cell of the row the label was
                // centred in. A label as wide as the button has its outer characters covered by
                // them.
                RECT left{client.left, client.top, client.left + kCellWidth, client.top + kCellHeight};
                RECT right{client.right - kCellWidth, client.top, client.right, client.top + kCellHeight};
                DrawTextA(dc, isDefault ? "<" : "[", 1, &left, DT_LEFT | DT_SINGLELINE);
                DrawTextA(dc, isDefault ? ">" : "]", 1, &right, DT_LEFT | DT_SINGLELINE);
            }
            EndPaint(window, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
            if (!groupBox && (w->style & WS_TABSTOP)) SetFocus(window);
            return 0;
        case WM_LBUTTONUP:
            if (!groupBox) NotifyClick(w);
            return 0;
        case BM_CLICK:
            // This message can be sent straight to the button by code, without any input, so the
            // enabled state is checked here.
            if (!groupBox && ReallyEnabled(w)) NotifyClick(w);
            return 0;
        case WM_CHAR:
            if (!groupBox && wParam == ' ') NotifyClick(w);
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Whole cells only, and at least 1: a width of 0 would make EditScroll move the scroll one past
// the caret.
int EditWidth(Window* w) {
    RECT client;
    GetClientRect(w->handle, &client);
    return std::max<int>(1, (client.right - client.left) / kCellWidth);
}

// The edit field's characters are its text's UTF-8 sequences when the text
// is well-formed UTF-8, else its bytes (as the text is drawn, one character
// a cell). The caret and the scroll count characters; the limit counts bytes.
bool IsUtf8(const std::string& text) {
    return IsUtf8Text(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}


// The byte where character `index` starts (the end past the last).
std::size_t ByteOf(const std::string& text, int index) {
    // Decided once for the whole text, so a single malformed byte makes every position a byte
    // position. In the well-formed "aéb", whose é takes two bytes, index 2 gives byte 3.
    bool utf8 = IsUtf8(text);
    std::size_t at = 0;
    for (int i = 0; i < index && at < text.size(); ++i)
        at += utf8 ? Utf8SequenceLength(static_cast<unsigned char>(text[at])) : 1;
    return std::min(at, text.size());
}

// The characters before byte `at` (a character's start).
int CharactersBefore(const std::string& text, std::size_t at) {
    bool utf8 = IsUtf8(text);
    int count = 0;
    for (std::size_t i = 0; i < at && i < text.size(); ++count)
        i += utf8 ? Utf8SequenceLength(static_cast<unsigned char>(text[i])) : 1;
    return count;
}

int CharacterCount(const std::string& text) { return CharactersBefore(text, text.size()); }

// Puts the caret back within the text and moves the scroll just far enough to show it. With a
// width of 10, a scroll of 0 and the caret at 12, the scroll becomes 3 and the caret stands in the
// last cell. Key handlers rely on this clamping: they step the caret by one without checking the
// ends.
void EditScroll(Window* w) {
    int width = EditWidth(w);
    int length = CharacterCount(w->text);
    w->caret = std::clamp(w->caret, 0, length);
    if (w->caret < w->scroll) w->scroll = w->caret;
    if (w->caret >= w->scroll + width) w->scroll = w->caret - width + 1;
    w->scroll = std::clamp(w->scroll, 0, std::max(0, length));
    InvalidateRect(w->handle, nullptr, TRUE);
}

// What the DOS code page cannot hold is turned into its nearest plain form:
// a Latin letter loses its accent, anything else becomes '?'.
char32_t OemConvert(char32_t c) {
    if (InCodePage437(c)) return c;
    static const char* const plain = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy";
    // The table has one entry for each code from 0xC0 to 0xFF, so its 64 characters must keep
    // their order. È (0xC8) takes entry 8, 'E'.
    if (c >= 0xC0 && c <= 0xFF) return static_cast<unsigned char>(plain[c - 0xC0]);
    return U'?';
}

// Expects the bytes of exactly one character, already checked by the caller; an empty string is
// not allowed. The shift leaves the lead byte's value bits: two bytes give the mask 0x1F, so C3 A9
// becomes 3, then 3 * 64 + 0x29 = 0xE9.
char32_t DecodeCharacter(const std::string& bytes) {
    unsigned char lead = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 1) return lead;
    char32_t c = lead & (0x7F >> bytes.size());
    for (std::size_t k = 1; k < bytes.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[k]) & 0x3F);
    return c;
}

// Puts one whole character (its UTF-8 bytes) at the caret, over the text
// when it is all selected; nothing when its bytes would pass the limit.
void InsertCharacter(Window* w, const std::string& bytes) {
    char32_t c = DecodeCharacter(bytes);
    // Control characters are turned away before the selection is looked at, so a typed Tab or
    // Enter does not wipe a selected text.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return;
    std::string character = bytes;
    // Conversion comes before the limit check because it can change the byte count: an accented
    // letter of two bytes may become a plain one of one byte.
    if (w->style & ES_OEMCONVERT) {
        character.clear();
        AppendUtf8(character, OemConvert(c));
    }
    // The selected text goes before the limit is checked, so the bytes being replaced do not count
    // against it.
    if (w->allSelected) {
        w->text.clear();
        w->caret = 0;
        w->allSelected = false;
    }
    if (w->text.size() + character.size() <= static_cast<std::size_t>(w->limit)) {
        std::size_t at = ByteOf(w->text, w->caret);
        w->text.insert(at, character);
        // Counted again from the bytes rather than raised by one: in a text that is not
        // well-formed UTF-8, positions are bytes, and a two-byte character moves the caret by two.
        w->caret = CharactersBefore(w->text, at + character.size());
    }
    EditScroll(w);
}

// Removes the character that starts at character index `index`.
void EraseCharacter(Window* w, int index) {
    // Both ends are found before the text changes. For the last character, index + 1 gives the end
    // of the text. The caret is left to the caller.
    std::size_t from = ByteOf(w->text, index), to = ByteOf(w->text, index + 1);
    w->text.erase(from, to - from);
}

LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    switch (message) {
        case WM_ERASEBKGND: return 1;
        case WM_SETTEXT: {
            // The default handling runs first, because the caret is then counted from the new
            // text.
            LRESULT r = DefWindowProcA(window, message, wParam, lParam);
            w->caret = CharacterCount(w->text);
            w->scroll = 0;
            w->allSelected = false;
            // Bytes of an unfinished character belong to the old input and must not join what is
            // typed next.
            w->partialCharacter.clear();
            EditScroll(w);
            return r;
        }
        case WM_GETTEXT: {
            // A text cut to the buffer ends between characters.
            char* buffer = reinterpret_cast<char*>(lParam);
            int size = static_cast<int>(wParam);
            if (!buffer || size <= 0) return 0;
            // The size includes the terminator, so at most size - 1 bytes are copied. For "aé"
            // (three bytes) and a size of 3, the cut at byte 2 falls inside é; the loop steps back
            // to 1, and only "a" is returned.
            std::size_t keep = std::min(w->text.size(), static_cast<std::size_t>(size - 1));
            if (keep < w->text.size() && IsUtf8(w->text))
                while (keep > 0 && (static_cast<unsigned char>(w->text[keep]) & 0xC0) == 0x80) --keep;
            std::memcpy(buffer, w->text.data(), keep);
            buffer[keep] = '\0';
            return static_cast<LRESULT>(keep);
        }
        // Zero asks for practically no limit. The limit is in bytes and is applied when characters
        // are inserted; text already in the field is not cut.
        case EM_LIMITTEXT: w->limit = wParam ? static_cast<int>(wParam) : 0x7FFFFFFE; return 0;
        case EM_SETPASSWORDCHAR:
            w->passwordChar = static_cast<char>(wParam);
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN: SetFocus(window); return 0;
        case WM_KEYDOWN: {
            int length = CharacterCount(w->text);
            // The selection is all or nothing, and the keys handled below end it. The old state is
            // kept because it changes what they do: Left and Right then go to the start and the
            // end instead of moving one character. Other keys restore it in the default case.
            bool selected = w->allSelected;
            w->allSelected = false;
            switch (wParam) {
                case VK_LEFT: w->caret = selected ? 0 : w->caret - 1; break;
                case VK_RIGHT: w->caret = selected ? length : w->caret + 1; break;
                case VK_HOME: w->caret = 0; break;
                case VK_END: w->caret = length; break;
                case VK_DELETE:
                    if (selected) {
                        w->text.clear();
                        w->caret = 0;
                    } else if (w->caret < length) {
                        EraseCharacter(w, w->caret);
                    }
                    break;
                // Backspace is done in the WM_CHAR case. The selection flag has already been
                // cleared above, so it travels in lParam, where 1 means that the whole text was
                // selected.
                case VK_BACK: return SendMessageA(window, WM_CHAR, 8, 0 | (selected ? 1 : 0));
                default: w->allSelected = selected; return 0;
            }
            EditScroll(w);
            return 0;
        }
        case WM_CHAR: {
            // A character beyond ASCII comes as its UTF-8 bytes, one message
            // each; they are put together here. A byte that fits no
            // character is dropped.
            unsigned char c = static_cast<unsigned char>(wParam);
            std::string& partial = w->partialCharacter;
            if (c >= 0x80) {
                // A lead byte starts a new character and discards an unfinished one. Continuation
                // bytes (0x80 to 0xBF) count only after a lead, and bytes that cannot occur in
                // UTF-8 drop whatever was collected.
                if (c >= 0xC2 && c <= 0xF4) {
                    partial.assign(1, static_cast<char>(c));
                } else if (c < 0xC0 && !partial.empty()) {
                    partial += static_cast<char>(c);
                    if (partial.size() == Utf8SequenceLength(static_cast<unsigned char>(partial[0]))) {
                        std::string character;
                        character.swap(partial);
                        // The right length does not make a sequence valid: E0 80 80 has three
                        // bytes but is overlong. The collected bytes were swapped out first, so
                        // the next character starts empty whether this one is taken or not.
                        if (IsUtf8(character)) InsertCharacter(w, character);
                    }
                } else {
                    partial.clear();
                }
                return 0;
            }
            // An ASCII character ends any unfinished sequence, which is then lost.
            partial.clear();
            if (c != 8) {
                InsertCharacter(w, std::string(1, static_cast<char>(c)));
                return 0;
            }
            // Either sign will do: the flag when the character arrives by itself, lParam when it
            // was passed on from WM_KEYDOWN.
            bool selected = w->allSelected || lParam == 1;
            w->allSelected = false;
            if (selected) {
                w->text.clear();
                w->caret = 0;
            } else if (w->caret > 0) {
                EraseCharacter(w, w->caret - 1);
                --w->caret;
            }
            EditScroll(w);
            return 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT client;
            GetClientRect(window, &client);
            HBRUSH brush = AskColours(w, WM_CTLCOLOREDIT, dc);
            FillRect(dc, &client, brush);
            // The characters from the scroll on, as many as there are cells.
            std::size_t from = ByteOf(w->text, w->scroll);
            std::string shown;
            if (w->passwordChar) {
                // One mark for each character, not each byte, so a password's é shows as one mark.
                // The count can be negative if the scroll lies past the end, hence the floor of 0
                // below.
                int count = std::min(CharacterCount(w->text) - w->scroll, EditWidth(w));
                shown.assign(static_cast<std::size_t>(std::max(0, count)), w->passwordChar);
            } else {
                std::size_t to = ByteOf(w->text, w->scroll + EditWidth(w));
                shown = w->text.substr(from, to - from);
            }
            // A selection is shown only while the field has the focus. Its colours are set after
            // AskColours so that they replace the parent's, and the opaque mode paints the navy
            // behind the characters.
            if (w->allSelected && GetFocus() == window) {
                SetBkColor(dc, kNavy);
                SetTextColor(dc, kWhite);
                SetBkMode(dc, OPAQUE);
            } else {
                SetBkMode(dc, TRANSPARENT);
            }
            RECT row{client.left, client.top, client.right, client.top + kCellHeight};
            DrawTextA(dc, shown.c_str(), -1, &row, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
            EndPaint(window, &ps);
            return 0;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The multi-line edit control, read-only: the text word-wrapped to the
// client's width (less the scroll bar's column with WS_VSCROLL), the lines
// from firstLine on in view. It scrolls as a text viewer does: the arrows
// up and down a line, Page Up and Page Down a page (one line kept),
// Home and End to the top and the bottom, the wheel three lines a notch,
// a click on the scroll bar's arrows a line and on its track a page.
// Enter, Tab and Escape are the dialog manager's; typed characters change
// nothing.
constexpr int kWheelLines = 3;

// Only whole rows count, and at least one, so the page and scroll sums never work with an empty
// view.
int ViewRows(Window* w) {
    RECT client;
    GetClientRect(w->handle, &client);
    return std::max<int>(1, (client.bottom - client.top) / kCellHeight);
}

// The width the text is wrapped to. PaintView draws its lines in the same number of columns, so
// the scroll bar's column stays free of text.
int ViewColumns(Window* w) {
    RECT client;
    GetClientRect(w->handle, &client);
    int columns = (client.right - client.left) / kCellWidth;
    if (w->style & WS_VSCROLL) --columns;
    return std::max(1, columns);
}

// Wraps the whole text on each call and keeps nothing, so a new text or size needs no cache to be
// renewed. The cost grows with the text; code that needs the lines more than once should hold on
// to the result.
std::vector<std::u32string> ViewLines(Window* w) {
    return WrapText(DrawnText(w->text.data(), w->text.size()), ViewColumns(w));
}

// The highest first line that still fills the view: 30 lines in 10 rows give 20. A text that fits
// gives 0 and cannot scroll.
int LastFirstLine(Window* w, std::size_t lines) {
    return std::max(0, static_cast<int>(lines) - ViewRows(w));
}

// Moves the view by `lines` (down when positive), kept within the text.
void ScrollView(Window* w, long lines) {
    // Because the target is clamped, callers may ask for more than there is: End simply passes the
    // number of lines.
    int last = LastFirstLine(w, ViewLines(w).size());
    long to = std::clamp<long>(w->firstLine + lines, 0, last);
    if (to == w->firstLine) return;
    w->firstLine = static_cast<int>(to);
    InvalidateRect(w->handle, nullptr, TRUE);
}

// The scroll bar in the last column: an arrow at each end, the track
// between, the thumb where the view is and as long as its share.
struct ScrollBar {
    int track = 0;                    // rows of the track
    int thumbTop = 0, thumbRows = 0;  // within the track
};

ScrollBar MeasureScrollBar(Window* w, std::size_t lines) {
    ScrollBar bar;
    int rows = ViewRows(w);
    bar.track = std::max(0, rows - 2);
    int total = std::max<int>(static_cast<int>(lines), 1);
    bar.thumbRows = std::clamp(bar.track * rows / std::max(total, rows), bar.track > 0 ? 1 : 0, bar.track);
    int last = LastFirstLine(w, lines);
    bar.thumbTop = last == 0 ? 0 : (bar.track - bar.thumbRows) * w->firstLine / last;
    return bar;
}

// The row counts cells from the top of the control. The arrows take the first and last row, so the
// track starts at row 1 and is compared with row - 1. A click on the thumb matches no branch and
// does nothing.
void ClickScrollBar(Window* w, int row) {
    int rows = ViewRows(w);
    ScrollBar bar = MeasureScrollBar(w, ViewLines(w).size());
    if (row <= 0)
        ScrollView(w, -1);
    else if (row >= rows - 1)
        ScrollView(w, 1);
    else if (row - 1 < bar.thumbTop)
        ScrollView(w, -(rows - 1));
    else if (row - 1 >= bar.thumbTop + bar.thumbRows)
        ScrollView(w, rows - 1);
}

void PaintView(Window* w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w->handle, &ps);
    RECT client;
    GetClientRect(w->handle, &client);
    HBRUSH brush = AskColours(w, WM_CTLCOLOREDIT, dc);
    FillRect(dc, &client, brush);
    SetBkMode(dc, TRANSPARENT);
    std::vector<std::u32string> lines = ViewLines(w);
    // Clamped again here, since the view's size or the number of lines may have changed since the
    // last scroll; otherwise the view could start past the end.
    w->firstLine = std::clamp(w->firstLine, 0, LastFirstLine(w, lines.size()));
    int rows = ViewRows(w), columns = ViewColumns(w);
    for (int r = 0; r < rows && w->firstLine + r < static_cast<int>(lines.size()); ++r) {
        std::string line;
        // Wrapping works on code points, and the line is turned back into UTF-8 to be drawn.
        for (char32_t c : lines[static_cast<std::size_t>(w->firstLine + r)]) AppendUtf8(line, c);
        RECT at{client.left, client.top + r * kCellHeight, client.left + columns * kCellWidth,
                client.top + (r + 1) * kCellHeight};
        DrawTextA(dc, line.c_str(), -1, &at, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (w->style & WS_VSCROLL) {
        ScrollBar bar = MeasureScrollBar(w, lines.size());
        RECT column{client.right - kCellWidth, client.top, client.right, client.bottom};
        HBRUSH track = CreateSolidBrush(kFace);
        FillRect(dc, &column, track);
        DeleteObject(track);
        SetTextColor(dc, kBlack);
        auto put = [&](int row, const char* text) {
            RECT cell{column.left, client.top + row * kCellHeight, column.right, client.top + (row + 1) * kCellHeight};
            DrawTextA(dc, text, -1, &cell, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        };
        put(0, "\xE2\x96\xB2");  // ▲
        for (int r = 0; r < bar.track; ++r)
            put(1 + r, r >= bar.thumbTop && r < bar.thumbTop + bar.thumbRows ? "\xE2\x96\x88" : "\xE2\x96\x91");  // █ ░
        // In a view of one row the up arrow has taken the only cell, so the down arrow is left
        // out.
        if (rows > 1) put(rows - 1, "\xE2\x96\xBC");  // ▼
    }
    EndPaint(w->handle, &ps);
}

LRESULT CALLBACK TextViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    switch (message) {
        case WM_ERASEBKGND: return 1;
        case WM_SETTEXT: {
            LRESULT r = DefWindowProcA(window, message, wParam, lParam);
            // A new text is shown from its top; the old position means nothing in it.
            w->firstLine = 0;
            InvalidateRect(window, nullptr, TRUE);
            return r;
        }
        case EM_LINESCROLL: ScrollView(w, static_cast<long>(lParam)); return TRUE;
        case EM_SCROLL: {
            int page = std::max(1, ViewRows(w) - 1), before = w->firstLine;
            switch (wParam) {
                case SB_LINEUP: ScrollView(w, -1); break;
                case SB_LINEDOWN: ScrollView(w, 1); break;
                case SB_PAGEUP: ScrollView(w, -page); break;
                case SB_PAGEDOWN: ScrollView(w, page); break;
                default: return FALSE;
            }
            // The low word is the distance really moved after clamping, so a page asked for near
            // the end may report fewer lines. The high word says that the request was understood.
            return MAKELONG(static_cast<WORD>(w->firstLine - before), TRUE);
        }
        case EM_GETFIRSTVISIBLELINE: return w->firstLine;
        // An empty text still counts as one line.
        case EM_GETLINECOUNT: return static_cast<LRESULT>(std::max<std::size_t>(1, ViewLines(w).size()));
        case EM_SETSEL: return 0;  // nothing is shown selected in a viewer
        case WM_MOUSEWHEEL:
            // A positive delta means the wheel was turned away from the user, which scrolls up,
            // hence the minus sign. Multiplying before dividing keeps part of a notch: with 120 to
            // a notch, a delta of 40 moves one line.
            ScrollView(w, -static_cast<long>(GET_WHEEL_DELTA_WPARAM(wParam)) * kWheelLines / WHEEL_DELTA);
            return 0;
        case WM_LBUTTONDOWN: {
            if (w->style & WS_TABSTOP) SetFocus(window);
            RECT client;
            GetClientRect(window, &client);
            // The halves are taken as signed, so a position left of or above the control stays
            // negative instead of turning into a large number.
            int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
            if ((w->style & WS_VSCROLL) && x >= client.right - kCellWidth) ClickScrollBar(w, y / kCellHeight);
            return 0;
        }
        case WM_KEYDOWN: {
            int page = std::max(1, ViewRows(w) - 1);
            switch (wParam) {
                case VK_UP: ScrollView(w, -1); break;
                case VK_DOWN: ScrollView(w, 1); break;
                case VK_PRIOR: ScrollView(w, -page); break;
                case VK_NEXT: ScrollView(w, page); break;
                case VK_HOME: ScrollView(w, -w->firstLine); break;
                case VK_END: ScrollView(w, static_cast<long>(ViewLines(w).size())); break;
            }
            return 0;
        }
        case WM_CHAR: return 0;
        case WM_PAINT: PaintView(w); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

WNDPROC ProcFor(Kind kind) {
    switch (kind) {
        case Kind::Static: return StaticProc;
        case Kind::Button: return ButtonProc;
        case Kind::Edit: return EditProc;
        case Kind::TextView: return TextViewProc;
        default: return DefWindowProcA;
    }
}

}  // namespace

// An empty text is never marked as selected. The caret goes to the end and an unfinished character
// is dropped. This changes only the state and does not itself ask for a repaint.
void SelectAllText(Window* edit) {
    edit->allSelected = !edit->text.empty();
    edit->caret = CharacterCount(edit->text);
    edit->partialCharacter.clear();
}

// Class names are compared without regard to case, and any class other than BUTTON or EDIT becomes
// a static control. For EDIT the multi-line style chooses the read-only viewer instead of the
// one-line field. WS_CHILD is added whatever style the caller gives.
Window* AddControl(Window* dialog, const char* windowClass, DWORD style, int id, const char* text, RECT rect) {
    Kind kind = Kind::Static;
    if (lstrcmpiA(windowClass, "BUTTON") == 0) kind = Kind::Button;
    if (lstrcmpiA(windowClass, "EDIT") == 0) kind = (style & ES_MULTILINE) ? Kind::TextView : Kind::Edit;
    return CreateWindowInternal(kind, dialog, style | WS_CHILD, id, text, rect, ProcFor(kind));
}

}  // namespace ws
