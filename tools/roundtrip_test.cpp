// Round trips through the real tools: archives built by mksfx (and by other
// archivers, carried by mksfx) are extracted by the sfx stub in line mode
// through a pipe, and what comes out is compared with what went in.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "testing/tool_test_support.h"
#include "tools/examine.h"
#include "tools/sfx_builder.h"
#include "tools/zip_reader.h"

using namespace mksfxtest;

namespace {

const std::string kMksfx = MKSFX_PATH;
const std::string kStub = SFX_STUB_PATH;

struct Node {
    bool dir = false;
    std::int64_t mtime = 0;
    std::uint64_t size = 0;
    mode_t mode = 0;
};

void Walk(const std::string& root, const std::string& rel, std::map<std::string, Node>* out) {
    DIR* d = opendir((root + rel).c_str());
    if (!d) return;
    while (struct dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        std::string name = rel + "/" + e->d_name;
        struct stat st;
        if (lstat((root + name).c_str(), &st) != 0) continue;
        Node n;
        n.dir = S_ISDIR(st.st_mode);
        n.mtime = st.st_mtime;
        n.size = static_cast<std::uint64_t>(st.st_size);
        n.mode = st.st_mode;
        (*out)[name] = n;
        if (n.dir) Walk(root, name, out);
    }
    closedir(d);
}

bool SameBytes(const std::string& a, const std::string& b) { return Sh("cmp -s " + Q(a) + " " + Q(b)).status == 0; }

// Everything under `source` is under `target`, the same bytes, the file
// times to DOS's two seconds, the run bits kept.
void ExpectSameTree(const std::string& source, const std::string& target) {
    std::map<std::string, Node> in, out;
    Walk(source, "", &in);
    Walk(target, "", &out);
    ASSERT_FALSE(in.empty());
    for (const auto& [name, n] : in) {
        auto it = out.find(name);
        ASSERT_NE(it, out.end()) << name << " did not come out";
        EXPECT_EQ(it->second.dir, n.dir) << name;
        if (n.dir) continue;
        EXPECT_EQ(it->second.size, n.size) << name;
        EXPECT_TRUE(SameBytes(source + name, target + name)) << name << " differs";
        EXPECT_EQ(it->second.mtime, n.mtime - (n.mtime & 1)) << name;
        EXPECT_EQ(it->second.mode & 0111, n.mode & 0111) << name;
    }
    for (const auto& [name, n] : out) EXPECT_TRUE(in.count(name)) << name << " came out but was not put in";
}

std::string TextBytes(std::size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i) s += "entry " + std::to_string(i * 7919 % 10007) + " of a text that repeats\n";
    s.resize(n);
    return s;
}

void SetTime(const std::string& path, std::time_t when) { Sh("touch -h -d @" + std::to_string(when) + " " + Q(path)); }

void MakeTree(const std::string& root) {
    Sh("mkdir -p " + Q(root + "/nested/deeper/deepest") + " " + Q(root + "/empty dir") + " " +
       Q(root + "/caf\xC3\xA9 \xC3\xBC\xC3\xB1\xC3\xAF"));
    WriteFile(root + "/readme.txt", TextBytes(3000));
    WriteFile(root + "/empty.txt", "");
    WriteFile(root + "/nested/binary.bin", RandomBytes(65001, 7));
    WriteFile(root + "/nested/deeper/text over 65000.txt", TextBytes(200000));
    WriteFile(root + "/nested/deeper/deepest/large.txt", TextBytes(2500000));  // several pieces
    WriteFile(root +
                  "/caf\xC3\xA9 \xC3\xBC\xC3\xB1\xC3\xAF/gr\xC3\xBC\xC3\x9F"
                  "e.txt",
              "utf-8 names");
    WriteFile(root + "/nested/run.sh", "#!/bin/sh\necho ran\n");
    chmod((root + "/nested/run.sh").c_str(), 0755);
    SetTime(root + "/readme.txt", 1600000001);  // odd second
    SetTime(root + "/nested/binary.bin", 1234567890);
}

// Runs the archive in `dir` with `input` on its standard input and its
// output going to a pipe: line mode. The result is the archive's.
Result RunArchive(const std::string& archive, const std::string& dir, const std::string& input) {
    return Sh("cd " + Q(dir) + " && printf '%s' " + Q(input) + " | " + Q(archive));
}

