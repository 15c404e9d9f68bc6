#include "tools/sfx_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "codec/crypt.h"
#include "codec/encrypt.h"
#include "format/entry_decoder.h"
#include "format/license_text.h"
#include "format/pe_certificates.h"
#include "format/resource_file.h"
#include "tools/file_io.h"
#include "tools/progress.h"
#include "tools/random_source.h"
#include "tools/run_program.h"
#include "format/zip_end.h"
#include "format/zip_rules.h"
#include "tools/zip_writer.h"

namespace {

// The suffix must be given in lower case, since the folding is done on s alone: "A.ZIP" ends with
// ".zip", but nothing ends with ".ZIP".
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char a = s[s.size() - suffix.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != suffix[i]) return false;
    }
    return true;
}

// Closes its descriptor on each way out of the scope. A copy would close the same descriptor a
// second time, so it is handed on by pointer or reference.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// A given ZIP, checked.
struct CarriedZip {
    Fd file;
    ZipView zip;
    bool aesFirst = false;  // its first encrypted entry is an AES one
};

int OpenCarriedZip(const BuildRequest& r, CarriedZip* carried, std::string* error) {
    const std::string& path = r.sources[0];
    carried->file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (carried->file.fd < 0) return Failed(error, ErrnoText("cannot open '" + path + "'"), kExitBadData);
    struct stat st;
    if (fstat(carried->file.fd, &st) != 0) return Failed(error, ErrnoText("cannot read '" + path + "'"), kExitBadData);
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    std::uint32_t endOffset = 0;
    std::string why;
    if (!FindEndRecord(carried->file.fd, 0, size, &endOffset, &why) ||
        !OpenZip(carried->file.fd, 0, size, endOffset, &carried->zip, &why, true) ||
        !NoEndRecordFollows(carried->zip, size, &why))
        return Failed(error, path + ": " + why, kExitBadData);
    if (carried->zip.Length() != size)
        return Failed(
            error,
            path + ": " + std::to_string(size - carried->zip.Length()) + " bytes follow the end record and comment",
            kExitBadData);
    const ZipEntryInfo* first = nullptr;
    for (const ZipEntryInfo& e : carried->zip.entries) {
        if (!e.Encrypted()) continue;
        if (r.password.empty())
            return Failed(error,
                          path + ": " + Quoted(e.name) +
                              " is encrypted: give its password (--password, --password-file F or --password-stdin)",
                          kExitUsage);
        if (!PasswordOpensEntry(carried->zip, e, r.password))
            return Failed(error, path + ": " + Quoted(e.name) + ": the password does not open it", kExitBadData);
        if (!first) {
            first = &e;
            carried->aesFirst = e.Aes();
        }
    }
    if (!r.password.empty() && !first)
        return Failed(error, path + ": holds no encrypted entry; leave out the password", kExitUsage);
    // Every entry must decode to its declared size and CRC, as the
    // extractor will check them.
    for (const ZipEntryInfo& e : carried->zip.entries) {
        if (!TestEntry(carried->zip, e, r.password, &why))
            return Failed(error, path + ": " + Quoted(e.name) + ": " + why, kExitBadData);
    }
    return kExitOk;
}

// Copies the carried ZIP's bytes to the output.
bool CopyZip(const CarriedZip& carried, OutFile* out, bool progress, std::string* error) {
    std::uint32_t length = carried.zip.Length();
    ProgressBar bar("mksfx: writing", length, progress);
    std::vector<std::uint8_t> buf(1u << 20);
    for (std::uint32_t off = 0; off < length;) {
        // Steps of at most 1 MiB, the last one taking what is left: 2.5 MiB goes as 1, 1 and 0.5
        // MiB. The offset advances by what was written, so the loop ends exactly at length.
        std::uint32_t n = std::min<std::uint32_t>(length - off, static_cast<std::uint32_t>(buf.size()));
        if (!carried.zip.Read(off, buf.data(), n)) return Fail(error, "cannot read the ZIP");
        if (!out->Write(buf.data(), n)) return Fail(error, out->Error());
        off += n;
        bar.Advance(n);
    }
    return true;
}

