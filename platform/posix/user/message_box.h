// Message boxes: which buttons a box style has.
#pragma once

#include "platform/posix/api/win_types.h"

namespace ws {

bool BoxHasButton(UINT boxStyle, int id);
// What Ctrl-C does to a box: Cancel, else No, else OK.
int InterruptAnswer(UINT boxStyle);

}  // namespace ws
