// The program's own command line: options read into extractRun.command,
// and the texts printed for --help, --version and a usage error.
#pragma once

#include "run/command_options.h"

// Reads the command line (WinMain's, without the program's name) into
// `options`. A wrong option or a missing value makes the action
// ACTION_USAGE_ERROR with `usageError` saying what is wrong.
void ReadCommandLine(const char* line, CommandOptions* options);

// Prints what --help, --version or a usage error print, for the program
// named `program` (its file name); returns the exit status (0, or 64).
int PrintCommandAnswer(const CommandOptions& options, const char* program);
