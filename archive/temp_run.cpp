// The temporary folder of an archive that runs its program from one.
#include "archive/temp_run.h"

#include "archive/unattended_end.h"
#include "format/sfx_layout.h"
#include "run/extract_run.h"
#include "ui/console_text.h"

namespace {

// Refuses or prepares a run whose files go to a temporary folder. RunPrompts calls TempRunRefused
// before any question, and TakeTempFolder after the password but before the space check, which
// measures the disk holding the targetDir set here. When either cannot go on, EndUnattended has
// already set the exit code and status, so the caller just returns.
bool RunsFromTempFolder() { return (extractRun.sfxHeader.options & OPT_TEMP_RUN) != 0; }

}  // namespace

bool TempRunRefused() {
    ExtractRun& run = extractRun;
    if (!RunsFromTempFolder() || !run.command.noRun) return false;
    // As every usage error: the program's name first.
    const char* name = run.moduleFileName;
    // Moves past each separator, so the last one wins: "C:\A\setup.exe" gives "setup.exe", and a
    // name without separators stays whole.
    for (const char* c = run.moduleFileName; *c; ++c)
        if (*c == '\\' || *c == '/') name = c + 1;
    lstrcpy(run.scratchText, name);
    lstrcat(run.scratchText,
            ": --no-run cannot be given for this archive: it runs its program from a temporary folder that is "
            "removed afterwards, so nothing would be left (--target DIR extracts to DIR; see --help)");
    EndUnattended(EXIT_USAGE, run.scratchText);
    return true;
}

bool TakeTempFolder() {
    ExtractRun& run = extractRun;
    if (!RunsFromTempFolder() || run.command.target[0] != '\0') return true;
    if (_sfx_maketemp(run.targetDir, TARGET_DIR_SIZE, run.command.keep ? 1 : 0) != 0) {
        EndUnattended(EXIT_NO_TEMP_FOLDER,
                      "No folder to run this installer's program from: each temporary folder is missing, not "
                      "writable, or on a file system that does not let programs run (noexec). Nothing was "
                      "extracted.");
        return false;
    }
    if (run.command.keep) {
        lstrcpy(run.scratchText, "The temporary folder is kept after the run (--keep): ");
        int length = lstrlen(run.scratchText);
        lstrcat(run.scratchText, run.targetDir);
        // With "C:\T\" the index is length + 4, the final character, so the terminating null after
        // it stays in place.
        run.scratchText[length + lstrlen(run.targetDir) - 1] = '\n';  // in place of its last backslash
        WriteConsoleText(false, run.scratchText);
    }
    return true;
}