// A wrong password for a built archive, picked by the checks the extractor
// makes, since a fixed one would pass them in some builds: the prompt's
// check (the traditional cipher's check block, one byte of a random
// header, or the first AES entry's verifier) and each encrypted entry's
// own. With `passesPrompt` the prompt takes it and every encrypted entry
// refuses it; else the prompt refuses it. Empty when none is found.
std::string WrongPassword(const std::string& archive, bool passesPrompt) {
    OpenedArchive a;
    std::string error;
    if (!OpenForInspection(archive, &a, &error) || !a.haveCheck) {
        ADD_FAILURE() << archive << ": " << error;
        return "";
    }
    for (int i = 0; i < (1 << 20); ++i) {
        std::string candidate = "wrong password " + std::to_string(i);
        if (PasswordPassesPrompt(a, candidate) != passesPrompt) continue;
        if (!passesPrompt) return candidate;
        bool opens = false;
        for (const ZipEntryInfo& e : a.zip.entries) opens = opens || (e.Encrypted() && PasswordOpensEntry(a.zip, e, candidate));
        if (!opens) return candidate;
    }
    return "";
}

// What is under `root` but folders.
std::vector<std::string> FilesUnder(const std::string& root) {
    std::map<std::string, Node> found;
    Walk(root, "", &found);
    std::vector<std::string> names;
    for (const auto& [name, n] : found)
        if (!n.dir) names.push_back(name);
    return names;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(RoundTrip, FolderOfEveryKindComesOutEqual) {
    TempFolder t;
    MakeTree(t / "src");
    ASSERT_EQ(Sh(Q(kMksfx) + " -q -o " + Q(t / "archive") + " " + Q(t / "src")).status, 0);
    Sh("mkdir " + Q(t / "out"));
    Result r = RunArchive(t / "archive", t / "out", "");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Processing File: nested/deeper/deepest/large.txt"), std::string::npos) << r.output;
    ExpectSameTree(t / "src", t / "out");

    Result test = Sh("unzip -tqq " + Q(t / "archive"));
    EXPECT_LE(test.status, 1) << test.output;  // 1: a warning about the stub in front
    EXPECT_EQ(test.output.find("error"), std::string::npos) << test.output;
    ASSERT_EQ(Sh(Q(kMksfx) + " --extract-zip " + Q(t / "archive") + " -o " + Q(t / "carried.zip")).status, 0);
    EXPECT_EQ(Sh("unzip -tqq " + Q(t / "carried.zip")).status, 0);
    EXPECT_EQ(Sh("7z t " + Q(t / "carried.zip")).status, 0);
    EXPECT_EQ(Sh("bsdtar -tf " + Q(t / "carried.zip")).status, 0);
}

// A Linux tree whose names differ only in case comes out whole, byte for
// byte, under every overwrite policy: no box, and with nothing on standard
// input none could be answered.
TEST(RoundTrip, NamesThatDifferOnlyInCaseComeOutWholeUnderEveryPolicy) {
    TempFolder t;
    Sh("mkdir -p " + Q(t / "src/a") + " " + Q(t / "src/D") + " " + Q(t / "src/d"));
    WriteFile(t / "src/a/Index.html", "<p>the index</p>\n");
    WriteFile(t / "src/a/index.html", TextBytes(70000));
    WriteFile(t / "src/D/file.txt", "in D\n");
    WriteFile(t / "src/d/file.txt", "in d, longer\n");
    for (const char* policy : {"ask", "replace", "never", "in-place"}) {
        SCOPED_TRACE(policy);
        Sh("rm -rf " + Q(t / "out") + " && mkdir " + Q(t / "out"));
        ASSERT_EQ(Sh(Q(kMksfx) + " -q --overwrite " + policy + " -o " + Q(t / "archive") + " " + Q(t / "src")).status,
                  0);
        Result r = RunArchive(t / "archive", t / "out", "");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("already exists"), std::string::npos) << r.output;
        ExpectSameTree(t / "src", t / "out");
    }
}