// The check block of an archive whose first encrypted entry uses the
// traditional cipher (or that has none): a header of its own, never an
// entry's. A wrong password that passes its one check byte (one time in
// 256) still meets every encrypted entry's own check, independent of this
// one; a copy of the first entry's header would let each such password
// through to that entry, which would come out garbled.
bool MakeCheckBlock(const std::string& password, PasswordCheckBlock* block) {
    // The random bytes are kept apart from block->header because CryptMakeHeader works on that one
    // in place, while the check byte is the last byte as it was before.
    std::uint8_t plain[ENCRYPTION_HEADER_SIZE];
    if (!FillRandom(plain, ENCRYPTION_HEADER_SIZE)) return false;
    std::memcpy(block->header, plain, ENCRYPTION_HEADER_SIZE);
    CryptKeyState keys;
    CryptMakeHeader(&keys, static_cast<std::uint16_t>(password.size()),
                    reinterpret_cast<const std::uint8_t*>(password.data()), block->header);
    block->checkByte = plain[ENCRYPTION_HEADER_SIZE - 1];
    return true;
}

}  // namespace

bool ProgramTail(std::uint64_t stubSize, std::uint64_t resourceStart, std::uint64_t resourceSize,
                 const std::uint8_t last[3], std::size_t alignment, std::size_t* slack,
                 std::vector<unsigned char>* tail, std::string* error, const ResourceEntry* license) {
    for (std::size_t extra = 0; extra <= 64; ++extra) {
        std::vector<ResourceEntry> entries(1);
        entries[0].type = SFX_RESOURCE_TYPE;
        entries[0].name = SFX_RESOURCE_NAME;
        entries[0].offset = resourceStart;
        entries[0].size = resourceSize + extra;
        if (license) entries.insert(entries.begin(), *license);
        if (resourceStart + resourceSize + extra > 0xFFFFFFFFu) return Fail(error, "the program file would pass 4 GiB");
        if (!ResourceTail(stubSize, entries, tail, error, alignment)) return false;
        // The ZIP's last bytes, the slack, the tail: as the file will hold them.
        std::vector<std::uint8_t> after(last, last + 3);
        after.resize(3 + extra, 0);
        after.insert(after.end(), tail->begin(), tail->end());
        EndSignatureSearch search;
        if (search.Feed(after.data(), static_cast<std::uint32_t>(after.size())) == 0) {
            *slack = extra;
            return true;
        }
    }
    return Fail(error, "the resource directory would hold a ZIP end record's signature");
}

