/*
 * Turns the program part of a command into an entry name, then looks for it among the archive's
 * names. The build takes ProgramEntryName's result and hands it to MissingProgram, which brings
 * each entry to the same form before comparing, and an empty string means failure from the first
 * but success from the second.
 */
#include "tools/run_program.h"

#include "format/zip_rules.h"

namespace {

// '/' separators, no empty or "." parts; false when ".." leaves the top.
bool Normalise(const std::string& name, std::string* out) {
    // Parts act as a stack that ".." pops: "a//./b\..\c" becomes "a/c", while "a/../../b" fails at
    // the second "..".
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    out->clear();
    for (const std::string& p : parts) *out += (out->empty() ? "" : "/") + p;
    return true;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The count of bytes that differ when a and b differ only in the case of
// ASCII letters; -1 when they differ otherwise.
int CaseDifferences(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return -1;
    int differences = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (Lower(a[i]) != Lower(b[i])) return -1;
        ++differences;
    }
    return differences;
}

}  // namespace

std::string ProgramEntryName(const std::string& command) {
    // One byte more than the command, leaving room for the closing zero.
    std::vector<char> entry(command.size() + 1);
    if (!CommandProgramEntry(command.c_str(), entry.data(), entry.size())) return "";
    std::string name = entry.data();
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

std::string MissingProgram(const std::string& program, const std::vector<std::string>& entries) {
    const std::string* closest = nullptr;
    int fewest = 0;
    for (const std::string& entry : entries) {
        // Folders cannot be started, so they are passed over before their closing separator is
        // lost in Normalise.
        if (entry.empty() || entry.back() == '/' || entry.back() == '\\') continue;
        std::string name;
        if (!Normalise(entry, &name)) continue;
        if (name == program) return "";
        int differences = CaseDifferences(name, program);
        // A difference of -1 means another name altogether. On a tie the earlier entry stays: for
        // "run.sh", "Run.sh" (1) beats "RUN.sh" (3).
        if (differences > 0 && (!closest || differences < fewest)) {
            closest = &entry;
            fewest = differences;
        }
    }
    std::string why = "--run-in-target: no entry " + Quoted(program) + " in the archive to start";
    if (closest) why += " (" + Quoted(*closest) + " differs only in case; names are exact)";
    return why;
}
