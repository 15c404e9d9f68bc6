// The end of a run once every entry is out: the archive bar full, then the
// auto-start command (prefixed and confirmed as the options ask) or the
// announcement of the end.
#include "format/sfx_layout.h"
#include "extract/extract_step.h"
#include "platform/winapi.h"
#include "run/extract_run.h"
#include "ui/progress_dialog.h"

#define MAX_COMMAND_CHARS (AUTO_START_SIZE - 1)

namespace {

// The "WinExec Error" box for a command given in two pieces.
void ReportStartFailure(HWND dialog, const char* first, const char* second) {
    ExtractRun& run = extractRun;
    lstrcpy(run.scratchText, "Unable to auto-start the application '");
    lstrcat(run.scratchText, first);
    lstrcat(run.scratchText, second);
    lstrcat(run.scratchText, "'.\n\nClick 'Ok' to exit");
    MessageBox(dialog, run.scratchText, "WinExec Error", MB_ICONERROR);
}

void AutoStart(HWND dialog) {
    ExtractRun& run = extractRun;
    WORD options = run.sfxHeader.options;
    if (options & OPT_PREFIX_COMMAND) {
        if (lstrlen(run.targetDir) + lstrlen(run.autoStartCommand) > MAX_COMMAND_CHARS) {
            // Too long to hold, so it cannot be started.
            ReportStartFailure(dialog, run.targetDir, run.autoStartCommand);
            return;
        }
        lstrcpy(run.scratchText, run.autoStartCommand);
        lstrcpy(run.autoStartCommand, run.targetDir);
        lstrcat(run.autoStartCommand, run.scratchText);
    }
    if (options & OPT_ANNOUNCE) {
        lstrcpy(run.scratchText, "Extraction complete.\n\nReady to auto-start the application '");
        lstrcat(run.scratchText, run.autoStartCommand);
        lstrcat(run.scratchText, "'.\n\nWould you like to continue?");
        if (MessageBox(dialog, run.scratchText, "Auto Start", MB_ICONERROR | MB_YESNO) != IDYES) {
            return;
        }
    }
    if (WinExec(run.autoStartCommand, SW_SHOW) < 32) {
        ReportStartFailure(dialog, run.autoStartCommand, "");
    }
}

}  // namespace

void CompleteRun(HWND dialog) {
    ExtractRun& run = extractRun;
    run.totalPercent = 100;
    PaintProgressBar(run.totalBar, 100);
    if (run.autoStartCommand[0] != '\0') {
        AutoStart(dialog);
    } else if (run.sfxHeader.options & OPT_ANNOUNCE) {
        MessageBox(dialog, "Click OK to exit.", "Extraction Complete!", MB_OK);
    }
    if (run.warnings) {
        run.exitCode = EXIT_COMPLETED_WITH_WARNINGS;
    }
    run.status = Done;
}