bool SourceIsZip(const std::vector<std::string>& sources) {
    // A folder named "x.zip", or a .zip given along with other sources, is not carried but goes
    // the way of ordinary input. As stat follows links, a link to a regular .zip file counts as
    // one.
    if (sources.size() != 1 || !EndsWithNoCase(sources[0], ".zip")) return false;
    struct stat st;
    return stat(sources[0].c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::uint32_t TotalCompressedOf(const ZipView& zip) {
    std::uint64_t total = 0;
    for (const ZipEntryInfo& e : zip.entries)
        total += e.header.compressedSize - EntryOverhead(e.form);
    // A divisor for the extractor's percentage: never 0.
    return total == 0 ? 1 : static_cast<std::uint32_t>(total);
}

namespace {

// What the build works from, gathered before the output is created.
struct BuildInputs {
    std::vector<std::uint8_t> stub;  // the extractor, without a certificate table or archive
    bool windows = false;            // a Windows program: its names are judged by Windows' rules
    bool carry = false;              // one .zip carried unchanged
    CarriedZip carried;
    std::vector<ZipInput> inputs;  // else the files and folders to zip

    // Gives CheckNames one list for both kinds of build, so its rules do not depend on where the
    // entries come from.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        if (carry) {
            for (const ZipEntryInfo& e : carried.zip.entries) names.push_back(e.name);
        } else {
            for (const ZipInput& in : inputs) names.push_back(in.name);
        }
        return names;
    }
};

// Where the archive resource went in the output, and its header.
struct WrittenResource {
    ResourceEntry license;    // size 0: none
    std::uint64_t start = 0;  // the resource's first byte in the file
    // WriteTail adds the slack to this later, so that by ReadBack it equals the size held in the
    // resource directory.
    std::uint64_t size = 0;   // through the ZIP (the slack and tail come after)
    std::size_t front = 0;    // header, command and check block
    SfxHeader header{};
};

// The request's own texts against the extractor's limits.
int CheckRequest(const BuildRequest& r, std::string* error) {
    if (r.description.size() > kMaxDescription)
        return Failed(error,
                      "the description is " + std::to_string(r.description.size()) + " bytes; at most " +
                          CountText(kMaxDescription) + " fit",
                      kExitBadData);
    if (r.description.find(std::string("PK\5\6", 4)) != std::string::npos)
        return Failed(error,
                      "the description holds the bytes of a ZIP end record's signature (PK\\5\\6), which other ZIP "
                      "readers would take for the archive's end",
                      kExitBadData);
    if (r.command.size() > kMaxCommand)
        return Failed(
            error,
            "the command is " + std::to_string(r.command.size()) + " bytes; at most " + CountText(kMaxCommand) + " fit",
            kExitBadData);
    if (r.password.size() > kMaxPassword)
        return Failed(error, "the password is longer than " + CountText(kMaxPassword) + " bytes", kExitUsage);
    if (r.haveLicense) {
        LicenseFault fault =
            CheckLicenseText(reinterpret_cast<const std::uint8_t*>(r.license.data()), r.license.size());
        if (fault != LICENSE_OK)
            return Failed(error,
                          "the licence " + Quoted(r.licenseFile) + " " + LicenseFaultText(fault) +
                              " (a licence is 1 to " + CountText(SFX_LICENSE_MAX_SIZE) +
                              " bytes of UTF-8 text)",
                          kExitBadData);
    }
    return kExitOk;
}

// The stub, with what a signed or an already built program carries after
// the image taken off.
int ReadStub(const BuildRequest& r, BuildInputs* in, std::string* error) {
    std::vector<std::uint8_t>& stub = in->stub;
    if (!ReadWholeFile(r.stubPath, &stub, error)) return kExitBadData;
    // A signed Windows stub's certificate table would not match the output.
    StripCertificateTable(stub);
    // When the stub is itself a built program, it is cut back to its bare extractor, or the old
    // archive would travel inside the new program. A stub without a directory stays whole. The
    // certificate table has to be gone by now, since in a signed program it lies behind the
    // resources.
    ResourceDirectory existing;
    if (ReadResourceDirectoryFromImage(stub.data(), stub.size(), &existing)) stub.resize(existing.stubSize);
    if (stub.empty()) return Failed(error, "the stub '" + r.stubPath + "' is empty", kExitBadData);
    // A Windows program (--windows, or a Windows stub).
    in->windows = r.windows || (stub.size() >= 2 && stub[0] == 'M' && stub[1] == 'Z');
    return kExitOk;
}

// The carried ZIP checked, or the files and folders collected.
int GatherSources(const BuildRequest& r, BuildInputs* in, std::string* error, std::vector<std::string>* notes) {
    in->carry = SourceIsZip(r.sources);
    if (!in->carry) {
        std::vector<std::string> warnings;
        // Warnings reach notes only if collecting succeeds; on failure the caller gets just the
        // error.
        if (!CollectInputs(r.sources, &in->inputs, &warnings, error)) return kExitBadData;
        for (const std::string& w : warnings) notes->push_back(w);
        return kExitOk;
    }
    // The flag is tested and not the text, so the refusal does not depend on the description
    // having any bytes.
    if (r.haveDescription)
        return Failed(error, "a carried .zip keeps its own comment as the description; leave out --description",
                      kExitUsage);
    int rc = OpenCarriedZip(r, &in->carried, error);
    if (rc != kExitOk) return rc;
    if (in->carried.zip.prefix)
        notes->push_back(r.sources[0] + ": " + std::to_string(in->carried.zip.prefix) +
                         " bytes in front of the entries were not counted in its offsets; carried with them "
                         "adjusted (as zip -A does)");
    return kExitOk;
}

// What the entries' names must allow: a Windows program carries only names
// Windows can hold (each one it cannot is named), and a command run in the
// target names an entry of the archive.
int CheckNames(const BuildRequest& r, const BuildInputs& in, std::string* error) {
    std::vector<std::string> names = in.Names();
    if (in.windows) {
        std::string refused;
        for (const std::string& name : names) {
            std::string rule = WindowsNameRuleBroken(name);
            if (!rule.empty()) refused += (refused.empty() ? "" : "; ") + Quoted(name) + ": " + rule;
        }
        if (!refused.empty()) return Failed(error, "names Windows cannot hold: " + refused, kExitBadData);
    }
    if (CommandRunsInTarget(r.options) && !r.command.empty()) {
        std::string program = ProgramEntryName(r.command);
        if (program.empty())
            return Failed(error,
                          "--run-in-target: the program of " + Quoted(r.command) +
                              " is not a plain entry name inside the archive (no '..', no absolute path, no drive)",
                          kExitBadData);
        std::string missing = MissingProgram(program, names);
        if (!missing.empty()) return Failed(error, missing, kExitUsage);
    }
    return kExitOk;
}

// The stub, then the archive resource: its front part held open while the
// ZIP is copied or written, then filled in with the ZIP's numbers.
int WriteResource(const BuildRequest& r, BuildInputs* in, OutFile* out, WrittenResource* written, std::string* error) {
    if (!out->Write(in->stub.data(), in->stub.size())) return Failed(error, out->Error(), kExitBadData);
    // The licence goes in front of the archive: no byte of it follows the ZIP.
    if (r.haveLicense) {
        written->license = {SFX_RESOURCE_TYPE, SFX_LICENSE_NAME, out->Position(), r.license.size()};
        if (!out->Write(reinterpret_cast<const std::uint8_t*>(r.license.data()), r.license.size()))
            return Failed(error, out->Error(), kExitBadData);
    }
    bool password = !r.password.empty();
    written->front = SfxFrontSize(static_cast<std::uint32_t>(r.command.size()), password);
    std::vector<std::uint8_t> frontBytes(written->front, 0);
    written->start = out->Position();
    if (!out->Write(frontBytes.data(), written->front)) return Failed(error, out->Error(), kExitBadData);

    SfxHeader& h = written->header;
    SetSfxSignature(&h);
    h.zipDataOffset = static_cast<std::uint16_t>(written->front);
    h.options = static_cast<std::uint16_t>(r.options | (password ? OPT_PASSWORD : 0) |
                                           (r.haveLicense ? OPT_LICENSE : 0));
    h.commandLength = static_cast<std::uint8_t>(r.command.size());
    // The extractor's prompt tests the password against the first encrypted
    // entry's verifier when that is an AES one: the check block then holds
    // nothing (zeros).
    bool aesFirst = false;
    if (in->carry) {
        if (!CopyZip(in->carried, out, r.progress, error)) return kExitBadData;
        h.zipDataLength = in->carried.zip.Length();
        h.endRecordOffset = in->carried.zip.endOffset;
        h.totalCompressed = TotalCompressedOf(in->carried.zip);
        aesFirst = in->carried.aesFirst;
    } else {
        ZipSettings settings;
        settings.level = r.level;
        settings.password = r.password;
        settings.zipCrypto = r.zipCrypto;
        settings.comment = r.description;
        settings.progress = r.progress;
        ZipSummary summary;
        if (!WriteZip(out, in->inputs, settings, &summary, error)) return kExitBadData;
        std::vector<ZipInput>().swap(in->inputs);  // the read-back needs room of its own
        h.zipDataLength = summary.zipLength;
        h.endRecordOffset = summary.endRecordOffset;
        std::uint64_t total = summary.compressedTotal - summary.overheadTotal;
        h.totalCompressed = total == 0 ? 1 : static_cast<std::uint32_t>(total);
        aesFirst = summary.aesFirst;
    }
    PasswordCheckBlock check{};
    if (password && !aesFirst && !MakeCheckBlock(r.password, &check))
        return Failed(error, "the system gave no random bytes", kExitBadData);

    WriteSfxHeader(h, frontBytes.data());
    std::memcpy(frontBytes.data() + SFX_HEADER_SIZE, r.command.data(), r.command.size());
    if (password) WritePasswordCheckBlock(check, frontBytes.data() + SFX_HEADER_SIZE + r.command.size());
    if (!out->WriteAt(written->start, frontBytes.data(), written->front))
        return Failed(error, out->Error(), kExitBadData);
    written->size = out->Position() - written->start;
    return kExitOk;
}

// The directory and trailer, by the resource format's own writer. They
// depend only on the resource's place and size, not on its bytes.
int WriteTail(const BuildInputs& in, int fd, OutFile* out, WrittenResource* written, std::string* error) {
    if (out->Position() > 0xFFFFFFFFu) return Failed(error, "the program file would pass 4 GiB", kExitBadData);
    std::uint8_t last[3];
    if (!out->Flush() || !ReadAt(fd, out->Position() - 3, last, 3))
        return Failed(error, out->Error().empty() ? "cannot read the output back" : out->Error(), kExitBadData);
    std::vector<unsigned char> tail;
    std::size_t slack = 0;
    // A Windows program ends aligned, ready for signing.
    std::size_t alignment = IsPeImage(in.stub) ? kCertificateAlignment : 1;
    if (!ProgramTail(in.stub.size(), written->start, written->size, last, alignment, &slack, &tail, error,
                     written->license.size ? &written->license : nullptr))
        return kExitBadData;
    std::vector<std::uint8_t> zeros(slack, 0);
    written->size += slack;
    if (!out->Write(zeros.data(), zeros.size()) || !out->Write(tail.data(), tail.size()) || !out->Flush())
        return Failed(error, out->Error(), kExitBadData);
    return kExitOk;
}

// Reads back what was written, as the extractor and other ZIP readers will
// find it.
int ReadBack(const BuildInputs& in, int fd, std::uint64_t fileSize, const WrittenResource& written,
             std::string* error) {
    ResourceDirectory dir;
    const ResourceEntry* entry = nullptr;
    if (!ReadResourceDirectoryOfFile(fd, &dir) ||
        !(entry = FindResourceEntry(dir, SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME)) || entry->offset != written.start ||
        entry->size != written.size)
        return Failed(error, "the written file does not read back", kExitBadData);
    const ResourceEntry* license = FindResourceEntry(dir, SFX_RESOURCE_TYPE, SFX_LICENSE_NAME);
    if ((license == nullptr) != (written.license.size == 0) ||
        (license && (license->offset != written.license.offset || license->size != written.license.size)))
        return Failed(error, "the written licence does not read back", kExitBadData);
    ZipView zip;
    std::string why;
    if (!OpenZip(fd, written.start + written.front, written.size - written.front, written.header.endRecordOffset, &zip,
                 &why))
        return Failed(error, "the written archive does not read back: " + why, kExitBadData);
    // On Windows names that differ only in case meet.
    if (in.windows && !NoNamesMeet(zip, true, error)) return kExitBadData;
    // The end record's own numbers and the description are the archive's.
    if (!NoEndRecordFollows(zip, fileSize, &why))
        return Failed(
            error,
            "cannot build it: " + why + " (the end record's numbers or the description hold its signature, PK\\5\\6)",
            kExitBadData);
    return kExitOk;
}

}  // namespace

