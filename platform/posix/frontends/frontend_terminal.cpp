// The terminal front-end: the screen of cells written to the terminal as
// ECMA-48 sequences (what changed since the last picture, in colour), keys
// and mouse clicks turned into input messages, resizes repainted, and the
// terminal given back as it was at every end. What the terminal takes comes
// from its description (terminal_description.h).
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/posix/api/user_api.h"
#include "terminal_description.h"
#include "platform/posix/hooks/layer.h"
#include "platform/posix/user/window_system.h"

namespace ws {

namespace {

// What the signal handlers write to give the terminal back; built at start.
char resetSequence[256];
volatile sig_atomic_t terminalActive = 0;
volatile sig_atomic_t resized = 0;

void OnResize(int) { resized = 1; }

// A lone Escape is Escape when nothing follows it within this time.
constexpr int kEscapeDelayMs = 25;

int Nearest8(COLORREF c) {
    static const int rgb[8][3] = {{0, 0, 0},   {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                  {0, 0, 238}, {205, 0, 205}, {0, 205, 205}, {229, 229, 229}};
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 8; ++i) {
        long dr = GetRValue(c) - rgb[i][0], dg = GetGValue(c) - rgb[i][1], db = GetBValue(c) - rgb[i][2];
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    // SGR numbers: black, red, green, yellow, blue, magenta, cyan, white.
    return best;
}

int Nearest256(COLORREF c) {
    auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
    static const int steps[6] = {0, 95, 135, 175, 215, 255};
    int r = level(GetRValue(c)), g = level(GetGValue(c)), b = level(GetBValue(c));
    long cube = 16 + 36 * r + 6 * g + b;
    auto distance = [&](int x, int y, int z) {
        long dr = GetRValue(c) - x, dg = GetGValue(c) - y, db = GetBValue(c) - z;
        return dr * dr + dg * dg + db * db;
    };
    long cubeDistance = distance(steps[r], steps[g], steps[b]);
    int average = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
    int grey = average > 238 ? 23 : std::max(0, (average - 3) / 10);
    int greyValue = 8 + 10 * grey;
    if (distance(greyValue, greyValue, greyValue) < cubeDistance) return 232 + grey;
    return static_cast<int>(cube);
}

bool TerminalSize(int* columns, int* rows) {
    winsize size{};
    if (ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    *columns = size.ws_col;
    *rows = size.ws_row;
    return true;
}

class Terminal : public Frontend {
public:
    static Terminal* Create() {
        if (!isatty(0) || !isatty(1)) return nullptr;
        const char* term = std::getenv("TERM");
        if (!term || !*term || std::strcmp(term, "dumb") == 0) return nullptr;
        int columns = 0, rows = 0;
        if (!TerminalSize(&columns, &rows) || columns < 80 || rows < 24) return nullptr;
        TerminalDescription description;
        std::string reason;
        if (!DescribeTerminal(term, &description, &reason)) {
            std::fprintf(stderr, "%s: the dialog is told as lines\n", reason.c_str());
            return nullptr;
        }
        setlocale(LC_ALL, "");
        // Keys are read in the locale's encoding. A locale of ASCII alone
        // (C or POSIX: none set up) would lose every other character; the
        // terminal is taken to speak UTF-8 then.
        const char* codeset = nl_langinfo(CODESET);
        if (codeset && (std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "US-ASCII") == 0 ||
                        std::strcmp(codeset, "ASCII") == 0))
            setlocale(LC_CTYPE, "C.UTF-8");
        termios modes;
        if (tcgetattr(0, &modes) != 0) return nullptr;
        return new Terminal(std::move(description), modes, columns, rows);
    }

    ~Terminal() override { Stop(); }

    void Poll() override {
        Read(0);
        Present();
    }

    void Wait(Window*) override {
        Present();
        Read(200);
    }

    void Present() override {
        if (!active_) return;
        int column = 0, row = 0;
        bool caret = CaretCell(&column, &row);
        bool dirty = ScreenDirty() || repaint_;
        if (!dirty && caret == caretShown_ && column == caretColumn_ && row == caretRow_) return;
        out_.clear();
        if (dirty) Draw();
        if (caret) {
            Move(column, row);
            out_ += description_.showCursor.empty() ? "\033[?25h" : description_.showCursor;
        } else if (caretShown_ || repaint_) {
            out_ += description_.hideCursor.empty() ? "\033[?25l" : description_.hideCursor;
        }
        caretShown_ = caret;
        caretColumn_ = column;
        caretRow_ = row;
        repaint_ = false;
        Write(out_);
        ScreenClean();
    }

    void Stop() override {
        if (!active_) return;
        active_ = false;
        terminalActive = 0;
        Write(resetSequence);
        tcsetattr(0, TCSANOW, &savedModes_);
        // Keys typed into the program are the program's: none reach the shell.
        tcflush(0, TCIFLUSH);
        signal(SIGWINCH, SIG_DFL);
        LayerHoldConsoleOutput(false);
    }

private:
    Terminal(TerminalDescription description, const termios& modes, int columns, int rows)
        : description_(std::move(description)), savedModes_(modes) {
        termios raw = modes;
        // Ctrl-C arrives as a key and acts as Cancel; no echo, no line editing,
        // Return as typed; reads return at once (waits are poll's).
        raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(0, TCSANOW, &raw);
        struct sigaction winch {};
        winch.sa_handler = OnResize;
        sigemptyset(&winch.sa_mask);
        sigaction(SIGWINCH, &winch, nullptr);
        BuildReset();
        terminalActive = 1;
        active_ = true;
        out_.reserve(1 << 16);
        LayerHoldConsoleOutput(true);  // console text waits until the screen is given back
        Write(description_.enterScreen + description_.keypadOn + "\033[?1000h\033[?1006h");
        ScreenResize(columns, rows);
        columns_ = columns;
        rows_ = rows;
        repaint_ = true;
    }

    void BuildReset() {
        std::string s = "\033[0m\033[?1000l\033[?1006l" + description_.keypadOff;
        s += description_.showCursor.empty() ? "\033[?25h" : description_.showCursor;
        // Without an alternate screen the dialog is wiped off.
        s += description_.leaveScreen.empty() ? "\033[H\033[2J" : description_.leaveScreen;
        std::strncpy(resetSequence, s.c_str(), sizeof resetSequence - 1);
    }

    static void Write(const std::string& s) { Write(s.c_str(), s.size()); }
    static void Write(const char* s) { Write(s, std::strlen(s)); }
    static void Write(const char* s, std::size_t n) {
        while (n > 0) {
            ssize_t done = write(1, s, n);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) return;
            s += done;
            n -= done;
        }
    }

    void Move(int column, int row) {
        char move[32];
        std::snprintf(move, sizeof move, "\033[%d;%dH", row + 1, column + 1);
        out_ += move;
    }

    void Colour(bool foreground, COLORREF c) {
        char sgr[32];
        int base = foreground ? 30 : 40;
        if (description_.direct)
            std::snprintf(sgr, sizeof sgr, "\033[%d;2;%d;%d;%dm", base + 8, GetRValue(c), GetGValue(c), GetBValue(c));
        else if (description_.colours >= 256)
            std::snprintf(sgr, sizeof sgr, "\033[%d;5;%dm", base + 8, Nearest256(c));
        else
            std::snprintf(sgr, sizeof sgr, "\033[%dm", base + Nearest8(c));
        out_ += sgr;
    }

    // Every cell that differs from what the terminal shows (all of them after
    // a resize), in runs: a move at the start of each, colours when they change.
    void Draw() {
        int columns = std::min(ScreenColumns(), columns_), rows = std::min(ScreenRows(), rows_);
        if (repaint_ || static_cast<int>(shown_.size()) != columns * rows) {
            shown_.assign(static_cast<std::size_t>(columns) * rows, Cell{});
            out_ += "\033[0m\033[H\033[2J";
            for (Cell& c : shown_) c.ch = 0;  // nothing shown yet: every cell is written
            haveColours_ = false;
        }
        bool colours = description_.colours >= 8;
        for (int y = 0; y < rows; ++y) {
            bool placed = false;
            for (int x = 0; x < columns; ++x) {
                const Cell& c = ScreenCell(x, y);
                Cell& shown = shown_[static_cast<std::size_t>(y) * columns + x];
                if (shown.ch == c.ch && shown.fg == c.fg && shown.bg == c.bg) {
                    placed = false;
                    continue;
                }
                if (!placed) Move(x, y);
                if (colours && (!haveColours_ || c.fg != fg_)) Colour(true, c.fg);
                if (colours && (!haveColours_ || c.bg != bg_)) Colour(false, c.bg);
                fg_ = c.fg;
                bg_ = c.bg;
                haveColours_ = true;
                // Cells hold shown characters (text_codes.h); should a control
                // character get into one, the terminal would act on it, so it
                // is the replacement mark here too.
                char32_t ch = c.ch < 0x20 || (c.ch >= 0x7F && c.ch < 0xA0) ? U'\uFFFD' : c.ch;
                char bytes[MB_LEN_MAX];
                std::mbstate_t state{};
                std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(ch), &state);
                int width = ch < 0x80 ? 1 : wcwidth(static_cast<wchar_t>(ch));
                if (n == static_cast<std::size_t>(-1) || width < 1) {
                    bytes[0] = '?';
                    n = 1;
                    width = 1;
                }
                out_.append(bytes, n);
                shown = c;
                // After a wide character, or in the last column, the next
                // cell is reached by a move.
                placed = width == 1 && x + 1 < columns;
            }
        }
    }

