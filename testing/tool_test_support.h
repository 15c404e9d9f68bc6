// Helpers for the builder's tests: temporary folders, files, and running
// commands with their output and exit status.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace mksfxtest {

class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/mksfx-test-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (mkdtemp(name.data())) path_ = name.data();
    }
    ~TempFolder() {
        if (!path_.empty()) std::system(("chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'").c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline bool WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    return static_cast<bool>(out.flush());
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Bytes that do not compress, the same for the same seed.
inline std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, 0);
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Single-quoted for the shell.
inline std::string Q(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Result {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// Runs a shell command line.
inline Result Sh(const std::string& command) {
    Result r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Names in a folder (not recursive), sorted.
inline std::vector<std::string> Listing(const std::string& dir) {
    Result r = Sh("ls -A " + Q(dir));
    std::vector<std::string> names;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) names.push_back(line);
    return names;
}

// ZIPs made by other archivers: each command runs in a folder and writes
// ../in.zip; the encrypted ones use the password "open sesame".
struct OtherArchiver {
    const char* label;
    const char* command;
    bool encrypted;
};
inline constexpr OtherArchiver kOtherArchivers[] = {
    {"zip -e", "zip -q -r -P 'open sesame' ../in.zip .", true},
    {"7z", "7z a -tzip -p'open sesame' ../in.zip . >/dev/null", true},
    // Its folder entries carry the Unix folder mode without the DOS attribute.
    {"bsdtar", "bsdtar --format zip --options zip:encryption=zipcrypt --passphrase 'open sesame' -cf ../in.zip .",
     true},
    {"python",
     "python3 -c \"import zipfile,os\nwith zipfile.ZipFile('../in.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
     " for d,ds,fs in os.walk('.'):\n  for n in ds: z.write(os.path.join(d,n))\n"
     "  for n in fs: z.write(os.path.join(d,n))\"",
     false},
};

}  // namespace mksfxtest
