// What the program's own command line asks of this run; read once by
// WinMain before the run starts. Empty (all zero) when the program is
// started without arguments, which changes nothing.
#pragma once

#include "platform/winapi.h"
#include "run/exit_status.h"

// What the program does.
enum CommandAction : WORD {
    ACTION_EXTRACT = 0,  // the run of the archive's options
    ACTION_HELP,         // usage and exit statuses
    ACTION_VERSION,
    ACTION_LIST,         // the archive's description, questions, program and entries
    ACTION_TEST,         // every entry decoded and checked, nothing written
    ACTION_USAGE_ERROR,  // `usageError` says what is wrong
};

// Where the password comes from.
enum PasswordSource : WORD {
    PASSWORD_PROMPT = 0,
    PASSWORD_FILE,   // the first line of `passwordFile`
    PASSWORD_STDIN,  // the first line of standard input
};

// Where progress records go (run/progress_records.h).
enum ProgressTo : WORD {
    PROGRESS_NONE = 0,
    PROGRESS_TO_HANDLE,  // --progress-fd: `progressHandle`
    PROGRESS_TO_FILE,    // --progress-file: `progressFile`
};

#define COMMAND_PATH_SIZE 256      // a path given on the command line, with its zero
#define COMMAND_TARGET_SIZE 255    // a target of at most 254 characters: room for the backslash
#define COMMAND_ERROR_SIZE 512     // the one line of a usage error
#define COMMAND_PASSWORD_SIZE 129  // one byte more than a password may have: a longer one is seen
#define MAX_PROGRAM_ARGUMENTS 1024

struct CommandOptions {
    CommandAction action;
    WORD yes;             // every question takes its default button
    WORD noRun;           // the archive's program is never started
    WORD quiet;           // no progress dialog: only questions, warnings, errors
    WORD keep;            // a temporary run's folder is kept (and said where)
    WORD accept;          // --accept: the archive's licence is accepted unseen
    WORD overwriteGiven;  // `overwrite` replaces the archive's policy
    WORD overwrite;       // OVERWRITE_ASK ... OVERWRITE_IN_PLACE
    PasswordSource passwordSource;
    char target[COMMAND_TARGET_SIZE];      // --target as given, '/' made '\'; empty when not given
    char passwordFile[COMMAND_PATH_SIZE];  // --password-file
    // The password read from the file or standard input before the run
    // (zeroed with the run's other secrets).
    char password[COMMAND_PASSWORD_SIZE];
    ProgressTo progressTo;
    DWORD progressHandle;                  // --progress-fd: a descriptor (Windows: a handle's value)
    char progressFile[COMMAND_PATH_SIZE];  // --progress-file
    // The command line after "--" as it was given, for the started program;
    // null when there is no "--".
    const char* programArguments;
    char usageError[COMMAND_ERROR_SIZE];
};
