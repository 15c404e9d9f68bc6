// Progress records (run/progress_records.h): formatting into the run's fixed
// line buffer, the rate of `progress` lines, and writing without waiting
// for a slow reader where waiting is not needed.
#include "run/progress_records.h"

#include "format/buffer_sizes.h"
#include "format/entry_name.h"
#include "run/extract_run.h"

namespace {

const char* const reasonWords[SKIP_REASONS] = {
    "exists", "unsafe-name", "duplicate", "method", "password", "create", "crc", "incomplete", "label", "target",
};

// The line under construction: bytes are added while they fit, keeping
// room for the line feed.
struct Line {
    char* to;
    std::size_t size;
    std::size_t length;
};

void Put(Line* line, char c) {
    if (line->length + 1 < line->size) line->to[line->length++] = c;
}

void PutText(Line* line, const char* text) {
    while (*text) Put(line, *text++);
}

void PutNumber(Line* line, std::uint64_t value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) Put(line, digits[--n]);
}

// The four characters go together or not at all.
bool PutHex(Line* line, unsigned char byte) {
    static const char hex[] = "0123456789ABCDEF";
    if (line->length + 5 > line->size) return false;
    Put(line, '\\');
    Put(line, 'x');
    Put(line, hex[byte >> 4]);
    Put(line, hex[byte & 15]);
    return true;
}

// The length of the valid UTF-8 sequence at `s` (0: none starts there),
// by the system's UTF-8 rules (format/entry_name.h). The check stops at
// the first byte that does not continue the sequence, so it never reads
// past the name's zero.
int SequenceLength(const unsigned char* s) {
    std::size_t length = Utf8SequenceLength(s[0]);
    return IsUtf8Text(s, length) ? (int)length : 0;
}

void PutName(Line* line, const char* name) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(name);
    while (*s) {
        unsigned char b = *s;
        if (b == '\\') {
            Put(line, '/');
            ++s;
            continue;
        }
        if (b >= 0x20 && b < 0x7F) {
            Put(line, (char)b);
            ++s;
            continue;
        }
        const char* named = b == '\n' ? "\\n" : b == '\t' ? "\\t" : b == '\r' ? "\\r" : nullptr;
        if (named) {
            if (line->length + 3 > line->size) return;
            PutText(line, named);
            ++s;
            continue;
        }
        int length = b < 0x80 ? 0 : SequenceLength(s);
        bool c1 = length == 2 && b == 0xC2 && s[1] <= 0x9F;
        if (length == 0 || c1) {
            int bytes = c1 ? 2 : 1;
            for (int i = 0; i < bytes; ++i)
                if (!PutHex(line, s[i])) return;
            s += bytes;
            continue;
        }
        if (line->length + (std::size_t)length + 1 > line->size) return;  // a character is never cut
        for (int i = 0; i < length; ++i) Put(line, (char)s[i]);
        s += length;
    }
}

std::size_t End(Line* line) {
    line->to[line->length++] = '\n';
    line->to[line->length] = '\0';
    return line->length;
}

// Room for the line feed and the zero after it.
Line Begin(char* to, std::size_t size) { return Line{to, size - 1, 0}; }

ProgressRecords& Records() { return extractRun.progress; }

bool Asked() { return Records().handle != NULL && !Records().broken; }