TEST(RoundTrip, StoredLevelAndEncryptionWithTheTargetDirectoryAsked) {
    TempFolder t;
    MakeTree(t / "src");
    WriteFile(t / "pw", "tiger lily\n");
    for (const char* options : {"-0", "-1", "-9", "-0 --zipcrypto", "-9 --zipcrypto"}) {
        SCOPED_TRACE(options);
        Sh("rm -rf " + Q(t / "target") + " " + Q(t / "cwd") + " && mkdir " + Q(t / "target") + " " + Q(t / "cwd"));
        ASSERT_EQ(Sh(Q(kMksfx) + " -q " + options + " --ask-dir --password-file " + Q(t / "pw") + " -o " +
                     Q(t / "archive") + " " + Q(t / "src"))
                      .status,
                  0);
        // Password, then the target directory.
        Result r = RunArchive(t / "archive", t / "cwd", "tiger lily\n" + (t / "target") + "\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("Enter The Password"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("tiger lily"), std::string::npos) << "the password was shown: " << r.output;
        ExpectSameTree(t / "src", t / "target");
        EXPECT_TRUE(Listing(t / "cwd").empty());

        // A wrong password that the prompt's check refuses is refused at
        // the prompt (then Cancel, at the end of input): nothing comes out.
        std::string refused = WrongPassword(t / "archive", false);
        ASSERT_FALSE(refused.empty());
        Sh("rm -rf " + Q(t / "target") + " && mkdir " + Q(t / "target"));
        r = RunArchive(t / "archive", t / "cwd", refused + "\n\n");
        EXPECT_NE(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("An incorrect password was given."), std::string::npos) << r.output;
        EXPECT_TRUE(Listing(t / "target").empty()) << r.output;
        EXPECT_TRUE(Listing(t / "cwd").empty()) << r.output;
    }

    // With the traditional cipher (the last archive) one wrong password in
    // 256 passes the prompt's one-byte check. Each encrypted entry's own
    // check, independent of it, then refuses it: every file is skipped
    // ("Password Mismatch", OK), only the folders come out, and the run
    // completes with warnings (10). Were the archive's check a copy of the
    // first entry's, no such password would exist, and that entry would
    // come out garbled.
    std::string passing = WrongPassword(t / "archive", true);
    ASSERT_FALSE(passing.empty()) << "every wrong password that passes the archive's check opens an entry";
    OpenedArchive a;
    std::string error;
    ASSERT_TRUE(OpenForInspection(t / "archive", &a, &error)) << error;
    std::size_t encrypted = 0;
    for (const ZipEntryInfo& e : a.zip.entries) encrypted += e.Encrypted() && !e.Aes();
    ASSERT_GT(encrypted, 1u);
    std::string answers = passing + "\n" + (t / "target") + "\n";
    for (std::size_t i = 0; i < encrypted; ++i) answers += "OK\n";
    Result r = RunArchive(t / "archive", t / "cwd", answers);
    EXPECT_EQ(r.status, 10) << r.output;
    EXPECT_EQ(Count(r.output, "Password Mismatch"), encrypted) << r.output;
    EXPECT_EQ(r.output.find("Bad File CRC"), std::string::npos) << r.output;
    EXPECT_TRUE(FilesUnder(t / "target").empty()) << r.output;
    EXPECT_TRUE(Exists(t / "target/nested/deeper/deepest")) << r.output;
    EXPECT_TRUE(Listing(t / "cwd").empty()) << r.output;
}

TEST(RoundTrip, HundredMegabyteFileMadeOnTheFly) {
    TempFolder t;
    Sh("mkdir " + Q(t / "src") + " " + Q(t / "out"));
    {
        // Compressible and incompressible stretches, so pieces both shrink and do not.
        std::ofstream big(t / "src/big.dat", std::ios::binary);
        std::string text = TextBytes(4u << 20), noise = RandomBytes(1u << 20, 11);
        for (int i = 0; i < 20; ++i) big << text << noise;
    }
    struct stat st;
    ASSERT_EQ(stat((t / "src/big.dat").c_str(), &st), 0);
    ASSERT_EQ(st.st_size, 100 << 20);
    ASSERT_EQ(Sh(Q(kMksfx) + " -q -o " + Q(t / "archive") + " " + Q(t / "src")).status, 0);
    Result r = RunArchive(t / "archive", t / "out", "");
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectSameTree(t / "src", t / "out");
    EXPECT_EQ(Sh("unzip -tqq " + Q(t / "archive")).output.find("error"), std::string::npos);
}

TEST(RoundTrip, OtherArchiversZipsCarriedUnchangedOpenWithTheRightPasswordOnly) {
    TempFolder t;
    MakeTree(t / "src");
    WriteFile(t / "pw", "open sesame\n");
    for (const OtherArchiver& c : kOtherArchivers) {
        SCOPED_TRACE(c.label);
        Sh("rm -rf " + Q(t / "in.zip") + " " + Q(t / "out") + " && mkdir " + Q(t / "out"));
        ASSERT_EQ(Sh("cd " + Q(t / "src") + " && " + c.command).status, 0);
        std::string pw = c.encrypted ? " --password-file " + Q(t / "pw") : "";
        Result made = Sh(Q(kMksfx) + " -q" + pw + " -o " + Q(t / "archive") + " " + Q(t / "in.zip"));
        ASSERT_EQ(made.status, 0) << made.output;
        Result r = RunArchive(t / "archive", t / "out", c.encrypted ? "open sesame\n" : "");
        EXPECT_EQ(r.status, 0) << r.output;
        std::map<std::string, Node> in, out;
        Walk(t / "src", "", &in);
        Walk(t / "out", "", &out);
        for (const auto& [name, n] : in) {
            ASSERT_TRUE(out.count(name)) << name << "\n" << r.output;
            EXPECT_EQ(out[name].dir, n.dir) << name;
            if (n.dir) continue;
            EXPECT_TRUE(SameBytes(t / "src" + name, t / "out" + name)) << name;
            EXPECT_LE(std::llabs(out[name].mtime - n.mtime), 2) << name;
        }
        if (!c.encrypted) continue;
        Sh("rm -rf " + Q(t / "out") + " && mkdir " + Q(t / "out"));
        // A wrong password (one the archive's check refuses) is refused at
        // the prompt, and nothing comes out.
        std::string refused = WrongPassword(t / "archive", false);
        ASSERT_FALSE(refused.empty());
        Result wrong = RunArchive(t / "archive", t / "out", refused + "\n\n");
        EXPECT_NE(wrong.status, 0) << wrong.output;
        EXPECT_NE(wrong.output.find("An incorrect password was given."), std::string::npos) << wrong.output;
        EXPECT_TRUE(Listing(t / "out").empty()) << wrong.output;
    }
}

namespace {

// The entries one reader sees, one name a line, sorted.
std::vector<std::string> Names(const std::string& lines) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < lines.size()) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string::npos) end = lines.size();
        if (end > at) names.push_back(lines.substr(at, end - at));
        at = end + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The names of a listing: on each line that `NameAt` finds a name column in
