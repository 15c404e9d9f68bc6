// Hooks for tests alone: defined in the object library sfx_posix_test_hooks
// (platform/posix/kernel/test_hooks.cpp), which only test programs link, so
// the shipped program has none of them. Never included by the system's code.
#pragma once

// Make the Nth GlobalAlloc from now on fail (1 = the next one); 0 = never.
void LayerFailAllocation(int nth);

// GetDiskFreeSpaceEx reports this many bytes free on every file system;
// -1 goes back to the real figures.
void LayerSetFreeSpace(long long bytes);

// Folders (host paths, a null-terminated list) whose file systems are taken
// as refusing to run programs, as a noexec mount does; nullptr goes back to
// statvfs's answer.
void LayerSetNoExecFolders(const char* const* hostPaths);
