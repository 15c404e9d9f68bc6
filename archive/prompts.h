#pragma once

#include "platform/winapi.h"

// The opening question, the password and the target directory, as the
// archive's options ask; then the first extraction step is posted.
void RunPrompts(HWND dialog);
