// One extraction step: the start of the next entry (central record, local
// header, output path, password check, overwrite policy, creation), then at
// most one 65,000-byte chunk of its data read, decrypted, decoded or copied,
// checksummed and written, the finish of a complete entry, both progress
// figures, and the next step posted. Nothing here allocates.
#include "extract/extract_step.h"

#include <cstdint>

#include "extract/path_helpers.h"
#include "format/entry_decoder.h"
#include "format/entry_name.h"
#include "format/sfx_layout.h"
#include "format/zip_rules.h"
#include "platform/winapi.h"
#include "run/extract_run.h"
#include "ui/console_text.h"
#include "ui/progress_dialog.h"
#include "ui/resource_ids.h"

#define ATTRIBUTE_KEEP_MASK 0x27
// The most output one byte of Deflate input can give: a 258-byte match
// coded in two bits, four to the byte.
#define MAX_DEFLATE_EXPANSION 1032
#define MAX_PATH_CHARS (OUTPUT_PATH_SIZE - 1)
#define MADE_ON_UNIX 3
#define UNIX_TYPE_MASK 0170000u
#define UNIX_TYPE_DIRECTORY 0040000u
#define UNIX_TYPE_FILE 0100000u

namespace {

// What the entry start decided.
enum EntryStart {
    START_WRITE,     // a file or directory is there to be filled or finished
    START_SKIP,      // nothing is written for this entry
    START_STOP,      // status is set: the step ends
    START_COMPLETE,  // every entry was already begun
};

// Per-step marks of the current entry, set by the entry start.
struct StepMarks {
    bool broken;      // the entry cannot be completed: finish it now with the verdict box
    bool keepMode;    // a directory that was there before: its permissions stay
    bool directory;   // the entry is a directory
    SkipReason skip;  // why a skipped entry is skipped (its progress record)
};

void Compose3(char* to, const char* a, const char* b, const char* c) {
    lstrcpy(to, a);
    lstrcat(to, b);
    lstrcat(to, c);
}

// --test: every entry is decoded and checked, nothing is written, and what
// is wrong is told on the console instead of asked about.
bool Testing() { return extractRun.command.action == ACTION_TEST; }

// One fault of --test: "name: what", the entry not being sound.
EntryStart TellTestFault(const char* what) {
    ExtractRun& run = extractRun;
    Compose3(run.scratchText, run.outputPath, ": ", what);
    lstrcat(run.scratchText, "\n");
    WriteConsoleText(false, run.scratchText);
    run.warnings = 1;
    run.testFaults += 1;
    return START_SKIP;
}

// Seeks of the archive handle; the step keeps its position in the run.
void SeekArchive(DWORD position) {
    ExtractRun& run = extractRun;
    _llseek(run.archiveHandle, (LONG)position, FILE_BEGIN);
    run.archivePosition = position;
}

// A seek forward from the current position by a full 32-bit distance.
void SkipForward(DWORD distance) {
    ExtractRun& run = extractRun;
    if (distance != 0) {
        _llseek(run.archiveHandle, (LONG)distance, FILE_CURRENT);
        run.archivePosition += distance;
    }
}

// Reads from the archive at its current position, never past the end of
// the resource; returns the count read (0 after an error).
UINT ReadArchive(void* buffer, DWORD count) {
    ExtractRun& run = extractRun;
    if (run.resourceEnd != 0) {
        DWORD left = run.archivePosition < run.resourceEnd ? run.resourceEnd - run.archivePosition : 0;
        if (count > left) {
            count = left;
        }
    }
    if (count == 0) {
        return 0;
    }
    UINT got = _lread(run.archiveHandle, buffer, (UINT)count);
    if (got > count) {
        got = 0;  // an error result reads nothing
    }
    run.archivePosition += got;
    return got;
}

// Reads `count` bytes at absolute `position` of the central directory, as
// ReadArchive would there: through the central window when they fit in it
// (refilled from `position` when they are not inside), directly otherwise.
UINT ReadCentral(DWORD position, void* buffer, DWORD count) {
    ExtractRun& run = extractRun;
    if (count == 0) {
        return 0;
    }
    if (run.centralWindow == NULL || count > CENTRAL_WINDOW_SIZE) {
        SeekArchive(position);
        return ReadArchive(buffer, count);
    }
    DWORD at = position - run.centralWindowAt;
    if (position < run.centralWindowAt || at > run.centralWindowHeld || run.centralWindowHeld - at < count) {
        SeekArchive(position);
        run.centralWindowAt = position;
        run.centralWindowHeld = ReadArchive(run.centralWindow, CENTRAL_WINDOW_SIZE);
        at = 0;
    }
    DWORD got = run.centralWindowHeld - at < count ? run.centralWindowHeld - at : count;
    CopyMemory(buffer, run.centralWindow + at, got);
    return (UINT)got;
}

// Asks about an entry that cannot be written as named. OK skips it.
EntryStart AskSkip(HWND dialog, const char* caption) {
    ExtractRun& run = extractRun;
    if (MessageBox(dialog, run.scratchText, caption, MB_ICONERROR | MB_OKCANCEL) == IDOK) {
        return START_SKIP;
    }
    run.status = UserAborted;
    return START_STOP;
}

// Asks about an entry that is never written, by its name (still in
// scratchText): the text is composed after the name, then moved to the
// front. OK skips it, and the run will complete with warnings.
EntryStart AskSkipNamed(HWND dialog, const char* before, const char* after, const char* caption) {
    ExtractRun& run = extractRun;
    char* message = run.scratchText + lstrlen(run.scratchText) + 1;
    Compose3(message, before, run.scratchText, after);
    MoveMemory(run.scratchText, message, (std::size_t)lstrlen(message) + 1);
    run.warnings = 1;
    return AskSkip(dialog, caption);
}

// A file that cannot be created: skipped, it leaves the run with warnings.
EntryStart AskCreationError(HWND dialog) {
    ExtractRun& run = extractRun;
    Compose3(run.scratchText, "Error creating file '", run.outputPath,
             "'.\n\nSkip this file and continue with extraction?");
    run.warnings = 1;
    return AskSkip(dialog, "File Creation Error");
}

// Reads the stored name and the extra field after it (into the input
// buffer, which no entry uses between entries) and puts the name the entry
// comes out under into scratchText, as UTF-8 (format/entry_name.h), and
// the entry's form (its cipher, the method of its data) into entryForm;
// `nameBytes` is the name's length. False when the archive ends inside the name.
bool ReadEntryName(DWORD position, const CentralFileHeader& header, bool* nameTooLong, DWORD* nameBytes) {
    ExtractRun& run = extractRun;
    DWORD nameKept = header.nameLength < SCRATCH_SIZE ? header.nameLength : SCRATCH_SIZE - 1;
    DWORD extraKept = 0;
    if (nameKept == header.nameLength) {
        extraKept = header.extraLength < IO_BUFFER_SIZE - nameKept ? header.extraLength : IO_BUFFER_SIZE - nameKept;
    }
    UINT got = ReadCentral(position, run.inputBuffer, nameKept + extraKept);
    if (got < nameKept) {
        return false;
    }
    std::size_t length = 0;
    bool fits = DecodeEntryName(header.flags, run.inputBuffer, nameKept, run.inputBuffer + nameKept, got - nameKept,
                                run.scratchText, SCRATCH_SIZE, &length);
    // The extra field read with the name says how the data is made.
    run.entryForm = EntryFormOf(header, run.inputBuffer + nameKept, got - nameKept);
    *nameBytes = (DWORD)length;
    *nameTooLong = nameKept < header.nameLength || !fits;
    return true;
}

// Reads the central record and everything after it; forms and shows the
// output path. False (status set) when the central directory is damaged.
bool ReadCentralRecord(HWND dialog, bool* nameTooLong, NameFault* nameFault) {
    ExtractRun& run = extractRun;
    BYTE bytes[CENTRAL_HEADER_SIZE];
    DWORD position = run.nextCentralPos;
    if (ReadCentral(position, bytes, CENTRAL_HEADER_SIZE) != CENTRAL_HEADER_SIZE) {
        run.status = BadEndRecord;
        return false;
    }
    ReadCentralHeader(bytes, &run.centralHeader);
    CentralFileHeader& header = run.centralHeader;
    if (header.signature != CENTRAL_SIGNATURE) {
        run.status = BadEndRecord;
        return false;
    }
    run.nextCentralPos +=
        (DWORD)CENTRAL_HEADER_SIZE + (DWORD)header.nameLength + (DWORD)header.extraLength + (DWORD)header.commentLength;

    DWORD nameBytes = 0;
    position += CENTRAL_HEADER_SIZE;
    if (!ReadEntryName(position, header, nameTooLong, &nameBytes)) {
        run.status = BadEndRecord;
        return false;
    }
    position += (DWORD)header.nameLength + (DWORD)header.extraLength;
    if (header.commentLength != 0) {
        // What does not fit is passed over.
        DWORD keep = header.commentLength < FILE_COMMENT_SIZE - 1 ? header.commentLength : FILE_COMMENT_SIZE - 1;
        UINT got = ReadCentral(position, run.fileComment, keep);
        run.fileComment[got] = '\0';
    } else {
        lstrcpy(run.fileComment, "No file comment available.");
    }

    // Slashes become backslashes, "." components go.
    *nameFault = NormaliseEntryName(run.scratchText, nameBytes);
#ifdef _WIN32
    if (*nameFault == NAME_OK) *nameFault = WindowsNameFault(run.scratchText, GetACP() == CP_UTF8);
#endif
    int targetLength = lstrlen(run.targetDir);
    if (targetLength > MAX_PATH_CHARS) {
        targetLength = MAX_PATH_CHARS;
    }
    if (targetLength + lstrlen(run.scratchText) > MAX_PATH_CHARS) {
        *nameTooLong = true;
    }
    lstrcpyn(run.outputPath, run.targetDir, targetLength + 1);
    lstrcpyn(run.outputPath + targetLength, run.scratchText, OUTPUT_PATH_SIZE - targetLength);

    SetWindowText(GetDlgItem(dialog, IDC_FILE_PATH), run.outputPath);
    SetWindowText(GetDlgItem(dialog, IDC_FILE_COMMENT), run.fileComment);
    return true;
}

// Bytes read with a local header beyond what the central record leads one
// to expect of its name and extra field (archivers write a longer extra
// field there); when they do not suffice, the rest is read on its own.
#define LOCAL_SLACK 64

// Takes `count` bytes of what the local header read brought in (`got`
// bytes at the start of the input buffer, `used` of them taken), or reads
// them from the archive when it did not bring them all.
UINT TakeRead(void* to, DWORD count, UINT got, DWORD* used) {
    ExtractRun& run = extractRun;
    DWORD have = got > *used ? got - *used : 0;
    if (have >= count) {
        CopyMemory(to, run.inputBuffer + *used, count);
        *used += count;
        return (UINT)count;
    }
    CopyMemory(to, run.inputBuffer + *used, have);
    *used = got;
    return (UINT)have + ReadArchive((BYTE*)to + have, count - have);
}

// Seeks to the entry's data through its local header and, for an encrypted
// entry, reads and checks the encryption header (for an AES entry, the
// salt and verifier, and its keys are made). The local header, the
// encryption header and the start of the data come in one read; the data
// read with them stay at the start of the input buffer (inputHeld).
EntryStart OpenEntryData(HWND dialog, StepMarks* marks) {
    ExtractRun& run = extractRun;
    const CentralFileHeader& central = run.centralHeader;
    const EntryForm& form = run.entryForm;
    bool aes = form.cipher == CIPHER_AES;
    bool encrypted = form.cipher != CIPHER_NONE;
    DWORD want = (DWORD)LOCAL_HEADER_SIZE + central.nameLength + central.extraLength + LOCAL_SLACK + form.front;
    want = central.compressedSize < IO_BUFFER_SIZE - (want < IO_BUFFER_SIZE ? want : IO_BUFFER_SIZE)
               ? want + central.compressedSize
               : IO_BUFFER_SIZE;
    SeekArchive(run.zipBase + central.localHeaderOffset);
    UINT got = ReadArchive(run.inputBuffer, want);
    if (got < LOCAL_HEADER_SIZE) {
        marks->broken = true;
        return START_WRITE;
    }
    ReadLocalHeader(run.inputBuffer, &run.localHeader);
    if (run.localHeader.signature != LOCAL_SIGNATURE) {
        run.status = BadEndRecord;  // no local header where the central record points
        return START_STOP;
    }
    DWORD used = (DWORD)LOCAL_HEADER_SIZE + (DWORD)run.localHeader.nameLength + (DWORD)run.localHeader.extraLength;
    if (used > got) {
        SkipForward(used - got);
        used = got;
    }

    if (encrypted && !marks->broken) {
        // The traditional cipher's header, or an AES entry's salt and verifier.
        BYTE* front = aes ? run.aesFront : run.checkBlock;
        if (TakeRead(front, form.front, got, &used) != form.front) {
            marks->broken = true;
            return START_WRITE;
        }
    }
    if (!marks->broken && got > used) {
        DWORD held = got - used;
        if (held > central.compressedSize) {
            held = central.compressedSize;
        }
        MoveMemory(run.inputBuffer, run.inputBuffer + used, held);
        run.inputHeld = held;
        if (held < got - used) {
            SeekArchive(run.archivePosition - (got - used - held));  // past the data only
        }
    }
    if (!encrypted || marks->broken) {
        return START_WRITE;
    }
    if (aes) {
        // The keys are derived once for the entry, from its own salt (the
        // providers were opened at opening for every archive with one).
        AesOpen opened = run.crypto.aes == NULL
                             ? AES_CRYPTO_FAILED
                             : OpenAesEntry(&run.aesCipher, &run.crypto.primitives, form.strength, run.password,
                                            (std::size_t)lstrlen(run.password), run.aesFront);
        if (opened == AES_OPENED) {
            return START_WRITE;
        }
        if (opened == AES_CRYPTO_FAILED) {
            marks->broken = true;  // it cannot be decrypted: the verdict removes what there is
            return START_WRITE;
        }
    } else if (OpenEncryptionHeader(run.centralHeader, run.password, (std::size_t)lstrlen(run.password),
                                    run.checkBlock)) {
        return START_WRITE;
    }
    marks->skip = SKIP_PASSWORD;
    if (Testing()) {
        return TellTestFault("not tested, the password does not fit it");
    }
    Compose3(run.scratchText, "Warning: Encryption password mismatch with file: '", run.outputPath,
             "'. Skip this file only?");
    run.warnings = 1;  // skipped, the entry is not written as the archive has it
    return AskSkip(dialog, "Password Mismatch");
}

// Remembers the first `length` characters of outputPath as a directory
// that exists.
void KnowDirectory(int length) {
    ExtractRun& run = extractRun;
    if (run.knownDirectory != NULL && length < OUTPUT_PATH_SIZE) {
        lstrcpyn(run.knownDirectory, run.outputPath, length + 1);
    }
}

// The length of outputPath's parent directory (0: none named).
int ParentLength() {
    ExtractRun& run = extractRun;
    int parent = 0;
    for (int i = 0; run.outputPath[i] != '\0'; ++i) {
        if (run.outputPath[i] == '\\' || run.outputPath[i] == '/') {
            parent = i;
        }
    }
    return parent;
}

EntryStart MakeDirectoryEntry(StepMarks* marks) {
    ExtractRun& run = extractRun;
    int length = lstrlen(run.outputPath);
    if (length > 0 && run.outputPath[length - 1] == '\\') {
        run.outputPath[length - 1] = '\0';
    }
    marks->keepMode = DirectoryExists(run.outputPath);
    MakePath(run.outputPath, run.knownDirectory);
    _mkdir(run.outputPath);
    bool made = DirectoryExists(run.outputPath) != 0;
    if (!made && run.knownDirectory != NULL && run.knownDirectory[0] != '\0') {
        // Something changed under the run: nothing is taken as known.
        run.knownDirectory[0] = '\0';
        MakePath(run.outputPath);
        _mkdir(run.outputPath);
        made = DirectoryExists(run.outputPath) != 0;
    }
    if (!made) {
        run.status = DirectoryFailed;
        return START_STOP;
    }
    KnowDirectory(lstrlen(run.outputPath));
    run.entriesMade += 1;
    run.filePercent = 100;
    return START_WRITE;
}

// The overwrite policy of the archive, then the creation of the file.
EntryStart CreateOutputFile(HWND dialog, StepMarks* marks) {
    ExtractRun& run = extractRun;
    find_t record;
    marks->skip = SKIP_EXISTS;
    switch ((run.sfxHeader.options & OPT_OVERWRITE_MASK) >> OVERWRITE_SHIFT) {
        case OVERWRITE_ASK:
            if (_dos_findfirst(run.outputPath, _A_ARCH, &record) == 0) {
                Compose3(run.scratchText, "File: '", run.outputPath, "' already exists.\n\nOverwrite it?");
                int answer = MessageBox(dialog, run.scratchText, "File Exists", MB_ICONERROR | MB_YESNOCANCEL);
                if (answer == IDCANCEL) {
                    run.status = UserAborted;
                    return START_STOP;
                }
                if (answer == IDNO) {
                    return START_SKIP;
                }
            }
            _unlink(run.outputPath);
            break;
        case OVERWRITE_DELETE_FIRST: _unlink(run.outputPath); break;
        case OVERWRITE_NEVER:
            if (_dos_findfirst(run.outputPath, _A_ARCH, &record) == 0) {
                return START_SKIP;
            }
            break;
        default:  // OVERWRITE_IN_PLACE: the creation truncates
            break;
    }

    run.outFile = _lcreat(run.outputPath, 0);
    if (run.outFile == HFILE_ERROR) {
        MakePath(run.outputPath);
        run.outFile = _lcreat(run.outputPath, 0);
    }
    if (run.outFile == HFILE_ERROR) {
        run.outFile = 0;
        // No room, or no inode, left: the disk is full, as for a short write.
        DWORD why = GetLastError();
        if (why == ERROR_DISK_FULL || why == ERROR_HANDLE_DISK_FULL) {
            run.status = DiskFull;
            return START_STOP;
        }
        run.creationsFailed += 1;
        marks->skip = SKIP_CREATE;
        return AskCreationError(dialog);
    }
    run.entriesMade += 1;
    KnowDirectory(ParentLength());
    run.entryCompressed = run.centralHeader.compressedSize;
    run.entryUncompressed = run.centralHeader.uncompressedSize;
    return START_WRITE;
}

EntryStart StartEntry(HWND dialog, StepMarks* marks) {
    ExtractRun& run = extractRun;
    if (run.entriesStarted >= run.entryCount) {
        return START_COMPLETE;
    }
    run.filePercent = 0;
    run.entriesStarted += 1;
    run.inputHeld = 0;

    bool nameTooLong = false;
    NameFault nameFault = NAME_OK;
    if (!ReadCentralRecord(dialog, &nameTooLong, &nameFault)) {
        return START_STOP;
    }
    CentralFileHeader& header = run.centralHeader;
    StartEntryDecoder(&run.entryDecoder, run.entryForm, run.inflateWork, &run.aesCipher);
    run.entryCodeRead = 0;
    run.entryAuthentic = 0;
    // What is not compressed data: the encryption header, an AES entry's
    // salt, verifier and code.
    DWORD overhead = EntryOverhead(run.entryForm);
    if (header.compressedSize < overhead) {
        header.compressedSize = 0;  // not even the encryption header is there
        marks->broken = true;
    } else {
        header.compressedSize -= overhead;
    }

    BYTE attributes = (BYTE)header.externalAttributes;
    bool directory = IsDirectoryEntry(header, run.scratchText);
    bool volumeLabel = !directory && (attributes & _A_VOLID) != 0;
    marks->directory = directory;
    if (volumeLabel) {
        marks->skip = SKIP_LABEL;
        return START_SKIP;
    }
    if (run.scratchText[0] == '\0' && (nameFault == NAME_OK || directory)) {
        marks->skip = SKIP_TARGET;
        return START_SKIP;  // the entry names the target directory itself
    }
    // A name that could not be written is no reason not to test the data;
    // one a run would skip is a fault of the test.
    bool testing = Testing();
    if (nameTooLong && !testing) {
        marks->skip = SKIP_CREATE;
        return AskCreationError(dialog);
    }
    if (nameFault != NAME_OK) {
        marks->skip = SKIP_UNSAFE_NAME;
        bool leaves = nameFault == NAME_ABSOLUTE || nameFault == NAME_DRIVE || nameFault == NAME_PARENT;
        if (testing) {
            return TellTestFault(leaves ? "not extracted, its name points outside the target directory"
                                        : "not extracted, it has no valid file name");
        }
        return AskSkipNamed(
            dialog, "The file name '",
            leaves ? "' points outside the target directory.\n\nSkip this file and continue with extraction?"
                   : "' is not a valid file name.\n\nSkip this file and continue with extraction?",
            "Unsafe File Name");
    }
    WORD index = (WORD)(run.entriesStarted - 1);
    marks->skip = SKIP_DUPLICATE;
    if (run.entryNames != NULL && (run.entryNames[index].mark & NAME_MARK_DUPLICATE) != 0) {
        if (testing) {
            return TellTestFault("not extracted, an earlier entry has the same name");
        }
        return AskSkipNamed(dialog, "The file name '",
                            "' is that of an earlier entry of the archive.\n\nSkip this file and continue with "
                            "extraction?",
                            "Duplicate File Name");
    }
    if (run.entryNames != NULL && (run.entryNames[index].mark & NAME_MARK_FILE_FOLDER) != 0) {
        if (testing) {
            return TellTestFault("not extracted, an earlier entry is a file where it needs a folder, or the reverse");
        }
        return AskSkipNamed(dialog, "The name '",
                            "' meets an earlier entry of the archive: one of them is a file where the other needs "
                            "a folder.\n\nSkip this file and continue with extraction?",
                            "Duplicate File Name");
    }
    marks->skip = SKIP_METHOD;
    if (!directory && !run.entryForm.supported) {
        if (testing) {
            return TellTestFault("not tested, its compression method is not supported");
        }
        return AskSkipNamed(dialog, "The file '",
                            "' is compressed with a method this program cannot extract.\n\nSkip this file and "
                            "continue with extraction?",
                            "Unsupported Method");
    }

    EntryStart start = OpenEntryData(dialog, marks);
    if (start != START_WRITE) {
        return start;
    }
    if (directory) {
        marks->broken = false;  // nothing of a directory is read
        CloseAesEntry(&run.aesCipher);
        run.entryDecoder.aes = NULL;
        if (testing) {
            run.filePercent = 100;
            return START_WRITE;
        }
        return MakeDirectoryEntry(marks);
    }
    if (testing) {
        run.entryCompressed = header.compressedSize;
        run.entryUncompressed = header.uncompressedSize;
        return START_WRITE;
    }
    return CreateOutputFile(dialog, marks);
}

#ifndef _WIN32
// The permission bits an entry made on Unix gets (the layer takes the umask
// off). Only what was a plain file or a directory there keeps its own: a
// link, a device or a pipe written as a plain file gets 0666, never the
// link's 0777.
unsigned UnixMode(DWORD mode, bool directory) {
    DWORD type = mode & UNIX_TYPE_MASK;
    if (directory) {
        return type == 0 || type == UNIX_TYPE_DIRECTORY ? (unsigned)(mode & 0777u) : 0777u;
    }
    return type == 0 || type == UNIX_TYPE_FILE ? (unsigned)(mode & 0777u) : 0666u;
}
#endif

short Percent(DWORD part, DWORD whole) {
    if (whole == 0 || part >= whole) {
        return 100;
    }
    return (short)((std::uint64_t)part * 100u / whole);
}

// An AES entry's data are all read: its code, after them, is read and
// compared. False when it does not match or is cut off.
bool CheckAuthentication() {
    ExtractRun& run = extractRun;
    BYTE code[AES_CODE_SIZE];
    run.entryCodeRead = 1;
    bool whole = ReadArchive(code, AES_CODE_SIZE) == AES_CODE_SIZE;
    run.entryAuthentic = whole && AesCodeMatches(&run.aesCipher, code) ? 1 : 0;
    CloseAesEntry(&run.aesCipher);
    return run.entryAuthentic != 0;
}

// Moves one chunk of the current entry to its file. False when a write
// came up short (status is DiskFull).
bool TransferChunk(StepMarks* marks) {
    ExtractRun& run = extractRun;
    DWORD chunkLength = 0;
    if (run.entryRead != run.entryCompressed && !marks->broken) {
        DWORD left = run.entryCompressed - run.entryRead;
        chunkLength = left < IO_BUFFER_SIZE ? left : IO_BUFFER_SIZE;
        // The start of the data may have come with the local header.
        DWORD held = run.inputHeld < chunkLength ? run.inputHeld : chunkLength;
        run.inputHeld = 0;
        UINT got = (UINT)held + (chunkLength > held ? ReadArchive(run.inputBuffer + held, chunkLength - held) : 0);
        if (got != chunkLength) {
            chunkLength = got;  // the archive ends inside this entry
            marks->broken = true;
        }
        DecryptEntryInput(run.entryDecoder, run.inputBuffer, chunkLength);
        run.entryRead += chunkLength;
    }
    run.totalRead += chunkLength;
    if (run.entryDecoder.aes != NULL && !run.entryCodeRead && !marks->broken && run.entryRead == run.entryCompressed &&
        !CheckAuthentication()) {
        marks->broken = true;  // nothing more of it is written: the finish removes what is
        return true;
    }

    if (run.entryWritten == run.entryUncompressed || (marks->broken && chunkLength == 0)) {
        return true;
    }
    bool deflate = run.entryDecoder.deflate;
    bool testing = Testing();  // decoded and checked, not written
    bool finalInput = run.entryRead == run.entryCompressed || marks->broken;
    DWORD chunkConsumed = 0;
    DWORD chunkLeft = chunkLength;
    // The decoder's counts are 32-bit integers (on Windows DWORD is another type).
    std::uint32_t outLength = 0;
    bool streamOver = false;
    do {
        EntryPiece piece = DecodeEntryPiece(&run.entryDecoder, run.inputBuffer + chunkConsumed, chunkLeft,
                                            run.outputBuffer, finalInput);
        outLength = piece.produced;
        chunkConsumed += piece.consumed;
        chunkLeft = chunkLength - chunkConsumed;
        if (deflate) {
            // A stream that ended, or a call that moved nothing, cannot go on.
            streamOver = piece.ended || (piece.consumed == 0 && outLength == 0);
            // Nor can a decoder that gives more than any stream could from
            // the input it took (it goes round without input).
            std::uint64_t taken = (std::uint64_t)(run.entryRead - chunkLength + chunkConsumed);
            if ((std::uint64_t)run.entryWritten + outLength > taken * MAX_DEFLATE_EXPANSION + IO_BUFFER_SIZE) {
                marks->broken = true;
                return true;
            }
        }
        // Never more than the entry declares: output beyond it ends the entry.
        if (outLength > run.entryUncompressed - run.entryWritten) {
            outLength = run.entryUncompressed - run.entryWritten;
            marks->broken = true;
            streamOver = true;
        }
        if (outLength != 0) {
            TakeEntryOutput(&run.entryDecoder, piece.data, outLength);
            if (!testing && _lwrite(run.outFile, (LPCSTR)piece.data, (UINT)outLength) != outLength) {
                run.status = DiskFull;
                return false;
            }
            run.entryWritten += outLength;
        }
    } while (chunkLeft > 0 && !streamOver);
    run.filePercent = Percent(run.entryRead, run.entryCompressed);

    if (run.entryWritten < run.entryUncompressed) {
        // Input all read and the decoder holds nothing more, or the stream
        // ended: the entry can never be completed.
        bool decoderDry = !deflate || streamOver || outLength < IO_BUFFER_SIZE;
        if (streamOver || (finalInput && decoderDry)) {
            marks->broken = true;
        }
    }
    return true;
}

// The entry is over: bytes of a broken entry that were never read still
// count as consumed.
void ForgetEntry() {
    ExtractRun& run = extractRun;
    if (run.entryCompressed > run.entryRead) {
        run.totalRead += run.entryCompressed - run.entryRead;
    }
    run.outFile = 0;
    run.inputHeld = 0;
    CloseAesEntry(&run.aesCipher);
    run.entryRead = 0;
    run.entryWritten = 0;
    run.entryCompressed = 0;
    run.entryUncompressed = 0;
}

// Date, time, close, attributes and the CRC verdict of a complete entry
// (with --test, the verdict alone).
void FinishEntry(HWND dialog, const StepMarks& marks) {
    ExtractRun& run = extractRun;
    const CentralFileHeader& header = run.centralHeader;
    run.filePercent = 100;
    // An AES entry is sound only with its code read and matching.
    bool aes = run.entryDecoder.aes != NULL;
    bool authentic = !aes || run.entryAuthentic != 0;
    if (Testing()) {
        if (aes && run.entryCodeRead && !authentic) {
            TellTestFault("corrupt or altered (its authentication code does not match)");
            RecordSkip(EntryNameInTarget(), SKIP_CRC);
        } else if (marks.broken || !EntryCrcMatches(run.entryDecoder, header)) {
            TellTestFault("corrupt (its data does not decode to what the archive says)");
            RecordSkip(EntryNameInTarget(), SKIP_CRC);
        }
        ForgetEntry();
        return;
    }
    unsigned attributes = (unsigned)(header.externalAttributes & ATTRIBUTE_KEEP_MASK);
    bool file = run.outFile != 0;
#ifndef _WIN32
    bool directory = run.outFile == 0;  // only a directory entry finishes without a file
    // Entries made on Unix carry their permission bits in the high word.
    bool unixMode =
        (header.versionMadeBy >> 8) == MADE_ON_UNIX && (header.externalAttributes >> 16) != 0 && !marks.keepMode;
#endif
    if (run.outFile != 0) {
        // Date and time, attributes and mode on the open file, then the
        // close, which keeps them all.
        _dos_setftime(run.outFile, header.dosDate, header.dosTime);
        FILE_BASIC_INFO info;
        ZeroMemory(&info, sizeof info);
        info.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle((HANDLE)(INT_PTR)run.outFile, FileBasicInfo, &info, sizeof info);
#ifndef _WIN32
        if (unixMode) {
            _sfx_fsetunixmode(run.outFile, UnixMode(header.externalAttributes >> 16, false));
        }
#endif
        _lclose(run.outFile);
        run.outFile = 0;  // finished: no exit path removes it now
    } else {
        _dos_setfileattr(run.outputPath, attributes);
#ifndef _WIN32
        if (unixMode) {
            _sfx_setunixmode(run.outputPath, UnixMode(header.externalAttributes >> 16, directory));
        }
#endif
    }
    bool sound = !marks.broken && authentic && EntryCrcMatches(run.entryDecoder, header);
    if (!sound && aes && file) {
        // Data that did not pass its code are nobody's: the file goes
        // whatever the answer.
        _unlink(run.outputPath);
        Compose3(run.scratchText, "The file '", run.outputPath,
                 "' is corrupt or has been altered: it does not match its authentication code, and has been "
                 "deleted.\n\nContinue with extraction?");
        if (MessageBox(dialog, run.scratchText, "Bad File CRC", MB_ICONERROR | MB_OKCANCEL) != IDOK) {
            run.status = UserAborted;
        } else {
            run.warnings = 1;
            RecordSkip(EntryNameInTarget(), SKIP_CRC);
        }
    } else if (!sound) {
        Compose3(run.scratchText, "The file '", run.outputPath, "' is corrupt.\n\nWould you like to delete it?");
        int answer = MessageBox(dialog, run.scratchText, "Bad File CRC", MB_ICONERROR | MB_YESNOCANCEL);
        if (answer == IDCANCEL) {
            run.status = UserAborted;
        } else {
            if (answer == IDYES) {
                _unlink(run.outputPath);
            }
            run.warnings = 1;  // kept or deleted: the run did not come out clean
            RecordSkip(EntryNameInTarget(), SKIP_CRC);
        }
    }
    if (file) {
        NoteFinishedFile(sound);
    }
    ForgetEntry();
}

}  // namespace

