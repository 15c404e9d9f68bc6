/*
 * Defines the one run object the entry code fills and reads.
 */
#include "shell/extract_run.h"

ExtractRun extractRun;
