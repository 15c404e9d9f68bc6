/*
 * Turns the argument vector of mksfx into one CommandLine record, or into a one-line error,
 * without opening any file itself. ParseCommandLine resets the record and turns away a password
 * written as a value, then ReadOptions walks the arguments with getopt_long and fills the record,
 * and CheckCombination judges the finished record as a whole. Rules about a single option sit in
 * ReadOptions; rules that involve several options wait for CheckCombination, so the order in which
 * options are typed does not matter to them. The scan depends on getopt's global state (optind,
 * opterr, optopt, optarg), so two parses must not run at the same time.
 */
#include "tools/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>

#ifndef SFXKIT_VERSION
// A build may define this itself, but it has to be a string literal, because the version text is
// formed by joining adjacent literals.
#define SFXKIT_VERSION "0"
#endif

// A const array at namespace scope would be private to this file; the extern declarations in the
// included header are what give these texts external linkage.
const char kMksfxUsage[] =
    "Usage: mksfx [OPTIONS] -o OUTPUT SOURCE...\n"
    "  or:  mksfx --list FILE\n"
    "  or:  mksfx --test FILE [PASSWORD OPTION]\n"
    "  or:  mksfx --extract-zip FILE -o OUT.zip\n";

// The arch names, overwrite modes and level digits are spelled out again in ReadOptions, so a
// change there needs one here. The byte limits quoted for the description, command and licence are
// not measured by this parser.
const char kMksfxHelp[] =
    "Builds a self-extracting archive: the extractor program with a ZIP archive\n"
    "inside. SOURCE is one .zip file, carried unchanged, or files and folders to\n"
    "zip (one folder alone is archived by its contents).\n"
    "\n"
    "Output:\n"
    "  -o, --output FILE        the program file to write (or the ZIP for --extract-zip)\n"
    "      --stub FILE          the extractor stub (default: the sfx beside mksfx)\n"
    "      --arch ARCH          the Linux program's processor: x86_64 (default) or arm64\n"
    "                           (the stub sfx-arm64 beside mksfx)\n"
    "      --windows            make a Windows program (the stub sfx.exe beside mksfx);\n"
    "                           names Windows cannot hold are refused\n"
    "  -0 ... -9                Deflate level (default 9); -0 stores\n"
    "      --store              store every entry, as -0\n"
    "  -q, --quiet              no progress bar\n"
    "What the extractor does:\n"
    "      --description TEXT   the text shown in the dialog (at most 2,047 bytes)\n"
    "      --description-file F\n"
    "                           the same, read from a file\n"
    "      --confirm            show the description and ask before extracting\n"
    "      --ask-dir            ask for the target directory\n"
    "      --overwrite MODE     existing files: ask (default), replace, never, in-place\n"
    "      --run CMD            start CMD after extracting (at most 255 bytes)\n"
    "      --run-in-target      put the target directory in front of CMD\n"
    "      --announce           ask before starting CMD; without CMD, say when done\n"
    "      --temp               extract to a fresh temporary folder, run CMD there\n"
    "                           (as --run-in-target), wait for it and remove the\n"
    "                           folder; the exit status is CMD's (needs --run)\n"
    "      --license FILE       show the text of FILE (UTF-8, at most 65,536 bytes)\n"
    "                           before anything else; extracting needs \"I Agree\"\n"
    "Password (files are encrypted with AES-256, as AE-2 entries, which sfx, sfx.exe,\n"
    "7-Zip and most current archivers read; Info-ZIP unzip does not):\n"
    "      --password           ask for it at the terminal, without echo\n"
    "      --password-file F    the first line of the file F\n"
    "      --password-stdin     the first line of standard input\n"
    "      --zipcrypto          the traditional ZIP cipher instead, for extractors\n"
    "                           that know nothing else (Info-ZIP unzip, older sfx\n"
    "                           stubs); it only keeps out casual readers\n"
    "Looking into an archive (a built program file or a plain ZIP):\n"
    "      --list FILE          names, sizes, dates, methods and the header's options\n"
    "      --test FILE          decode every entry and check its CRC-32 (and an AES\n"
    "                           entry's authentication code)\n"
    "      --extract-zip FILE   write the carried ZIP unchanged to -o OUT.zip\n"
    "  -h, --help               this text\n"
    "  -V, --version            the version\n"
    "\n"
    "Exit status:\n"
    "  0    success\n"
    "  1    usage error\n"
    "  2    bad data (nothing is written)\n";

