// The first half of the dialog's start: dress the dialog, take all memory of
// the run, open the archive resource and validate its header, its end record
// and the structure of its ZIP data, show the description.
#include "archive/open_archive.h"

#include "codec/inflate.h"
#include "format/entry_decoder.h"
#include "format/license_text.h"
#include "format/sfx_layout.h"
#include "format/zip_end.h"
#include "format/zip_rules.h"
#include "run/extract_run.h"
#include "ui/progress_dialog.h"
#include "ui/resource_ids.h"

#define CREDIT_TEXT "sfxkit self-extractor - Deflate, stored and encrypted ZIP entries"
#define NO_DESCRIPTION "This self-extracting archive includes no description."
#define CAPTION_PREFIX "Self-Extracting: "

static void DressDialog(HWND dialog) {
    extractRun.savedDialogProc = (WNDPROC)GetWindowLongPtr(dialog, GWLP_WNDPROC);
    WNDPROC colour = MakeProcInstance(DialogColourProc, extractRun.instance);
    SetWindowLongPtr(dialog, GWLP_WNDPROC, (LONG_PTR)colour);
    extractRun.fileBar = GetDlgItem(dialog, IDC_FILE_BAR);
    extractRun.totalBar = GetDlgItem(dialog, IDC_TOTAL_BAR);
    SetWindowText(GetDlgItem(dialog, IDC_CREDIT), CREDIT_TEXT);
    CenterWindow(dialog);
    HICON old = (HICON)GetClassLongPtr(dialog, GCLP_HICON);
    if (old) DestroyIcon(old);
    SetClassLongPtr(dialog, GCLP_HICON, (LONG_PTR)LoadIcon(extractRun.instance, MAKEINTRESOURCE(IDI_SFX)));
}

// One fixed, zero-filled block, locked at once. False when memory is short.
static bool TakeBlock(HGLOBAL* block, DWORD size, void** address) {
    *block = GlobalAlloc(GMEM_ZEROINIT, size);
    if (!*block) return false;
    *address = GlobalLock(*block);
    return true;
}

static void CutTextBlock(char* text) {
    extractRun.description = text + DESCRIPTION_OFFSET;
    extractRun.fileComment = text + FILE_COMMENT_OFFSET;
    extractRun.autoStartCommand = text + AUTO_START_OFFSET;
    extractRun.outputPath = text + OUTPUT_PATH_OFFSET;
    extractRun.moduleFileName = text + MODULE_NAME_OFFSET;
    extractRun.targetDir = text + TARGET_DIR_OFFSET;
    extractRun.scratchText = text + SCRATCH_OFFSET;
    extractRun.password = text + PASSWORD_OFFSET;
    extractRun.checkBlock = (BYTE*)(text + CHECK_BLOCK_OFFSET);
}

static bool TakeMemory() {
    void* text;
    void* input;
    void* output;
    if (!TakeBlock(&extractRun.textBlock, TEXT_BLOCK_SIZE, &text)) return false;
    CutTextBlock((char*)text);
    if (!TakeBlock(&extractRun.inflateBlock, InflateStateSize(), &extractRun.inflateWork)) return false;
    if (!TakeBlock(&extractRun.inputBlock, IO_BUFFER_SIZE, &input)) return false;
    extractRun.inputBuffer = (BYTE*)input;
    if (!TakeBlock(&extractRun.outputBlock, IO_BUFFER_SIZE, &output)) return false;
    extractRun.outputBuffer = (BYTE*)output;
    return true;
}

static void SetCaption(HWND dialog) {
    DWORD length = GetModuleFileName(extractRun.instance, extractRun.moduleFileName, MODULE_NAME_SIZE);
    if (length > MODULE_NAME_SIZE - 1) length = MODULE_NAME_SIZE - 1;
    extractRun.moduleFileName[length] = '\0';
    lstrcpy(extractRun.scratchText, CAPTION_PREFIX);
    lstrcat(extractRun.scratchText, extractRun.moduleFileName);
    SetWindowText(dialog, extractRun.scratchText);
}

// True when [offset, offset + length) lies inside the resource.
static bool InsideResource(DWORD offset, DWORD length) {
    return offset >= extractRun.resourceStart && offset <= extractRun.resourceEnd &&
           length <= extractRun.resourceEnd - offset;
}

