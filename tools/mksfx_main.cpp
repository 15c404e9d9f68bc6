// mksfx: builds self-extracting archives, and looks into them.
#include <getopt.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/file_io.h"
#include "tools/examine.h"
#include "tools/password.h"
#include "tools/sfx_builder.h"

#ifndef SFXKIT_VERSION
#define SFXKIT_VERSION "0"
#endif

namespace {

const char kUsage[] =
    "Usage: mksfx [OPTIONS] -o OUTPUT SOURCE...\n"
    "       mksfx --list FILE\n"
    "       mksfx --test FILE [PASSWORD OPTION]\n"
    "       mksfx --extract-zip FILE -o OUT.zip\n";

const char kHelp[] =
    "Builds a self-extracting archive: the extractor program with a ZIP archive\n"
    "inside. SOURCE is one .zip file, carried unchanged, or files and folders to\n"
    "zip (one folder alone is archived by its contents).\n"
    "\n"
    "Output:\n"
    "  -o, --output FILE        the program file to write (or the ZIP for --extract-zip)\n"
    "      --stub FILE          the extractor stub (default: the sfx beside mksfx)\n"
    "  -0 ... -9                Deflate level (default 9); -0 stores\n"
    "      --store              store every entry, as -0\n"
    "  -q, --quiet              no progress bar\n"
    "What the extractor does:\n"
    "      --description TEXT   the text shown in the dialog (at most 2,047 bytes)\n"
    "      --description-file F the same, read from a file\n"
    "      --confirm            show the description and ask before extracting\n"
    "      --ask-dir            ask for the target directory\n"
    "      --overwrite MODE     existing files: ask (default), replace, never, in-place\n"
    "      --run CMD            start CMD after extracting (at most 255 bytes)\n"
    "      --run-in-target      put the target directory in front of CMD\n"
    "      --announce           ask before starting CMD; without CMD, say when done\n"
    "Password (the traditional ZIP cipher: it only keeps out casual readers):\n"
    "      --password           ask for it at the terminal, without echo\n"
    "      --password-file F    the first line of the file F\n"
    "      --password-stdin     the first line of standard input\n"
    "Looking into an archive (a built program file or a plain ZIP):\n"
    "      --list FILE          names, sizes, dates, methods and the header's options\n"
    "      --test FILE          decode every entry and check its CRC-32\n"
    "      --extract-zip FILE   write the carried ZIP unchanged to -o OUT.zip\n"
    "  -h, --help               this text\n"
    "  -V, --version            the version\n"
    "\n"
    "Exit status: 0 success, 1 usage error, 2 bad data (nothing is written).\n";

enum LongOnly {
    kStub = 1000,
    kStore,
    kDescription,
    kDescriptionFile,
    kConfirm,
    kAskDir,
    kOverwrite,
    kRun,
    kRunInTarget,
    kAnnounce,
    kPassword,
    kPasswordFile,
    kPasswordStdin,
    kList,
    kTest,
    kExtractZip,
};

const struct option kOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"stub", required_argument, nullptr, kStub},
    {"store", no_argument, nullptr, kStore},
    {"quiet", no_argument, nullptr, 'q'},
    {"description", required_argument, nullptr, kDescription},
    {"description-file", required_argument, nullptr, kDescriptionFile},
    {"confirm", no_argument, nullptr, kConfirm},
    {"ask-dir", no_argument, nullptr, kAskDir},
    {"overwrite", required_argument, nullptr, kOverwrite},
    {"run", required_argument, nullptr, kRun},
    {"run-in-target", no_argument, nullptr, kRunInTarget},
    {"announce", no_argument, nullptr, kAnnounce},
    {"password", no_argument, nullptr, kPassword},
    {"password-file", required_argument, nullptr, kPasswordFile},
    {"password-stdin", no_argument, nullptr, kPasswordStdin},
    {"list", required_argument, nullptr, kList},
    {"test", required_argument, nullptr, kTest},
    {"extract-zip", required_argument, nullptr, kExtractZip},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

int UsageError(const std::string& text) {
    std::fprintf(stderr, "mksfx: %s\n%s", text.c_str(), kUsage);
    return kExitUsage;
}

int Failure(int status, const std::string& text) {
    std::fprintf(stderr, "mksfx: %s\n", text.c_str());
    return status;
}