// What --version prints.
const char kMksfxVersion[] =
    "mksfx " SFXKIT_VERSION "\n"
    "Copyright (C) 2026 the sfxkit developers\n"
    "Licence: zlib (see LICENSE)\n";

namespace {

// Values for options that have no short letter. They start at 1000, above any character code, so
// one switch can handle them next to 'o', 'q' and the digits without a clash.
enum LongOnly {
    kStub = 1000,
    kWindows,
    kArch,
    kStore,
    kDescription,
    kDescriptionFile,
    kConfirm,
    kAskDir,
    kOverwrite,
    kRun,
    kRunInTarget,
    kAnnounce,
    kTemp,
    kLicense,
    kPassword,
    kPasswordFile,
    kPasswordStdin,
    kZipCrypto,
    kList,
    kTest,
    kExtractZip,
};

// With a null flag pointer getopt_long returns the last field, so --output and -o arrive as the
// same 'o'. The all-zero entry marks the end of the table for getopt_long and must stay last.
const struct option kOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"stub", required_argument, nullptr, kStub},
    {"windows", no_argument, nullptr, kWindows},
    {"arch", required_argument, nullptr, kArch},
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
    {"temp", no_argument, nullptr, kTemp},
    {"license", required_argument, nullptr, kLicense},
    {"password", no_argument, nullptr, kPassword},
    {"password-file", required_argument, nullptr, kPasswordFile},
    {"password-stdin", no_argument, nullptr, kPasswordStdin},
    {"zipcrypto", no_argument, nullptr, kZipCrypto},
    {"list", required_argument, nullptr, kList},
    {"test", required_argument, nullptr, kTest},
    {"extract-zip", required_argument, nullptr, kExtractZip},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Why getopt stopped: an option it does not know, one without its value or
// one given a value it does not take (`optopt` holds that option's value
// then). `typed` is the argument read last; a value in it is never repeated.
std::string WhatIsWrong(const char* typed) {
    std::string text(typed);
    // Cuts "--quiet=3" to "--quiet". Without an '=', find gives npos, min turns that into the
    // length, and nothing is erased.
    text.erase(std::min(text.find('='), text.size()));
    // A known option in optopt means its value was the problem, and has_arg tells which way:
    // "--stub" at the end of the line gives "--stub needs a value", "--quiet=3" gives "--quiet
    // takes no value". Skipping the nameless last entry matters, since its value 0 would match the
    // optopt of 0 that an unknown long option leaves.
    for (const option& o : kOptions) {
        if (!o.name || o.val != optopt) continue;
        // Long options are quoted as typed, abbreviation included. For short ones the letter comes
        // from optopt, because the argument may be a cluster: "-qo" without a value is reported as
        // "-o needs a value".
        bool longForm = text.rfind("--", 0) == 0;
        std::string name = longForm ? text : std::string("-") + static_cast<char>(optopt);
        return name + (o.has_arg == required_argument ? " needs a value" : " takes no value");
    }
    // Nothing in the table matched: a nonzero optopt is an unknown short letter, while zero means
    // a long option that is unknown or an ambiguous abbreviation.
    if (optopt) return std::string("unknown option -") + static_cast<char>(optopt);
    return "unknown option " + text;
}

