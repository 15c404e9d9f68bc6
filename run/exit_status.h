// Every exit status of the extractor, with its meaning: the one home that
// the help text, docs/run.md and the README's table are written from
// (shell/exit_statuses_test.sh checks all three hold these and no other).
#pragma once

// 1 to 8 are the fatal RunStatus values (run/extract_run.h), reported once
// by EndRun; the process exits with the one reported.
#define EXIT_OK 0
#define EXIT_SECOND_COPY 9              // another copy of the program is running
#define EXIT_COMPLETED_WITH_WARNINGS 10 // an entry skipped, kept or deleted after a failed check
#define EXIT_START_FAILED 11            // the archive's program could not be started
#define EXIT_PASSWORD 12                // unattended: no password, or a wrong one, was given
#define EXIT_NOTHING_WRITTEN 13         // not one entry could be created in the target
#define EXIT_NO_TEMP_FOLDER 14          // a temporary run found no folder that lets programs run
#define EXIT_USAGE 64                   // a wrong option or a missing value