// The header's own numbers must point inside the resource.
static bool HeaderInBounds(DWORD start) {
    const SfxHeader& h = extractRun.sfxHeader;
    DWORD front = SfxFrontSize(h);
    return InsideResource(start, front) && InsideResource(start, h.zipDataOffset) &&
           InsideResource(start + h.zipDataOffset, h.zipDataLength);
}

static void ReadFrontMatter(HFILE file) {
    if (extractRun.sfxHeader.commandLength)
        _lread(file, extractRun.autoStartCommand, extractRun.sfxHeader.commandLength);
    extractRun.autoStartCommand[extractRun.sfxHeader.commandLength] = '\0';
    if (extractRun.sfxHeader.options & OPT_PASSWORD) _lread(file, extractRun.checkBlock, PASSWORD_CHECK_SIZE);
    extractRun.zipBase = (DWORD)_llseek(file, 0, FILE_CURRENT);
}

// With OPT_LICENSE: the licence resource, checked as mksfx checks it
// (format/license_text.h), in a block of its own: the text as read at the
// block's end, its shown form from the start. False when it is missing or
// not a licence; sets the status when memory is short.
static bool ReadLicense() {
    ExtractRun& run = extractRun;
    HRSRC resource = FindResource(run.instance, SFX_LICENSE_NAME, SFX_RESOURCE_TYPE);
    if (!resource) return false;
    DWORD size = SizeofResource(run.instance, resource);
    if (size == 0 || size > SFX_LICENSE_MAX_SIZE) return false;
    void* address;
    if (!TakeBlock(&run.licenseBlock, (DWORD)LicenseShownRoom(size) + size, &address)) {
        run.status = OutOfMemory;
        return true;
    }
    BYTE* text = (BYTE*)address + LicenseShownRoom(size);
    HFILE file = AccessResource(run.instance, resource);
    if (file == HFILE_ERROR) return false;
    bool read = _lread(file, text, (UINT)size) == size;
    _lclose(file);
    if (!read || CheckLicenseText(text, size) != LICENSE_OK) return false;
    LicenseShownForm(text, size, (char*)address);
    run.licenseText = (char*)address;
    return true;
}

// Reads the end record; false when it is not one or lies outside the resource.
static bool ReadEndOfCentralDir(HFILE file) {
    DWORD at = extractRun.zipBase + extractRun.sfxHeader.endRecordOffset;
    if (at < extractRun.zipBase || !InsideResource(at, END_RECORD_SIZE)) return false;
    BYTE bytes[END_RECORD_SIZE];
    _llseek(file, (LONG)at, FILE_BEGIN);
    _lread(file, bytes, END_RECORD_SIZE);
    ReadEndRecord(bytes, &extractRun.endRecord);
    return EndSignatureValid(extractRun.endRecord);
}

// The local headers the structure check reads, a few bytes each, come
// through a window in the output buffer (unused until the first entry):
// the headers of small entries lie close together.
#define SMALL_READ 64
struct HeaderWindow {
    DWORD start;  // ZIP offset of outputBuffer[0]
    DWORD held;   // bytes it holds
};

// Reads ZIP data for the structure check: `count` bytes at `offset` from
// the first byte of the ZIP data, never outside the resource.
static bool ReadZipData(void* context, std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) {
    HeaderWindow* window = (HeaderWindow*)context;
    DWORD at = extractRun.zipBase + offset;
    if (at < extractRun.zipBase || !InsideResource(at, count)) return false;
    if (count > SMALL_READ) {
        _llseek(extractRun.archiveHandle, (LONG)at, FILE_BEGIN);
        return _lread(extractRun.archiveHandle, buffer, (UINT)count) == count;
    }
    if (offset < window->start || offset - window->start > window->held ||
        window->held - (offset - window->start) < count) {
        DWORD take = extractRun.resourceEnd - at < IO_BUFFER_SIZE ? extractRun.resourceEnd - at : IO_BUFFER_SIZE;
        _llseek(extractRun.archiveHandle, (LONG)at, FILE_BEGIN);
        UINT got = _lread(extractRun.archiveHandle, extractRun.outputBuffer, (UINT)take);
        window->start = offset;
        window->held = got <= take ? got : 0;
        if (window->held < count) return false;
    }
    CopyMemory(buffer, extractRun.outputBuffer + (offset - window->start), count);
    return true;
}

