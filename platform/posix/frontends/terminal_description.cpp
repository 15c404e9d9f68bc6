// Terminal descriptions: the compiled terminfo format read directly (only
// the few capabilities the terminal front-end uses), and the built-in one.
#include "terminal_description.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ws {

namespace {

// Indices in the standard capability order of compiled entries.
constexpr int kNumColours = 13;
// Zero-based positions. The entry stores its numbers and string offsets in this fixed order
// without names, so a wrong index silently reads another capability.
constexpr int kStrCursorAddress = 10, kStrCursorInvisible = 13, kStrCursorNormal = 16, kStrEnterCa = 28,
              kStrExitCa = 40, kStrKeyBackspace = 55, kStrKeyDelete = 59, kStrKeyDown = 61, kStrKeyHome = 76,
              kStrKeyLeft = 79, kStrKeyNextPage = 81, kStrKeyPreviousPage = 82, kStrKeyRight = 83, kStrKeyUp = 87, kStrKeypadLocal = 88, kStrKeypadXmit = 89,
              kStrKeyBackTab = 148, kStrKeyEnd = 164, kStrKeyEnter = 165;

// The row-then-column template, where %i makes both one-based. ParseTerminfo compares it byte for
// byte, so an entry that spells the same movement differently does not count as ANSI.
constexpr const char* kAnsiCursorAddress = "\033[%i%p1%d;%p2%dH";

// Little-endian and signed whatever the host is: the bytes FF FF give -1, which marks an absent
// capability and which TableString refuses as an offset.
int Short(const unsigned char* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }
// The bytes are widened to unsigned first, because shifting a high byte into the sign bit of an
// int would overflow.
long Long(const unsigned char* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

// The NUL-ended string at `offset` of a string table, or false.
bool TableString(const unsigned char* table, std::size_t tableSize, int offset, std::string* out) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= tableSize) return false;
    // The search is limited to what is left of the table, so a string whose NUL is missing is
    // refused instead of running on into the next section.
    const void* end = std::memchr(table + offset, 0, tableSize - offset);
    if (!end) return false;
    out->assign(reinterpret_cast<const char*>(table + offset), static_cast<const unsigned char*>(end) - (table + offset));
    return true;
}

// The first key to claim a sequence keeps it, so the order of calls settles duplicates. Empty
// sequences are dropped.
void AddKey(TerminalDescription* d, const std::string& sequence, TermKey key) {
    if (sequence.empty()) return;
    for (const auto& k : d->keys)
        if (k.sequence == sequence) return;
    d->keys.push_back({sequence, key});
}

}  // namespace

