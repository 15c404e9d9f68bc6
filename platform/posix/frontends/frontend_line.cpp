// Line mode: the same windows told as text on standard output, answers read
// as lines from standard input (pipes, files, dumb or small terminals).
#include <errno.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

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

// Every text goes out as texts are shown (text_codes.h): UTF-8, with no
// control character of the archive's reaching the terminal. An error report
// goes to standard error alone, after what standard output holds.
void Out(const std::string& text, bool error = false) {
    std::string shown = ShownText(text);
    if (error) {
        Flush();
        std::fputs(shown.c_str(), stderr);
        std::fflush(stderr);
        return;
    }
    std::fputs(shown.c_str(), stdout);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed = (now.tv_sec - lastFlush.tv_sec) * 1000000000L + (now.tv_nsec - lastFlush.tv_nsec);
    if (elapsed >= kFlushNanoseconds) Flush();
}

// One line from standard input; false at the end of input or on Ctrl-C.
// The line feed a terminal would have echoed goes where the question went.
bool ReadLine(std::string& line, bool error = false) {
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
        std::FILE* stream = error ? stderr : stdout;
        std::fputs("\n", stream);
        std::fflush(stream);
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
        if (w->kind == Kind::Box) {
            Out(w->text + "\n" + w->templateText + "\n", Critical(w));
            return;
        }
        if (w->kind != Kind::Dialog) return;
        if (IsInputBox(w)) {
            Out(w->text + "\n" + InputMessage(w) + "\n");
            return;
        }
        Out("== " + w->text + " ==\n");
        printed_.erase(w);
        for (Window* c : w->children) Tell(c);
        // A viewer's text, whole (the licence to accept).
        for (Window* c : w->children) {
            if (c->kind != Kind::TextView || c->text.empty()) continue;
            Out(c->text.back() == '\n' ? c->text : c->text + "\n");
        }
    }

    // A box or input box answered without being asked (the program answered
    // it itself): its prompt and the answer, as if typed.
    void Closed(Window* w) override {
        if (asked_.erase(w) != 0 || !w->visible) return;
        if (w->kind == Kind::Box) {
            std::string answer;
            for (const Name& n : kNames)
                if (n.id == w->result) answer = n.name;
            Out(BoxPrompt(w) + answer + "\n", Critical(w));
        } else if (IsInputBox(w)) {
            std::string told = "[";
            told += InputShown(w);
            told += w->result == IDOK ? "]: (OK)\n" : "]: (Cancel)\n";
            Out(told);
        }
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
        else if (ViewerOf(active))
            AskAccept(active);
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

    struct Name {
        int id;
        const char* name;
    };
    static constexpr Name kNames[] = {{IDYES, "Yes"}, {IDNO, "No"}, {IDOK, "OK"}, {IDCANCEL, "Cancel"}};

    // An error report (stop icon, OK alone) goes to standard error; every
    // other box to standard output.
    static bool Critical(Window* box) {
        return (box->boxStyle & MB_ICONMASK) == MB_ICONSTOP && (box->boxStyle & MB_TYPEMASK) == MB_OK;
    }

    static std::vector<Name> Buttons(Window* box) {
        std::vector<Name> buttons;
        for (Window* c : box->children)
            if (c->kind == Kind::Button)
                for (const Name& n : kNames)
                    if (n.id == c->id) buttons.push_back(n);
        return buttons;
    }

    static std::string BoxPrompt(Window* box) {
        std::vector<Name> buttons = Buttons(box);
        std::string prompt = "[";
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (i) prompt += '/';
            prompt += buttons[i].name;
        }
        prompt += "]? ";
        return prompt;
    }

    static int DefaultButton(Window* box) {
        for (Window* c : box->children)
            if (c->kind == Kind::Button && (c->style & 0x0F) == BS_DEFPUSHBUTTON) return c->id;
        std::vector<Name> buttons = Buttons(box);
        return buttons.empty() ? IDOK : buttons.front().id;
    }

    static Window* EditOf(Window* dialog) {
        for (Window* c : dialog->children)
            if (c->kind == Kind::Edit) return c;
        return nullptr;
    }

    static std::string InputMessage(Window* dialog) {
        for (Window* c : dialog->children)
            if (IsTextStatic(c) && !c->text.empty()) return c->text;
        return "";
    }

    static std::string InputShown(Window* dialog) {
        Window* edit = EditOf(dialog);
        if (!edit) return "";
        return edit->passwordChar ? std::string(edit->text.size(), '*') : edit->text;
    }

    void AskBox(Window* box) {
        asked_.insert(box);
        std::vector<Name> buttons = Buttons(box);
        std::string prompt = BoxPrompt(box);
        bool critical = Critical(box);
        for (;;) {
            Out(prompt, critical);
            std::string line;
            if (!ReadLine(line, critical)) {
                Out("\n", critical);
                interruptPending = 0;
                PressButton(box, InterruptAnswer(box->boxStyle));
                return;
            }
            if (line.empty() && !buttons.empty()) {
                PressButton(box, DefaultButton(box));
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

    static Window* ViewerOf(Window* dialog) {
        for (Window* c : dialog->children)
            if (c->kind == Kind::TextView) return c;
        return nullptr;
    }

    // A dialog that shows a text to accept (a viewer and its buttons): its
    // last text (the question beside the buttons) and "[y/N]"; y or yes
    // presses its first button but Cancel, any other answer, an empty line
    // and the end of input press Cancel.
    void AskAccept(Window* dialog) {
        std::string question;
        int accept = 0;
        for (Window* c : dialog->children) {
            if (IsTextStatic(c) && !c->text.empty()) question = c->text;
            if (c->kind == Kind::Button && (c->style & 0x0F) != BS_GROUPBOX && c->id != IDCANCEL && accept == 0)
                accept = c->id;
        }
        Out(question + (question.empty() ? "" : " ") + "[y/N] ");
        std::string line;
        bool got = ReadLine(line);
        if (!got) {
            Out("\n");
            interruptPending = 0;
        }
        bool yes = got && accept != 0 && (Matches(line, "yes") || Matches(line, "y"));
        PressButton(dialog, yes ? accept : IDCANCEL);
    }

    void AskInput(Window* dialog) {
        asked_.insert(dialog);
        Window* edit = EditOf(dialog);
        std::string prompt = "[";
        prompt += InputShown(dialog);
        prompt += "]: ";
        Out(prompt);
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
        PressButton(dialog, DefaultButton(dialog));
    }

    std::set<Window*> asked_;
    std::map<Window*, std::map<HWND, std::string>> printed_;
};

}  // namespace

Frontend* MakeLineFrontend() { return new LineMode; }

}  // namespace ws