// Returns false so that a caller can set the message and fail in a single return statement.
bool Refuse(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// Reads the options into `line`. --help and --version end the scan.
// `haveDescriptionText` tells whether --description was given.
bool ReadOptions(int argc, char** argv, CommandLine* line, bool* haveDescriptionText, std::string* error) {
    BuildRequest& r = line->request;
    // The three modes are collected apart and settled after the loop, so that giving two of them
    // can be noticed instead of the later one silently winning.
    std::string list, test, extract;
    // Index into kModes; 0, ask, holds when --overwrite is not given.
    int overwrite = 0;
    // Keeps getopt from printing its own messages, since the caller gets the error as text.
    opterr = 0;
    // In glibc 0, unlike 1, also resets the hidden position inside a cluster of short options left
    // by an earlier scan.
    optind = 0;  // a fresh scan
    int c;
    // The option string has no leading colon, so a missing value comes back as '?' just like an
    // unknown option, and WhatIsWrong tells them apart.
    while ((c = getopt_long(argc, argv, "o:qhV0123456789", kOptions, nullptr)) != -1) {
        switch (c) {
            case 'o': line->output = optarg; break;
            case 'q': line->quiet = true; break;
            case kStub: r.stubPath = optarg; break;
            case kWindows: line->windows = true; break;
            case kArch:
                if (std::strcmp(optarg, "x86_64") == 0 || std::strcmp(optarg, "x86-64") == 0 ||
                    std::strcmp(optarg, "amd64") == 0)
                    line->arch = StubArch::X86_64;
                else if (std::strcmp(optarg, "arm64") == 0 || std::strcmp(optarg, "aarch64") == 0)
                    line->arch = StubArch::Arm64;
                else
                    return Refuse(error, std::string("--arch takes x86_64 or arm64, not '") + optarg + "'");
                // Recorded separately because x86_64 is also the default: the arch field alone
                // cannot show that the option was typed, which the conflict with --stub depends
                // on.
                line->archGiven = true;
                break;
            // Shares the level with -0 to -9, so whichever comes last decides.
            case kStore: r.level = 0; break;
            case kDescription:
                r.description = optarg;
                // Two flags: haveDescription is set by both description options,
                // haveDescriptionText by this one alone. That lets CheckCombination see a clash
                // even when the text given here is empty.
                r.haveDescription = *haveDescriptionText = true;
                break;
            case kDescriptionFile:
                // Only the path is kept; the request counts as having a description although its
                // text still has to be loaded from this file.
                line->descriptionFile = optarg;
                r.haveDescription = true;
                break;
            case kConfirm: r.options |= OPT_CONFIRM; break;
            case kAskDir: r.options |= OPT_ASK_TARGET_DIR; break;
            case kOverwrite: {
                // The position in this list is the number stored in the option bits, so the order
                // must not change.
                static const char* const kModes[] = {"ask", "replace", "never", "in-place"};
                // Marks "no match yet", so an unknown word is refused even after an earlier valid
                // --overwrite.
                overwrite = -1;
                for (int m = 0; m < 4; ++m)
                    if (std::strcmp(optarg, kModes[m]) == 0) overwrite = m;
                if (overwrite < 0) return Refuse(error, "--overwrite takes ask, replace, never or in-place");
                break;
            }
            case kRun: r.command = optarg; break;
            case kRunInTarget: r.options |= OPT_PREFIX_COMMAND; break;
            case kAnnounce: r.options |= OPT_ANNOUNCE; break;
            // Sets the prefix bit as well, so --temp implies --run-in-target.
            case kTemp: r.options |= OPT_TEMP_RUN | OPT_PREFIX_COMMAND; break;
            case kLicense:
                // An empty licenseFile stands for "no licence", so "--license=" would otherwise
                // build without one and say nothing.
                if (*optarg == '\0') return Refuse(error, "--license needs a file");
                line->licenseFile = optarg;
                break;
            case kPassword:
            case kPasswordFile:
            case kPasswordStdin:
                // Refuses a second password option of any kind, even the same one repeated.
                if (line->passwordSource != PasswordSource::None)
                    return Refuse(error, "give the password one way only");
                line->passwordSource = c == kPassword       ? PasswordSource::Prompt
                                       : c == kPasswordFile ? PasswordSource::File
                                                            : PasswordSource::Stdin;
                if (c == kPasswordFile) line->passwordFile = optarg;
                break;
            case kZipCrypto: r.zipCrypto = true; break;
            case kList: list = optarg; break;
            case kTest: test = optarg; break;
            case kExtractZip: extract = optarg; break;
            // Returns at once, so later arguments are not looked at, but a bad option before
            // --help is still reported.
            case 'h': line->command = MksfxCommand::Help; return true;
            case 'V': line->command = MksfxCommand::Version; return true;
            // optind already points past the argument that failed, hence the one before it.
            case '?': return Refuse(error, WhatIsWrong(argv[optind - 1]));
            default:
                // Each digit is an option of its own, so "-19" sets level 1 and then 9, leaving 9.
                if (c >= '0' && c <= '9') {
                    r.level = c - '0';
                    break;
                }
                return Refuse(error, "unknown option");
        }
    }
    // Merged once after the loop, not per option: ORing "--overwrite never --overwrite replace" as
    // they came would mix 2 and 1 into 3, in-place, whereas the last choice alone gives 1.
    r.options = static_cast<std::uint16_t>(r.options | (overwrite << OVERWRITE_SHIFT));
    // getopt_long normally moves the non-options to the end of argv: "a.txt -o out b.txt" becomes
    // "-o out a.txt b.txt" with optind at a.txt, so both files are taken as sources in their typed
    // order.
    for (int i = optind; i < argc; ++i) r.sources.push_back(argv[i]);

    int modes = !list.empty() + !test.empty() + !extract.empty();
    if (modes > 1) return Refuse(error, "--list, --test and --extract-zip go one at a time");
    // The comma joins both assignments under the one if. At most one of the three names is set
    // here; with none, the command stays Build.
    if (!list.empty()) line->command = MksfxCommand::List, line->input = list;
    if (!test.empty()) line->command = MksfxCommand::Test, line->input = test;
    if (!extract.empty()) line->command = MksfxCommand::ExtractZip, line->input = extract;
    return true;
}

// The rules for what goes together, in the order a user meets them.
bool CheckCombination(const CommandLine& line, bool haveDescriptionText, std::string* error) {
    bool sources = !line.request.sources.empty();
    // List and ExtractZip are settled here and skip the rules below, so build options given along
    // with them are not examined. Test and Build go on because both can take a password.
    switch (line.command) {
        case MksfxCommand::Help:
        case MksfxCommand::Version: return true;
        case MksfxCommand::List:
            if (sources) return Refuse(error, "--list takes one file");
            return true;
        case MksfxCommand::ExtractZip:
            if (sources) return Refuse(error, "--extract-zip takes one file");
            if (line.output.empty()) return Refuse(error, "--extract-zip needs -o OUT.zip");
            return true;
        case MksfxCommand::Test:
        case MksfxCommand::Build: break;
    }
    // Both would draw on the same stream, and whichever read first would take input meant for the
    // other.
    if (line.passwordSource == PasswordSource::Stdin && line.descriptionFile == "/dev/stdin")
        return Refuse(error, "standard input cannot give both the password and the description");
    if (line.passwordSource == PasswordSource::Stdin && line.licenseFile == "/dev/stdin")
        return Refuse(error, "standard input cannot give both the password and the licence");
    // Testing writes no file, so it leaves before the rules about output, stub and sources.
    if (line.command == MksfxCommand::Test) {
        if (sources) return Refuse(error, "--test takes one file");
        return true;
    }
    if (line.output.empty()) return Refuse(error, "no output file: give -o OUTPUT");
    if (line.windows && !line.request.stubPath.empty()) return Refuse(error, "give --windows or --stub FILE, not both");
    // Refuses even "--arch x86_64 --stub F", though that names the default processor.
    if (line.archGiven && !line.request.stubPath.empty()) return Refuse(error, "give --arch or --stub FILE, not both");
    // "--windows --arch x86_64" passes, as it only says what already holds.
    if (line.windows && line.arch != StubArch::X86_64) return Refuse(error, "the Windows program is for x86_64 alone");
    if (!sources) return Refuse(error, "nothing to put in the archive: give a folder, files or a .zip");
    if (line.request.zipCrypto && line.passwordSource == PasswordSource::None)
        return Refuse(error, "--zipcrypto is the cipher of a password: give one too");
    // Placed after the check for sources, so the list passed on is never empty.
    if (line.request.zipCrypto && SourceIsZip(line.request.sources))
        return Refuse(error, "--zipcrypto: a carried .zip keeps the ciphers it was made with");
    if (haveDescriptionText && !line.descriptionFile.empty())
        return Refuse(error, "give the description as text or as a file, not both");
    if ((line.request.options & OPT_TEMP_RUN) && line.request.command.empty())
        return Refuse(error, "--temp needs --run CMD: the temporary folder is there to run a program from");
    return true;
}

}  // namespace

// Returns false with the first problem found; the record may then be partly filled and should not
// be used. On success error is left untouched. The strings in argv may end up in a different
// order.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
    *line = CommandLine();
    // A password is never a command-line value: refuse one without echoing it.
    for (int i = 1; i < argc; ++i) {
        // Compares 11 characters up to and including the '=', so "--password-file=F" is not
        // caught. This runs before getopt and thus applies even when --help is given. An
        // abbreviated form such as "--pass=x" gets past it, but is ambiguous to getopt and is
        // reported with the value cut off.
        if (std::strncmp(argv[i], "--password=", 11) == 0)
            return Refuse(error, "--password takes no value; use the prompt, --password-file F or --password-stdin");
    }
    bool haveDescriptionText = false;
    // The && keeps CheckCombination from judging a half-read record and from replacing the error
    // that ReadOptions has set.
    return ReadOptions(argc, argv, line, &haveDescriptionText, error) &&
           CheckCombination(*line, haveDescriptionText, error);
}
