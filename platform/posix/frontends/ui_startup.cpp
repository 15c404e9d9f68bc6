// Choosing the front-end at start-up, and giving the terminal back as it
// was at every end: a normal one, exit, a fatal signal, SIGTERM or SIGHUP.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/posix/hooks/layer.h"
#include "platform/posix/user/window_system.h"

namespace ws {

namespace {

termios savedModes;
volatile sig_atomic_t haveModes = 0;
volatile sig_atomic_t started = 0;

void OnInterrupt(int) { interruptPending = 1; }

void OnFatal(int signal) {
    RestoreTerminalModes();
    struct sigaction d {};
    d.sa_handler = SIG_DFL;
    sigemptyset(&d.sa_mask);
    sigaction(signal, &d, nullptr);
    raise(signal);
}

void AtExit() { LayerUiShutdown(); }

// The terminal when it can be used, else line mode.
void ChooseFrontend() {
    Frontend* terminal = MakeTerminalFrontend();
    SetFrontend(terminal ? terminal : MakeLineFrontend());
    if (!terminal) ScreenResize(80, 24);
}

}  // namespace

// Also writes the terminal's reset sequences when the terminal front-end runs.
void TerminalEmergencyReset();

void RestoreTerminalModes() {
    TerminalEmergencyReset();
    if (haveModes) tcsetattr(0, TCSANOW, &savedModes);
}

}  // namespace ws

using namespace ws;

void LayerUiStartup() {
    if (started) return;
    started = 1;
    if (isatty(0) && tcgetattr(0, &savedModes) == 0) haveModes = 1;
    struct sigaction interrupt {};
    interrupt.sa_handler = OnInterrupt;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGINT, &interrupt, nullptr);  // no SA_RESTART: a blocked read returns
    struct sigaction fatal {};
    fatal.sa_handler = OnFatal;
    sigemptyset(&fatal.sa_mask);
    for (int s : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) sigaction(s, &fatal, nullptr);
    std::atexit(AtExit);
    ChooseFrontendWhenNeeded(ChooseFrontend);
}

void LayerUiShutdown() {
    if (!started) return;
    started = 0;
    SetFrontend(nullptr);
    if (haveModes) tcsetattr(0, TCSANOW, &savedModes);
}