// The stub built beside this program: the same folder, or the build tree's.
std::string DefaultStub() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = 0;
    std::string dir(self);
    dir.erase(dir.rfind('/'));
    for (const char* candidate : {"/sfx", "/../shell/sfx"}) {
        std::string path = dir + candidate;
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    // A password is never a command-line value: refuse one without echoing it.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--password=", 11) == 0)
            return UsageError("--password takes no value; use the prompt, --password-file F or --password-stdin");
    }
    BuildRequest r;
    std::string output, list, test, extract, descriptionFile, passwordFile;
    bool haveDescriptionText = false;
    PasswordSource passwordSource = PasswordSource::None;
    int sources = 0;
    int overwrite = 0;
    bool quiet = false;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, "o:qhV0123456789", kOptions, nullptr)) != -1) {
        switch (c) {
            case 'o': output = optarg; break;
            case 'q': quiet = true; break;
            case kStub: r.stubPath = optarg; break;
            case kStore: r.level = 0; break;
            case kDescription:
                r.description = optarg;
                r.haveDescription = haveDescriptionText = true;
                break;
            case kDescriptionFile:
                descriptionFile = optarg;
                r.haveDescription = true;
                break;
            case kConfirm: r.options |= OPT_CONFIRM; break;
            case kAskDir: r.options |= OPT_ASK_TARGET_DIR; break;
            case kOverwrite: {
                static const char* const kModes[] = {"ask", "replace", "never", "in-place"};
                overwrite = -1;
                for (int m = 0; m < 4; ++m)
                    if (std::strcmp(optarg, kModes[m]) == 0) overwrite = m;
                if (overwrite < 0) return UsageError("--overwrite takes ask, replace, never or in-place");
                break;
            }
            case kRun: r.command = optarg; break;
            case kRunInTarget: r.options |= OPT_PREFIX_COMMAND; break;
            case kAnnounce: r.options |= OPT_ANNOUNCE; break;
            case kPassword:
            case kPasswordFile:
            case kPasswordStdin:
                if (passwordSource != PasswordSource::None) return UsageError("give the password one way only");
                passwordSource = c == kPassword       ? PasswordSource::Prompt
                                 : c == kPasswordFile ? PasswordSource::File
                                                      : PasswordSource::Stdin;
                if (c == kPasswordFile) passwordFile = optarg;
                break;
            case kList: list = optarg; break;
            case kTest: test = optarg; break;
            case kExtractZip: extract = optarg; break;
            case 'h': std::printf("%s\n%s", kUsage, kHelp); return kExitOk;
            case 'V': std::printf("mksfx %s\n", SFXKIT_VERSION); return kExitOk;
            case '?':
                if (optopt) return UsageError(std::string("unknown option -") + static_cast<char>(optopt));
                return UsageError("unknown option or missing value: " + std::string(argv[optind - 1]));
            default:
                if (c >= '0' && c <= '9') {
                    r.level = c - '0';
                    break;
                }
                return UsageError("unknown option");
        }
    }
    r.options = static_cast<std::uint16_t>(r.options | (overwrite << OVERWRITE_SHIFT));
    sources = argc - optind;
    int modes = !list.empty() + !test.empty() + !extract.empty();
    if (modes > 1) return UsageError("--list, --test and --extract-zip go one at a time");
    std::string error;

    if (!list.empty()) {
        if (sources) return UsageError("--list takes one file");
        int rc = ListArchive(list, stdout, &error);
        return rc ? Failure(rc, error) : rc;
    }
    if (!extract.empty()) {
        if (sources) return UsageError("--extract-zip takes one file");
        if (output.empty()) return UsageError("--extract-zip needs -o OUT.zip");
        int rc = ExtractZip(extract, output, &error);
        return rc ? Failure(rc, error) : rc;
    }
    std::string password;
    if (passwordSource == PasswordSource::Stdin && descriptionFile == "/dev/stdin")
        return UsageError("standard input cannot give both the password and the description");
    if (!test.empty()) {
        if (sources) return UsageError("--test takes one file");
        if (passwordSource == PasswordSource::None && ArchiveNeedsPassword(test))
            return UsageError(test +
                              " is encrypted: give its password (--password, --password-file F or --password-stdin)");
        if (!GetPassword(passwordSource, passwordFile, false, &password, &error)) return Failure(kExitUsage, error);
        int rc = TestArchive(test, password, passwordSource != PasswordSource::None, stdout, &error);
        return rc ? Failure(rc, error) : rc;
    }

    if (output.empty()) return UsageError("no output file: give -o OUTPUT");
    if (sources == 0) return UsageError("nothing to put in the archive: give a folder, files or a .zip");
    if (haveDescriptionText && !descriptionFile.empty())
        return UsageError("give the description as text or as a file, not both");
    if (!descriptionFile.empty()) {
        std::vector<std::uint8_t> bytes;
        if (!ReadWholeFile(descriptionFile, &bytes, &error)) return Failure(kExitBadData, error);
        r.description.assign(bytes.begin(), bytes.end());
    }
    for (int i = optind; i < argc; ++i) r.sources.push_back(argv[i]);
    if (r.stubPath.empty()) r.stubPath = DefaultStub();
    if (r.stubPath.empty())
        return Failure(kExitBadData, "no extractor stub 'sfx' beside mksfx; give one with --stub FILE");
    // A new password is typed twice; a carried ZIP's is checked against its entries.
    bool carried = SourceIsZip(r.sources);
    if (!GetPassword(passwordSource, passwordFile, !carried, &password, &error)) return Failure(kExitUsage, error);
    r.password = password;
    r.outputPath = output;
    r.progress = !quiet;
    if (!r.password.empty() && !carried)
        std::fprintf(stderr,
                     "mksfx: note: the traditional ZIP cipher only keeps out casual readers; it is no protection "
                     "against a determined attacker\n");
    std::vector<std::string> notes;
    int rc = BuildSfx(r, &error, &notes);
    for (const std::string& n : notes) std::fprintf(stderr, "mksfx: %s\n", n.c_str());
    return rc ? Failure(rc, error) : rc;
}
