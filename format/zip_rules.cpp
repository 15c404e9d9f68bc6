#include "format/zip_rules.h"

#include "codec/crypt.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

NameFault NormaliseEntryName(char* name, std::size_t length) {
    bool zero = false;
    std::size_t to = 0;
    std::size_t from = 0;
    // Component by component; "." components and empty ones after the
    // first ("a//b") are left out, with the separator that follows them.
    while (from < length) {
        std::size_t end = from;
        while (end < length && !IsSeparator(name[end])) ++end;
        bool dot = end - from == 1 && name[from] == '.';
        bool empty = end == from && from != 0;
        if (!dot && !empty) {
            for (std::size_t i = from; i < end; ++i) {
                char c = name[i];
                if (c == '\0') {
                    zero = true;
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

    for (std::size_t i = 0; i < to; ++i) {
        if (name[i] == '*' || name[i] == '?') return NAME_HOLDS_WILDCARD;
    }
    if (name[0] == '\\') return NAME_ABSOLUTE;
    if (name[0] != '\0' && name[1] == ':') return NAME_DRIVE;
    for (std::size_t start = 0; start < to;) {
        std::size_t end = start;
        while (end < to && name[end] != '\\') ++end;
        if (end - start == 2 && name[start] == '.' && name[start + 1] == '.') return NAME_PARENT;
        start = end + 1;
    }
    return NAME_OK;
}

bool CheckByteMatches(const CentralFileHeader& header, std::uint8_t decrypted) {
    if (decrypted == static_cast<std::uint8_t>(header.crc32 >> 24)) return true;
    return (header.flags & FLAG_DATA_DESCRIPTOR) != 0 && decrypted == static_cast<std::uint8_t>(header.dosTime >> 8);
}

bool PasswordPassesCheckBlock(const std::uint8_t block[PASSWORD_CHECK_SIZE], const char* password, std::size_t length) {
    std::uint8_t copy[ENCRYPTION_HEADER_SIZE];
    for (int i = 0; i < ENCRYPTION_HEADER_SIZE; ++i) copy[i] = block[i];
    CryptInitKeys(static_cast<std::uint16_t>(length), reinterpret_cast<const std::uint8_t*>(password));
    CryptDecrypt(ENCRYPTION_HEADER_SIZE, copy);
    bool passes = copy[ENCRYPTION_HEADER_SIZE - 1] == block[ENCRYPTION_HEADER_SIZE];
    for (std::uint8_t& b : copy) *static_cast<volatile std::uint8_t*>(&b) = 0;
    return passes;
}

std::string NameRuleBroken(const std::string& name) {
    if (name.empty()) return "empty name";
    if (name.size() > kMaxNameLength) return "name longer than 255 bytes";
    char buffer[kMaxNameLength + 1];
    name.copy(buffer, name.size());
    switch (NormaliseEntryName(buffer, name.size())) {
        case NAME_OK: break;
        case NAME_HOLDS_ZERO: return "name holds a zero byte";
        case NAME_HOLDS_WILDCARD: return "name holds '*' or '?', which no file name may hold";
        case NAME_ABSOLUTE: return "name leaves the target directory (absolute path)";
        case NAME_DRIVE: return "name leaves the target directory (drive letter)";
        case NAME_PARENT: return "name leaves the target directory (\"..\")";
    }
    return "";
}

std::string Quoted(const std::string& name) {
    std::string shown = name;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20) c = '?';  // as the extractor shows them
    }
    return "'" + shown + "'";
}
