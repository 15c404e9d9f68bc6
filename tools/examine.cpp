/*
 * Reports on an archive, or copies out the ZIP inside it, working from the OpenedArchive that
 * OpenForInspection fills. Listing, testing and extraction each open the path afresh and share no
 * state. Listing prints what the headers say without decoding an entry. Testing compares the
 * self-extracting header with the ZIP actually found, then runs TestEntry on the entries, counting
 * problems instead of stopping at the first. Extraction streams the ZIP's bytes through a
 * temporary file, so the output path changes only when the copy is complete.
 */
#include "tools/examine.h"

#include <cstring>
#include <vector>

#include "tools/file_io.h"
#include "tools/sfx_builder.h"
#include "format/shown_text.h"
#include "format/zip_rules.h"

namespace {

// Each name is added with a space before it, and the overwrite mode is added whatever the flags
// are, so the string is never empty and substr(1) can drop the first space. With only OPT_CONFIRM
// set and mode 0 the result is "confirm overwrite=ask". The mode indexes kOverwrite directly, so
// the table must have a name for every value the mask lets through.
std::string OptionsText(std::uint16_t options) {
    static const char* const kOverwrite[] = {"ask", "replace", "never", "in-place"};
    std::string s;
    if (options & OPT_CONFIRM) s += " confirm";
    if (options & OPT_ASK_TARGET_DIR) s += " ask-dir";
    if (options & OPT_PASSWORD) s += " password";
    if (options & OPT_ANNOUNCE) s += " announce";
    if (options & OPT_PREFIX_COMMAND) s += " run-in-target";
    if (options & OPT_TEMP_RUN) s += " temp";
    if (options & OPT_LICENSE) s += " license";
    s += std::string(" overwrite=") + kOverwrite[(options & OPT_OVERWRITE_MASK) >> OVERWRITE_SHIFT];
    return s.substr(1);
}

// Unpacks the DOS fields: seven bits of years since 1980, four of month and five of day; then five
// of hour and six of minute, with the seconds left out. Date 0x5A21 and time 0x6BC0 give
// "2025-01-01 13:30". Nothing is range-checked, so a zero date shows as 1980-00-00.
std::string DateText(std::uint16_t date, std::uint16_t time) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u", 1980u + (date >> 9), (date >> 5) & 15u, date & 31u,
                  time >> 11, (time >> 5) & 63u);
    return buf;
}

// An entry's name on one line of its own: a line break in it is marked, as
// every other control character of the archive's is (format/shown_text.h).
std::string ShownName(std::string name) {
    for (char& c : name)
        if (c == '\n' || c == '\r') c = '\x7f';
    return ShownText(name);
}

}  // namespace

// The first encrypted entry decides, and later ones are not looked at. If it is an AES entry, its
// own verifier answers; if it uses another cipher, or nothing is encrypted, the loop ends and the
// check block answers. That block is built from a.check, so TestArchive calls this only when
// haveCheck is set.
bool PasswordPassesPrompt(const OpenedArchive& a, const std::string& password) {
    for (const ZipEntryInfo& e : a.zip.entries) {
        if (!e.Encrypted()) continue;
        if (e.Aes()) return PasswordOpensEntry(a.zip, e, password);
        break;
    }
    std::uint8_t block[PASSWORD_CHECK_SIZE];
    WritePasswordCheckBlock(a.check, block);
    return PasswordPassesCheckBlock(block, password.data(), password.size());
}

int ListArchive(const std::string& path, std::FILE* out, std::string* error) {
    OpenedArchive a;
    if (!OpenForInspection(path, &a, error)) return kExitBadData;
    std::fprintf(out, "Archive: %s\n", path.c_str());
    if (a.isSfx) {
        std::fprintf(out, "Self-extracting: stub of %llu bytes, archive resource of %llu bytes\n",
                     static_cast<unsigned long long>(a.resourceOffset),
                     static_cast<unsigned long long>(a.resourceSize));
        std::fprintf(out, "Options: %s\n", OptionsText(a.header.options).c_str());
        std::fprintf(out, "Command: %s\n", a.command.empty() ? "(none)" : ShownText(a.command).c_str());
    } else {
        std::fprintf(out, "Plain ZIP archive\n");
    }
    std::fprintf(out, "Description: %s\n", a.zip.comment.empty() ? "(none)" : ShownText(a.zip.comment).c_str());
    std::fprintf(out, "    Length    Method      Size  Ratio  Date       Time   Name\n");
    std::fprintf(out, "----------  -------- ---------- -----  ---------- -----  ----\n");
    unsigned long long length = 0, size = 0;
    for (const ZipEntryInfo& e : a.zip.entries) {
        const CentralFileHeader& h = e.header;
        // The share saved, in whole percent: 250 bytes from 1000 give 100 - 25 = 75. Data that
        // grew, say 1100 from 1000, gives 110, which is capped at 100 so that the unsigned
        // subtraction ends at 0 and does not wrap. The product is taken in 64 bits because a
        // 32-bit size times 100 can overflow, and an empty entry skips the division.
        unsigned ratio =
            h.uncompressedSize
                ? static_cast<unsigned>(
                      100 - std::min<std::uint64_t>(100, std::uint64_t(h.compressedSize) * 100 / h.uncompressedSize))
                : 0;
        std::string cipher = CipherName(e);
        if (e.Aes()) cipher = "encrypted, " + cipher;
        // The strings whose c_str() is passed here are temporaries that live until the end of the
        // full expression, so they must stay inside this call.
        std::fprintf(out, "%10u  %-8s %10u %4u%%  %s  %s%s\n", h.uncompressedSize, MethodName(e), h.compressedSize,
                     ratio, DateText(h.dosDate, h.dosTime).c_str(), ShownName(e.name).c_str(),
                     cipher.empty() ? "" : ("  (" + cipher + ")").c_str());
        // The totals are wider than the 32-bit sizes of the entries, whose sum may pass 4 GiB.
        length += h.uncompressedSize;
        size += h.compressedSize;
    }
    std::fprintf(out, "----------           ----------                           ----\n");
    std::fprintf(out, "%10llu           %10llu                           %zu entr%s\n", length, size,
                 a.zip.entries.size(), a.zip.entries.size() == 1 ? "y" : "ies");
    return kExitOk;
}

