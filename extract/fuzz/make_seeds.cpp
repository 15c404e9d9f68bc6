// Seeds for extract_fuzz: small sound archives of the test builder, every
// hand-made hostile archive of the tests, and the ZIP files given on the
// command line (made by real archivers) wrapped as archive resources.
//   extract_fuzz_seeds OUT_DIR [ZIP...]
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "format/le.h"
#include "format/sfx_layout.h"
#include "testing/hostile_archives.h"
#include "testing/test_archive.h"

namespace {

using sfxtest::DirectoryEntry;
using sfxtest::EncryptedEntry;
using sfxtest::FileEntry;
using sfxtest::TestArchive;

// Answers OK, No, Yes, Cancel, then the password; `mode` 1 lists the
// archive, 2 tests it (extract_fuzz.cpp).
std::string Front(const std::string& password, int mode = 0) {
    // The last byte packs two fields: the password length in bits 0 to 3 and the mode in bits 4
    // and 5, so "pw" with mode 2 gives 2 | 32 = 34. A password must stay within 15 bytes, or its
    // length would spill into the mode bits and the target would split the input elsewhere.
    std::string front = {0, 3, 2, 1, static_cast<char>(password.size() | (mode << 4))};
    return front + password;
}

// The same with a licence after the password; `accept` gives --accept.
std::string LicensedFront(const std::string& license, int mode, bool accept) {
    std::string front = {0, 3, 2, 1, static_cast<char>((mode << 4) | 0x40 | (accept ? 0x80 : 0))};
    front += static_cast<char>(license.size() & 0xFF);
    front += static_cast<char>(license.size() >> 8);
    return front + license;
}

bool Write(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only then.
    return std::fclose(f) == 0 && ok;
}

// A ZIP file as the resource carries it: header, then the ZIP unchanged.
bool Wrap(const std::string& zip, std::string* resource) {
    // Searched from the back, since the end record follows all entries and entry data may hold the
    // same four bytes.
    std::size_t at = zip.rfind(std::string("PK\x05\x06", 4));
    if (at == std::string::npos || zip.size() - at < END_RECORD_SIZE) return false;
    // The end record's offset counts from the first byte of the ZIP, not of the resource: readers
    // add the size of the front themselves.
    SfxHeader h{{'M', 'H', 'S', 'E'},
                SFX_HEADER_SIZE,
                0,
                static_cast<std::uint32_t>(zip.size()),
                static_cast<std::uint32_t>(at),
                static_cast<std::uint32_t>(zip.size()),
                0};
    std::uint8_t bytes[SFX_HEADER_SIZE];
    WriteSfxHeader(h, bytes);
    *resource = std::string(reinterpret_cast<const char*>(bytes), sizeof bytes) + zip;
    return true;
}

std::vector<TestArchive> SoundArchives() {
    std::vector<TestArchive> all;
    TestArchive plain;
    plain.entries = {FileEntry("README.TXT", "read me\r\n"), DirectoryEntry("DIR/"),
                     FileEntry("DIR/STORED.BIN", std::string(300, 's'), 0),
                     FileEntry("DIR/DEEP/TEXT.TXT", "some text, some text, some text")};
    plain.comment = "a description";
    all.push_back(plain);
    TestArchive asked = plain;
    asked.options = OPT_CONFIRM | OPT_ANNOUNCE | (OVERWRITE_ASK << OVERWRITE_SHIFT);
    asked.entries.push_back(FileEntry("README.TXT", "again, the same name"));
    all.push_back(asked);
    TestArchive secret;
    secret.options = OPT_PASSWORD;
    secret.password = "pw";
    secret.entries = {EncryptedEntry("A.TXT", "secret text", "pw"), EncryptedEntry("B.BIN", "stored", "pw", 0)};
    all.push_back(secret);
    TestArchive command;
    command.options = OPT_ANNOUNCE | OPT_PREFIX_COMMAND;
    command.command = "RUN.SH";
    command.entries = {FileEntry("RUN.SH", "#!/bin/sh\n")};
    all.push_back(command);
    // Run from a temporary folder, removed afterwards.
    TestArchive temporary = command;
    temporary.options = OPT_TEMP_RUN | OPT_PREFIX_COMMAND;
    temporary.entries.push_back(DirectoryEntry("SUB/"));
    temporary.entries.push_back(FileEntry("SUB/DATA.TXT", "data"));
    all.push_back(temporary);
    // Terminal sequences in a name, a comment and the description.
    TestArchive sequences;
    sequences.comment = "clear \x1b[2J title \x1b]0;pwned\x07 C1 \xC2\x9B" "2J";
    sequences.entries = {FileEntry("\x1b]0;pwned\x07.txt", "x"), FileEntry("caf\xC3\xA9\r\nline.txt", "y")};
    all.push_back(sequences);
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR [ZIP...]\n", argv[0]);
        return 1;
    }
    const std::string out = argv[1];
    int n = 0;
    auto seed = [&](const std::string& bytes) {
        char name[32];
        std::snprintf(name, sizeof name, "/seed%03d", n++);
        return Write(out + name, bytes);
    };
    for (const TestArchive& a : SoundArchives())
        for (int mode = 0; mode < 3; ++mode)
            if (!seed(Front(a.password, mode) + sfxtest::BuildArchive(a).resource)) return 1;
    // A licence, with terminal sequences in it, shown (and cancelled) or
    // accepted, listed and tested; and one that is no licence.
    {
        TestArchive licensed;
        licensed.options = OPT_LICENSE | OPT_CONFIRM;
        licensed.entries = {FileEntry("README.TXT", "read me\r\n")};
        const std::string resource = sfxtest::BuildArchive(licensed).resource;
        const std::string terms =
            "Terms \x1b]0;pwned\x07 of use.\r\nA long line that the text box has to wrap at its blanks, word by "
            "word, before it reaches the scroll bar at the right.\n\x1b[2J\n";
        for (int mode = 0; mode < 3; ++mode)
            for (bool accept : {false, true})
                if (!seed(LicensedFront(terms, mode, accept) + resource)) return 1;
        if (!seed(LicensedFront("Caf\xE9", 0, true) + resource)) return 1;
    }
    for (const sfxtest::HostileArchive& h : sfxtest::HostileArchives()) {
        if (!seed(Front("") + sfxtest::BuildArchive(h.archive).resource)) return 1;
        // The same faults in a run from a temporary folder.
        sfxtest::TestArchive temporary = h.archive;
        temporary.options = static_cast<std::uint16_t>(temporary.options | OPT_TEMP_RUN);
        if (!seed(Front("") + sfxtest::BuildArchive(temporary).resource)) return 1;
    }
    for (int i = 2; i < argc; ++i) {
        std::string zip, resource;
        std::FILE* f = std::fopen(argv[i], "rb");
        if (!f) return 1;
        char buf[65536];
        for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) zip.append(buf, got);
        std::fclose(f);
        if (!Wrap(zip, &resource) || !seed(Front("open sesame") + resource)) return 1;
    }
    std::printf("%d seeds\n", n);
    return 0;
}