// Walks the sections in file order: a 12-byte header, names, booleans, numbers, string offsets,
// string table. The result is built in a local and moved out at the end, so `out` is untouched
// when this returns false.
bool ParseTerminfo(const unsigned char* data, std::size_t size, TerminalDescription* out) {
    if (size < 12) return false;
    int magic = Short(data);
    // In the file these are the bytes 1A 01 for two-byte numbers and 1E 02 for four-byte ones.
    // Only the width of the numbers differs; string offsets stay two bytes in both.
    if (magic != 0432 && magic != 01036) return false;
    int numberSize = magic == 01036 ? 4 : 2;
    int nameSize = Short(data + 2), boolCount = Short(data + 4), numCount = Short(data + 6),
        strCount = Short(data + 8), tableSize = Short(data + 10);
    if (nameSize < 0 || boolCount < 0 || numCount < 0 || strCount < 0 || tableSize < 0) return false;
    std::size_t at = 12 + static_cast<std::size_t>(nameSize);
    std::size_t bools = at;
    at += boolCount;
    // Numbers start at an even offset. With 20 bytes of names and 11 booleans, 12 + 20 + 11 = 43,
    // so one padding byte moves them to 44.
    if (at % 2) ++at;
    std::size_t numbers = at;
    at += static_cast<std::size_t>(numCount) * numberSize;
    std::size_t offsets = at;
    at += static_cast<std::size_t>(strCount) * 2;
    std::size_t table = at;
    at += tableSize;
    // `at` only grows, so this one test covers each section before it. The lambdas below rely on
    // it and check just the index against its count.
    if (at > size) return false;

    TerminalDescription d;
    // An entry may stop before the later capabilities; those read as -1, the same as an absent
    // one.
    auto number = [&](int i) -> long {
        if (i >= numCount) return -1;
        const unsigned char* p = data + numbers + static_cast<std::size_t>(i) * numberSize;
        return numberSize == 4 ? Long(p) : Short(p);
    };
    // On failure `s` keeps its value, so a missing capability leaves its field in `d` empty.
    auto string = [&](int i, std::string* s) {
        if (i >= strCount) return false;
        return TableString(data + table, tableSize, Short(data + offsets + 2 * i), s);
    };
    long colours = number(kNumColours);
    // Absent or negative becomes 0, and anything above 24-bit colour is capped at 0x1000000, which
    // also keeps the value within an int.
    d.colours = colours > 0 ? static_cast<int>(colours > 0x1000000 ? 0x1000000 : colours) : 0;
    std::string cup;
    d.ansi = string(kStrCursorAddress, &cup) && cup == kAnsiCursorAddress;
    string(kStrEnterCa, &d.enterScreen);
    string(kStrExitCa, &d.leaveScreen);
    string(kStrCursorNormal, &d.showCursor);
    string(kStrCursorInvisible, &d.hideCursor);
    string(kStrKeypadXmit, &d.keypadOn);
    string(kStrKeypadLocal, &d.keypadOff);
    static const struct {
        int index;
        TermKey key;
    } keys[] = {{kStrKeyUp, TermKey::Up},         {kStrKeyDown, TermKey::Down},     {kStrKeyLeft, TermKey::Left},
                {kStrKeyRight, TermKey::Right},   {kStrKeyHome, TermKey::Home},     {kStrKeyEnd, TermKey::End},
                {kStrKeyDelete, TermKey::Delete}, {kStrKeyBackspace, TermKey::Backspace},
                {kStrKeyBackTab, TermKey::BackTab}, {kStrKeyEnter, TermKey::Enter},
                {kStrKeyPreviousPage, TermKey::PageUp}, {kStrKeyNextPage, TermKey::PageDown}};
    // Table order decides when two keys share a sequence: if Delete and Backspace both send the
    // same one, it is kept as Delete.
    for (const auto& k : keys) {
        std::string s;
        if (string(k.index, &s)) AddKey(&d, s, k.key);
    }
    (void)bools;

    // The extended capabilities: the RGB flag (24-bit colour) is one.
    if (at % 2) ++at;
    // An entry without extended capabilities ends before this point and is still accepted. Five
    // two-byte fields make up the 10 bytes.
    if (at + 10 <= size) {
        int extBools = Short(data + at), extNums = Short(data + at + 2), extStrs = Short(data + at + 4),
            extItems = Short(data + at + 6), extTable = Short(data + at + 8);
        std::size_t e = at + 10;
        std::size_t extBoolAt = e;
        // Negative counts add nothing here, so `e` cannot move backwards; the condition below then
        // rejects the block.
        e += extBools > 0 ? extBools : 0;
        if (e % 2) ++e;
        e += static_cast<std::size_t>(extNums > 0 ? extNums : 0) * numberSize;
        std::size_t extOffsets = e;
        if (extBools >= 0 && extNums >= 0 && extStrs >= 0 && extItems >= extBools + extNums + 2 * extStrs &&
            extTable >= 0 && e + 2 * static_cast<std::size_t>(extItems) + extTable <= size) {
            const unsigned char* extText = data + extOffsets + 2 * static_cast<std::size_t>(extItems);
            // The table holds the string values first, then the names; name
            // offsets count from the end of the last value.
            int namesBase = 0;
            // Finds the end of the furthest value, NUL included. Values of 4 and 3 characters at
            // offsets 0 and 5 end at 5 and 9, so a name offset of 0 means byte 9. Absent values
            // are skipped.
            for (int i = 0; i < extStrs; ++i) {
                std::string s;
                int offset = Short(data + extOffsets + 2 * i);
                if (TableString(extText, extTable, offset, &s) && offset + static_cast<int>(s.size()) + 1 > namesBase)
                    namesBase = offset + static_cast<int>(s.size()) + 1;
            }
            for (int i = 0; i < extBools; ++i) {
                std::string name;
                // Name offsets follow the value offsets, booleans first: with 3 strings, the name
                // of boolean 0 is at position 3.
                int offset = Short(data + extOffsets + 2 * (extStrs + i));
                if (TableString(extText, extTable, namesBase + offset, &name) && name == "RGB" && data[extBoolAt + i] == 1)
                    d.direct = true;
            }
        }
    }
    // The flag alone is not enough: an entry with RGB but 256 colours is not direct. Two-byte
    // numbers stop at 32767, so only the four-byte format can reach this.
    if (d.colours < 0x1000000) d.direct = false;
    *out = std::move(d);
    return true;
}

