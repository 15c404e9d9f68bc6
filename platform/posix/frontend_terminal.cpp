// placeholder
#include "platform/posix/window_system.h"
namespace ws {
// Gives null, so the caller gets no front-end from here.
Frontend* MakeTerminalFrontend() { return nullptr; }
void TerminalEmergencyReset() {}
}
