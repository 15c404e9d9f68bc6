// The second half of the dialog's start: the opening question, the password
// checked against the PasswordCheckBlock, the target directory, the room on
// its disk; then the walk of the central directory is prepared and the
// first step posted.
#include "archive/prompts.h"

#include "archive/space_check.h"
#include "extract/path_helpers.h"
#include "format/zip_rules.h"
#include "run/extract_run.h"
#include "ui/text_input.h"

#define PROCEED_QUESTION "\n\n Would you like to proceed with the extraction?"
#define PASSWORD_TITLE "Enter The Password"
#define PASSWORD_MESSAGE "This archive has been encrypted. Please enter the password below."
#define TARGET_TITLE "Enter Target Path"
#define TARGET_MESSAGE "Please enter the drive:\\path where the files will be placed as they are extracted."
#define PASSWORD_CAPTION "Password Error"
#define EMPTY_PASSWORD "A password is required before any files can be extracted. Please try again."
#define WRONG_PASSWORD "An incorrect password was given. Please try again."
#define BAD_PATH_CAPTION "Bad Path"
#define EMPTY_PATH "A target path is required. Please try again."
#define BAD_DRIVE_CAPTION "Invalid Drive"
#define BAD_DRIVE "The drive you specified is invalid. Please try again."
#define MISSING_CAPTION "Directory Not Found"
#define MISSING_DIRECTORY "That directory does not exist. Create it?"
#define NOT_MADE "Unable to create the directory. Please check your entry and try a new path."

#define MAX_PASSWORD (PASSWORD_SIZE - 1)
#define MAX_TARGET (TARGET_DIR_SIZE - 2)  // room for the appended backslash
#define CURRENT_DIR_QUERY 128

static void Complain(HWND dialog, const char* text, const char* caption) {
    MessageBox(dialog, text, caption, MB_ICONSTOP | MB_OK);
}

// Step 1: show the description and ask whether to go on. True for Yes.
static bool AskToProceed(HWND dialog) {
    lstrcpy(extractRun.scratchText, extractRun.description);
    lstrcat(extractRun.scratchText, PROCEED_QUESTION);
    return MessageBox(dialog, extractRun.scratchText, extractRun.moduleFileName, MB_ICONQUESTION | MB_YESNO) == IDYES;
}

// True when the text in scratchText is the password; otherwise says why not.
// A text too long for the password buffer is refused as wrong: cutting it
// would keep a text other than the one that passed.
static bool PasswordAccepted(HWND dialog) {
    if (extractRun.scratchText[0] == '\0') {
        Complain(dialog, EMPTY_PASSWORD, PASSWORD_CAPTION);
        return false;
    }
    if (lstrlen(extractRun.scratchText) <= MAX_PASSWORD &&
        PasswordPassesCheckBlock(extractRun.checkBlock, extractRun.scratchText,
                                 (std::size_t)lstrlen(extractRun.scratchText)))
        return true;
    Complain(dialog, WRONG_PASSWORD, PASSWORD_CAPTION);
    return false;
}

// Step 2: the password given with the command line, else (or when it is
// refused) asked until the check passes or the user gives up. With --yes a
// refused answer ends the run: asking again would get the same one.
static void AskPassword(HWND dialog) {
    CommandOptions& command = extractRun.command;
    bool given = command.passwordSource != PASSWORD_PROMPT;
    if (given) {
        lstrcpy(extractRun.scratchText, command.password);
        SecureZeroMemory(command.password, sizeof command.password);
    }
    if (!given || !PasswordAccepted(dialog)) {
        for (;;) {
            if (command.yes && given) {
                extractRun.status = UserAborted;
                break;
            }
            given = true;
            extractRun.scratchText[0] = '\0';
            if (TextInputBox(dialog, PASSWORD_TITLE, PASSWORD_MESSAGE, TRUE) != IDOK) {
                extractRun.status = UserAborted;
                break;
            }
            if (PasswordAccepted(dialog)) break;
        }
    }
    lstrcpyn(extractRun.password, extractRun.scratchText, PASSWORD_SIZE);
    SecureZeroMemory(extractRun.scratchText, SCRATCH_SIZE);
}

// The current directory of the current drive, as "C:\PATH"; empty when the
// query cannot answer in its 128 bytes.
static void FillCurrentDirectory() {
    extractRun.scratchText[0] = '\0';
    _getdcwd(0, extractRun.scratchText, CURRENT_DIR_QUERY);
}

// The drive letter in upper case, as the drive test reads it; the rest
// keeps its spelling, since names on the host are exact.
static void UpperCaseDrive(char* text) {
    if (text[0] >= 'a' && text[0] <= 'z' && text[1] == ':') text[0] = (char)(text[0] - 'a' + 'A');
}