// Everything is checked before the output is created; the output is
// renamed into place only once it reads back.
int BuildSfx(const BuildRequest& r, std::string* error, std::vector<std::string>* notes) {
    // Each step runs only if those before it succeeded. CheckNames has to be last, as it needs the
    // windows flag from ReadStub and the names from GatherSources.
    BuildInputs in;
    int rc = CheckRequest(r, error);
    if (rc == kExitOk) rc = ReadStub(r, &in, error);
    if (rc == kExitOk) rc = GatherSources(r, &in, error, notes);
    if (rc == kExitOk) rc = CheckNames(r, in, error);
    if (rc != kExitOk) return rc;

    TempOutput temp(r.outputPath);
    if (!temp.Create(error)) return kExitBadData;
    // Writing and reading back share temp's descriptor. Being declared after temp, out is
    // destroyed before it.
    OutFile out(temp.Fd());
    WrittenResource written;
    rc = WriteResource(r, &in, &out, &written, error);
    if (rc == kExitOk) rc = WriteTail(in, temp.Fd(), &out, &written, error);
    // After WriteTail's flush the position is the file's full size, which ReadBack needs for its
    // search behind the end record.
    if (rc == kExitOk) rc = ReadBack(in, temp.Fd(), out.Position(), written, error);
    if (rc != kExitOk) return rc;
    if (!temp.Commit(true, error)) return kExitBadData;
    return kExitOk;
}

