/*
 * Turns source paths into the ordered list of archive entries by a depth-first walk. One looks at
 * a single path; for a folder, Add records the folder itself, then Contents lists it, sorts the
 * names and calls One on each. The methods share the caller's vectors through Walker. The first
 * failure sets the error text and ends the whole walk, with the entries gathered so far still in
 * the list.
 */
#include "tools/dir_walker.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "format/entry_name.h"
#include "format/zip_rules.h"
#include "tools/file_io.h"

namespace {

struct Walker {
    std::vector<ZipInput>* inputs;
    std::vector<std::string>* warnings;
    std::string* error;
    std::vector<std::pair<dev_t, ino_t>> openDirs;  // the folders being walked, for link loops

    bool Add(const std::string& hostPath, const std::string& name, const struct stat& st) {
        ZipInput in;
        in.hostPath = hostPath;
        in.directory = S_ISDIR(st.st_mode);
        in.name = in.directory ? name + "/" : name;
        in.size = in.directory ? 0 : static_cast<std::uint64_t>(st.st_size);
        in.mode = st.st_mode;
        in.mtime = st.st_mtime;
        // Exactly 4,294,967,295 bytes still passes; one byte more does not fit a 32-bit size
        // field.
        if (in.size > 0xFFFFFFFFu) {
            *error = Quoted(in.name) + ": larger than 4 GiB (ZIP64 is not supported)";
            return false;
        }
        std::string rule = NameRuleBroken(in.name);
        if (!rule.empty()) {
            *error = Quoted(in.name) + ": " + rule;
            return false;
        }
        // A ZIP names files in UTF-8 or in code page 437: other bytes would
        // come out as another name.
        if (!IsUtf8Text(reinterpret_cast<const std::uint8_t*>(in.name.data()), in.name.size())) {
            *error = Quoted(in.name) + ": name is not UTF-8 (it would come out under another name)";
            return false;
        }
        // Tested before the push, so the list can reach kMaxEntries but not pass it.
        if (inputs->size() >= kMaxEntries) {
            *error = Quoted(in.name) + ": more than 65,535 entries";
            return false;
        }
        inputs->push_back(std::move(in));
        return true;
    }

    // Adds the contents of a folder, names starting with `prefix`.
    bool Contents(const std::string& hostDir, const std::string& prefix, const struct stat& dirStat) {
        // Device and inode are compared, not paths, because stat follows links: a/b/up pointing to
        // a shows a's own numbers. Only the folders above are on the stack, so two sibling links
        // to one folder are both walked.
        for (const auto& d : openDirs) {
            if (d.first == dirStat.st_dev && d.second == dirStat.st_ino) {
                *error = Quoted(prefix) + ": a symbolic link leads back into its own folder";
                return false;
            }
        }
        DIR* dir = opendir(hostDir.c_str());
        if (!dir) {
            *error = ErrnoText("cannot read the folder '" + hostDir + "'");
            return false;
        }
        std::vector<std::string> names;
        while (struct dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        }
        closedir(dir);
        // readdir returns names in no fixed order; sorting by byte value makes the entry order
        // repeatable, with "B" before "a".
        std::sort(names.begin(), names.end());
        openDirs.emplace_back(dirStat.st_dev, dirStat.st_ino);
        for (const std::string& n : names) {
            if (!One(hostDir + "/" + n, prefix + n)) return false;
        }
        openDirs.pop_back();
        return true;
    }

    // Uses stat, so a link is recorded as the file or folder it points to.
    bool One(const std::string& hostPath, const std::string& name) {
        struct stat st;
        if (stat(hostPath.c_str(), &st) != 0) {
            struct stat link;
            if (lstat(hostPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                warnings->push_back("skipping '" + hostPath + "': a symbolic link to nothing");
                return true;
            }
            *error = ErrnoText("cannot read '" + hostPath + "'");
            return false;
        }
        // Add comes first, so a folder's entry precedes its contents and an empty folder is kept
        // too.
        if (S_ISDIR(st.st_mode)) return Add(hostPath, name, st) && Contents(hostPath, name + "/", st);
        if (S_ISREG(st.st_mode)) return Add(hostPath, name, st);
        warnings->push_back("skipping '" + hostPath + "': not a regular file or folder");
        return true;
    }
};

// "a/b/" gives "b", and "." gives the real folder's name. "/" gives an empty string, which
// CollectInputs refuses.
std::string LastName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == "." || p == ".." || p.ends_with("/.") || p.ends_with("/..")) {
        char* real = realpath(path.c_str(), nullptr);
        if (real) {
            p = real;
            free(real);
        }
    }
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

bool CollectInputs(const std::vector<std::string>& sources, std::vector<ZipInput>* inputs,
                   std::vector<std::string>* warnings, std::string* error) {
    Walker w{inputs, warnings, error, {}};
    if (sources.size() == 1) {
        struct stat st;
        // The empty prefix leaves the folder itself without an entry. A path that cannot be read
        // falls through to the loop, where One reports it.
        if (stat(sources[0].c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return w.Contents(sources[0], "", st);
    }
    std::set<std::string> seen;
    for (const std::string& source : sources) {
        std::string name = LastName(source);
        if (name.empty()) return Fail(error, Quoted(source) + ": has no name to keep in the archive");
        // "a/x" and "b/x" would both become "x" at the top level.
        if (!seen.insert(name).second) return Fail(error, Quoted(name) + ": two sources have this name");
        if (!w.One(source, name)) return false;
    }
    return true;
}