// Reads `count` bytes at absolute position `at` of the resource; false
// when they do not all lie inside it or cannot be read.
static bool ReadResourceBytes(DWORD at, void* buffer, DWORD count) {
    if (!InsideResource(at, count)) return false;
    _llseek(extractRun.archiveHandle, (LONG)at, FILE_BEGIN);
    return _lread(extractRun.archiveHandle, buffer, (UINT)count) == count;
}

// The first encrypted entry (its central record at `central` of the ZIP
// data), for the password prompt: when it is an AES one, the salt and
// verifier in front of its data are kept for the prompt's test, which the
// check block does not serve then. Reads through the input buffer.
static void FindPromptEntry(DWORD central) {
    ExtractRun& run = extractRun;
    BYTE bytes[CENTRAL_HEADER_SIZE];
    CentralFileHeader header;
    DWORD at = run.zipBase + central;
    if (!ReadResourceBytes(at, bytes, CENTRAL_HEADER_SIZE)) return;
    ReadCentralHeader(bytes, &header);
    DWORD extra = header.extraLength < IO_BUFFER_SIZE ? header.extraLength : IO_BUFFER_SIZE;
    if (!ReadResourceBytes(at + CENTRAL_HEADER_SIZE + header.nameLength, run.inputBuffer, extra)) return;
    EntryForm form = EntryFormOf(header, run.inputBuffer, extra);
    if (form.cipher != CIPHER_AES) return;
    BYTE local[LOCAL_HEADER_SIZE];
    LocalFileHeader l;
    at = run.zipBase + header.localHeaderOffset;
    if (!ReadResourceBytes(at, local, LOCAL_HEADER_SIZE)) return;
    ReadLocalHeader(local, &l);
    if (!ReadResourceBytes(at + LOCAL_HEADER_SIZE + l.nameLength + l.extraLength, run.promptFront, form.front)) return;
    run.promptStrength = form.strength;
}

// Everything the archive says about its entries' places is checked before
// anything is written (the input buffer serves as the window on the central
// directory). Sets the status when memory is short or the archive corrupt.
static void CheckStructure() {
    DWORD entries = extractRun.entryCount != 0 ? extractRun.entryCount : 1;
    DWORD spans = entries * (DWORD)sizeof(EntrySpan);
    DWORD names = entries * (DWORD)sizeof(EntryName);
    void* address;
    if (!TakeBlock(&extractRun.spanBlock, spans + names + CENTRAL_WINDOW_SIZE + OUTPUT_PATH_SIZE, &address)) {
        extractRun.status = OutOfMemory;
        return;
    }
    extractRun.entrySpans = (EntrySpan*)address;
    extractRun.entryNames = (EntryName*)((BYTE*)address + spans);
    extractRun.centralWindow = (BYTE*)address + spans + names;
    extractRun.knownDirectory = (char*)address + spans + names + CENTRAL_WINDOW_SIZE;
    extractRun.centralWindowHeld = 0;
    HeaderWindow window = {0, 0};
    ZipSource source = {ReadZipData, &window, extractRun.inputBuffer, IO_BUFFER_SIZE};
    ZipScanResult result =
        ScanZipStructure(extractRun.endRecord, extractRun.sfxHeader.endRecordOffset, source, extractRun.entrySpans);
    if (result.fault != ZIP_OK) {
        extractRun.status = BadEndRecord;
        return;
    }
    extractRun.uncompressedTotal = result.uncompressedTotal;
    // Names that meet: two decoded names at a time, in text buffers that
    // no entry uses yet.
    NameRoom room = {extractRun.scratchText, extractRun.fileComment, FILE_COMMENT_SIZE};
    extractRun.duplicateNames = (WORD)FindDuplicateNames(extractRun.endRecord, source, room, kNamesMeetInAnyCase,
                                                         extractRun.entryNames);
    extractRun.encryptedEntries = result.encryptedEntries;
    // AES entries need the crypto providers, whose objects must fit the
    // run record's room: an archive with AES entries is refused when they
    // do not, before anything is asked or written.
    if (result.aesEntries != 0 && !OpenRunCrypto(&extractRun.crypto)) {
        extractRun.status = OutOfMemory;
        return;
    }
    if (result.encryptedEntries != 0) FindPromptEntry(result.firstEncrypted);
}

