// How a run ends when it cannot go on without an answer that nobody is
// there to give (--yes, or a password given on the command line).
#pragma once

// One line on standard error (in a box when the program has no console),
// then the run ends without the "Critical Error" report and exits with
// `exitCode`. `reason` is the line without its line feed.
void EndUnattended(int exitCode, const char* reason);
