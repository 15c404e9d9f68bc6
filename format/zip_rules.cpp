/*
 * Decides which entry names may be extracted, which entries are directories, which entry a command
 * starts and whether a password fits. NormaliseEntryName comes first: it rewrites a name in place
 * with backslashes, and WindowsNameFault and IsDirectoryEntry split or test names by backslash
 * alone, so they need its result. The two ...RuleBroken functions run the same checks on a copy
 * and give the fault as text, where an empty string means none.
 */
#include "format/zip_rules.h"

#include "format/command_words.h"

#include "codec/crypt.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The `length` bytes at `text` are `word`, in any case of ASCII letters.
bool SameWord(const char* text, std::size_t length, const char* word) {
    std::size_t i = 0;
    for (; i < length && word[i]; ++i)
        if (Upper(text[i]) != word[i]) return false;
    // Both must end together, so neither "CO" nor "CONS" is "CON". `word` has to be in capitals,
    // as only the text's letters are raised.
    return i == length && word[i] == '\0';
}

// A Windows device name: the component's part before its first dot, less
// the spaces that end it.
bool IsDeviceName(const char* component, std::size_t length) {
    // "nul.txt" and "con .log" both come down to three letters and are device names.
    std::size_t base = 0;
    while (base < length && component[base] != '.') ++base;
    while (base > 0 && component[base - 1] == ' ') --base;
    static const char* const kFixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* word : kFixed)
        if (SameWord(component, base, word)) return true;
    // COM and LPT with a digit 1 to 9, or the superscript 1, 2 or 3 (UTF-8).
    if (base < 4 || !(SameWord(component, 3, "COM") || SameWord(component, 3, "LPT"))) return false;
    const char* number = component + 3;
    // A superscript digit is two bytes in UTF-8, hence the length of 5. "COM10" also has 5 but
    // does not start with C2, so it is an ordinary name.
    if (base == 4) return number[0] >= '1' && number[0] <= '9';
    return base == 5 && number[0] == '\xC2' && (number[1] == '\xB9' || number[1] == '\xB2' || number[1] == '\xB3');
}

}  // namespace

// `name` needs room for length + 1 bytes, for the zero. Writing in place works because `to` never
// passes the byte being read. "./a//b/" becomes "a\b\". The rewritten name is left in the buffer
// even when a fault is returned.
NameFault NormaliseEntryName(char* name, std::size_t length) {
    // Taken before the rewrite, which may drop the last separator: "./" ends up empty but is
    // NAME_OK, while "." is NAME_EMPTY.
    bool endsInSeparator = length != 0 && IsSeparator(name[length - 1]);
    bool zero = false;
    std::size_t to = 0;
    std::size_t from = 0;
    // Component by component; "." components and empty ones after the
    // first ("a//b") are left out, with the separator that follows them.
    while (from < length) {
        std::size_t end = from;
        while (end < length && !IsSeparator(name[end])) ++end;
        bool dot = end - from == 1 && name[from] == '.';
        // An empty first component is kept, so a leading separator survives for the absolute path
        // test below.
        bool empty = end == from && from != 0;
        if (!dot && !empty) {
            for (std::size_t i = from; i < end; ++i) {
                char c = name[i];
                if (c == '\0') {
                    zero = true;
                    // A zero would end the string early and hide what follows. The fault is
                    // returned before the wildcard search, which would otherwise report this '?'.
                    c = '?';
                }
                name[to++] = c;
            }
            if (end < length) name[to++] = '\\';
        }
        from = end + 1;
    }
    name[to] = '\0';
    if (zero) return NAME_HOLDS_ZERO;
    if (to == 0 && !endsInSeparator) return NAME_EMPTY;

    for (std::size_t i = 0; i < to; ++i) {
        if (name[i] == '*' || name[i] == '?') return NAME_HOLDS_WILDCARD;
    }
    if (name[0] == '\\') return NAME_ABSOLUTE;
    if (name[0] != '\0' && name[1] == ':') return NAME_DRIVE;
    // Whole components are compared, so "a..b" and "..." pass and "a\..\b" does not.
    for (std::size_t start = 0; start < to;) {
        std::size_t end = start;
        while (end < to && name[end] != '\\') ++end;
        if (end - start == 2 && name[start] == '.' && name[start + 1] == '.') return NAME_PARENT;
        start = end + 1;
    }
    return NAME_OK;
}

NameFault WindowsNameFault(const char* name, bool utf8CodePage) {
    NameFault fault = NAME_OK;
    for (const char* c = name; *c; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || *c == '<' || *c == '>' || *c == '"' || *c == '|') return NAME_WINDOWS_CHARACTER;
        if (byte >= 0x80 && !utf8CodePage) return NAME_WINDOWS_CHARACTER;
        // Only noted, as a forbidden character further on takes precedence: "a:b|c" is
        // NAME_WINDOWS_CHARACTER.
        if (*c == ':') fault = NAME_WINDOWS_STREAM;
    }
    if (fault != NAME_OK) return fault;
    for (const char* start = name; *start;) {
        const char* end = start;
        while (*end && *end != '\\') ++end;
        std::size_t length = static_cast<std::size_t>(end - start);
        if (length > 0) {
            // Asked before the trailing test, so "NUL." is reported as a device and not for its
            // dot.
            if (IsDeviceName(start, length)) return NAME_WINDOWS_DEVICE;
            if (end[-1] == '.' || end[-1] == ' ') return NAME_WINDOWS_TRAILING;
        }
        start = *end ? end + 1 : end;
    }
    return NAME_OK;
}

#define MADE_ON_UNIX 3
#define UNIX_TYPE_MASK 0170000u
#define UNIX_TYPE_DIRECTORY 0040000u

