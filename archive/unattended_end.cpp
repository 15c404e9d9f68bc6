// The end of a run that an unattended answer cannot carry on.
#include "archive/unattended_end.h"

#include "run/extract_run.h"
#include "ui/console_text.h"

void EndUnattended(int exitCode, const char* reason) {
    ExtractRun& run = extractRun;
    char line[512];
    lstrcpyn(line, reason, sizeof line - 1);
    lstrcat(line, "\n");
    ShowConsoleText(true, line, "Self-Extractor");
    run.exitCode = exitCode;
    run.status = Done;  // over, with nothing more to report
}
