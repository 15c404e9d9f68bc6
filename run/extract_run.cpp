/*
 * Defines the one zero-initialized record that the extraction run shares.
 */
#include "run/extract_run.h"

ExtractRun extractRun;
