// Progress records for a program that wraps the extractor (--progress-fd,
// --progress-file): one line per event, in the stable format of docs/run.md
// ("Progress records"):
//
//   start ENTRIES BYTES
//   file NAME
//   progress FILE_PERCENT TOTAL_PERCENT
//   skip NAME REASON
//   done STATUS
//
// The lines are built in the fixed buffer of the run's record; nothing is
// allocated. `progress` lines never wait for the reader (one that does not
// fit is dropped, the next change is tried again); every other line is
// written whole, waiting for the reader when it must. A write that fails
// (the reader has gone) ends the records, never the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/winapi.h"

// The longest line: "skip ", a name of OUTPUT_PATH_SIZE - 1 bytes each
// escaped as four ("\xHH"), a space, the longest reason, the line feed.
#define PROGRESS_LINE_SIZE 1100
// At most ten `progress` lines a second.
#define PROGRESS_INTERVAL_MS 100

// Why an entry was not written (or not kept as it came out): the word that
// ends its `skip` line.
enum SkipReason : WORD {
    SKIP_EXISTS = 0,   // a file of its name was there and is kept (the overwrite policy, or No)
    SKIP_UNSAFE_NAME,  // its name points outside the target or is no valid name
    SKIP_DUPLICATE,    // an earlier entry has its name, or needs a folder where it is a file (or the reverse)
    SKIP_METHOD,       // compressed with a method the extractor lacks
    SKIP_PASSWORD,     // the password does not fit it
    SKIP_CREATE,       // its file could not be created (or its name is too long)
    SKIP_CRC,          // written, but its data failed the check: kept or deleted as answered
    SKIP_INCOMPLETE,   // begun, and removed because the run ended inside it
    SKIP_LABEL,        // a volume label: nothing to write
    SKIP_TARGET,       // it names the target folder itself
    SKIP_REASONS,
};

// The records of one run: a field of ExtractRun.
struct ProgressRecords {
    HANDLE handle;    // null: no records asked for
    WORD pipe;        // the handle is a pipe: `progress` lines are written without waiting
    WORD broken;      // a write failed: nothing more is written
    WORD started;     // the `start` line is out
    WORD anyPercent;  // a `progress` line is out: lastFile and lastTotal hold it
    short lastFile;
    short lastTotal;
    DWORD lastTick;  // GetTickCount of the last `progress` line
    char line[PROGRESS_LINE_SIZE];
};

// The words of the reasons, as the records carry them.
const char* SkipReasonWord(SkipReason reason);

// Formatting, into `to` (`size` bytes, at least PROGRESS_LINE_SIZE for a
// name of the run): each returns the line's length, its line feed included.
// A name is written with '/' between its folders (every '\' of the run's
// name is a separator and becomes '/'), every other byte as it is but line
// feed ("\n"), tab ("\t"), carriage return ("\r"), and as "\xHH" (two
// capital hex digits per byte) the other control characters of ASCII, the
// C1 controls (U+0080 to U+009F) and every byte that is not part of valid
// UTF-8: a backslash in a line always starts an escape.
std::size_t FormatStartRecord(char* to, std::size_t size, DWORD entries, std::uint64_t bytes);
std::size_t FormatNameRecord(char* to, std::size_t size, const char* word, const char* name, bool directory,
                             const char* reason);
std::size_t FormatPercentRecord(char* to, std::size_t size, short filePercent, short totalPercent);
std::size_t FormatDoneRecord(char* to, std::size_t size, int status);

// True when a `progress` line with these figures is due at `now` (a
// GetTickCount figure): they differ from the last one written and the last
// was written at least PROGRESS_INTERVAL_MS before (the count wraps after
// 49.7 days; the difference is taken modulo 2^32).
bool PercentRecordDue(const ProgressRecords& records, short filePercent, short totalPercent, DWORD now);

// Opens what the command line names (extractRun.command): the handle of
// --progress-fd (on Windows the number is the handle's value; elsewhere a
// descriptor, through _get_osfhandle) or the file of --progress-file,
// created new or truncated, never through a link. False, with the usage
// error in the options, when it is no handle or cannot be made.
bool OpenProgressRecords();
// Takes the handle (its own check: FILE_TYPE_UNKNOWN is refused) and keeps
// it from programs the run starts. False for a handle that is none.
bool TakeProgressHandle(ProgressRecords* records, HANDLE handle);
// Writes one line of `length` bytes: a `progress` line (`wait` false) is
// dropped when the pipe has no room; any other is written whole. True when
// the line went out.
bool WriteProgressLine(ProgressRecords* records, const char* line, std::size_t length, bool wait);

// The events of the run, on extractRun.progress; each does nothing when no
// records were asked for.
void RecordStart();
void RecordFile(const char* name, bool directory);
void RecordSkip(const char* name, SkipReason reason);
void RecordPercent(DWORD now);
// The run's exit status; the handle is closed after it.
void RecordDone(int status);
