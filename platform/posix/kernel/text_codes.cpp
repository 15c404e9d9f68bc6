/*
 * Turns the program's byte strings into what is shown: cells to draw, UTF-8 to write, and
 * host-form paths. The path half rests on one shared list: NoteShownPath fills it, WithLinuxPaths
 * searches a text for its entries, and AppendLinux rewrites the matches. A path must therefore be
 * noted before a text that mentions it is converted.
 */
#include "platform/posix/kernel/text_codes.h"

#include <cstdint>

#include "format/entry_name.h"
#include "format/shown_text.h"

namespace text_codes {

void AppendUtf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, PutUtf8(c, bytes));
}

std::u32string DrawnText(const char* text, std::size_t length) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    std::u32string out;
    // A character takes at least one byte, so the byte count is room enough.
    out.reserve(length);
    // Decided once for the whole text: a single malformed byte makes all of it Windows-1252.
    bool utf8 = IsUtf8Text(bytes, length);
    for (std::size_t i = 0; i < length;) {
        char32_t c = NextShownCharacter(bytes, length, utf8, &i);
        out += c == U'\t' ? U' ' : c;
    }
    return out;
}

// The leading `::` matters: an unqualified call would pick this namespace's string overload, which
// calls back here without end.
std::string ShownText(const char* text, std::size_t length) { return ::ShownText(std::string(text, length)); }

}  // namespace text_codes

namespace display_paths {

namespace {

constexpr std::size_t kKnownPaths = 16;
std::string known[kKnownPaths];
// The slot the next new path overwrites. Unused slots are empty strings, which have no backslash
// and so never match.
std::size_t nextKnown = 0;

bool IsDrive(char c) { return c == 'C' || c == 'c'; }

// Appends `length` bytes of `text` from `at`, a path, in the host's form.
void AppendLinux(std::string& out, const std::string& text, std::size_t at, std::size_t length) {
    std::size_t end = at + length;
    // The length test comes first, so a short tail is not read past its end.
    if (length >= 3 && IsDrive(text[at]) && text[at + 1] == ':' && (text[at + 2] == '\\' || text[at + 2] == '/')) {
        out += '/';
        at += 3;
    }
    for (; at < end; ++at) {
        char c = text[at];
        out += c == '\\' ? '/' : (c == '\n' || c == '\r') ? '\x7f' : c;
    }
}

bool NameCharacter(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
}

// The longest known path, or its tail from a component on (a name as a
// box gives it, without the target in front), spelled at `at` where a word
// begins: its length, or 0.
std::size_t KnownPathAt(const std::string& text, std::size_t at) {
    // A bracket, quote or blank before `at` begins a word; a letter, digit or non-ASCII byte does
    // not.
    if (at > 0 && NameCharacter(text[at - 1])) return 0;
    std::size_t longest = 0;
    for (const std::string& path : known) {
        for (std::size_t from = 0;;) {
            std::size_t slash = path.find('\\', from);
            if (slash == std::string::npos) break;  // a tail with no separator shows the same
            std::size_t length = path.size() - from;
            // Tails only get shorter, so this path cannot beat the match already found.
            if (length <= longest) break;
            if (text.compare(at, length, path, from, length) == 0) {
                longest = length;
                break;
            }
            from = slash + 1;
        }
    }
    return longest;
}

}  // namespace

bool StartsDriveForm(const std::string& text, std::size_t at) {
    return at + 2 < text.size() && IsDrive(text[at]) && text[at + 1] == ':' && text[at + 2] == '\\';
}

std::string LinuxPath(const std::string& dosPath) {
    std::string out;
    AppendLinux(out, dosPath, 0, dosPath.size());
    return out;
}

std::string WithLinuxPaths(const std::string& text) {
    // Noted paths all contain a backslash, so none can occur here.
    if (text.find('\\') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = KnownPathAt(text, i);
        if (length != 0) {
            AppendLinux(out, text, i, length);
            i += length;
        } else {
            out += text[i++];
        }
    }
    return out;
}

void NoteShownPath(const std::string& dosPath) {
    if (dosPath.find('\\') == std::string::npos) return;  // nothing to show otherwise
    // A repeated path keeps its old slot and is not made newer.
    for (const std::string& path : known)
        if (path == dosPath) return;
    known[nextKnown] = dosPath;
    nextKnown = (nextKnown + 1) % kKnownPaths;
}

void ForgetShownPaths() {
    for (std::string& path : known) path.clear();
    nextKnown = 0;
}

}  // namespace display_paths