// A root ("D:\") keeps its backslash; any other trailing one goes.
static void TrimBackslash(char* text) {
    int length = lstrlen(text);
    if (length == 3 && text[1] == ':' && text[2] == '\\') return;
    if (length > 1 && text[length - 1] == '\\') text[length - 1] = '\0';
}

// Judges one answer; true when it is accepted as the target directory.
static bool TargetAccepted(HWND dialog) {
    char* text = extractRun.scratchText;
    if (text[0] == '\0') {
        Complain(dialog, EMPTY_PATH, BAD_PATH_CAPTION);
        FillCurrentDirectory();
        return false;
    }
    UpperCaseDrive(text);
    if (text[1] == ':' && DriveIsInvalid(text)) {
        Complain(dialog, BAD_DRIVE, BAD_DRIVE_CAPTION);
        return false;
    }
    TrimBackslash(text);
    if (lstrlen(text) > MAX_TARGET) {
        Complain(dialog, NOT_MADE, BAD_PATH_CAPTION);
        return false;
    }
    if (DirectoryExists(text)) return true;
    if (MessageBox(dialog, MISSING_DIRECTORY, MISSING_CAPTION, MB_ICONSTOP | MB_YESNO) != IDYES) return false;
    if (_mkdir(text) == 0) return true;
    Complain(dialog, NOT_MADE, BAD_PATH_CAPTION);
    return false;
}

// Step 3: asked until a directory is accepted or the user cancels.
static void AskTargetDirectory(HWND dialog) {
    FillCurrentDirectory();
    for (;;) {
        // Only Cancel ends this prompt (and a box that cannot be made at all).
        short answer = TextInputBox(dialog, TARGET_TITLE, TARGET_MESSAGE, FALSE);
        if (answer == IDCANCEL || answer == -1) {
            extractRun.status = UserAborted;
            return;
        }
        if (TargetAccepted(dialog)) break;
        if (extractRun.command.yes) {  // the same answer would come again
            extractRun.status = UserAborted;
            return;
        }
    }
    if (extractRun.status != Running) return;
    lstrcpy(extractRun.targetDir, extractRun.scratchText);
    int length = lstrlen(extractRun.targetDir);
    if (extractRun.targetDir[length - 1] != '\\') lstrcat(extractRun.targetDir, "\\");
}

// --target: the directory is the target without a question.
static void TakeGivenTarget() {
    ExtractRun& run = extractRun;
    lstrcpy(run.targetDir, run.command.target);
    int length = lstrlen(run.targetDir);
    if (run.targetDir[length - 1] != '\\') lstrcat(run.targetDir, "\\");
}

// It is made with its parents when missing, once the space check has
// passed. False (status set) when it cannot be made.
static bool MakeGivenTarget() {
    ExtractRun& run = extractRun;
    // Without its backslash, except for a root ("\\", "D:\\").
    lstrcpy(run.outputPath, run.targetDir);
    TrimBackslash(run.outputPath);
    if (run.outputPath[0] != '\0' && lstrcmp(run.outputPath, "\\") != 0 && !DirectoryExists(run.outputPath)) {
        MakePath(run.targetDir);
        if (!DirectoryExists(run.outputPath)) {
            run.status = DirectoryFailed;
            return false;
        }
    }
    return true;
}

void RunPrompts(HWND dialog) {
    WORD options = extractRun.sfxHeader.options;
    // --test writes nothing: only the password is asked for.
    bool testing = extractRun.command.action == ACTION_TEST;
    // A Cancel recorded while the dialog was first drawn is acted on at the
    // next status test; the question is still asked.
    if ((options & OPT_CONFIRM) && !testing && !AskToProceed(dialog)) {
        extractRun.status = UserAborted;
        return;
    }
    if (options & OPT_PASSWORD) {
        AskPassword(dialog);
        if (extractRun.status != Running) return;
    }
    if (!testing) {
        if (extractRun.command.target[0] != '\0') {
            TakeGivenTarget();
        } else if (options & OPT_ASK_TARGET_DIR) {
            AskTargetDirectory(dialog);
            if (extractRun.status != Running) return;
        }
        // Before anything is written (the given target included): is there room?
        if (!SpaceAccepted(dialog)) return;
        if (extractRun.command.target[0] != '\0' && !MakeGivenTarget()) return;
    }
    extractRun.nextCentralPos = extractRun.zipBase + extractRun.endRecord.centralOffset;
    PostMessage(dialog, WM_EXTRACT_STEP, 0, 0);
}