// (its start, or npos), the rest of the line without the "(encrypted...)" mark.
template <typename Column>
std::vector<std::string> ListedNames(const std::string& listing, Column NameAt) {
    std::string lines;
    std::size_t at = 0;
    while (at < listing.size()) {
        std::size_t end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(at, end - at);
        std::size_t start = NameAt(line);
        if (start != std::string::npos) {
            std::string name = line.substr(start);
            // "  (encrypted)", "  (encrypted, AES-256)"
            std::size_t mark = name.rfind("  (encrypted");
            if (mark != std::string::npos && mark > 0 && name.back() == ')') name.resize(mark);
            lines += name + "\n";
        }
        at = end + 1;
    }
    return Names(lines);
}

// The names the stub's --list gives: the column after the date and time.
std::vector<std::string> StubNames(const std::string& listing) {
    return ListedNames(listing, [](const std::string& line) {
        // "     size  YYYY-MM-DD HH:MM:SS  name"
        std::size_t date = line.find_first_not_of(' ');
        std::size_t space = line.find(' ', date == std::string::npos ? line.size() : date);
        bool found = space != std::string::npos && line.size() > space + 23 && line[space + 6] == '-' &&
                     line[space + 15] == ':' && line.compare(space + 21, 2, "  ") == 0;
        return found ? space + 23 : std::string::npos;
    });
}

// The names `mksfx --list` gives: the column after the ratio, date and time.
std::vector<std::string> MksfxNames(const std::string& listing) {
    return ListedNames(listing, [](const std::string& line) {
        // "...  ratio%  YYYY-MM-DD HH:MM  name"
        std::size_t ratio = line.find("%  ");
        bool found = ratio != std::string::npos && line.size() > ratio + 21 && line[ratio + 7] == '-' &&
                     line[ratio + 16] == ':' && line.compare(ratio + 19, 2, "  ") == 0;
        return found ? ratio + 21 : std::string::npos;
    });
}

