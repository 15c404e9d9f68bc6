// The process start-up of the Linux build: the single-instance lock, the
// front-end, WinMain, the wait for a program that WinExec started, and the
// removal of the run's temporary folder after it.
#include <signal.h>

#include <cstdio>
#include <string>

#include "format/command_words.h"
#include "format/shown_text.h"
#include "platform/posix/api/kernel_api.h"
#include "platform/posix/hooks/layer.h"

namespace {

// The extractor's status for a run that left something behind (10 in
// run/exit_status.h, which the layer does not see).
constexpr int kCompletedWithWarnings = 10;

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
    int status = started > 0 ? started : result & 0xFF;
    // The run's temporary folder goes once the program has ended.
    if (int left = LayerEndTempFolder()) {
        std::string shown = ShownText(LayerTempFolderPath());
        std::fprintf(stderr, "Warning: %d item%s could not be removed from the temporary folder %s\n", left,
                     left == 1 ? "" : "s", shown.c_str());
        if (status == 0) status = kCompletedWithWarnings;
    }
    return status;
}