    // Reads what the terminal sent, waiting up to `timeoutMs` for the first byte.
    void Read(int timeoutMs) {
        if (!active_) return;
        if (resized) Resize();
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) {
            if (resized) Resize();
            return;
        }
        char buffer[512];
        ssize_t n = read(0, buffer, sizeof buffer);
        if (n > 0) pending_.append(buffer, n);
        while (!pending_.empty()) {
            std::size_t used = Take();
            if (used == 0) {
                // An incomplete sequence: wait briefly for the rest.
                pollfd more{0, POLLIN, 0};
                if (poll(&more, 1, kEscapeDelayMs) > 0 && (n = read(0, buffer, sizeof buffer)) > 0) {
                    pending_.append(buffer, n);
                    continue;
                }
                used = TakeIncomplete();
            }
            pending_.erase(0, used);
        }
    }

    // Handles the first key of pending_ and returns its length; 0 when it may
    // be the start of a longer sequence not yet complete.
    std::size_t Take() {
        const std::string& s = pending_;
        unsigned char first = static_cast<unsigned char>(s[0]);
        if (first == 27) return Escape();
        if (first < 0x80) {
            Byte(first);
            return 1;
        }
        // A character in the locale's encoding.
        std::mbstate_t state{};
        wchar_t wc = 0;
        std::size_t n = std::mbrtowc(&wc, s.data(), s.size(), &state);
        if (n == static_cast<std::size_t>(-2)) return 0;
        if (n == static_cast<std::size_t>(-1) || n == 0) return 1;
        Character(static_cast<char32_t>(wc));
        return n;
    }