// unzip -Z1, Python's zipfile and bsdtar -tf on `program` each give
// `expected`.
void ExpectReadersSee(const std::string& program, const std::vector<std::string>& expected, const std::string& why) {
    struct Reader {
        const char* name;
        std::string command;
    } readers[] = {
        {"unzip", "LC_ALL=C.UTF-8 unzip -Z1 " + Q(program) + " 2>/dev/null"},
        {"python", "LC_ALL=C.UTF-8 python3 -c \"import sys,zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))\" " +
                       Q(program)},
        {"bsdtar", "LC_ALL=C.UTF-8 bsdtar -tf " + Q(program)},
    };
    for (const Reader& r : readers) {
        Result seen = Sh(r.command);
        // unzip warns of the stub in front, in two lines of its own.
        std::size_t warning = seen.output.find("warning [");
        if (warning != std::string::npos && std::string(r.name) == "unzip") {
            std::size_t end = seen.output.find("(attempting to process anyway)\n", warning);
            ASSERT_NE(end, std::string::npos) << seen.output;
            seen.output.erase(warning, end + 31 - warning);
        }
        EXPECT_LE(seen.status, 1) << r.name << "\n" << seen.output;  // unzip: 1 warns of the stub in front
        EXPECT_EQ(Names(seen.output), expected) << r.name << "\n" << why;
    }
}

}  // namespace

// Every archive mksfx makes shows the same entries to unzip, Python's
// zipfile and bsdtar as the stub's own --list: one payload for every reader.
TEST(RoundTrip, EveryZipReaderSeesTheEntriesTheStubLists) {
    TempFolder t;
    // The other archivers' ZIPs get ASCII names: how each of them stores
    // other names (UTF-8 flag, Unicode Path field, neither) and how each
    // reader decodes them is not this test's. mksfx marks them UTF-8.
    Sh("mkdir -p " + Q(t / "src/sub/deep") + " " + Q(t / "src/empty dir"));
    WriteFile(t / "src/top.txt", TextBytes(3000));
    WriteFile(t / "src/sub/with space.bin", RandomBytes(70000, 3));
    WriteFile(t / "src/sub/deep/large.txt", TextBytes(300000));
    WriteFile(t / "src/empty.txt", "");
    Sh("cp -r " + Q(t / "src") + " " + Q(t / "named") + " && mkdir " + Q(t / "named/\xE6\x97\xA5\xE6\x9C\xAC"));
    WriteFile(t / "named/\xE6\x97\xA5\xE6\x9C\xAC/caf\xC3\xA9 \xF0\x9F\x8E\x89.txt", "utf-8 names");
    WriteFile(t / "pw", "open sesame\n");
    struct Made {
        std::string label, sources, options;
    };
    std::vector<Made> made = {
        {"a folder", Q(t / "named"), ""},
        {"stored, with a description, asking", Q(t / "named"), "-0 --description 'Tools' --confirm --ask-dir"},
        {"encrypted", Q(t / "named"), "--password-file " + Q(t / "pw")},
        {"files and a folder", Q(t / "named/sub") + " " + Q(t / "named/top.txt"), ""},
    };
    for (const OtherArchiver& c : kOtherArchivers) {
        std::string zip = t / (std::string("by ") + c.label + ".zip");
        ASSERT_EQ(Sh("cd " + Q(t / "src") + " && " + c.command + " && mv ../in.zip " + Q(zip)).status, 0) << c.label;
        made.push_back({std::string("carried from ") + c.label, Q(zip), c.encrypted ? "--password-file " + Q(t / "pw") : ""});
    }
    ASSERT_EQ(Sh("cd " + Q(t / "src") + " && zip -q -r ../plain.zip . && cd .. && (printf 'data in front'; cat plain.zip) > "
                 "prefixed.zip")
                  .status,
              0);
    made.push_back({"carried with data in front", Q(t / "prefixed.zip"), ""});
    for (const Made& m : made) {
        SCOPED_TRACE(m.label);
        std::string program = t / "program";
        Result built = Sh(Q(kMksfx) + " -q " + m.options + " -o " + Q(program) + " " + m.sources);
        ASSERT_EQ(built.status, 0) << built.output;
        Result list = Sh(Q(program) + " --list 2>/dev/null");
        ASSERT_EQ(list.status, 0) << list.output;
        std::vector<std::string> stub = StubNames(list.output);
        ASSERT_GT(stub.size(), 2u) << list.output;
        ExpectReadersSee(program, stub, list.output);
    }
}

