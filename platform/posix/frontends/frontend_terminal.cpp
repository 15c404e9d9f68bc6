// The terminal front-end (ncurses): the screen of cells drawn in colour,
// keys and mouse clicks turned into input messages, resizes repainted, and
// the terminal given back as it was at every end.
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/posix/api/user_api.h"
#include "platform/posix/hooks/layer.h"
#include "platform/posix/user/window_system.h"

// After our headers: terminfo defines names such as `columns` as macros.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace ws {

namespace {

// What the signal handlers write to give the terminal back; built at start.
char resetSequence[256];
volatile sig_atomic_t terminalActive = 0;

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
    // ncurses numbers: black, red, green, yellow, blue, magenta, cyan, white.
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

class Terminal : public Frontend {
public:
    static Terminal* Create() {
        if (!isatty(0) || !isatty(1)) return nullptr;
        const char* term = std::getenv("TERM");
        if (!term || !*term || std::strcmp(term, "dumb") == 0) return nullptr;
        setlocale(LC_ALL, "");
        // Keys are read in the locale's encoding. A locale of ASCII alone
        // (C or POSIX: none set up) would lose every other character; the
        // terminal is taken to speak UTF-8 then.
        const char* codeset = nl_langinfo(CODESET);
        if (codeset && (std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "US-ASCII") == 0))
            setlocale(LC_CTYPE, "C.UTF-8");
        SCREEN* screen = newterm(nullptr, stdout, stdin);
        if (!screen) return nullptr;
        if (COLS < 80 || LINES < 24) {
            endwin();
            delscreen(screen);
            return nullptr;
        }
        return new Terminal(screen);
    }

    ~Terminal() override { Stop(); }

    void Poll() override {
        wint_t key;
        int kind;
        while ((kind = wget_wch(stdscr, &key)) != ERR) Handle(kind, key);
        Present();
    }

    void Wait(Window*) override {
        Present();
        wtimeout(stdscr, 200);
        wint_t key;
        int kind = wget_wch(stdscr, &key);
        wtimeout(stdscr, 0);
        if (kind != ERR) Handle(kind, key);
    }

    void Present() override {
        int column = 0, row = 0;
        bool caret = CaretCell(&column, &row);
        if (!ScreenDirty() && caret == caretShown_ && column == caretColumn_ && row == caretRow_) return;
        for (int y = 0; y < std::min(ScreenRows(), LINES); ++y) {
            for (int x = 0; x < std::min(ScreenColumns(), COLS); ++x) {
                const Cell& c = ScreenCell(x, y);
                // Cells hold shown characters (text_codes.h); should a control
                // character get into one, ncurses would send it or draw it
                // two cells wide, so it is the replacement mark here too.
                char32_t ch = c.ch < 0x20 || (c.ch >= 0x7F && c.ch < 0xA0) ? U'\uFFFD' : c.ch;
                wchar_t text[2] = {static_cast<wchar_t>(ch), 0};
                cchar_t cell;
                int pair = Pair(c.fg, c.bg);
                setcchar(&cell, text, A_NORMAL, 0, &pair);
                mvwadd_wch(stdscr, y, x, &cell);
            }
        }
        if (caret) {
            curs_set(1);
            wmove(stdscr, row, column);
        } else {
            curs_set(0);
        }
        caretShown_ = caret;
        caretColumn_ = column;
        caretRow_ = row;
        wrefresh(stdscr);
        ScreenClean();
    }

