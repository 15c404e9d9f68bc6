// The test hooks of platform/posix/hooks/test_hooks.h: they fill in the
// kernel's test seams, which stay empty in the shipped program.
#include "platform/posix/hooks/test_hooks.h"

#include "platform/posix/kernel/kernel_internal.h"

#include <string>
#include <vector>

namespace {

// Each setter keeps its value in a variable here and points the matching kernel seam at a small
// function that reads it, or sets the seam to null when its argument switches the hook off.
int failCountdown = 0;
std::vector<std::string> noExecFolders;

bool LetsProgramsRun(const char* hostPath) {
    for (const std::string& folder : noExecFolders)
        if (folder == hostPath) return false;
    return true;
}
long long freeBytes = -1;

// Refuses exactly one call: with a countdown of 3 the first two return false, the third true, and
// later ones false because the count stays at 0.
bool RefuseAllocation() { return failCountdown > 0 && --failCountdown == 0; }
long long FreeBytes() { return freeBytes; }

}  // namespace

void LayerFailAllocation(int nth) {
    failCountdown = nth > 0 ? nth : 0;
    kernel::testRefuseAllocation = failCountdown ? RefuseAllocation : nullptr;
}

void LayerSetFreeSpace(long long bytes) {
    freeBytes = bytes >= 0 ? bytes : -1;
    kernel::testFreeBytes = freeBytes >= 0 ? FreeBytes : nullptr;
}

void LayerSetNoExecFolders(const char* const* hostPaths) {
    noExecFolders.clear();
    for (const char* const* p = hostPaths; p && *p; ++p) noExecFolders.push_back(*p);
    kernel::testLetsProgramsRun = hostPaths ? LetsProgramsRun : nullptr;
}
