// The one header the system's own code includes: the Windows API subset it
// is written against. On Windows it is the real API plus the few 16-bit
// operations that Windows no longer has; elsewhere it declares our own
// Windows-compatible layer (platform/posix).
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <bcrypt.h>
#include "platform/win32/win16_extras.h"

#else

#include "platform/posix/api/win_types.h"
#include "platform/posix/api/kernel_api.h"
#include "platform/posix/api/user_api.h"
#include "platform/posix/api/crypto_api.h"

#endif

// 16-bit procedure instances are plain procedures on every platform we build.
#ifndef MakeProcInstance
#define MakeProcInstance(proc, instance) (proc)
#define FreeProcInstance(proc) ((void)(proc))
#endif
