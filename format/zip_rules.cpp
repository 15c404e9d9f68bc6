#include "format/zip_rules.h"

std::string NameRuleBroken(const std::string& name) {
    if (name.empty()) return "empty name";
    if (name.size() > kMaxNameLength) return "name longer than 255 bytes";
    if (name.find('\0') != std::string::npos) return "name holds a zero byte";
    if (name[0] == '/' || name[0] == '\\') return "name leaves the target directory (absolute path)";
    if (name.size() >= 2 && name[1] == ':') return "name leaves the target directory (drive letter)";
    // Any ".." component, with either separator.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return "name leaves the target directory (\"..\")";
        start = end + 1;
    }
    return "";
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }
