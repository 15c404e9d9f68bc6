// What the Linux layer offers beyond the Windows API: the hooks that the
// program's start-up code (platform/posix/main.cpp) and the tests use.
// Never included by the system's own code.
#pragma once

#include "platform/posix/api/win_types.h"

// --- Kernel side (files, resources, memory, processes) -------------------

// Use this file as the program's own file instead of /proc/self/exe
// (tests run the program's code in-process on an archive of their own).
// nullptr goes back to the kernel's answer.
void LayerSetModulePath(const char* hostPath);

// A fake library for LoadLibrary: `name` (matched case-insensitively) with
// the exports named in `exports` (nullptr-terminated), whose procedures
// record their calls. LayerLibraryCalls returns the log, one line per call
// such as "CTL3DV2.DLL:Ctl3dRegister". LayerResetLibraries forgets all.
void LayerRegisterLibrary(const char* name, const char* const* exports);
const char* LayerLibraryCalls();
void LayerResetLibraries();
// How often LoadLibrary gave the registered library `name` since it was
// registered, and whether it is loaded now (more loads than FreeLibrary).
int LayerLibraryLoads(const char* name);
bool LayerLibraryLoaded(const char* name);

// Single instance: take the lock on the program file. Returns the
// previous-instance handle for WinMain (non-zero when another copy holds it).
HINSTANCE LayerAcquireInstance();
void LayerReleaseInstance();
HINSTANCE LayerInstance();

// WinExec checks the program (found, may be run) and queues it; the program
// is started, directly and without a shell, by LayerWaitStartedProgram, which
// the start-up code calls after the window is gone and the terminal restored,
// so the program has the terminal to itself.
// LayerWaitStartedProgram starts each queued program in turn, waits for it
// and returns the last one's exit status (128 + signal when killed, 127 when
// it could not be started); -1 when WinExec queued none.
int LayerWaitStartedProgram();
// The host path of the index-th queued program, nullptr past the last.
const char* LayerStartedProgram(int index);
// Drops the queued programs without starting them (tests).
void LayerForgetStartedPrograms();

// The run's temporary folder (_sfx_maketemp): removed with everything in it,
// never through a link, unless it was kept; the start-up code calls this
// once the started program has ended (it runs at exit too, and on SIGINT,
// SIGTERM and SIGHUP while no program runs). The count of things it could
// not remove (0: gone, or there was none); LayerTempFolderPath names it.
int LayerEndTempFolder();
const char* LayerTempFolderPath();

// Map a DOS path to the host path (as the file services do). Returns false
// when the drive is invalid or the result does not fit.
bool LayerHostPath(const char* dosPath, char* hostPath, std::size_t size);

// While held (the terminal front-end draws on the screen), console text
// written through the standard handles is kept; it is written, in order,
// when the hold ends.
void LayerHoldConsoleOutput(bool hold);

// --- Window side (front-ends) --------------------------------------------

// Choose and start a front-end, when the program first makes a window: the
// terminal when standard input and output are terminals of at least 80 x 24,
// else line mode. LayerUiShutdown gives the terminal back as it was.
void LayerUiStartup();
void LayerUiShutdown();
