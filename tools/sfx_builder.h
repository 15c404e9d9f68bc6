// Building a self-extracting archive: the extractor stub, then the archive
// resource (SFX_RESOURCE_TYPE/NAME: SfxHeader, command, check block, ZIP)
// appended in the resource format. And opening one again to look inside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/resource_file.h"
#include "format/sfx_layout.h"
#include "tools/zip_reader.h"

// Exit statuses of mksfx.
constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitBadData = 2;

struct BuildRequest {
    std::string stubPath;
    std::string outputPath;
    std::vector<std::string> sources;  // one .zip carried as it is, or files and folders to zip
    bool haveDescription = false;
    std::string description;
    std::string command;
    std::uint16_t options = 0;  // OPT_* bits; OPT_PASSWORD is set when a password is given
    int level = 9;
    std::string password;  // empty: none
    bool zipCrypto = false;  // the traditional cipher instead of AES-256 (AE-2)
    bool progress = true;
    bool windows = false;  // a Windows program: also with a stub that is not one
    // --license: the text shown for acceptance before anything else, its
    // own resource (SFX_LICENSE_NAME); `licenseFile` names it in messages.
    bool haveLicense = false;
    std::string license;
    std::string licenseFile;
};

// True when the sources are one existing .zip file, carried unchanged.
bool SourceIsZip(const std::vector<std::string>& sources);

// Builds the archive. Returns an exit status; on failure `error` is one line
// and no output file is left. `notes` collects lines for standard error.
int BuildSfx(const BuildRequest& request, std::string* error, std::vector<std::string>* notes);

// The resource directory and trailer that end a program whose archive
// resource starts at `resourceStart` and holds `resourceSize` bytes, the
// last three of them `last` (a signature could begin there). Other ZIP
// readers search back from the end of the file for the end record: should
// the tail's numbers hold its signature, `slack` zero bytes after the ZIP,
// inside the resource where the extractor never looks, change them. False
// with `error` when no slack of up to 64 bytes does. A `license` resource
// lies in front of the archive resource (its bytes are never after the ZIP).
bool ProgramTail(std::uint64_t stubSize, std::uint64_t resourceStart, std::uint64_t resourceSize,
                 const std::uint8_t last[3], std::size_t alignment, std::size_t* slack,
                 std::vector<unsigned char>* tail, std::string* error, const ResourceEntry* license = nullptr);

// An archive opened for a look: a built program file or a plain ZIP.
struct OpenedArchive {
    int fd = -1;
    std::uint64_t fileSize = 0;
    bool isSfx = false;
    std::uint64_t resourceOffset = 0, resourceSize = 0;
    SfxHeader header{};
    std::string command;
    bool haveCheck = false;
    PasswordCheckBlock check{};
    ZipView zip;

    OpenedArchive() = default;
    OpenedArchive(const OpenedArchive&) = delete;
    OpenedArchive& operator=(const OpenedArchive&) = delete;
    ~OpenedArchive();
};

// Opens and checks it. False with `error` when it is neither, or breaks a rule.
bool OpenForInspection(const std::string& path, OpenedArchive* archive, std::string* error);

// The sum the header's totalCompressed must hold for this ZIP.
std::uint32_t TotalCompressedOf(const ZipView& zip);
