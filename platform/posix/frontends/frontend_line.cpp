// Line mode: the same windows told as text on standard output, answers read
// as lines from standard input (pipes, files, dumb or small terminals).
#include <errno.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <map>

#include "platform/posix/api/user_api.h"
#include "platform/posix/user/message_box.h"
#include "platform/posix/user/window_system.h"

namespace ws {

namespace {

bool IsInputBox(Window* w) {
    for (Window* c : w->children)
        if (c->kind == Kind::Edit) return true;
    return false;
}

bool IsTextStatic(Window* c) {
    DWORD type = c->style & 0x1F;
    return c->kind == Kind::Static && type != SS_BLACKFRAME && type != 0x3;
}

// The template label printed in front of a text: a static of the same row
// that ends where this one begins.
const Window* LabelOf(Window* c) {
    const Window* best = nullptr;
    for (Window* s : c->parent->children) {
        if (s == c || !IsTextStatic(s) || s->templateText.empty()) continue;
        if (s->rect.top != c->rect.top || s->rect.right > c->rect.left) continue;
        if (!best || s->rect.right > best->rect.right) best = s;
    }
    return best;
}

// Output goes out at once before every question and at least every tenth
// of a second; in between, lines are gathered so that a run of thousands
// of files is not one write per file.
constexpr long kFlushNanoseconds = 100 * 1000 * 1000;
struct timespec lastFlush {};

void Flush() {
    std::fflush(stdout);
    clock_gettime(CLOCK_MONOTONIC, &lastFlush);
}

void Out(const std::string& text, bool alsoError = false) {
    std::fputs(text.c_str(), stdout);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed = (now.tv_sec - lastFlush.tv_sec) * 1000000000L + (now.tv_nsec - lastFlush.tv_nsec);
    if (alsoError || elapsed >= kFlushNanoseconds) Flush();
    if (alsoError) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
}

// One line from standard input; false at the end of input or on Ctrl-C.
bool ReadLine(std::string& line) {
    Flush();  // the question is seen before the answer is awaited
    line.clear();
    for (;;) {
        char c;
        ssize_t n = read(0, &c, 1);
        if (n < 0 && errno == EINTR) {
            if (interruptPending) return false;
            continue;
        }
        if (n <= 0) return !line.empty();
        if (c == '\n') break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!isatty(0)) {
        std::fputs("\n", stdout);  // what a terminal would have echoed
        std::fflush(stdout);
    }
    return true;
}

bool Matches(const std::string& answer, const char* name) {
    std::string a, n = name;
    for (char c : answer)
        if (!std::isspace(static_cast<unsigned char>(c)))
            a += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a == n || (a.size() == 1 && a[0] == n[0]);
}

class LineMode : public Frontend {
public:
    ~LineMode() override { Flush(); }
    void Stop() override { Flush(); }
    // Nobody sees the cells: windows are told as text, never painted.
    bool ShowsCells() const override { return false; }

    void Shown(Window* w) override {
        if (w->kind != Kind::Dialog || IsInputBox(w)) return;
        Out("== " + w->text + " ==\n");
        printed_.erase(w);
        for (Window* c : w->children) Tell(c);
    }

    void TextChanged(Window* w) override {
        Window* top = TopLevel(w);
        if (!top || top->kind != Kind::Dialog || IsInputBox(top) || !top->visible) return;
        if (w == top)
            Out("== " + w->text + " ==\n");
        else
            Tell(w);
    }

    void Wait(Window* active) override {
        if (!active) return;
        if (active->kind == Kind::Box)
            AskBox(active);
        else if (IsInputBox(active))
            AskInput(active);
        else
            PressInterrupt(active);  // nothing to read for a plain dialog
    }

private:
    void Tell(Window* c) {
        if (!IsTextStatic(c) || c->text.empty() || c->text == c->templateText) return;
        std::string& last = printed_[TopLevel(c)][c->handle];
        if (last == c->text) return;
        last = c->text;
        const Window* label = LabelOf(c);
        Out((label ? label->text + " " : std::string()) + c->text + "\n");
    }

    void AskBox(Window* box) {
        struct Name {
            int id;
            const char* name;
        };
        static const Name names[] = {{IDYES, "Yes"}, {IDNO, "No"}, {IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        std::vector<Name> buttons;
        for (Window* c : box->children)
            if (c->kind == Kind::Button)
                for (const Name& n : names)
                    if (n.id == c->id) buttons.push_back(n);
        std::string prompt = "[";
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (i) prompt += '/';
            prompt += buttons[i].name;
        }
        prompt += "]? ";
        const std::string& text = box->templateText;
        // An error report (stop icon, OK alone) goes to standard error.
        bool critical = (box->boxStyle & MB_ICONMASK) == MB_ICONSTOP && (box->boxStyle & MB_TYPEMASK) == MB_OK;
        Out(box->text + "\n" + text + "\n", critical);
        for (;;) {
            Out(prompt, critical);
            std::string line;
            if (!ReadLine(line)) {
                Out("\n", critical);
                interruptPending = 0;
                PressButton(box, InterruptAnswer(box->boxStyle));
                return;
            }
            if (line.empty() && !buttons.empty()) {
                PressButton(box, buttons.front().id);
                return;
            }
            for (const Name& n : buttons) {
                if (Matches(line, n.name)) {
                    PressButton(box, n.id);
                    return;
                }
            }
        }
    }

    void AskInput(Window* dialog) {
        Window* edit = nullptr;
        std::string message;
        for (Window* c : dialog->children) {
            if (c->kind == Kind::Edit && !edit) edit = c;
            if (IsTextStatic(c) && message.empty()) message = c->text;
        }
        std::string shown = edit->passwordChar ? std::string(edit->text.size(), '*') : edit->text;
        Out(dialog->text + "\n" + message + "\n[" + shown + "]: ");
        bool quiet = edit->passwordChar && isatty(0);
        termios saved{};
        if (quiet && tcgetattr(0, &saved) == 0) {
            termios silent = saved;
            silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(0, TCSANOW, &silent);
        } else {
            quiet = false;
        }
        std::string line;
        bool got = ReadLine(line);
        if (quiet) {
            tcsetattr(0, TCSANOW, &saved);
            Out("\n");
        }
        if (!got) {
            if (!quiet) Out("\n");
            interruptPending = 0;
            PressButton(dialog, IDCANCEL);
            return;
        }
        if (!line.empty()) SetWindowTextA(edit->handle, line.c_str());
        for (Window* c : dialog->children) {
            if (c->kind == Kind::Button && (c->style & 0x0F) == BS_DEFPUSHBUTTON) {
                PressButton(dialog, c->id);
                return;
            }
        }
        PressButton(dialog, IDOK);
    }

    std::map<Window*, std::map<HWND, std::string>> printed_;
};

}  // namespace

Frontend* MakeLineFrontend() { return new LineMode; }

}  // namespace ws
