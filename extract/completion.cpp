// The end of a run once every entry is out: the archive bar full, then the
// auto-start command (prefixed and confirmed as the options ask) or the
// announcement of the end.
#include "format/sfx_layout.h"
#include "extract/extract_step.h"
#include "platform/winapi.h"
#include "run/extract_run.h"
#include "ui/console_text.h"
#include "ui/progress_dialog.h"

#define MAX_COMMAND_CHARS (AUTO_START_SIZE - 1)

namespace {

// The "WinExec Error" box for a command given in pieces (none of them
// scratchText, which the box is composed in).
void ReportStartFailure(HWND dialog, const char* first, const char* second, const char* arguments) {
    ExtractRun& run = extractRun;
    lstrcpy(run.scratchText, "Unable to auto-start the application '");
    lstrcat(run.scratchText, first);
    lstrcat(run.scratchText, second);
    if (arguments) {
        lstrcat(run.scratchText, " ");
        lstrcat(run.scratchText, arguments);
    }
    lstrcat(run.scratchText, "'.\n\nClick 'Ok' to exit");
    MessageBox(dialog, run.scratchText, "WinExec Error", MB_ICONERROR);
}

// The command line after "--", or null when there is none (or it is empty).
const char* ProgramArguments() {
    const char* arguments = extractRun.command.programArguments;
    return arguments && arguments[0] != '\0' ? arguments : NULL;
}

// --no-run: said once on the console, nothing started.
void TellNotStarted() {
    ExtractRun& run = extractRun;
    lstrcpy(run.scratchText, "Extraction complete. The application '");
    lstrcat(run.scratchText, run.autoStartCommand);
    lstrcat(run.scratchText, "' was not started (--no-run).\n");
    WriteConsoleText(false, run.scratchText);
}

bool HasBlank(const char* text) {
    for (; *text; ++text)
        if (*text == ' ' || *text == '\t') return true;
    return false;
}

// The command becomes the target directory followed by the command. A
// target with a blank in it (one given with --target, say) is quoted
// together with the program's name, which stays one word.
void PrefixCommand(bool quote) {
    ExtractRun& run = extractRun;
    lstrcpy(run.scratchText, run.autoStartCommand);
    lstrcpy(run.autoStartCommand, quote ? "\"" : "");
    lstrcat(run.autoStartCommand, run.targetDir);
    const char* rest = run.scratchText;
    if (!quote) {
        lstrcat(run.autoStartCommand, rest);
    } else if (rest[0] == '"') {
        lstrcat(run.autoStartCommand, rest + 1);  // its own closing quote closes ours
    } else {
        const char* end = rest;
        while (*end && *end != ' ' && *end != '\t') ++end;
        int length = lstrlen(run.autoStartCommand);
        lstrcpyn(run.autoStartCommand + length, rest, (int)(end - rest) + 1);
        lstrcat(run.autoStartCommand, "\"");
        lstrcat(run.autoStartCommand, end);
    }
}

void AutoStart(HWND dialog) {
    ExtractRun& run = extractRun;
    WORD options = run.sfxHeader.options;
    const char* arguments = ProgramArguments();
    if (options & OPT_PREFIX_COMMAND) {
        int quotes = HasBlank(run.targetDir) ? 2 : 0;
        if (lstrlen(run.targetDir) + lstrlen(run.autoStartCommand) + quotes > MAX_COMMAND_CHARS) {
            // Too long to hold, so it cannot be started.
            ReportStartFailure(dialog, run.targetDir, run.autoStartCommand, arguments);
            return;
        }
        PrefixCommand(quotes != 0);
    }
    if (run.command.noRun) {
        TellNotStarted();
        return;
    }
    if (options & OPT_ANNOUNCE) {
        lstrcpy(run.scratchText, "Extraction complete.\n\nReady to auto-start the application '");
        lstrcat(run.scratchText, run.autoStartCommand);
        if (arguments) {
            lstrcat(run.scratchText, " ");
            lstrcat(run.scratchText, arguments);
        }
        lstrcat(run.scratchText, "'.\n\nWould you like to continue?");
        if (MessageBox(dialog, run.scratchText, "Auto Start", MB_ICONERROR | MB_YESNO) != IDYES) {
            return;
        }
    }
    // The arguments after "--" follow the archive's own command as typed:
    // the started program splits them back into the same words.
    const char* line = run.autoStartCommand;
    if (arguments) {
        lstrcpy(run.scratchText, run.autoStartCommand);
        lstrcat(run.scratchText, " ");
        lstrcat(run.scratchText, arguments);
        line = run.scratchText;
    }
    if (WinExec(line, SW_SHOW) < 32) {
        ReportStartFailure(dialog, run.autoStartCommand, "", arguments);
    }
}

// --test: the verdict on the whole archive.
void TellTestResult() {
    ExtractRun& run = extractRun;
    char* text = run.scratchText;
    lstrcpy(text, "Tested ");
    AppendDecimal(text, run.entryCount, 0);
    lstrcat(text, run.entryCount == 1 ? " entry: " : " entries: ");
    if (run.testFaults == 0) {
        lstrcat(text, "no faults.\n");
    } else {
        AppendDecimal(text, run.testFaults, 0);
        lstrcat(text, run.testFaults == 1 ? " with a fault.\n" : " with faults.\n");
    }
    WriteConsoleText(false, text);
}

}  // namespace

void CompleteRun(HWND dialog) {
    ExtractRun& run = extractRun;
    run.totalPercent = 100;
    PaintProgressBar(run.totalBar, 100);
    bool nothingWritten = false;
    if (run.command.action == ACTION_TEST) {
        TellTestResult();  // nothing was written, so nothing is started
    } else if (TellNothingWritten(dialog)) {
        nothingWritten = true;  // nor is anything started then
    } else if (run.autoStartCommand[0] != '\0') {
        AutoStart(dialog);
    } else if (run.sfxHeader.options & OPT_ANNOUNCE) {
        MessageBox(dialog, "Click OK to exit.", "Extraction Complete!", MB_OK);
    }
    if (run.warnings) {
        run.exitCode = EXIT_COMPLETED_WITH_WARNINGS;
    }
    if (nothingWritten) {
        run.exitCode = EXIT_NOTHING_WRITTEN;
    }
    run.status = Done;
}