const char* EntryNameInTarget() {
    ExtractRun& run = extractRun;
    if (run.outputPath == NULL || run.targetDir == NULL) return "";
    int targetLength = lstrlen(run.targetDir);
    if (targetLength > MAX_PATH_CHARS) targetLength = MAX_PATH_CHARS;
    int pathLength = lstrlen(run.outputPath);
    return run.outputPath + (targetLength < pathLength ? targetLength : pathLength);
}

bool TellNothingWritten(HWND dialog) {
    ExtractRun& run = extractRun;
    if (run.creationsFailed == 0 || run.entriesMade != 0) {
        return false;
    }
    if (run.targetDir[0] != '\0') {
        Compose3(run.scratchText, "Nothing was extracted: no file could be created in the target directory '",
                 run.targetDir, "'.");
    } else {
        lstrcpy(run.scratchText, "Nothing was extracted: no file could be created in the current directory.");
    }
    MessageBox(dialog, run.scratchText, "Nothing Extracted", MB_ICONERROR | MB_OK);
    return true;
}

void ExtractStep(HWND dialog) {
    ExtractRun& run = extractRun;
    if (run.status != Running) {
        return;
    }
    StepMarks marks = {false, false, false, SKIP_EXISTS};
    bool skipEntry = false;
    bool entryOpen = run.entryRead != 0;
    RecordStart();
    if (!entryOpen) {
        switch (StartEntry(dialog, &marks)) {
            case START_COMPLETE: CompleteRun(dialog); return;
            case START_STOP: return;
            case START_SKIP:
                skipEntry = true;
                RecordSkip(EntryNameInTarget(), marks.skip);
                break;
            case START_WRITE: RecordFile(EntryNameInTarget(), marks.directory); break;
        }
    }

    if (skipEntry) {
        CloseAesEntry(&run.aesCipher);  // keys made for an entry that is not written go at once
        run.filePercent = 100;
        run.totalRead += run.centralHeader.compressedSize;
    } else {
        if (!TransferChunk(&marks)) {
            return;  // disk full: the exit path deletes the partial file
        }
        // An AES entry finishes once its code is read too.
        bool complete = run.entryWritten >= run.entryUncompressed &&
                        (run.entryDecoder.aes == NULL || run.entryCodeRead != 0);
        if (complete || marks.broken) {
            FinishEntry(dialog, marks);
        }
    }
    run.totalPercent = Percent(run.totalRead, run.sfxHeader.totalCompressed);
    if (run.status != Running) {
        return;
    }
    RecordPercent(GetTickCount());
    PaintProgressBar(run.fileBar, run.filePercent);
    PaintProgressBar(run.totalBar, run.totalPercent);
    if (run.entriesStarted >= run.entryCount && run.entryRead == 0) {
        CompleteRun(dialog);
        return;
    }
    DrainMessages(dialog);
    if (run.status == Running) {
        PostMessage(dialog, WM_EXTRACT_STEP, 0, 0);
    }
}
