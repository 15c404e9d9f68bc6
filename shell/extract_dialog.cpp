// The progress dialog's procedure, inside whose messages the whole run
// happens, and EndRun, the run's one exit path.
#include "shell/extract_dialog.h"

#include "archive/list_archive.h"
#include "archive/open_archive.h"
#include "archive/prompts.h"
#include "codec/crypt.h"
#include "extract/extract_step.h"
#include "run/extract_run.h"
#include "ui/console_text.h"
#include "ui/progress_dialog.h"

#define REPORT_CAPTION "Critical Error"
#define CANNOT_CONTINUE " Cannot continue."

// Fixed reports of the statuses 1 to 6.
static const char* const fixedReports[] = {
    "",
    "Invalid self-extracting archive.",
    "Fatal Error: AccessResource failed.",
    "Invalid SFX signature.",
    "Archive data (ECD) is corrupt!",
    "Insufficient memory.",
    "User aborted.",
};

void ReleaseBlock(HGLOBAL* block) {
    if (!*block) return;
    GlobalUnlock(*block);
    GlobalFree(*block);
    *block = NULL;
}

// Composes the report of a positive status in `text`.
static void ComposeReport(char* text) {
    const char* path = extractRun.outputPath ? extractRun.outputPath : "";
    text[0] = '\0';
    switch (extractRun.status) {
        case DirectoryFailed:
            lstrcat(text, "Unable to create directory '");
            lstrcat(text, path);
            lstrcat(text, "'.");
            break;
        case DiskFull:
            lstrcat(text, "Out of disk space writing file: '");
            lstrcat(text, path);
            lstrcat(text, "'.");
            break;
        case BadEndRecord:
            lstrcat(text, extractRun.licenseDamaged ? "The licence this archive carries is missing or damaged."
                                                    : fixedReports[BadEndRecord]);
            break;
        default:
            if (extractRun.status <= UserAborted) lstrcat(text, fixedReports[extractRun.status]);
            break;
    }
    lstrcat(text, CANNOT_CONTINUE);
}

static void Report(HWND dialog) {
    // Without the text block (its allocation failed) a short fixed report
    // still has room here.
    char fallback[64];
    char* text = extractRun.scratchText ? extractRun.scratchText : fallback;
    ComposeReport(text);
    if (extractRun.command.action == ACTION_LIST) {
        // A listing is console text, its failure too.
        lstrcat(text, "\n");
        ShowConsoleText(true, text, REPORT_CAPTION);
    } else {
        MessageBox(dialog, text, REPORT_CAPTION, MB_ICONSTOP | MB_OK);
    }
    extractRun.exitCode = extractRun.status;
}

// The typed password, its copies and the cipher keys do not outlive the run.
static void ForgetSecrets() {
    if (extractRun.password) SecureZeroMemory(extractRun.password, PASSWORD_SIZE);
    if (extractRun.scratchText) SecureZeroMemory(extractRun.scratchText, SCRATCH_SIZE);
    SecureZeroMemory(extractRun.command.password, sizeof extractRun.command.password);
    SecureZeroMemory(&CryptKeys, sizeof CryptKeys);
    // AES: the entry's key stream, keys and HMAC state, the providers.
    CloseAesEntry(&extractRun.aesCipher);
    CloseRunCrypto(&extractRun.crypto);
    SecureZeroMemory(extractRun.aesFront, sizeof extractRun.aesFront);
    SecureZeroMemory(extractRun.promptFront, sizeof extractRun.promptFront);
}

void EndRun(HWND dialog) {
    // Marked first: the report box dispatches messages, and a step still
    // posted must find the run over rather than end it a second time.
    bool first = !extractRun.runEnded;
    extractRun.runEnded = 1;
    // A file still open was not finished: its content is neither the
    // archive's nor what was there before, so it goes (outputPath names it
    // until the text block is released below). Finished files stay.
    if (extractRun.outFile) {
        _lclose(extractRun.outFile);
        extractRun.outFile = 0;
        if (extractRun.outputPath) _unlink(extractRun.outputPath);
        RecordSkip(EntryNameInTarget(), SKIP_INCOMPLETE);
    }
    if (extractRun.status > 0 && first) Report(dialog);
    if (extractRun.archiveHandle) {
        _lclose(extractRun.archiveHandle);
        extractRun.archiveHandle = 0;
    }
    ForgetSecrets();
    ReleaseBlock(&extractRun.textBlock);
    ReleaseBlock(&extractRun.inflateBlock);
    ReleaseBlock(&extractRun.inputBlock);
    ReleaseBlock(&extractRun.outputBlock);
    ReleaseBlock(&extractRun.spanBlock);
    ReleaseBlock(&extractRun.licenseBlock);
    extractRun.licenseText = NULL;
    extractRun.description = extractRun.fileComment = extractRun.autoStartCommand = NULL;
    extractRun.outputPath = extractRun.moduleFileName = extractRun.targetDir = NULL;
    extractRun.scratchText = extractRun.password = NULL;
    extractRun.checkBlock = extractRun.inputBuffer = extractRun.outputBuffer = NULL;
    extractRun.inflateWork = NULL;
    extractRun.entrySpans = NULL;
    extractRun.entryNames = NULL;
    extractRun.centralWindow = NULL;
    extractRun.knownDirectory = NULL;
    extractRun.centralWindowHeld = 0;
    EndDialog(dialog, 1);
}

