// Test program started through the layer's own start-up code. Its command
// line says what to do:
//   resource TYPE NAME  print the resource's size and bytes, and the module name
//   instance            print "first" or "previous"; the first copy then waits
//                       for a line on standard input while it holds the lock
//   exec COMMAND...     WinExec the rest of the line and return 9
//   exit N              return N
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/api/kernel_api.h"
#include "platform/posix/hooks/layer.h"

// The probe has no windows; the window side's start-up is not needed.
__attribute__((weak)) void LayerUiStartup() {}
__attribute__((weak)) void LayerUiShutdown() {}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int) {
    std::string line = commandLine;
    std::string verb = line.substr(0, line.find(' '));
    std::string rest = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
    if (verb == "resource") {
        std::string type = rest.substr(0, rest.find(' ')), name = rest.substr(rest.find(' ') + 1);
        char module[256];
        DWORD n = GetModuleFileName(instance, module, 256);
        module[n] = '\0';
        std::printf("module %s\n", module);
        HRSRC resource = FindResource(instance, name.c_str(), type.c_str());
        if (!resource) {
            std::printf("none\n");
            return 3;
        }
        HFILE file = AccessResource(instance, resource);
        if (file == HFILE_ERROR) {
            std::printf("no access\n");
            return 4;
        }
        DWORD size = SizeofResource(instance, resource);
        std::vector<char> bytes(size + 1);
        UINT got = _lread(file, bytes.data(), size);
        _lclose(file);
        std::string text(bytes.data(), got <= size ? got : 0);
        std::printf("found %u %u %s\n", static_cast<unsigned>(size), got, text.c_str());
        return 0;
    }
    if (verb == "instance") {
        std::printf("%s\n", previous ? "previous" : "first");
        std::fflush(stdout);
        if (!previous) {
            char buffer[16];
            if (!std::fgets(buffer, sizeof buffer, stdin)) return 1;
        }
        return 0;
    }
    if (verb == "exec") {
        std::printf("winexec %u\n", WinExec(rest.c_str(), SW_SHOW));
        std::fflush(stdout);
        return 9;
    }
    if (verb == "exit") return std::atoi(rest.c_str());
    return 100;
}