bool WriteAll(ProgressRecords* records, const char* bytes, DWORD length, DWORD done) {
    while (done < length) {
        DWORD written = 0;
        if (!WriteFile(records->handle, bytes + done, length - done, &written, NULL) || written == 0) {
            records->broken = 1;
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

const char* SkipReasonWord(SkipReason reason) { return reason < SKIP_REASONS ? reasonWords[reason] : "unknown"; }

std::size_t FormatStartRecord(char* to, std::size_t size, DWORD entries, std::uint64_t bytes) {
    Line line = Begin(to, size);
    PutText(&line, "start ");
    PutNumber(&line, entries);
    Put(&line, ' ');
    PutNumber(&line, bytes);
    return End(&line);
}

std::size_t FormatNameRecord(char* to, std::size_t size, const char* word, const char* name, bool directory,
                             const char* reason) {
    Line line = Begin(to, size);
    PutText(&line, word);
    Put(&line, ' ');
    // The reason is never cut: the name gives way.
    std::size_t reasonRoom = reason ? (std::size_t)lstrlen(reason) + 1 : 0;
    std::size_t full = line.size;
    line.size = full > reasonRoom + line.length + 1 ? full - reasonRoom : line.length + 1;
    PutName(&line, name);
    if (directory && (line.length == 0 || line.to[line.length - 1] != '/')) Put(&line, '/');
    line.size = full;
    if (reason) {
        Put(&line, ' ');
        PutText(&line, reason);
    }
    return End(&line);
}

std::size_t FormatPercentRecord(char* to, std::size_t size, short filePercent, short totalPercent) {
    Line line = Begin(to, size);
    PutText(&line, "progress ");
    PutNumber(&line, (std::uint64_t)(filePercent < 0 ? 0 : filePercent));
    Put(&line, ' ');
    PutNumber(&line, (std::uint64_t)(totalPercent < 0 ? 0 : totalPercent));
    return End(&line);
}

std::size_t FormatDoneRecord(char* to, std::size_t size, int status) {
    Line line = Begin(to, size);
    PutText(&line, "done ");
    PutNumber(&line, (std::uint64_t)(status < 0 ? 0 : status));
    return End(&line);
}

bool PercentRecordDue(const ProgressRecords& records, short filePercent, short totalPercent, DWORD now) {
    if (!records.anyPercent) return true;
    if (records.lastFile == filePercent && records.lastTotal == totalPercent) return false;
    return (DWORD)(now - records.lastTick) >= PROGRESS_INTERVAL_MS;
}

bool TakeProgressHandle(ProgressRecords* records, HANDLE handle) {
    if (handle == NULL || handle == INVALID_HANDLE_VALUE) return false;
    DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return false;
    // A program the run starts does not hold the reader's end open.
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    records->handle = handle;
    records->pipe = type == FILE_TYPE_PIPE;
    return true;
}

bool WriteProgressLine(ProgressRecords* records, const char* line, std::size_t length, bool wait) {
    if (records->handle == NULL || records->broken) return false;
    DWORD done = 0;
    if (!wait && records->pipe) {
        // Without waiting: a full pipe takes nothing (TRUE, 0 written) and
        // the line is dropped; one that took part of it gets the rest below.
        DWORD mode = PIPE_NOWAIT;
        if (SetNamedPipeHandleState(records->handle, &mode, NULL, NULL)) {
            BOOL written = WriteFile(records->handle, line, (DWORD)length, &done, NULL);
            mode = PIPE_WAIT;
            SetNamedPipeHandleState(records->handle, &mode, NULL, NULL);
            if (!written) {
                records->broken = 1;
                return false;
            }
            if (done == 0) return false;
        }
    }
    return WriteAll(records, line, (DWORD)length, done);
}

bool OpenProgressRecords() {
    CommandOptions& command = extractRun.command;
    ProgressRecords& records = Records();
    if (command.progressTo == PROGRESS_TO_HANDLE) {
#ifdef _WIN32
        // Handle values are 32-bit figures, sign-extended (as Windows passes
        // them between 32- and 64-bit programs).
        HANDLE handle = (HANDLE)(LONG_PTR)(LONG)command.progressHandle;
#else
        HANDLE handle = (HANDLE)_get_osfhandle((int)command.progressHandle);
#endif
        if (TakeProgressHandle(&records, handle)) return true;
        Line line = Begin(command.usageError, COMMAND_ERROR_SIZE);
        PutText(&line, "--progress-fd ");
        PutNumber(&line, command.progressHandle);
        PutText(&line, " is no open handle for writing");
        line.to[line.length] = '\0';
        command.action = ACTION_USAGE_ERROR;
        return false;
    }
    if (command.progressTo != PROGRESS_TO_FILE) return true;
    // Opened without being cut first: the layer refuses a link (and on
    // Linux a device, or a file another user owns) before anything is written.
    HANDLE file = CreateFile(command.progressFile, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (file != INVALID_HANDLE_VALUE && TakeProgressHandle(&records, file)) {
        if (records.pipe || SetEndOfFile(file)) return true;
        CloseHandle(file);
        records.handle = NULL;
    }
    lstrcpy(command.usageError, "cannot make the progress file '");
    lstrcat(command.usageError, command.progressFile);
    lstrcat(command.usageError, "'");
    command.action = ACTION_USAGE_ERROR;
    return false;
}

void RecordStart() {
    ProgressRecords& records = Records();
    if (!Asked() || records.started) return;
    records.started = 1;
    std::size_t length = FormatStartRecord(records.line, sizeof records.line, extractRun.entryCount,
                                           extractRun.uncompressedTotal);
    WriteProgressLine(&records, records.line, length, true);
}

void RecordFile(const char* name, bool directory) {
    ProgressRecords& records = Records();
    if (!Asked()) return;
    std::size_t length = FormatNameRecord(records.line, sizeof records.line, "file", name, directory, nullptr);
    WriteProgressLine(&records, records.line, length, true);
}

void RecordSkip(const char* name, SkipReason reason) {
    ProgressRecords& records = Records();
    if (!Asked()) return;
    std::size_t length =
        FormatNameRecord(records.line, sizeof records.line, "skip", name, false, SkipReasonWord(reason));
    WriteProgressLine(&records, records.line, length, true);
}

void RecordPercent(DWORD now) {
    ProgressRecords& records = Records();
    short file = extractRun.filePercent;
    short total = extractRun.totalPercent;
    if (!Asked() || !PercentRecordDue(records, file, total, now)) return;
    std::size_t length = FormatPercentRecord(records.line, sizeof records.line, file, total);
    if (!WriteProgressLine(&records, records.line, length, false)) return;
    records.anyPercent = 1;
    records.lastFile = file;
    records.lastTotal = total;
    records.lastTick = now;
}

void RecordDone(int status) {
    ProgressRecords& records = Records();
    if (Asked()) {
        std::size_t length = FormatDoneRecord(records.line, sizeof records.line, status);
        WriteProgressLine(&records, records.line, length, true);
    }
    // The file is closed; a handle the program was given stays open to the
    // end of the process (it is kept from started programs).
    if (records.handle != NULL && extractRun.command.progressTo == PROGRESS_TO_FILE) CloseHandle(records.handle);
    records.handle = NULL;
}
