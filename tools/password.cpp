/*
 * Fetches a password from the first line of a file, from standard input or from the terminal, and
 * checks it before handing it back. Each of these routes ends in the same byte-wise line reader,
 * and their results meet in one set of checks at the end. The terminal route also turns echo off
 * while reading, sharing the saved settings with a signal handler through globals.
 */
#include "tools/password.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tools/file_io.h"
#include "format/zip_rules.h"

namespace {

// The terminal as it was, for a signal that arrives while echo is off.
int gTty = -1;
// Holds valid settings whenever gTty is not -1, because Prompt fills it first.
struct termios gSaved;

// Puts the terminal back, then raises the same signal under its default action, so the process
// still ends by that signal.
void RestoreAndRaise(int sig) {
    if (gTty >= 0) tcsetattr(gTty, TCSAFLUSH, &gSaved);
    signal(sig, SIG_DFL);
    raise(sig);
}

// One line from fd; false at the end of input before any byte.
bool ReadLine(int fd, std::string* line) {
    line->clear();
    bool any = false;
    for (;;) {
        char c;
        // Reading single bytes leaves whatever follows the newline unread in the descriptor.
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return any;
        any = true;
        if (c == '\n') break;
        line->push_back(c);
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

bool Prompt(int tty, const char* text, std::string* line) {
    if (write(tty, text, std::strlen(text)) < 0) return false;
    struct termios quiet;
    bool isTerminal = tcgetattr(tty, &gSaved) == 0;
    if (isTerminal) {
        quiet = gSaved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the newline, so later output starts on a fresh line.
        quiet.c_lflag |= ECHONL;
        gTty = tty;
        // The handlers go in before echo is turned off, so an interrupt in between still restores
        // the terminal.
        signal(SIGINT, RestoreAndRaise);
        signal(SIGTERM, RestoreAndRaise);
        signal(SIGHUP, RestoreAndRaise);
        tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    bool ok = ReadLine(tty, line);
    if (isTerminal) {
        tcsetattr(tty, TCSAFLUSH, &gSaved);
        gTty = -1;
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
    }
    return ok;
}

}  // namespace

bool GetPassword(PasswordSource source, const std::string& file, bool confirm, std::string* password,
                 std::string* error) {
    password->clear();
    bool got = false;
    if (source == PasswordSource::File) {
        int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return Fail(error, ErrnoText("cannot open the password file '" + file + "'"));
        got = ReadLine(fd, password);
        close(fd);
    } else if (source == PasswordSource::Stdin) {
        got = ReadLine(0, password);
    } else if (source == PasswordSource::Prompt) {
        // Opening the terminal directly keeps the prompt working when standard input is
        // redirected.
        int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (tty < 0)
            return Fail(error, "no terminal to ask for the password on; use --password-file F or --password-stdin");
        got = Prompt(tty, "Password: ", password);
        if (got && confirm) {
            std::string again;
            if (!Prompt(tty, "Verify password: ", &again) || again != *password) {
                close(tty);
                password->clear();
                return Fail(error, "the two passwords differ");
            }
        }
        close(tty);
    } else {
        // Any other source succeeds with an empty password.
        return true;
    }
    // A bare newline reads successfully but leaves nothing, so both conditions are tested.
    if (!got || password->empty()) return Fail(error, "the password is empty");
    if (password->find('\0') != std::string::npos) return Fail(error, "the password holds a zero byte");
    if (password->size() > kMaxPassword)
        return Fail(error, "the password is longer than " + CountText(kMaxPassword) + " bytes");
    return true;
}