// An archive that cannot be opened also answers false and its error is dropped: the caller then
// goes on to TestArchive, which opens it again and reports the reason.
bool ArchiveNeedsPassword(const std::string& path) {
    OpenedArchive a;
    std::string error;
    if (!OpenForInspection(path, &a, &error)) return false;
    if (a.haveCheck) return true;
    for (const ZipEntryInfo& e : a.zip.entries)
        if (e.Encrypted()) return true;
    return false;
}

int TestArchive(const std::string& path, const std::string& password, bool havePassword, std::FILE* out,
                std::string* error) {
    OpenedArchive a;
    if (!OpenForInspection(path, &a, error)) return kExitBadData;
    int failures = 0;
    // Prints one problem and counts it. Testing goes on afterwards, so one run shows all the
    // problems it can find, and the count decides the exit status.
    auto problem = [&](const std::string& text) {
        std::fprintf(out, "%s\n", ShownText(text).c_str());
        ++failures;
    };
    if (a.isSfx) {
        // The header counts from the start of the archive resource, while zip.base is a position
        // in the file. A resource at 50000 with its ZIP at 50200 must therefore have zipDataOffset
        // 200.
        std::uint64_t zipBase = a.zip.base - a.resourceOffset;
        if (a.header.zipDataOffset != zipBase) problem("header: zipDataOffset is not the ZIP's place");
        if (a.header.zipDataLength != a.zip.Length()) problem("header: zipDataLength is not the ZIP's length");
        if (a.header.totalCompressed != TotalCompressedOf(a.zip))
            problem("header: totalCompressed is not the sum of the compressed sizes");
        if (a.haveCheck && havePassword && !PasswordPassesPrompt(a, password))
            problem("the password does not pass the archive's check (its check block, or its first AES entry's "
                    "verifier)");
    }
    for (const ZipEntryInfo& e : a.zip.entries) {
        std::string why;
        // An encrypted entry that cannot be tried counts as a problem, so a run without a password
        // does not report success for data it never decoded.
        if (e.Encrypted() && !havePassword) {
            problem("    testing: " + ShownName(e.name) + "  encrypted, no password given");
            continue;
        }
        if (TestEntry(a.zip, e, password, &why))
            std::fprintf(out, "    testing: %-40s OK\n", ShownName(e.name).c_str());
        else
            problem("    testing: " + ShownName(e.name) + "  " + why);
    }
    if (failures) {
        *error = path + ": " + std::to_string(failures) + " problem" + (failures == 1 ? "" : "s") + " found";
        return kExitBadData;
    }
    std::fprintf(out, "No errors detected in %s (%zu entr%s).\n", path.c_str(), a.zip.entries.size(),
                 a.zip.entries.size() == 1 ? "y" : "ies");
    return kExitOk;
}

// The order matters: the temporary file must exist before OutFile takes its descriptor, and Commit
// comes last. Any earlier return leaves the file uncommitted, and the destructor of `temp` removes
// it.
int ExtractZip(const std::string& path, const std::string& outputPath, std::string* error) {
    OpenedArchive a;
    if (!OpenForInspection(path, &a, error)) return kExitBadData;
    TempOutput temp(outputPath);
    if (!temp.Create(error)) return kExitBadData;
    OutFile out(temp.Fd());
    std::vector<std::uint8_t> buf(1u << 20);
    std::uint32_t length = a.zip.Length();
    for (std::uint32_t off = 0; off < length;) {
        // Copies at most 1 MiB at a time: a ZIP of 2.5 MiB takes reads of 1, 1 and 0.5 MiB. An
        // empty one skips the loop.
        std::uint32_t n = std::min<std::uint32_t>(length - off, static_cast<std::uint32_t>(buf.size()));
        if (!a.zip.Read(off, buf.data(), n)) return Failed(error, "cannot read the ZIP", kExitBadData);
        if (!out.Write(buf.data(), n)) return Failed(error, out.Error(), kExitBadData);
        off += n;
    }
    // OutFile's destructor does not flush, and Commit closes the descriptor, so the buffered tail
    // has to be written here or it would be lost.
    if (!out.Flush()) return Failed(error, out.Error(), kExitBadData);
    if (!temp.Commit(false, error)) return kExitBadData;
    return kExitOk;
}
