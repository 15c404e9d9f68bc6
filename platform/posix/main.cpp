// The process start-up of the Linux build: the single-instance lock, the
// front-end, WinMain, and the wait for a program that WinExec started.
#include <signal.h>

#include <string>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/hooks/layer.h"

namespace {

// The arguments after the program's name, as one Windows command line.
std::string CommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!line.empty()) line += ' ';
        if (a.empty() || a.find_first_of(" \t") != std::string::npos)
            line += '"' + a + '"';
        else
            line += a;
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

    int started = LayerWaitStartedProgram();
    return started >= 0 ? started : result & 0xFF;
}