// The same for Windows programs, unsigned and signed (the certificate
// table follows the resources), against mksfx --list, which judges them by
// the extractor's rules.
TEST(RoundTrip, EveryZipReaderSeesTheEntriesOfAWindowsProgram) {
    TempFolder t;
    Sh("mkdir -p " + Q(t / "src/sub"));
    WriteFile(t / "src/top.txt", TextBytes(3000));
    WriteFile(t / "src/sub/data.bin", RandomBytes(100000, 5));
    Result built = Sh(Q(kMksfx) + " -q --windows -o " + Q(t / "setup.exe") + " " + Q(t / "src"));
    if (built.status != 0) GTEST_SKIP() << "no Windows stub: " << built.output;
    std::vector<std::string> programs = {t / "setup.exe"};
    if (Sh("command -v osslsigncode && command -v openssl").status == 0) {
        ASSERT_EQ(Sh("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + Q(t / "key.pem") + " -out " +
                     Q(t / "cert.pem") + " -days 2 -subj '/CN=sfxkit throw-away test signer' && osslsigncode sign -certs " +
                     Q(t / "cert.pem") + " -key " + Q(t / "key.pem") + " -n test -in " + Q(t / "setup.exe") + " -out " +
                     Q(t / "signed.exe"))
                      .status,
                  0);
        programs.push_back(t / "signed.exe");
    }
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        Result list = Sh(Q(kMksfx) + " --list " + Q(program));
        ASSERT_EQ(list.status, 0) << list.output;
        std::vector<std::string> names = MksfxNames(list.output);
        EXPECT_EQ(names, (std::vector<std::string>{"sub/", "sub/data.bin", "top.txt"})) << list.output;
        ExpectReadersSee(program, names, list.output);
    }
}

// A ZIP with data put in front of it and its offsets left as they were is
// carried as `zip -A` adjusts it; an adjusted one is carried unchanged.
// Either comes out of the stub byte for byte.
TEST(RoundTrip, ZipWithDataInFrontIsAdjustedAsZipDashAWould) {
    TempFolder t;
    MakeTree(t / "src");
    ASSERT_EQ(Sh("cd " + Q(t / "src") + " && zip -q -r ../plain.zip . && cd .. && (head -c 4321 /bin/sh; cat plain.zip) > "
                 "prefixed.zip && cp prefixed.zip adjusted.zip && zip -q -A adjusted.zip")
                  .status,
              0);
    ASSERT_NE(ReadFile(t / "prefixed.zip"), ReadFile(t / "adjusted.zip"));
    for (const char* source : {"prefixed.zip", "adjusted.zip"}) {
        SCOPED_TRACE(source);
        Sh("rm -rf " + Q(t / "out") + " && mkdir " + Q(t / "out"));
        Result made = Sh(Q(kMksfx) + " -q -o " + Q(t / "archive") + " " + Q(t / source));
        ASSERT_EQ(made.status, 0) << made.output;
        bool prefixed = std::string(source) == "prefixed.zip";
        EXPECT_EQ(made.output.find("4321 bytes in front of the entries") != std::string::npos, prefixed) << made.output;
        ASSERT_EQ(Sh(Q(kMksfx) + " --extract-zip " + Q(t / "archive") + " -o " + Q(t / "carried.zip")).status, 0);
        EXPECT_TRUE(ReadFile(t / "carried.zip") == ReadFile(t / "adjusted.zip")) << "not as zip -A adjusts it";
        Result r = RunArchive(t / "archive", t / "out", "");
        EXPECT_EQ(r.status, 0) << r.output;
        // zip keeps times to the even second above. Only files get theirs:
        // a folder is given its attributes alone (its time is when the
        // last entry in it was made), as ExpectSameTree compares too.
        std::map<std::string, Node> in, out;
        Walk(t / "src", "", &in);
        Walk(t / "out", "", &out);
        EXPECT_EQ(in.size(), out.size());
        for (const auto& [name, n] : in) {
            ASSERT_TRUE(out.count(name)) << name << "\n" << r.output;
            EXPECT_EQ(out[name].dir, n.dir) << name;
            if (n.dir) continue;
            EXPECT_TRUE(SameBytes(t / "src" + name, t / "out" + name)) << name;
            EXPECT_LE(std::llabs(out[name].mtime - n.mtime), 2) << name;
        }
        EXPECT_EQ(Sh(Q(kMksfx) + " --test " + Q(t / "archive")).status, 0);
    }
}
