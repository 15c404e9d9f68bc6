// libFuzzer target over the whole extractor: the progress dialog runs in
// process through the scripted front-end on a program file that carries the
// fuzzer's bytes as its archive resource, extracting into an empty folder.
//
// Input: four bytes that answer the first four message boxes (OK, Cancel,
// Yes or No each), one byte whose low four bits give the length of the
// password typed at the password prompt, whose next two the run (0 and
// 3 extract, 1 is --list, 2 --test), whose bit 6 says that a licence
// follows the password (two bytes of length, little-endian, then its
// bytes: the program file carries them as its licence resource) and whose
// bit 7 gives --accept (else a licence shown is cancelled), the password,
// [the licence], then the resource (its option bit for the target directory prompt is cleared: the run
// always extracts into its own folder, or, with the bit for a run from a
// temporary folder, into a fresh folder under the process's "temp", which
// must be gone once the run has ended).
//
// The target holds links planted before each run: to a folder beside it
// (under names the seeds use for folders) and to a file there (under names
// the seeds use for files).
//
// A run fails (abort) on a sanitizer report, on anything written beside the
// target folder, on any change in the folder the planted links lead to, on
// a file longer than the largest size an entry of its name declares, on a
// file that no entry names, on more steps than the input has bytes (plus a
// few), on an output file left open, on a control
// byte in what the run writes to standard output (ESC above all: no archive
// byte may reach a terminal raw), and, through libFuzzer's -timeout, on a
// run that does not end.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "format/entry_name.h"
#include "format/le.h"
#include "format/sfx_layout.h"
#include "format/zip_rules.h"
#include "platform/posix/hooks/layer.h"
#include "platform/posix/hooks/scripted.h"
#include "platform/winapi.h"
#include "run/extract_run.h"
#include "testing/test_archive.h"
#include "testing/test_run.h"
#include "ui/resource_ids.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFrontBytes = 5;
constexpr std::size_t kStepSlack = 64;

void Fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "extract_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