bool ReadTerminfo(const char* term, TerminalDescription* out) {
    // `term` becomes the last part of a path, so names that would lead to another folder are
    // refused. A non-empty name is also needed for term[0] below.
    if (!term || !*term || std::strchr(term, '/') || std::strcmp(term, ".") == 0 || std::strcmp(term, "..") == 0)
        return false;
    std::vector<std::string> folders;
    // An empty item stands for the system folders at that place: "a::b" gives a, the four system
    // folders, then b.
    auto addList = [&](const char* list) {
        std::string all = list;
        std::size_t start = 0;
        // With <= rather than <, a trailing colon still yields its last, empty item.
        while (start <= all.size()) {
            std::size_t colon = all.find(':', start);
            if (colon == std::string::npos) colon = all.size();
            std::string folder = all.substr(start, colon - start);
            if (folder.empty()) {
                for (const char* f : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"})
                    folders.push_back(f);
            } else {
                folders.push_back(folder);
            }
            start = colon + 1;
        }
    };
    // Folders are searched in the order they are added here. TERMINFO is one folder and is not
    // split at colons.
    if (const char* t = std::getenv("TERMINFO"); t && *t) folders.push_back(t);
    if (const char* home = std::getenv("HOME"); home && *home) folders.push_back(std::string(home) + "/.terminfo");
    if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs && *dirs) addList(dirs);
    addList("");
    static const char hex[] = "0123456789abcdef";
    // Unsigned, since a negative char would give a negative index into `hex`.
    unsigned char first = static_cast<unsigned char>(term[0]);
    for (const std::string& folder : folders) {
        // Entries are filed under their first character or its hex code: "xterm" is tried as
        // x/xterm, then 78/xterm.
        for (const std::string& sub : {std::string(1, term[0]), std::string{hex[first >> 4], hex[first & 15]}}) {
            std::string path = folder + "/" + sub + "/" + term;
            int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            // Compiled entries are at most 32 KiB (the 32-bit format allows
            // more; 64 KiB is far beyond any real one).
            std::vector<unsigned char> data(65536);
            // A read may return less than asked, so it repeats until end of file, an error or a
            // full buffer. If nothing could be read, size stays 0 and ParseTerminfo refuses it.
            std::size_t size = 0;
            ssize_t got;
            while (size < data.size() && (got = read(fd, data.data() + size, data.size() - size)) > 0) size += got;
            close(fd);
            // A file that does not parse does not end the search; the next candidate is tried.
            // `source` is set afterwards because a successful parse replaces the whole
            // description.
            if (ParseTerminfo(data.data(), size, out)) {
                out->source = path;
                return true;
            }
        }
    }
    return false;
}

// Matches by prefix, so "xterm-256color" belongs to xterm. The hyphen in "st-" keeps out other
// names that merely begin with st.
bool BuiltinDescription(const char* term, TerminalDescription* out) {
    if (!term) return false;
    static const char* const families[] = {"xterm", "tmux", "screen", "rxvt", "alacritty", "foot", "kitty",
                                           "wezterm", "vte", "gnome", "konsole", "putty", "st-", "iterm"};
    bool known = false;
    for (const char* f : families)
        if (std::strncmp(term, f, std::strlen(f)) == 0) known = true;
    if (!known) return false;
    TerminalDescription d;
    d.source = "built-in";
    d.ansi = true;
    // "direct" is tested first and wins when a name holds both words; plain "xterm" gets 8.
    d.colours = std::strstr(term, "direct") ? 0x1000000 : std::strstr(term, "256color") ? 256 : 8;
    d.direct = d.colours == 0x1000000;
    d.enterScreen = "\033[?1049h";
    d.leaveScreen = "\033[?1049l";
    d.showCursor = "\033[?25h";
    d.hideCursor = "\033[?25l";
    d.keypadOn = "\033[?1h\033=";
    d.keypadOff = "\033[?1l\033>";
    // Octal 177 is the DEL byte, 127. It is the only key sequence listed in this description.
    AddKey(&d, "\177", TermKey::Backspace);
    *out = std::move(d);
    return true;
}

bool DescribeTerminal(const char* term, TerminalDescription* out, std::string* reason) {
    if (ReadTerminfo(term, out)) {
        // An entry that was found has the last word: when it is not ANSI, the built-in description
        // is not tried, even for a known family name. `out` is already filled in by then.
        if (out->ansi) return true;
        *reason = std::string("the terminal '") + term + "' (" + out->source + ") does not take ANSI cursor positioning";
        return false;
    }
    if (BuiltinDescription(term, out)) return true;
    *reason = std::string("no terminfo entry for the terminal '") + term + "', and it is not an xterm-compatible one";
    return false;
}

}  // namespace ws
