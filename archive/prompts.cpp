// The second half of the dialog's start: the opening question, the password
// checked against the PasswordCheckBlock (or the first AES entry's
// verifier), the target directory, the room on
// its disk; then the walk of the central directory is prepared and the
// first step posted.
#include "archive/prompts.h"

#include "archive/license_prompt.h"
#include "archive/space_check.h"
#include "archive/temp_run.h"
#include "archive/unattended_end.h"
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

#define MAX_TARGET (TARGET_DIR_SIZE - 2)  // room for the appended backslash
#define CURRENT_DIR_QUERY 128

// The archive's password check: against the first encrypted entry's
// verifier when that is an AES entry (its check block holds nothing then),
// else against the check block.
static bool PasswordPasses(const char* password, int length) {
    ExtractRun& run = extractRun;
    if (run.promptStrength != 0)
        return AesPasswordMatches(&run.crypto.primitives, run.promptStrength, password, (std::size_t)length,
                                  run.promptFront);
    return PasswordPassesCheckBlock(run.checkBlock, password, (std::size_t)length);
}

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
    if (lstrlen(extractRun.scratchText) <= (int)kMaxPassword &&
        PasswordPasses(extractRun.scratchText, lstrlen(extractRun.scratchText)))
        return true;
    Complain(dialog, WRONG_PASSWORD, PASSWORD_CAPTION);
    return false;
}

// The option the password came with, for the line that says what went wrong.
static const char* GivenWith() {
    return extractRun.command.passwordSource == PASSWORD_FILE ? "--password-file" : "--password-stdin";
}

// Ends the run for a password that nobody is there to give (again).
static void EndForPassword(const char* reason) {
    char* line = extractRun.scratchText;
    lstrcpy(line, reason);
    lstrcat(line, " Nothing was extracted.");
    EndUnattended(EXIT_PASSWORD, line);
}

// The password given with --password-file or --password-stdin is final: a
// refused one ends the run (asking again would read lines meant for the
// questions after it). With the archive's check block it must pass it;
// without one it is what the encrypted entries are opened with. Either way
// it becomes `password`, used by every entry's own check.
static void TakeGivenPassword(bool checked) {
    CommandOptions& command = extractRun.command;
    const char* password = command.password;
    int length = lstrlen(password);
    const char* fault = NULL;
    if (length == 0)
        fault = " is empty.";
    else if (length > (int)kMaxPassword)
        fault = " is longer than 127 characters.";
    else if (checked && !PasswordPasses(password, length))
        fault = " is wrong.";
    if (!fault) lstrcpy(extractRun.password, password);
    SecureZeroMemory(command.password, sizeof command.password);
    if (!fault) return;
    char reason[80];
    lstrcpy(reason, "The password given with ");
    lstrcat(reason, GivenWith());
    lstrcat(reason, fault);
    EndForPassword(reason);
}

// Step 2: the password given with the command line, else asked until the
// check passes or the user gives up. With --yes and none given nobody can
// type it: the run ends.
static void AskPassword(HWND dialog) {
    CommandOptions& command = extractRun.command;
    if (command.passwordSource != PASSWORD_PROMPT) return TakeGivenPassword(true);
    if (command.yes)
        return EndForPassword("This archive needs a password: give it with --password-file F or --password-stdin.");
    for (;;) {
        extractRun.scratchText[0] = '\0';
        if (TextInputBox(dialog, PASSWORD_TITLE, PASSWORD_MESSAGE, TRUE) != IDOK) {
            extractRun.status = UserAborted;
            break;
        }
        if (PasswordAccepted(dialog)) break;
    }
    lstrcpyn(extractRun.password, extractRun.scratchText, PASSWORD_SIZE);
    SecureZeroMemory(extractRun.scratchText, SCRATCH_SIZE);
}

// Entries encrypted without the archive asking for a password (a ZIP made
// with its own password and carried as it was): a given password opens
// them; with --yes and none given, the run ends before anything is written,
// as for an archive that asks. Otherwise each entry's own check tells.
static void TakePasswordForEntries() {
    if (extractRun.encryptedEntries == 0) {
        SecureZeroMemory(extractRun.command.password, sizeof extractRun.command.password);
        return;
    }
    if (extractRun.command.passwordSource != PASSWORD_PROMPT) return TakeGivenPassword(false);
    if (extractRun.command.yes)
        EndForPassword("The archive's entries are encrypted: give the password with --password-file F or "
                       "--password-stdin.");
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
    if (!testing && TempRunRefused()) return;
    // Before anything else, the licence (a test uses nothing it covers).
    if ((options & OPT_LICENSE) && !testing && !LicenseAccepted(dialog)) return;
    // A Cancel recorded while the dialog was first drawn is acted on at the
    // next status test; the question is still asked.
    if ((options & OPT_CONFIRM) && !testing && !AskToProceed(dialog)) {
        extractRun.status = UserAborted;
        return;
    }
    if (options & OPT_PASSWORD)
        AskPassword(dialog);
    else
        TakePasswordForEntries();
    if (extractRun.status != Running) return;
    if (!testing) {
        if (extractRun.command.target[0] != '\0') {
            TakeGivenTarget();
        } else if (options & OPT_TEMP_RUN) {
            if (!TakeTempFolder()) return;  // the folder is the target: nothing is asked
        } else if (options & OPT_ASK_TARGET_DIR) {
            AskTargetDirectory(dialog);
            if (extractRun.status != Running) return;
        }
        // Before anything is written (the given target included): is there room?
        if (!SpaceAccepted(dialog)) return;
        if (extractRun.command.target[0] != '\0' && !MakeGivenTarget()) return;
        // From here on nothing below the target is reached through a link.
        if (_sfx_settarget(extractRun.targetDir) != 0) {
            lstrcpy(extractRun.outputPath, extractRun.targetDir);
            TrimBackslash(extractRun.outputPath);
            extractRun.status = DirectoryFailed;
            return;
        }
    }
    extractRun.nextCentralPos = extractRun.zipBase + extractRun.endRecord.centralOffset;
    PostMessage(dialog, WM_EXTRACT_STEP, 0, 0);
}