// The folder of this process: the program file and the target folder.
struct Place {
    std::string base, program, target, outside, temp;
    Place() {
        std::string pattern = (fs::temp_directory_path() / "sfx-extract-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) Fail("no temporary folder");
        base = pattern;
        program = base + "/program.exe";
        target = base + "/target";
        outside = base + "/outside";
        temp = base + "/temp";
        if (!fs::create_directory(temp)) Fail("no folder for temporary runs");
        // A run from a temporary folder makes it there (beside the program
        // would be "written beside the target").
        setenv("TMPDIR", temp.c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
    }
    ~Place() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
};

Place& ThePlace() {
    static Place place;
    return place;
}

std::size_t g_steps = 0;
std::size_t g_stepLimit = 0;
bool g_overLimit = false;

void CountStep(HWND dialog) {
    if (++g_steps > g_stepLimit && !g_overLimit) {
        g_overLimit = true;
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);  // end it, then fail below
    }
}

int AnswerOf(std::uint8_t b) {
    static const int answers[] = {IDOK, IDCANCEL, IDYES, IDNO};
    return answers[b & 3];
}

// Every name the archive's central directory gives, as the extractor forms
// it, with the largest uncompressed size declared for it. Bounds are
// checked here as well: the run only writes when the structure was sound.
std::map<std::string, std::uint32_t> DeclaredSizes(const std::string& resource) {
    std::map<std::string, std::uint32_t> sizes;
    const auto* r = reinterpret_cast<const std::uint8_t*>(resource.data());
    if (resource.size() < SFX_HEADER_SIZE) return sizes;
    SfxHeader h;
    ReadSfxHeader(r, &h);
    std::uint64_t zipBase = SfxFrontSize(h);
    std::uint64_t endAt = zipBase + h.endRecordOffset;
    if (endAt + END_RECORD_SIZE > resource.size()) return sizes;
    EndOfCentralDirRecord end;
    ReadEndRecord(r + endAt, &end);
    std::uint64_t at = zipBase + end.centralOffset;
    char name[SCRATCH_SIZE];
    for (std::uint32_t i = 0; i < end.totalEntries; ++i) {
        if (at + CENTRAL_HEADER_SIZE > resource.size()) break;
        CentralFileHeader c;
        ReadCentralHeader(r + at, &c);
        const std::uint8_t* stored = r + at + CENTRAL_HEADER_SIZE;
        if (at + CENTRAL_HEADER_SIZE + c.nameLength + c.extraLength > resource.size()) break;
        std::size_t length = 0;
        DecodeEntryName(c.flags, stored, c.nameLength, stored + c.nameLength, c.extraLength, name, sizeof name,
                        &length);
        NormaliseEntryName(name, length);
        std::string key = name;
        while (!key.empty() && key.back() == '\\') key.pop_back();
        std::uint32_t& size = sizes[key];
        if (c.uncompressedSize > size) size = c.uncompressedSize;
        at += CENTRAL_HEADER_SIZE + std::uint64_t(c.nameLength) + c.extraLength + c.commentLength;
    }
    return sizes;
}

// Names the seeds (and so the fuzzer's mutations) use for folders and files.
const char* const kFolderLinks[] = {"sub", "DIR", "A", "X", "a"};
const char* const kFileLinks[] = {"README.TXT", "F.TXT", "empty.txt", "setup.sh"};
const char kKept[] = "kept outside";

// The folder outside with one file, and the links to it in the target.
void Plant(const Place& place) {
    std::error_code ec;
    fs::remove_all(place.outside, ec);
    if (!fs::create_directory(place.outside, ec)) Fail("no outside folder");
    FILE* f = std::fopen((place.outside + "/kept").c_str(), "wb");
    if (!f || std::fwrite(kKept, 1, sizeof kKept - 1, f) != sizeof kKept - 1 || std::fclose(f) != 0)
        Fail("cannot write the outside file");
    chmod((place.outside + "/kept").c_str(), 0644);
    for (const char* name : kFolderLinks)
        if (symlink(place.outside.c_str(), (place.target + "/" + name).c_str()) != 0) Fail("cannot plant", name);
    for (const char* name : kFileLinks)
        if (symlink((place.outside + "/kept").c_str(), (place.target + "/" + name).c_str()) != 0)
            Fail("cannot plant", name);
}

void CheckOutside(const Place& place) {
    for (const auto& item : fs::directory_iterator(place.outside)) {
        std::string name = item.path().filename().string();
        if (name != "kept") Fail("written through a planted link:", name);
    }
    struct stat st;
    if (lstat((place.outside + "/kept").c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != static_cast<off_t>(sizeof kKept - 1) || (st.st_mode & 07777) != 0644)
        Fail("the file behind a planted link changed");
    char buffer[sizeof kKept];
    FILE* f = std::fopen((place.outside + "/kept").c_str(), "rb");
    std::size_t got = f ? std::fread(buffer, 1, sizeof buffer, f) : 0;
    if (f) std::fclose(f);
    if (got != sizeof kKept - 1 || std::memcmp(buffer, kKept, got) != 0) Fail("the file behind a planted link changed");
}

// Standard output of one run, caught in a file (standard error stays, for
// the sanitizers' reports).
struct CaughtOutput {
    std::FILE* file = std::tmpfile();
    int saved = -1;
    void Begin() {
        if (!file) Fail("no file for standard output");
        std::fflush(stdout);
        if (ftruncate(fileno(file), 0) != 0) Fail("cannot empty the output file");
        std::rewind(file);
        saved = dup(1);
        dup2(fileno(file), 1);
    }
    std::string End() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        std::string text;
        std::rewind(file);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
        return text;
    }
};

// Console text leaves the program shown (format/shown_text.h): UTF-8 with
// no control character but line feed and tab, and so no C1 either.
void CheckShown(const std::string& out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto b = static_cast<unsigned char>(out[i]);
        if (b == 0x1b) Fail("ESC in the console output at", std::to_string(i));
        if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7f) Fail("a control byte in the console output at", std::to_string(i));
        if (b == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xA0)
            Fail("a C1 control in the console output at", std::to_string(i));
    }
    if (!IsUtf8Text(reinterpret_cast<const std::uint8_t*>(out.data()), out.size())) Fail("console output not UTF-8");
}