    void Stop() override {
        if (!screen_) return;
        terminalActive = 0;
        mousemask(0, nullptr);
        curs_set(1);
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
        // Keys typed into the program are the program's: none reach the shell.
        tcflush(0, TCIFLUSH);
        // Mouse reporting off, in case endwin did not say so.
        std::fputs("\033[?1000l\033[?1006l", stdout);
        std::fflush(stdout);
        LayerHoldConsoleOutput(false);
    }

private:
    explicit Terminal(SCREEN* screen) : screen_(screen) {
        raw();  // Ctrl-C arrives as a key and acts as Cancel
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        wtimeout(stdscr, 0);
        set_escdelay(25);
        mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED, nullptr);
        mouseinterval(0);
        if (has_colors()) {
            start_color();
            direct_ = tigetflag(const_cast<char*>("RGB")) > 0 && COLORS >= 0x1000000;
        }
        BuildReset();
        terminalActive = 1;
        LayerHoldConsoleOutput(true);  // console text waits until the screen is given back
        ScreenResize(COLS, LINES);
    }

    void BuildReset() {
        std::string s = "\033[0m\033[?1000l\033[?1006l";
        const char* cnorm = tigetstr(const_cast<char*>("cnorm"));
        const char* rmcup = tigetstr(const_cast<char*>("rmcup"));
        if (cnorm && cnorm != reinterpret_cast<char*>(-1)) s += cnorm;
        if (rmcup && rmcup != reinterpret_cast<char*>(-1)) s += rmcup;
        std::strncpy(resetSequence, s.c_str(), sizeof resetSequence - 1);
    }

    int Colour(COLORREF c) const {
        if (!has_colors()) return -1;
        if (direct_) return static_cast<int>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        if (COLORS >= 256) return Nearest256(c);
        return Nearest8(c);
    }

    int Pair(COLORREF fg, COLORREF bg) {
        if (!has_colors()) return 0;
        std::uint64_t key = (static_cast<std::uint64_t>(fg) << 32) | bg;
        auto it = pairs_.find(key);
        if (it != pairs_.end()) return it->second;
        if (nextPair_ >= COLOR_PAIRS || nextPair_ >= 32767) {
            pairs_.clear();
            nextPair_ = 1;
        }
        int pair = nextPair_++;
        init_extended_pair(pair, Colour(fg), Colour(bg));
        pairs_[key] = pair;
        return pair;
    }

    void Key(WPARAM vk, LPARAM flags = 0) {
        HWND target = FocusWindow();
        if (!target && ActiveModal()) target = ActiveModal()->handle;
        if (target) QueueInput(target, WM_KEYDOWN, vk, flags);
    }

    void Handle(int kind, wint_t key) {
        if (kind == KEY_CODE_YES) {
            switch (key) {
                case KEY_RESIZE: Resize(); return;
                case KEY_MOUSE: Mouse(); return;
                case KEY_LEFT: Key(VK_LEFT); return;
                case KEY_RIGHT: Key(VK_RIGHT); return;
                case KEY_UP: Key(VK_UP); return;
                case KEY_DOWN: Key(VK_DOWN); return;
                case KEY_HOME: Key(VK_HOME); return;
                case KEY_END: Key(VK_END); return;
                case KEY_DC: Key(VK_DELETE); return;
                case KEY_BACKSPACE: Key(VK_BACK); return;
                case KEY_BTAB: Key(VK_TAB, kKeyShift); return;
                case KEY_ENTER: Key(VK_RETURN); return;
            }
            return;
        }
        switch (key) {
            case 3: interruptPending = 1; return;
            case '\t': Key(VK_TAB); return;
            case '\r':
            case '\n': Key(VK_RETURN); return;
            case 27: Key(VK_ESCAPE); return;
            case 8:
            case 127: Key(VK_BACK); return;
        }
        // A character is its UTF-8 bytes, one WM_CHAR each, lead byte first
        // (the edit field puts a character's bytes together).
        if (key >= 32 && (key < 127 || key >= 160) && key <= 0x10FFFF && (key < 0xD800 || key > 0xDFFF)) {
            HWND target = FocusWindow();
            if (!target) return;
            std::string bytes;
            AppendUtf8(bytes, static_cast<char32_t>(key));
            for (char b : bytes) QueueInput(target, WM_CHAR, static_cast<unsigned char>(b), 0);
        }
    }

    void Mouse() {
        MEVENT event;
        if (getmouse(&event) != OK) return;
        if (!(event.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED))) return;
        Window* w = WindowAtCell(event.x, event.y);
        if (!w || (w->kind != Kind::Button && w->kind != Kind::Edit)) return;
        if (w->kind == Kind::Button && (w->style & 0x0F) == BS_GROUPBOX) return;
        QueueClick(w);
    }

    void Resize() {
        ScreenResize(COLS, LINES);
        for (Window* w : TopLevelWindows())
            if (w->visible) CenterOnScreen(w, true);
        RecomputeOwners();
        InvalidateAll();
        clearok(stdscr, TRUE);
    }

    SCREEN* screen_;
    bool direct_ = false;
    std::map<std::uint64_t, int> pairs_;
    int nextPair_ = 1;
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
