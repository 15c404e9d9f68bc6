// The process start-up of the Linux build: the single-instance lock, the
// front-end, WinMain, and the wait for a program that WinExec started.
#include <signal.h>

#include <string>

#include "format/command_words.h"
#include "platform/posix/api/kernel_api.h"
#include "platform/posix/hooks/layer.h"

namespace {

// The arguments after the program's name, as one Windows command line that
// splits back into exactly these words.
std::string CommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string quoted(QuoteCommandWord(argv[i], nullptr, 0) + 1, '\0');
        QuoteCommandWord(argv[i], quoted.data(), quoted.size());
        quoted.pop_back();
        if (i > 1) line += ' ';
        line += quoted;
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write, not death
    std::string commandLine = CommandLine(argc, argv);

    HINSTANCE previous = LayerAcquireInstance();
    LayerUiStartup();
    int result = WinMain(LayerInstance(), previous, commandLine.data(), SW_SHOW);
    LayerUiShutdown();
    LayerReleaseInstance();

    // A failing program's status is the process's; one that succeeded
    // leaves the run's own (10 when an entry was skipped on the way).
    int started = LayerWaitStartedProgram();
    return started > 0 ? started : result & 0xFF;
}