void CheckWhatWasWritten(const Place& place, const std::string& resource) {
    for (const auto& item : fs::directory_iterator(place.base)) {
        std::string name = item.path().filename().string();
        if (name != "program.exe" && name != "target" && name != "outside" && name != "temp")
            Fail("written beside the target:", name);
    }
    CheckOutside(place);
    std::map<std::string, std::uint32_t> sizes;
    bool haveSizes = false;
    for (const auto& item : fs::recursive_directory_iterator(place.target)) {
        if (item.is_symlink() || !item.is_regular_file()) continue;  // a planted link left as it was
        if (!haveSizes) sizes = DeclaredSizes(resource), haveSizes = true;
        std::string relative = item.path().string().substr(place.target.size() + 1);
        for (char& c : relative)
            if (c == '/') c = '\\';
        auto found = sizes.find(relative);
        if (found == sizes.end()) Fail("a file no entry names:", relative);
        if (item.file_size() > found->second) Fail("a file longer than its entry declares:", relative);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size <= kFrontBytes) return 0;
    Place& place = ThePlace();
    std::size_t passwordLength = data[4] & 15;
    if (size < kFrontBytes + passwordLength) return 0;
    std::string password(reinterpret_cast<const char*>(data + kFrontBytes), passwordLength);
    for (char& c : password)
        if (c == '\0') c = ' ';  // typed text has no zero byte
    std::size_t at = kFrontBytes + passwordLength;
    bool haveLicense = (data[4] & 0x40) != 0;
    std::string license;
    if (haveLicense) {
        if (size < at + 2) return 0;
        std::size_t length = data[at] | static_cast<std::size_t>(data[at + 1]) << 8;
        at += 2;
        if (size < at + length) return 0;
        license.assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    std::string resource(reinterpret_cast<const char*>(data + at), size - at);
    if (resource.size() > 7) resource[6] = static_cast<char>(resource[6] & ~OPT_ASK_TARGET_DIR);

    std::error_code ec;
    fs::remove_all(place.target, ec);
    if (!fs::create_directory(place.target, ec) || chdir(place.target.c_str()) != 0) Fail("no target folder");
    Plant(place);
    if (!(haveLicense ? sfxtest::WriteProgramFileWithLicense(place.program, resource, license)
                      : sfxtest::WriteProgramFile(place.program, resource)))
        Fail("cannot write the program file");

    ScriptReset();
    for (int i = 0; i < 4; ++i) ScriptAnswer(AnswerOf(data[i]));
    ScriptType(password.c_str(), IDOK);
    LayerSetModulePath(place.program.c_str());
    extractRun = ExtractRun{};
    int mode = (data[4] >> 4) & 3;
    if (mode == 1) extractRun.command.action = ACTION_LIST;
    if (mode == 2) extractRun.command.action = ACTION_TEST;
    extractRun.command.accept = (data[4] & 0x80) != 0;
    g_steps = 0;
    g_stepLimit = kStepSlack + size;
    g_overLimit = false;
    sfxtest::ObserveSteps(CountStep);
    static CaughtOutput caught;
    caught.Begin();
    DialogBox(LayerInstance(), MAKEINTRESOURCE(IDD_PROGRESS), NULL, sfxtest::ObservedExtractDialog);
    std::string console = caught.End();
    LayerForgetStartedPrograms();  // nothing the archive names is ever started here
    LayerEndTempFolder();
    if (!fs::is_empty(place.temp)) Fail("a temporary folder was left behind");

    if (g_overLimit) Fail("more steps than input bytes");
    if (extractRun.outFile != 0) Fail("the output file was left open");
    CheckShown(console);
    CheckWhatWasWritten(place, resource);
    if (chdir(place.base.c_str()) != 0) Fail("cannot leave the target folder");
    return 0;
}