// Any one of three signs is enough: the DOS bit, a Unix mode, or a name ending in a backslash. A
// Unix mode lies in the upper 16 bits: 0x41ED is octal 040755, whose type part is 040000, a
// directory.
bool IsDirectoryEntry(const CentralFileHeader& header, const char* name) {
    if (header.externalAttributes & 0x10) return true;  // the DOS directory bit
    if ((header.versionMadeBy >> 8) == MADE_ON_UNIX &&
        ((header.externalAttributes >> 16) & UNIX_TYPE_MASK) == UNIX_TYPE_DIRECTORY)
        return true;
    std::size_t length = 0;
    while (name[length] != '\0') ++length;
    return length > 0 && name[length - 1] == '\\';
}

bool CommandProgramEntry(const char* command, char* entry, std::size_t size) {
    if (size == 0) return false;
    entry[0] = '\0';
    const char* cursor = command;
    bool cut = false;
    // A cut word is refused like a missing one, since a shortened name could be that of another
    // entry.
    if (!NextCommandWord(&cursor, entry, size, true, &cut) || cut) {
        entry[0] = '\0';
        return false;
    }
    std::size_t length = 0;
    while (entry[length] != '\0') ++length;
    // The last test runs after the rewrite and turns away a word such as "./", which is NAME_OK
    // but empty. After a name fault `entry` still holds text, so the result must be checked before
    // it is used.
    return length != 0 && NormaliseEntryName(entry, length) == NAME_OK && entry[0] != '\0';
}

bool CheckByteMatches(const CentralFileHeader& header, std::uint8_t decrypted) {
    if (decrypted == static_cast<std::uint8_t>(header.crc32 >> 24)) return true;
    // With a data descriptor the CRC may not be known when the encryption header is written, so
    // the time's high byte is accepted as well: 0x6A for a dosTime of 0x6A20.
    return (header.flags & FLAG_DATA_DESCRIPTOR) != 0 && decrypted == static_cast<std::uint8_t>(header.dosTime >> 8);
}

bool PasswordPassesCheckBlock(const std::uint8_t block[PASSWORD_CHECK_SIZE], const char* password, std::size_t length) {
    std::uint8_t copy[ENCRYPTION_HEADER_SIZE];
    for (int i = 0; i < ENCRYPTION_HEADER_SIZE; ++i) copy[i] = block[i];
    // The keys must be set up right before decrypting, as CryptDecrypt is given none and works
    // from what this call left. `length` has to fit 16 bits.
    CryptInitKeys(static_cast<std::uint16_t>(length), reinterpret_cast<const std::uint8_t*>(password));
    CryptDecrypt(ENCRYPTION_HEADER_SIZE, copy);
    bool passes = copy[ENCRYPTION_HEADER_SIZE - 1] == block[ENCRYPTION_HEADER_SIZE];
    // The volatile writes keep the compiler from dropping the clearing of an array that is not
    // read again.
    for (std::uint8_t& b : copy) *static_cast<volatile std::uint8_t*>(&b) = 0;
    return passes;
}

std::string NameRuleBroken(const std::string& name) {
    if (name.empty()) return "empty name";
    // Checked before the copy, as the buffer holds kMaxNameLength bytes and the zero that
    // NormaliseEntryName adds.
    if (name.size() > kMaxNameLength) return "name longer than " + CountText(kMaxNameLength) + " bytes";
    char buffer[kMaxNameLength + 1];
    name.copy(buffer, name.size());
    switch (NormaliseEntryName(buffer, name.size())) {
        case NAME_OK: break;
        case NAME_HOLDS_ZERO: return "name holds a zero byte";
        case NAME_HOLDS_WILDCARD: return "name holds '*' or '?', which no file name may hold";
        case NAME_ABSOLUTE: return "name leaves the target directory (absolute path)";
        case NAME_DRIVE: return "name leaves the target directory (drive letter)";
        case NAME_PARENT: return "name leaves the target directory (\"..\")";
        case NAME_WINDOWS_DEVICE:
        case NAME_WINDOWS_STREAM:
        case NAME_WINDOWS_TRAILING:
        case NAME_WINDOWS_CHARACTER: break;  // sound names here
        // Reached by a name that is not empty but comes to nothing, such as ".".
        case NAME_EMPTY: return "empty name";
    }
    return "";
}

std::string WindowsNameRuleBroken(const std::string& name) {
    // Names that NameRuleBroken already reports give no text here, so one name does not get two
    // complaints.
    if (name.empty() || name.size() > kMaxNameLength) return "";
    char buffer[kMaxNameLength + 1];
    name.copy(buffer, name.size());
    if (NormaliseEntryName(buffer, name.size()) != NAME_OK) return "";
    switch (WindowsNameFault(buffer)) {
        case NAME_WINDOWS_DEVICE: return "a Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9)";
        case NAME_WINDOWS_STREAM: return "':' in a name, which Windows takes as a stream of another file";
        case NAME_WINDOWS_TRAILING: return "a name ending in a dot or a space, which Windows drops";
        case NAME_WINDOWS_CHARACTER: return "a character Windows forbids in names (< > \" | or a control character)";
        default: return "";
    }
}

std::string CountText(std::uint64_t count) {
    std::string digits = std::to_string(count);
    // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567 and
    // then 1,234,567. Up to three digits stay as they are.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string Quoted(const std::string& name) {
    std::string shown = name;
    for (char& c : shown) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and be
        // replaced too.
        if (static_cast<unsigned char>(c) < 0x20) c = '?';  // as the extractor shows them
    }
    return "'" + shown + "'";
}
