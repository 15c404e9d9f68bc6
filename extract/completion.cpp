// The end of a run once every entry is out: the archive bar full, then the
// auto-start command (prefixed and confirmed as the options ask) or the
// announcement of the end.
#include "format/sfx_layout.h"
#include "format/zip_rules.h"
#include "extract/extract_step.h"
#include "platform/winapi.h"
#include "run/extract_run.h"
#include "ui/console_text.h"
#include "ui/progress_dialog.h"

#define MAX_COMMAND_CHARS ((int)kMaxCommand)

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

// The "WinExec Error" box for a program that is not started since it is
// not one this run wrote and verified: the archive's command and why.
void RefuseStart(HWND dialog, const char* why) {
    ExtractRun& run = extractRun;
    lstrcpy(run.scratchText, "Unable to auto-start the application '");
    lstrcat(run.scratchText, run.autoStartCommand);
    lstrcat(run.scratchText, "': ");
    lstrcat(run.scratchText, why);
    lstrcat(run.scratchText, "\n\nClick 'Ok' to exit");
    MessageBox(dialog, run.scratchText, "WinExec Error", MB_ICONERROR);
}

// With no target directory chosen the entries went to the current
// directory: it stands in targetDir, as an absolute path ending in a
// backslash, so that the command names the file this run wrote and no
// search path is consulted. Where the current directory cannot be had (on
// Linux, one longer than the 128 bytes DOS gives) ".\\" names it as well.
void FillEmptyTarget() {
    ExtractRun& run = extractRun;
    if (run.targetDir[0] != '\0') return;
    if (!_getdcwd(0, run.targetDir, TARGET_DIR_SIZE - 1) || run.targetDir[0] == '\0') {
        lstrcpy(run.targetDir, ".\\");
        return;
    }
    int length = lstrlen(run.targetDir);
    if (run.targetDir[length - 1] != '\\') lstrcat(run.targetDir, "\\");
}

// True when the auto-start was asked for and did not happen (refused, or
// the start failed); the box has said why.
bool AutoStart(HWND dialog) {
    ExtractRun& run = extractRun;
    WORD options = run.sfxHeader.options;
    bool prefix = CommandRunsInTarget(options);
    const char* arguments = ProgramArguments();
    if (prefix && !run.command.noRun) {
        // The command names an entry of the archive: only the file this run
        // wrote and verified is started, never one that was there before.
        char program[AUTO_START_SIZE];
        if (!CommandProgramEntry(run.autoStartCommand, program, sizeof program)) {
            RefuseStart(dialog, "it does not name a file of the archive inside the target directory.");
            return true;
        }
        if (!run.programVerified) {
            RefuseStart(dialog,
                        "this run did not write and verify it (it was skipped, refused, not in the archive, or "
                        "failed its CRC check).");
            return true;
        }
    }
    if (prefix) {
        FillEmptyTarget();
        int quotes = HasBlank(run.targetDir) ? 2 : 0;
        if (lstrlen(run.targetDir) + lstrlen(run.autoStartCommand) + quotes > MAX_COMMAND_CHARS) {
            // Too long to hold, so it cannot be started.
            ReportStartFailure(dialog, run.targetDir, run.autoStartCommand, arguments);
            return true;
        }
        PrefixCommand(quotes != 0);
    }
    if (run.command.noRun) {
        TellNotStarted();
        return false;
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
            return false;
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
    // A program of the archive starts in the target directory, beside its
    // files; any other in the current directory.
    if (WinExecIn(line, SW_SHOW, prefix ? run.targetDir : NULL) < 32) {
        ReportStartFailure(dialog, run.autoStartCommand, "", arguments);
        return true;
    }
    return false;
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
    bool startFailed = false;
    if (run.command.action == ACTION_TEST) {
        TellTestResult();  // nothing was written, so nothing is started
    } else if (TellNothingWritten(dialog)) {
        nothingWritten = true;  // nor is anything started then
    } else if (run.autoStartCommand[0] != '\0') {
        startFailed = AutoStart(dialog);
    } else if (run.sfxHeader.options & OPT_ANNOUNCE) {
        MessageBox(dialog, "Click OK to exit.", "Extraction Complete!", MB_OK);
    }
    if (run.warnings) {
        run.exitCode = EXIT_COMPLETED_WITH_WARNINGS;
    }
    if (nothingWritten) {
        run.exitCode = EXIT_NOTHING_WRITTEN;
    }
    if (startFailed) {
        run.exitCode = EXIT_START_FAILED;  // the box has told it; the run still ends quietly
    }
    run.status = Done;
}

void NoteFinishedFile(bool verified) {
    ExtractRun& run = extractRun;
    if (!CommandRunsInTarget(run.sfxHeader.options) || run.autoStartCommand[0] == '\0') {
        return;
    }
    char program[AUTO_START_SIZE];
    if (!CommandProgramEntry(run.autoStartCommand, program, sizeof program)) {
        return;
    }
    // The entry's name in the target, made as the program's is.
    if (lstrcmp(EntryNameInTarget(), program) == 0) {
        run.programVerified = verified ? 1 : 0;
    }
}