// Every handler ends here.
static void StatusTest(HWND dialog) {
    if (extractRun.status != Running) EndRun(dialog);
}

// --overwrite replaces the archive's policy for this run.
static void OverrideOptions() {
    const CommandOptions& command = extractRun.command;
    if (command.overwriteGiven) {
        WORD options = extractRun.sfxHeader.options & (WORD)~OPT_OVERWRITE_MASK;
        extractRun.sfxHeader.options = (WORD)(options | (command.overwrite << OVERWRITE_SHIFT));
    }
}

static void StartRun(HWND dialog) {
    ++extractRun.handlerDepth;
    extractRun.status = Running;
    OpenArchive(dialog);
    if (extractRun.command.action == ACTION_LIST) {
        if (extractRun.status == Running) ListArchive();
        StatusTest(dialog);
        --extractRun.handlerDepth;
        return;
    }
    OverrideOptions();
    // A Cancel pressed while the opened dialog was first drawn does not stop
    // the prompts; their status tests act on it. Failures to open do.
    if (extractRun.status == Running || extractRun.status == UserAborted) RunPrompts(dialog);
    StatusTest(dialog);
    --extractRun.handlerDepth;
}

static void RunStep(HWND dialog) {
    if (extractRun.runEnded) return;  // a step left behind by a finished run
    ++extractRun.handlerDepth;
    if (extractRun.status != Running) {
        EndRun(dialog);
    } else {
        ExtractStep(dialog);
        StatusTest(dialog);
    }
    --extractRun.handlerDepth;
}

// Cancel: record the abort and drop the dialog's waiting posts (the pending
// step among them). The running handler acts on it; with none running, the
// step that would have acted on it is gone, so the run ends here.
static void RecordAbort(HWND dialog) {
    extractRun.status = UserAborted;
    // A repaint is no post: it stays (peeking it would not remove it anyway).
    MSG msg;
    while (PeekMessage(&msg, dialog, 0, WM_PAINT - 1, PM_REMOVE | PM_NOYIELD)) {
    }
    while (PeekMessage(&msg, dialog, WM_PAINT + 1, 0xFFFFFFFFu, PM_REMOVE | PM_NOYIELD)) {
    }
    if (extractRun.handlerDepth == 0 && !extractRun.runEnded) EndRun(dialog);
}

static void DestroyRun(HWND dialog) {
    if (!extractRun.have3d && extractRun.savedDialogProc)
        SetWindowLongPtr(dialog, GWLP_WNDPROC, (LONG_PTR)extractRun.savedDialogProc);
    // Destroyed before the run ended: it did not complete.
    if (!extractRun.runEnded) extractRun.exitCode = UserAborted;
    extractRun.status = Done;
    EndRun(dialog);
}

INT_PTR CALLBACK ExtractDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    switch (message) {
        case WM_INITDIALOG: StartRun(dialog); return TRUE;
        case WM_EXTRACT_STEP: RunStep(dialog); return TRUE;
        case WM_COMMAND: RecordAbort(dialog); return TRUE;
        case WM_PAINT: PaintExtractDialog(dialog); return FALSE;
        case WM_SYSCOLORCHANGE:
            if (extractRun.have3d) extractRun.ctl3dColorChange();
            return TRUE;
        case WM_DESTROY: DestroyRun(dialog); return TRUE;
        case WM_WINDOWPOSCHANGING:
            // --quiet and --list: the dialog is never shown (its boxes are).
            if (extractRun.command.quiet || extractRun.command.action == ACTION_LIST)
                ((WINDOWPOS*)lParam)->flags &= ~(UINT)SWP_SHOWWINDOW;
            return FALSE;
    }
    return FALSE;
}
