// mksfx's command line, parsed into one record before anything is read.
#pragma once

#include <string>

#include "tools/password.h"
#include "tools/sfx_builder.h"

// What mksfx is asked to do.
enum class MksfxCommand { Build, List, Test, ExtractZip, Help, Version };

// The processor a Linux stub is for; each has its own file beside mksfx.
enum class StubArch { X86_64, Arm64 };

struct CommandLine {
    MksfxCommand command = MksfxCommand::Build;
    // Build: everything but the password, the description file's text and
    // the default stub, which come from files.
    BuildRequest request;
    std::string output;           // -o: the program file, or the ZIP for --extract-zip
    std::string input;            // the FILE of --list, --test or --extract-zip
    std::string descriptionFile;  // empty: none
    std::string licenseFile;      // --license: empty: none
    PasswordSource passwordSource = PasswordSource::None;
    std::string passwordFile;
    bool quiet = false;
    bool windows = false;  // --windows: the Windows stub sfx.exe instead of sfx
    StubArch arch = StubArch::X86_64;  // --arch: the Linux stub's processor
    bool archGiven = false;
};

// The usage lines and the help text.
extern const char kMksfxUsage[];
extern const char kMksfxHelp[];
extern const char kMksfxVersion[];

// Parses the arguments and checks that they go together. False with a
// one-line `error` on a usage error; a password given as a value is refused
// without being repeated.
bool ParseCommandLine(int argc, char** argv, CommandLine* line, std::string* error);
