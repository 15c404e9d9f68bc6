// mksfx: builds self-extracting archives, and looks into them.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "format/shown_text.h"
#include "tools/command_line.h"
#include "tools/examine.h"
#include "tools/file_io.h"
#include "tools/password.h"
#include "tools/sfx_builder.h"

namespace {

int UsageError(const std::string& text) {
    std::fprintf(stderr, "mksfx: %s\n%s", text.c_str(), kMksfxUsage);
    return kExitUsage;
}

int Failure(int status, const std::string& text) {
    std::fprintf(stderr, "mksfx: %s\n", ShownText(text).c_str());  // may name an archive's entry
    return status;
}

// Passes the status through and prints `error` only when it is not 0.
int Finish(int status, const std::string& error) { return status ? Failure(status, error) : status; }

#ifndef SFXKIT_STUB_FROM_BIN
// Relative to the program's own folder, since StubFolders joins it to that path; the build can
// define another.
#define SFXKIT_STUB_FROM_BIN "../lib/sfxkit"
#endif

// The folders the stub may be in, from this program's own: the same folder,
// the build trees' (the Windows stub's is win32/bin, the arm64 one's arm64),
// the installed layout's.
std::vector<std::string> StubFolders() {
    char self[PATH_MAX];
    // readlink adds no terminating zero, so one byte of the array is kept for it. If the link
    // cannot be read the list is empty, and DefaultStub then finds nothing.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    self[n] = 0;
    std::string dir(self);
    dir.erase(dir.rfind('/'));
    return {dir, dir + "/../shell", dir + "/../win32/bin", dir + "/../arm64", dir + "/" SFXKIT_STUB_FROM_BIN};
}

// The stub `name` ("sfx" or "sfx.exe") beside this program, or "" when
// there is none.
std::string DefaultStub(const std::string& name) {
    // The first readable match wins, so the order of StubFolders is the order of preference. For
    // /usr/bin/mksfx that is /usr/bin first and, with the default macro, /usr/bin/../lib/sfxkit
    // last.
    for (const std::string& folder : StubFolders()) {
        std::string path = folder + "/" + name;
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return "";
}

// Asks whether a password is needed before testing, so that a missing one is a usage error and not
// a list of failed entries. An archive that cannot be opened passes this check and is reported by
// TestArchive.
int Test(const CommandLine& line) {
    std::string password, error;
    if (line.passwordSource == PasswordSource::None && ArchiveNeedsPassword(line.input))
        return UsageError(line.input +
                          " is encrypted: give its password (--password, --password-file F or --password-stdin)");
    if (!GetPassword(line.passwordSource, line.passwordFile, false, &password, &error))
        return Failure(kExitUsage, error);
    int rc = TestArchive(line.input, password, line.passwordSource != PasswordSource::None, stdout, &error);
    return Finish(rc, error);
}

// Completes a copy of the parsed request: the texts are read from their files, then the stub is
// found, then the password is obtained, and BuildSfx gets the result. Each step returns on
// failure, so a missing stub is reported before a password is asked for.
int Build(const CommandLine& line) {
    BuildRequest r = line.request;
    std::string error;
    if (!line.descriptionFile.empty()) {
        std::vector<std::uint8_t> bytes;
        if (!ReadWholeFile(line.descriptionFile, &bytes, &error)) return Failure(kExitBadData, error);
        r.description.assign(bytes.begin(), bytes.end());
    }
    if (!line.licenseFile.empty()) {
        std::vector<std::uint8_t> bytes;
        if (!ReadWholeFile(line.licenseFile, &bytes, &error)) return Failure(kExitBadData, error);
        // Set even when the file is empty, so an empty license is still told apart from none.
        r.haveLicense = true;
        r.license.assign(bytes.begin(), bytes.end());
        r.licenseFile = line.licenseFile;
    }
    // --windows decides before the architecture is looked at. The name is also used in the message
    // when no stub is found.
    std::string stubName = line.windows ? "sfx.exe" : line.arch == StubArch::Arm64 ? "sfx-arm64" : "sfx";
    if (r.stubPath.empty()) r.stubPath = DefaultStub(stubName);
    if (r.stubPath.empty())
        return Failure(kExitBadData, "no extractor stub '" + stubName + "' beside mksfx; give one with --stub FILE");
    // A new password is typed twice; a carried ZIP's is checked against its entries.
    bool carried = SourceIsZip(r.sources);
    if (!GetPassword(line.passwordSource, line.passwordFile, !carried, &r.password, &error))
        return Failure(kExitUsage, error);
    r.outputPath = line.output;
    r.progress = !line.quiet;
    r.windows = line.windows;
    // Concerns new encryption only: a carried ZIP already has its ciphers, and without a password
    // nothing is encrypted.
    if (!r.password.empty() && !carried && r.zipCrypto)
        std::fprintf(stderr,
                     "mksfx: note: the traditional ZIP cipher only keeps out casual readers; it is no protection "
                     "against a determined attacker\n");
    std::vector<std::string> notes;
    int rc = BuildSfx(r, &error, &notes);
    // Notes are printed whatever the status, so on failure they come before the error line.
    for (const std::string& n : notes) std::fprintf(stderr, "mksfx: %s\n", ShownText(n).c_str());
    return Finish(rc, error);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, &line, &error)) return UsageError(error);
    switch (line.command) {
        case MksfxCommand::Help: std::printf("%s\n%s", kMksfxUsage, kMksfxHelp); return kExitOk;
        case MksfxCommand::Version: std::fputs(kMksfxVersion, stdout); return kExitOk;
        case MksfxCommand::List: {
            int rc = ListArchive(line.input, stdout, &error);
            return Finish(rc, error);
        }
        case MksfxCommand::ExtractZip: {
            int rc = ExtractZip(line.input, line.output, &error);
            return Finish(rc, error);
        }
        case MksfxCommand::Test: return Test(line);
        case MksfxCommand::Build: return Build(line);
    }
    // Every case above returns, so this is reached only by a command value that has no case.
    return kExitUsage;
}