    // What is left when no more bytes came: a lone Escape, or a broken character.
    std::size_t TakeIncomplete() {
        if (pending_[0] == 27) {
            Key(VK_ESCAPE);
            return 1;
        }
        return 1;
    }

    std::size_t Escape() {
        const std::string& s = pending_;
        if (s.size() == 1) return 0;
        // The terminal's own key sequences first.
        bool prefix = false;
        for (const auto& k : description_.keys) {
            if (s.compare(0, k.sequence.size(), k.sequence) == 0) {
                TermKeyPressed(k.key);
                return k.sequence.size();
            }
            if (k.sequence.size() > s.size() && k.sequence.compare(0, s.size(), s) == 0) prefix = true;
        }
        if (s[1] == 'O') {  // SS3: keypad-mode keys
            if (s.size() < 3) return 0;
            if (s[2] == 'M') {
                Key(VK_RETURN);
            } else {
                CursorKey(s[2]);
            }
            return 3;
        }
        if (s[1] == '[') return ControlSequence();
        if (prefix) return 0;
        // Escape, then whatever followed it (Alt with a key).
        Key(VK_ESCAPE);
        return 1;
    }

    // The arrows, Home and End: the same final letter after CSI and SS3.
    bool CursorKey(char final) {
        switch (final) {
            case 'A': Key(VK_UP); return true;
            case 'B': Key(VK_DOWN); return true;
            case 'C': Key(VK_RIGHT); return true;
            case 'D': Key(VK_LEFT); return true;
            case 'H': Key(VK_HOME); return true;
            case 'F': Key(VK_END); return true;
        }
        return false;
    }

