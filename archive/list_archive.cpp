// The listing of --list, composed a line at a time in scratchText and
// written to the console; the central records are read into the input
// buffer. Nothing here allocates.
#include "archive/list_archive.h"

#include <cstdint>

#include "format/entry_decoder.h"
#include "format/entry_name.h"
#include "format/sfx_layout.h"
#include "format/zip_rules.h"
#include "run/extract_run.h"
#include "ui/console_text.h"

#define LABEL_WIDTH 16

namespace {

void Put(const char* text) { WriteConsoleText(false, text); }

void AppendPadded(char* to, int width) {
    int length = lstrlen(to);
    while (length < width) to[length++] = ' ';
    to[length] = '\0';
}

// "Label:" and the text, each line of the text under the first.
void PutLabelled(const char* label, const char* text) {
    char* line = extractRun.scratchText;
    lstrcpy(line, label);
    AppendPadded(line, LABEL_WIDTH);
    int length = lstrlen(line);
    for (const char* c = text; *c != '\0' && length < SCRATCH_SIZE - LABEL_WIDTH - 3; ++c) {
        if (*c == '\r') continue;
        line[length++] = *c;
        if (*c == '\n') {
            for (int i = 0; i < LABEL_WIDTH; ++i) line[length++] = ' ';
        }
    }
    line[length++] = '\n';
    line[length] = '\0';
    Put(line);
}

void PutQuestions(WORD options) {
    char text[128];
    text[0] = '\0';
    if (options & OPT_LICENSE) lstrcat(text, "to accept the licence");
    if (options & OPT_CONFIRM) lstrcat(text, text[0] ? ", whether to go on" : "whether to go on");
    if (options & OPT_PASSWORD) lstrcat(text, text[0] ? ", the password" : "the password");
    if ((options & OPT_ASK_TARGET_DIR) && !(options & OPT_TEMP_RUN)) lstrcat(text, text[0] ? ", the target directory" : "the target directory");
    if (!text[0]) lstrcpy(text, "nothing");
    PutLabelled("Asks:", text);
    static const char* const policies[] = {"asks whether to replace them", "replaced", "kept", "written over in place"};
    PutLabelled("Existing files:", policies[(options & OPT_OVERWRITE_MASK) >> OVERWRITE_SHIFT]);
}

void PutProgram(WORD options) {
    const char* command = extractRun.autoStartCommand;
    char* text = extractRun.fileComment;  // free until the first entry
    if (command[0] == '\0') {
        lstrcpy(text, (options & OPT_ANNOUNCE) ? "nothing; says when it is done" : "nothing");
    } else {
        lstrcpy(text, command);
        if (options & OPT_TEMP_RUN)
            lstrcat(text, ", runs from a temporary folder, removed afterwards");
        else if (options & OPT_PREFIX_COMMAND)
            lstrcat(text, ", from the target directory");
        if (options & OPT_ANNOUNCE) lstrcat(text, ", after asking");
    }
    PutLabelled("Starts:", text);
}

// Reads `count` bytes at `at`, never outside the resource.
bool ReadAt(DWORD at, void* buffer, DWORD count) {
    ExtractRun& run = extractRun;
    if (at < run.resourceStart || at > run.resourceEnd || count > run.resourceEnd - at) return false;
    _llseek(run.archiveHandle, (LONG)at, FILE_BEGIN);
    return _lread(run.archiveHandle, buffer, (UINT)count) == count;
}

void AppendDateTime(char* to, WORD date, WORD time) {
    char stamp[32];
    wsprintf(stamp, "%04u-%02u-%02u %02u:%02u:%02u", (unsigned)(1980 + (date >> 9)), (unsigned)((date >> 5) & 15),
             (unsigned)(date & 31), (unsigned)(time >> 11), (unsigned)((time >> 5) & 63), (unsigned)((time & 31) * 2));
    lstrcat(to, stamp);
}

// What a run would do with an entry it does not write, as a mark after its
// name ("" for one it writes): the name (its stored bytes in the input
// buffer) decoded and judged as a run judges it, in fileComment (free
// while listing); `form` is the entry's EntryFormOf.
const char* EntryMark(const CentralFileHeader& header, const EntryForm& form, WORD index) {
    ExtractRun& run = extractRun;
    char* judged = run.fileComment;
    std::size_t length = 0;
    if (!DecodeEntryName(header.flags, run.inputBuffer, header.nameLength, run.inputBuffer + header.nameLength,
                         header.extraLength, judged, FILE_COMMENT_SIZE, &length))
        return "  (not extracted: name too long)";
    NameFault fault = NormaliseEntryName(judged, length);
#ifdef _WIN32
    if (fault == NAME_OK) fault = WindowsNameFault(judged, GetACP() == CP_UTF8);
#endif
    bool directory = IsDirectoryEntry(header, judged);
    if (fault == NAME_EMPTY && directory) fault = NAME_OK;  // the target directory itself
    if (fault == NAME_ABSOLUTE || fault == NAME_DRIVE || fault == NAME_PARENT)
        return "  (not extracted: name points outside the target directory)";
    if (fault != NAME_OK) return "  (not extracted: no valid file name)";
    if (run.entryNames != NULL && (run.entryNames[index].mark & NAME_MARK_DUPLICATE) != 0)
        return "  (not extracted: an earlier entry has this name)";
    if (run.entryNames != NULL && (run.entryNames[index].mark & NAME_MARK_FILE_FOLDER) != 0)
        return "  (not extracted: an earlier entry is a file where it needs a folder, or the reverse)";
    if (!directory && !form.supported) return "  (not extracted: compression method not supported)";
    return "";
}

// One entry's line; false (status set) when its record cannot be read.
bool PutEntry(DWORD* at, std::uint64_t* total, WORD index) {
    ExtractRun& run = extractRun;
    BYTE bytes[CENTRAL_HEADER_SIZE];
    CentralFileHeader header;
    if (!ReadAt(*at, bytes, CENTRAL_HEADER_SIZE)) return false;
    ReadCentralHeader(bytes, &header);
    if (header.signature != CENTRAL_SIGNATURE) return false;
    // The name and of the extra field what fits the input buffer with it.
    DWORD start = *at + CENTRAL_HEADER_SIZE;
    *at = start + header.nameLength + header.extraLength + header.commentLength;
    bool nameCut = header.nameLength > IO_BUFFER_SIZE;
    if (nameCut) header.nameLength = IO_BUFFER_SIZE;
    if (header.extraLength > IO_BUFFER_SIZE - header.nameLength)
        header.extraLength = (WORD)(IO_BUFFER_SIZE - header.nameLength);
    if (!ReadAt(start, run.inputBuffer, (DWORD)header.nameLength + header.extraLength)) return false;
    *total += header.uncompressedSize;

    char* line = run.scratchText;
    line[0] = '\0';
    AppendDecimal(line, header.uncompressedSize, 14);
    lstrcat(line, "  ");
    AppendDateTime(line, header.dosDate, header.dosTime);
    lstrcat(line, "  ");
    int length = lstrlen(line);
    std::size_t nameLength = 0;
    DecodeEntryName(header.flags, run.inputBuffer, header.nameLength, run.inputBuffer + header.nameLength,
                    header.extraLength, line + length, SCRATCH_SIZE - 2 - length, &nameLength);
    // A line break in a name would start a line of its own: it is shown
    // marked, as the console shows every other control character.
    for (char* c = line + length; *c; ++c)
        if (*c == '\n' || *c == '\r') *c = '\x7f';
    EntryForm form = EntryFormOf(header, run.inputBuffer + header.nameLength, header.extraLength);
    if (header.flags & 1) {
        static const char* const aesNames[] = {"", "  (encrypted, AES-128)", "  (encrypted, AES-192)",
                                               "  (encrypted, AES-256)"};
        lstrcat(line, form.cipher == CIPHER_AES ? aesNames[form.strength] : "  (encrypted)");
    }
    lstrcat(line, nameCut ? "  (not extracted: name too long)" : EntryMark(header, form, index));
    lstrcat(line, "\n");
    Put(line);
    return true;
}

}  // namespace

void ListArchive() {
    ExtractRun& run = extractRun;
    WORD options = run.sfxHeader.options;
    PutLabelled("Description:", run.description);
    PutQuestions(options);
    PutProgram(options);
    if (run.licenseText) {  // the licence, whole, as a run shows it
        Put("Licence:\n");
        Put(run.licenseText);
        int length = lstrlen(run.licenseText);
        if (length > 0 && run.licenseText[length - 1] != '\n') Put("\n");
    }
    Put("\n          Size  Date       Time      Name\n");
    DWORD at = run.zipBase + run.endRecord.centralOffset;
    std::uint64_t total = 0;
    for (WORD i = 0; i < run.entryCount; ++i) {
        if (!PutEntry(&at, &total, i)) {
            run.status = BadEndRecord;
            return;
        }
    }
    char* line = run.scratchText;
    line[0] = '\0';
    AppendDecimal(line, total, 14);
    lstrcat(line, "                       ");
    AppendDecimal(line, run.entryCount, 0);
    lstrcat(line, run.entryCount == 1 ? " entry\n" : " entries\n");
    Put(line);
    run.status = Done;
}