// The archive comment, cut to the description's capacity; the comment
// follows the end record directly.
static void ReadDescription(HFILE file, HWND dialog) {
    UINT length = extractRun.endRecord.commentLength;
    if (length > kMaxDescription) length = (UINT)kMaxDescription;
    DWORD at = (DWORD)_llseek(file, 0, FILE_CURRENT);
    if (length > extractRun.resourceEnd - at) length = (UINT)(extractRun.resourceEnd - at);
    if (extractRun.endRecord.commentLength != 0) {
        _lread(file, extractRun.description, length);
        extractRun.description[length] = '\0';
    } else {
        lstrcpy(extractRun.description, NO_DESCRIPTION);
    }
    SetDlgItemText(dialog, IDC_DESCRIPTION, extractRun.description);
}

// Other ZIP readers find the archive from the end of the program file: the
// central directory must end at our end record, and no byte after the
// record's signature may start another one (format/zip_end.h). Reads
// through the input buffer, unused until the structure check.
static bool EveryReaderFindsThisArchive(HFILE file) {
    DWORD record = extractRun.zipBase + extractRun.sfxHeader.endRecordOffset;
    if (!CentralDirectoryMeetsEndRecord(extractRun.endRecord, extractRun.sfxHeader.endRecordOffset)) return false;
    DWORD end = (DWORD)_llseek(file, 0, FILE_END);
    EndSignatureSearch search;
    for (DWORD at = record + 4; at < end;) {
        UINT take = end - at < IO_BUFFER_SIZE ? (UINT)(end - at) : IO_BUFFER_SIZE;
        _llseek(file, (LONG)at, FILE_BEGIN);
        UINT got = _lread(file, extractRun.inputBuffer, take);
        if (got == 0 || got > take) return false;
        if (search.Feed(extractRun.inputBuffer, got)) return false;
        at += got;
    }
    return true;
}

void OpenArchive(HWND dialog) {
    DressDialog(dialog);
    if (!TakeMemory()) {
        extractRun.status = OutOfMemory;
        return;
    }
    SetCaption(dialog);

    HRSRC resource = FindResource(extractRun.instance, SFX_RESOURCE_NAME, SFX_RESOURCE_TYPE);
    if (!resource) {
        extractRun.status = NoResource;
        return;
    }
    HFILE file = AccessResource(extractRun.instance, resource);
    if (file == HFILE_ERROR) {
        extractRun.status = AccessFailed;
        return;
    }
    extractRun.archiveHandle = file;
    DWORD start = (DWORD)_llseek(file, 0, FILE_CURRENT);
    DWORD size = SizeofResource(extractRun.instance, resource);
    extractRun.resourceStart = start;
    extractRun.resourceEnd = start + size;

    BYTE header[SFX_HEADER_SIZE];
    ZeroMemory(header, sizeof header);
    if (size >= SFX_HEADER_SIZE) _lread(file, header, SFX_HEADER_SIZE);
    ReadSfxHeader(header, &extractRun.sfxHeader);
    if (!SfxSignatureValid(extractRun.sfxHeader)) {
        extractRun.status = BadSignature;
        return;
    }
    if (!HeaderInBounds(start)) {
        extractRun.status = BadEndRecord;
        return;
    }
    ReadFrontMatter(file);
    if ((extractRun.sfxHeader.options & OPT_LICENSE) && !ReadLicense()) {
        extractRun.licenseDamaged = 1;
        extractRun.status = BadEndRecord;
        return;
    }
    if (extractRun.status != Running) return;
    if (!ReadEndOfCentralDir(file)) {
        extractRun.status = BadEndRecord;
        return;
    }
    ReadDescription(file, dialog);
    if (!EveryReaderFindsThisArchive(file)) {
        extractRun.status = BadEndRecord;
        return;
    }
    extractRun.entryCount = extractRun.endRecord.totalEntries;
    CheckStructure();
    if (extractRun.status != Running) return;

    ShowWindow(dialog, SW_SHOW);
    DrainMessages(dialog);
}