    // CSI: parameters, intermediates, a final byte.
    std::size_t ControlSequence() {
        const std::string& s = pending_;
        if (s.size() >= 3 && s[2] == 'M') {  // the old mouse report: three bytes follow
            if (s.size() < 6) return 0;
            Mouse(static_cast<unsigned char>(s[3]) - 32, static_cast<unsigned char>(s[4]) - 33,
                  static_cast<unsigned char>(s[5]) - 33, true);
            return 6;
        }
        std::size_t i = 2;
        while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) < 0x40) ++i;
        if (i >= s.size()) return 0;
        char final = s[i];
        std::string params = s.substr(2, i - 2);
        std::size_t length = i + 1;
        if (params.size() && params[0] == '<' && (final == 'M' || final == 'm')) {  // SGR mouse
            int button = 0, x = 0, y = 0;
            if (std::sscanf(params.c_str() + 1, "%d;%d;%d", &button, &x, &y) == 3)
                Mouse(button, x - 1, y - 1, final == 'M');
            return length;
        }
        int first = std::atoi(params.c_str());
        if (CursorKey(final)) return length;
        switch (final) {
            case 'Z': Key(VK_TAB, kKeyShift); break;
            case '~':
                switch (first) {
                    case 1:
                    case 7: Key(VK_HOME); break;
                    case 4:
                    case 8: Key(VK_END); break;
                    case 3: Key(VK_DELETE); break;
                    case 5: Key(VK_PRIOR); break;
                    case 6: Key(VK_NEXT); break;
                }
                break;
        }
        return length;
    }

    void TermKeyPressed(TermKey key) {
        switch (key) {
            case TermKey::Up: Key(VK_UP); break;
            case TermKey::Down: Key(VK_DOWN); break;
            case TermKey::Left: Key(VK_LEFT); break;
            case TermKey::Right: Key(VK_RIGHT); break;
            case TermKey::Home: Key(VK_HOME); break;
            case TermKey::End: Key(VK_END); break;
            case TermKey::Delete: Key(VK_DELETE); break;
            case TermKey::Backspace: Key(VK_BACK); break;
            case TermKey::BackTab: Key(VK_TAB, kKeyShift); break;
            case TermKey::Enter: Key(VK_RETURN); break;
            case TermKey::PageUp: Key(VK_PRIOR); break;
            case TermKey::PageDown: Key(VK_NEXT); break;
            case TermKey::None: break;
        }
    }

    void Byte(unsigned char b) {
        switch (b) {
            case 3: interruptPending = 1; return;
            case '\t': Key(VK_TAB); return;
            case '\r':
            case '\n': Key(VK_RETURN); return;
            case 8:
            case 127: Key(VK_BACK); return;
        }
        Character(b);
    }

    void Key(WPARAM vk, LPARAM flags = 0) {
        HWND target = FocusWindow();
        if (!target && ActiveModal()) target = ActiveModal()->handle;
        if (target) QueueInput(target, WM_KEYDOWN, vk, flags);
    }

    // A character is its UTF-8 bytes, one WM_CHAR each, lead byte first
    // (the edit field puts a character's bytes together).
    void Character(char32_t key) {
        if (key >= 32 && (key < 127 || key >= 160) && key <= 0x10FFFF && (key < 0xD800 || key > 0xDFFF)) {
            HWND target = FocusWindow();
            if (!target) return;
            std::string bytes;
            AppendUtf8(bytes, key);
            for (char b : bytes) QueueInput(target, WM_CHAR, static_cast<unsigned char>(b), 0);
        }
    }

    // A mouse report (SGR or old-style; the modes 1000 and 1006 are on while
    // the terminal is the program's): the button number with its modifier
    // bits, the cell, and whether it is a press (SGR tells releases apart;
    // the old report gives them as button 3). The left button's press clicks;
    // the wheel (64 up, 65 down) turns on the window under the pointer.
    void Mouse(int button, int column, int row, bool press) {
        if (!press) return;
        if (button & 64) {
            if ((button & 3) > 1) return;  // the sideways wheel
            Wheel(column, row, (button & 1) ? -WHEEL_DELTA : WHEEL_DELTA);
            return;
        }
        if ((button & 3) == 0 && !(button & 32)) Click(column, row);
    }

    void Click(int column, int row) {
        Window* w = WindowAtCell(column, row);
        if (!w || (w->kind != Kind::Button && w->kind != Kind::Edit && w->kind != Kind::TextView)) return;
        if (w->kind == Kind::Button && (w->style & 0x0F) == BS_GROUPBOX) return;
        if (w->kind == Kind::TextView) {  // where in it: its scroll bar takes clicks
            QueueInput(w->handle, WM_LBUTTONDOWN, 0, CellInClient(w, column, row));
            QueueInput(w->handle, WM_LBUTTONUP, 0, CellInClient(w, column, row));
            return;
        }
        QueueClick(w);
    }

    // The centre of a cell in the window's client pixels, as a mouse
    // message's lParam.
    static LPARAM CellInClient(Window* w, int column, int row) {
        RECT r = ScreenClientRect(w);
        int x = column * kCellWidth + kCellWidth / 2 - r.left, y = row * kCellHeight + kCellHeight / 2 - r.top;
        return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
    }

    // The wheel turns the viewer under the pointer, else the focused one.
    void Wheel(int column, int row, int delta) {
        Window* w = WindowAtCell(column, row);
        if (!w || w->kind != Kind::TextView) w = Find(FocusWindow());
        if (!w || w->kind != Kind::TextView) return;
        QueueInput(w->handle, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), CellInClient(w, column, row));
    }

    void Resize() {
        resized = 0;
        int columns = 0, rows = 0;
        if (!TerminalSize(&columns, &rows)) return;
        columns_ = columns;
        rows_ = rows;
        ScreenResize(columns, rows);
        for (Window* w : TopLevelWindows())
            if (w->visible) CenterOnScreen(w, true);
        RecomputeOwners();
        InvalidateAll();
        repaint_ = true;
    }

    TerminalDescription description_;
    termios savedModes_;
    bool active_ = false;
    int columns_ = 80, rows_ = 24;
    std::vector<Cell> shown_;  // what the terminal shows
    bool repaint_ = true;
    bool haveColours_ = false;
    COLORREF fg_ = 0, bg_ = 0;
    std::string out_;
    std::string pending_;  // bytes read and not yet taken
    bool caretShown_ = false;
    int caretColumn_ = -1, caretRow_ = -1;
};

}  // namespace

Frontend* MakeTerminalFrontend() { return Terminal::Create(); }

void TerminalEmergencyReset() {
    if (!terminalActive) return;
    terminalActive = 0;
    ssize_t ignored = write(1, resetSequence, std::strlen(resetSequence));
    (void)ignored;
    tcflush(0, TCIFLUSH);
}

}  // namespace ws