// Also covers a failed OpenForInspection, which puts the descriptor in the struct as soon as it is
// opened.
OpenedArchive::~OpenedArchive() {
    if (fd >= 0) close(fd);
}

// Fills the struct step by step, so after a failure some fields may be set already; the return
// value decides whether they count.
bool OpenForInspection(const std::string& path, OpenedArchive* a, std::string* error) {
    a->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (a->fd < 0) return Fail(error, ErrnoText("cannot open '" + path + "'"));
    struct stat st;
    if (fstat(a->fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(error, "'" + path + "' is not a regular file");
    a->fileSize = static_cast<std::uint64_t>(st.st_size);
    ResourceDirectory dir;
    ResourceFault fault = RESOURCE_NONE;
    const ResourceEntry* entry = nullptr;
    // There are three ways on: an archive entry is found, a faulty directory is refused at once,
    // or there is no directory or no such entry in it. In the last case the file is tried as a
    // plain ZIP.
    if (ReadResourceDirectoryOfFile(a->fd, &dir, &fault))
        entry = FindResourceEntry(dir, SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME);
    else if (fault != RESOURCE_NONE)
        return Fail(error, path + ": " + ResourceFaultText(fault) + " (the extractor finds no archive in it)");
    std::string why;
    if (!entry) {
        // For a plain ZIP the view covers the whole file from byte 0, and the function returns
        // without touching isSfx, the header or the command.
        std::uint32_t endOffset = 0;
        if (!FindEndRecord(a->fd, 0, a->fileSize, &endOffset, &why) ||
            !OpenZip(a->fd, 0, a->fileSize, endOffset, &a->zip, &why))
            return Fail(error, path + ": neither a self-extracting archive nor a ZIP (" + why + ")");
        if (!NoEndRecordFollows(a->zip, a->fileSize, &why)) return Fail(error, path + ": " + why);
        return true;
    }
    a->isSfx = true;
    a->resourceOffset = entry->offset;
    a->resourceSize = entry->size;
    std::uint8_t bytes[SFX_FRONT_MAX_SIZE];
    // The fixed header is read alone, because it tells how long the command is and whether a check
    // block follows.
    if (entry->size < SFX_HEADER_SIZE || !ReadAt(a->fd, entry->offset, bytes, SFX_HEADER_SIZE))
        return Fail(error, path + ": the archive resource is cut short");
    ReadSfxHeader(bytes, &a->header);
    // Checked before any length or option from the header is used, so that foreign bytes are not
    // taken for sizes.
    if (!SfxSignatureValid(a->header)) return Fail(error, path + ": the archive resource has no valid signature");
    std::uint64_t pos = SFX_HEADER_SIZE;
    std::size_t more = SfxFrontSize(a->header) - SFX_HEADER_SIZE;
    // The second read lands right behind the header in the same buffer, so pos serves as an offset
    // both in bytes and in the resource.
    if (entry->size < pos + more || !ReadAt(a->fd, entry->offset + pos, bytes + pos, more))
        return Fail(error, path + ": the archive resource is cut short");
    // The length is passed because the command is stored without a closing zero; the next bytes
    // are the check block or the ZIP.
    a->command.assign(reinterpret_cast<const char*>(bytes + pos), a->header.commandLength);
    pos += a->header.commandLength;
    if (a->header.options & OPT_PASSWORD) {
        ReadPasswordCheckBlock(bytes + pos, &a->check);
        a->haveCheck = true;
        pos += PASSWORD_CHECK_SIZE;
    }
    // A Windows program's extractor takes names that differ only in case as one.
    std::uint8_t magic[2] = {0, 0};
    // A file whose first two bytes cannot be read counts as not being a Windows program.
    bool windows = ReadAt(a->fd, 0, magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
    // By now pos has passed the header, the command and any check block, so it marks the ZIP's
    // first byte. With a resource of 1000 bytes and pos at 40, the view gets 960.
    if (!OpenZip(a->fd, entry->offset + pos, entry->size - pos, a->header.endRecordOffset, &a->zip, &why, false,
                 windows) ||
        !NoEndRecordFollows(a->zip, a->fileSize, &why))
        return Fail(error, path + ": " + why);
    return true;
}
