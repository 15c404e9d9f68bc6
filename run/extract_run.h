// The one record of all state of an extraction run, and its status codes.
#pragma once

#include "format/buffer_sizes.h"
#include "format/entry_decoder.h"
#include "format/sfx_layout.h"
#include "format/zip_scan.h"
#include "platform/winapi.h"
#include "run/command_options.h"
#include "run/exit_status.h"
#include "run/progress_records.h"
#include "run/run_crypto.h"

// The state of a run: 0 running, -1 done (inside a step: skip the entry),
// 1..8 the fatal reasons that EndRun reports, which are also the exit codes.
enum RunStatus : short {
    Running = 0,
    Done = -1,
    NoResource = 1,
    AccessFailed = 2,
    BadSignature = 3,
    BadEndRecord = 4,
    OutOfMemory = 5,
    UserAborted = 6,
    DirectoryFailed = 7,
    DiskFull = 8,
};

// The block sizes and the text buffers' offsets: format/buffer_sizes.h.

// The message that runs one extraction step, posted by the dialog to itself:
// a private number. (WM_USER is DM_GETDEFID, which Windows's dialog manager
// sends to dialogs itself; each such query would run a step.)
#define WM_EXTRACT_STEP WM_APP

typedef BOOL(WINAPI* Ctl3dInstanceProc)(HINSTANCE instance);
typedef BOOL(WINAPI* Ctl3dPlainProc)();

struct ExtractRun {
    RunStatus status;
    HINSTANCE instance;
    WORD have3d;
    Ctl3dInstanceProc ctl3dRegister;
    Ctl3dInstanceProc ctl3dAutoSubClass;
    Ctl3dInstanceProc ctl3dUnregister;
    Ctl3dPlainProc ctl3dColorChange;
    WNDPROC savedDialogProc;
    HWND fileBar;
    HWND totalBar;
    HFILE archiveHandle;
    HFILE outFile;
    HGLOBAL textBlock;
    HGLOBAL inflateBlock;
    HGLOBAL inputBlock;
    HGLOBAL outputBlock;
    // The span of every entry (8 bytes each), for the structure check at
    // opening; after them the window on the central directory that the
    // entry starts read from, and the last directory the run made or found
    // (its parents are not looked for again). Taken once the end record
    // gives the entry count.
    HGLOBAL spanBlock;
    EntrySpan* entrySpans;
    // Each entry's name, marked when an earlier entry comes out under it
    // (in central-directory order; 12 bytes each, after the spans).
    EntryName* entryNames;
    BYTE* centralWindow;      // CENTRAL_WINDOW_SIZE bytes
    DWORD centralWindowAt;    // absolute file position of centralWindow[0]
    DWORD centralWindowHeld;  // bytes it holds (0: none)
    char* knownDirectory;     // OUTPUT_PATH_SIZE bytes; empty: none
    // What the entries declare they hold, added up by the structure check.
    std::uint64_t uncompressedTotal;
    // The entries whose flags say they are encrypted, counted there too.
    DWORD encryptedEntries;
    void* inflateWork;
    BYTE* inputBuffer;
    BYTE* outputBuffer;
    char* description;
    char* fileComment;
    char* autoStartCommand;
    char* outputPath;
    char* moduleFileName;
    char* targetDir;
    char* scratchText;
    char* password;
    BYTE* checkBlock;
    // With OPT_LICENSE: the licence, checked and in its shown form
    // (format/license_text.h), in a block of its own taken at opening;
    // licenseDamaged when the archive's licence is missing or not one.
    HGLOBAL licenseBlock;
    char* licenseText;
    WORD licenseDamaged;
    SfxHeader sfxHeader;
    EndOfCentralDirRecord endRecord;
    CentralFileHeader centralHeader;
    LocalFileHeader localHeader;
    DWORD zipBase;
    DWORD resourceStart;    // absolute position of the resource's first byte
    DWORD resourceEnd;      // absolute position just past the resource
    DWORD archivePosition;  // where the extraction step left archiveHandle
    WORD entryCount;
    WORD entriesStarted;
    DWORD nextCentralPos;
    DWORD entryRead;
    DWORD entryWritten;
    DWORD entryCompressed;
    DWORD entryUncompressed;
    // Compressed bytes of the current entry already at the start of the
    // input buffer, read with its local header; the archive position is
    // just past them.
    DWORD inputHeld;
    DWORD totalRead;
    // The current entry's decoder: its method, cipher and running CRC-32.
    EntryDecoder entryDecoder;
    // How the current entry's bytes are made (its cipher, the method of its
    // data), from its central record and extra field.
    EntryForm entryForm;
    // AES entries: the crypto providers, opened at opening for an archive
    // with any, the current entry's cipher, the salt and verifier in front
    // of its data, and its authentication code: read after the data
    // (entryCodeRead), matching (entryAuthentic).
    RunCrypto crypto;
    AesCipher aesCipher;
    BYTE aesFront[AES_MAX_FRONT_SIZE];
    WORD entryCodeRead;
    WORD entryAuthentic;
    // With OPT_PASSWORD, when the first encrypted entry is an AES one: the
    // prompt tests the password against its verifier (its strength and the
    // salt and verifier in front of its data), not against the check block.
    BYTE promptStrength;  // 0: the check block
    BYTE promptFront[AES_MAX_FRONT_SIZE];
    short filePercent;
    short totalPercent;
    // The exit code WinMain returns: the status that EndRun reported, 0 after
    // a completed run.
    int exitCode;
    // Handlers of the dialog running now (WM_INITDIALOG, WM_EXTRACT_STEP): a Cancel
    // that arrives with none running ends the run itself.
    WORD handlerDepth;
    // EndRun has ended the run: nothing more is reported or released.
    WORD runEnded;
    // An entry was skipped as unsafe or unsupported, or a file was kept or
    // deleted after the "Bad File CRC" box: a completed run exits with
    // EXIT_COMPLETED_WITH_WARNINGS.
    WORD warnings;
    // --test: the entries found corrupt or not tested.
    WORD testFaults;
    // Entries that an earlier one of the same name makes duplicates.
    WORD duplicateNames;
    // Files and directories this run made (or found, for a directory) in
    // the target, and files it failed to create there: a run that made
    // none and failed some wrote nothing at all.
    WORD entriesMade;
    WORD creationsFailed;
    // With OPT_PREFIX_COMMAND: the file of the command's program entry was
    // written by this run and passed its CRC check (the last file of that
    // name decides). Nothing else is started.
    WORD programVerified;
    // The program's own command line (WinMain reads it before the run).
    CommandOptions command;
    // --yes: the hook that answers every question as it is shown.
    HHOOK answerHook;
    // --progress-fd, --progress-file: the records' handle and line.
    ProgressRecords progress;
};

// The run of this process; all zero at start.
extern ExtractRun extractRun;
