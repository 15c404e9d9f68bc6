// The one record of all state of an extraction run, and its status codes.
#pragma once

#include "format/sfx_layout.h"
#include "platform/winapi.h"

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

// Sizes of the four memory blocks and the text buffers cut from the first.
#define TEXT_BLOCK_SIZE 7565
#define IO_BUFFER_SIZE 65000
#define DESCRIPTION_OFFSET 0
#define DESCRIPTION_SIZE 2048
#define FILE_COMMENT_OFFSET 2048
#define FILE_COMMENT_SIZE 2048
#define AUTO_START_OFFSET 4096
#define AUTO_START_SIZE 256
#define OUTPUT_PATH_OFFSET 4352
#define OUTPUT_PATH_SIZE 256
#define MODULE_NAME_OFFSET 4608
#define MODULE_NAME_SIZE 256
#define TARGET_DIR_OFFSET 4864
#define TARGET_DIR_SIZE 256
#define SCRATCH_OFFSET 5120
#define SCRATCH_SIZE 2304
#define PASSWORD_OFFSET 7424
#define PASSWORD_SIZE 128
#define CHECK_BLOCK_OFFSET 7552
#define CHECK_BLOCK_SIZE 13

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
    WORD entryEncrypted;
    DWORD entryRead;
    DWORD entryWritten;
    DWORD entryCompressed;
    DWORD entryUncompressed;
    DWORD totalRead;
    DWORD runningCrc;
    short filePercent;
    short totalPercent;
    // The exit code WinMain returns: the status that EndRun reported, 0 after
    // a completed run.
    int exitCode;
    // Handlers of the dialog running now (WM_INITDIALOG, WM_USER): a Cancel
    // that arrives with none running ends the run itself.
    WORD handlerDepth;
    // EndRun has ended the run: nothing more is reported or released.
    WORD runEnded;
};

// The run of this process; all zero at start.
extern ExtractRun extractRun;
