// What an archive for the extractor must stay within, and the rules that
// the extractor and the builder both apply to an entry: the limits of the
// extractor's buffers and counters, entry names, compression methods, the
// per-entry check byte and the archive's password check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "format/buffer_sizes.h"
#include "format/sfx_layout.h"

constexpr std::uint32_t kMaxEntries = 65535;                     // entry count is 16-bit
constexpr std::size_t kMaxNameLength = OUTPUT_PATH_SIZE - 1;     // target directory + name fit outputPath
constexpr std::size_t kMaxEntryComment = FILE_COMMENT_SIZE - 1;  // fileComment
constexpr std::size_t kMaxDescription = DESCRIPTION_SIZE - 1;    // description
constexpr std::size_t kMaxCommand = AUTO_START_SIZE - 1;         // autoStartCommand
constexpr std::size_t kMaxPassword = PASSWORD_SIZE - 1;          // password
constexpr std::uint32_t kIoBufferSize = IO_BUFFER_SIZE;          // one input chunk, one output piece

#define METHOD_STORED 0
#define METHOD_DEFLATE 8
#define FLAG_ENCRYPTED 0x0001
#define FLAG_STRONG_ENCRYPTION 0x0040  // strong encryption: not one this program reads
#define FLAG_DATA_DESCRIPTOR 0x0008

// What is wrong with an entry name, NAME_OK when nothing is.
enum NameFault {
    NAME_OK = 0,
    NAME_HOLDS_ZERO,      // a zero byte inside the stored name
    NAME_HOLDS_WILDCARD,  // '*' or '?': no file name has them, and a search takes them as a pattern
    NAME_ABSOLUTE,        // begins with a separator
    NAME_DRIVE,           // begins with a drive letter
    NAME_PARENT,          // a ".." component
    NAME_EMPTY,           // no name at all ("", "."): nothing it could be written as
    // Sound names elsewhere that Windows cannot hold as they are (see
    // WindowsNameFault):
    NAME_WINDOWS_DEVICE,     // a component is a device name: CON, NUL, COM1...
    NAME_WINDOWS_STREAM,     // ':' names an alternate data stream
    NAME_WINDOWS_TRAILING,   // a component ends in a dot or a space, which Windows drops
    NAME_WINDOWS_CHARACTER,  // < > " | or a control character
};

// Makes the `length` stored bytes at `name` the relative DOS path that the
// entry is written to, in place, and judges it: every '/' becomes '\', "."
// components and empty ones after the first are dropped ("a//b" is "a\b",
// "/a" stays absolute), the result is zero-terminated (a zero byte inside
// the name is shown as '?'). An empty result from a name that ends in a
// separator ("./") names the target directory itself; from any other
// ("", ".") it is NAME_EMPTY. `name` has room for length + 1 bytes.
// Allocates nothing.
NameFault NormaliseEntryName(char* name, std::size_t length);

// The names Windows cannot hold, in a name as NormaliseEntryName leaves it
// (components between '\\'), NAME_OK when there are none: a component
// that is a device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9,
// also with the superscript digits 1, 2 and 3, CONIN$, CONOUT$; in any
// case, with or without an extension or spaces before it), a ':' anywhere
// (after the drive letter that NormaliseEntryName refuses first: a stream
// of the file before it), a component ending in a dot or a space, and the
// characters < > " | and 1 to 31. The extractor built for Windows and the
// builder making a Windows program refuse them; elsewhere they are names
// like any other. With `utf8CodePage` false (a Windows whose ANSI code page
// is not UTF-8: before Windows 10 version 1903, which ignores the program's
// manifest) a name beyond ASCII is refused as well, NAME_WINDOWS_CHARACTER:
// it would reach the file system as other characters.
NameFault WindowsNameFault(const char* name, bool utf8CodePage = true);

// A directory entry: the DOS directory bit, or for entries made on Unix a
// directory mode (some archivers set only that), or a name (normalised)
// ending in a separator, which no file can have.
bool IsDirectoryEntry(const CentralFileHeader& header, const char* name);

// True for the methods the extractor writes: stored and Deflate.
inline bool MethodSupported(std::uint16_t method) { return method == METHOD_STORED || method == METHOD_DEFLATE; }

// The per-entry password check: the twelfth byte of the decrypted 12-byte
// encryption header equals the CRC-32's high byte. Entries written with a
// data descriptor (flag bit 3) may carry the DOS time's high byte instead.
bool CheckByteMatches(const CentralFileHeader& header, std::uint8_t decrypted);

// The archive's password check: the check block's 12-byte header,
// decrypted with the password, ends in the block's check byte. Leaves the
// cipher's keys as the decryption left them.
bool PasswordPassesCheckBlock(const std::uint8_t block[PASSWORD_CHECK_SIZE], const char* password, std::size_t length);

// The entry that a command's program stands for when the target directory
// is put in front of the command: its first word, split as a started
// program's name is (NextCommandWord), made an entry name by
// NormaliseEntryName, in `entry` (`size` bytes, always zero-terminated when
// size > 0). True only for a plain entry name inside the target directory:
// not empty, no ".." part, not absolute, no drive, no zero byte or
// wildcard. The extractor starts nothing else; the builder refuses any
// other. Allocates nothing.
bool CommandProgramEntry(const char* command, char* entry, std::size_t size);

// For the builder's messages: the rule a stored entry name breaks, or ""
// when it is fine. Empty names and names longer than kMaxNameLength are
// refused too; a name that stands for the target directory itself ("./")
// is not: the extractor skips it.
std::string NameRuleBroken(const std::string& name);

// For the builder's messages: what a stored entry name (with '/'
// separators, as NameRuleBroken takes it) breaks of the Windows rule
// above, or "" when Windows can hold it. Judges only names that
// NameRuleBroken lets through.
std::string WindowsNameRuleBroken(const std::string& name);

// A count for messages, its thousands marked: 2,047.
std::string CountText(std::uint64_t count);

// Quotes a name for messages: 'name', a control character (a zero byte
// among them) shown as '?'.
std::string Quoted(const std::string& name);
