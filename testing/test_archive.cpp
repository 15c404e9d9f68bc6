/*
 * Builds self-extractor resources in memory for tests, and gives them temporary directories and
 * whole-file reading and writing. The entry functions fill in descriptions, which BuildArchive
 * turns into local headers with data, a central directory and an end record, then puts the SFX
 * header, command and optional password check in front. Optional fields replace computed values
 * one by one, so a test can make a single field disagree with the rest. One random seed runs
 * through a whole build, so the order in which bytes are drawn from it decides the output.
 */
#include "testing/test_archive.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "format/sfx_layout.h"
#include "codec/encrypt.h"

namespace sfxtest {

namespace {

std::string Bytes(const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// A fixed generator, so that archives are the same from run to run.
std::uint8_t NextRandom(std::uint32_t* seed) {
    *seed = *seed * 1103515245u + 12345u;
    // Takes bits 16 to 23, since the low bits of such a generator repeat with short periods.
    return static_cast<std::uint8_t>(*seed >> 16);
}

// The encryption header followed by the encrypted data.
std::string Encrypt(const std::string& password, std::uint8_t checkByte, const std::string& data, std::uint32_t* seed) {
    std::uint8_t header[ENCRYPTION_HEADER_SIZE];
    for (int i = 0; i < ENCRYPTION_HEADER_SIZE - 1; ++i) header[i] = NextRandom(seed);
    // The last header byte is the one a reader compares after decrypting to detect a wrong
    // password.
    header[ENCRYPTION_HEADER_SIZE - 1] = checkByte;
    // The key state carries over from the header to the data, so CryptMakeHeader must run before
    // CryptEncrypt.
    CryptKeyState keys;
    CryptMakeHeader(&keys, static_cast<std::uint16_t>(password.size()),
                    reinterpret_cast<const std::uint8_t*>(password.data()), header);
    std::string out = Bytes(header, ENCRYPTION_HEADER_SIZE) + data;
    // Only the part after the header is encrypted here. With empty data the index points at the
    // string's terminator and the length is 0, which the password check in BuildArchive relies on.
    CryptEncrypt(&keys, static_cast<std::uint32_t>(data.size()),
                 reinterpret_cast<std::uint8_t*>(&out[ENCRYPTION_HEADER_SIZE]));
    return out;
}

}  // namespace

TestEntry FileEntry(const std::string& name, const std::string& data, std::uint16_t method) {
    TestEntry e;
    e.name = name;
    e.data = data;
    e.method = method;
    return e;
}

TestEntry ProgramEntry(const std::string& name, const std::string& data) {
    TestEntry e = FileEntry(name, data);
    e.versionMadeBy = 3 << 8 | 20;  // made on Unix
    // The upper half holds the Unix mode, a regular file with permissions 0755, and the lower half
    // the DOS archive attribute, giving 0x81ED0020.
    e.externalAttributes = 0100755u << 16 | 0x20u;
    return e;
}

TestEntry EncryptedEntry(const std::string& name, const std::string& data, const std::string& password,
                         std::uint16_t method) {
    TestEntry e = FileEntry(name, data, method);
    // A password that isn't empty is what makes BuildArchive encrypt the entry; an empty one
    // leaves it plain.
    e.password = password;
    return e;
}

TestEntry DirectoryEntry(const std::string& name) {
    TestEntry e = FileEntry(name, std::string(), 0);
    // The DOS directory attribute. The name is taken as given, so a trailing slash is up to the
    // caller.
    e.externalAttributes = 0x10;
    return e;
}

std::uint32_t Crc32Of(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string RawDeflate(const std::string& data, int level) {
    z_stream s{};
    // Negative window bits give raw deflate data without the zlib header and checksum, as ZIP
    // entries hold it.
    if (deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
    // Room for the worst case, so the single deflate call with Z_FINISH can complete without a
    // loop.
    std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(&out[0]);
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Lays the archive out from front to back, noting each offset just before the part it points to is
// appended. Offsets inside the ZIP part count from its own start, not from the start of the
// resource.
BuiltArchive BuildArchive(const TestArchive& archive) {
    BuiltArchive built;
    std::uint32_t seed = 0x5F3759DFu;
    std::string central;
    std::uint32_t sumCompressed = 0;

    for (const TestEntry& e : archive.entries) {
        const std::uint32_t crc = Crc32Of(e.data);
        const bool encrypted = !e.password.empty();
        // Only method 8 compresses; with another method number the data goes in unchanged under
        // that number, which allows entries of unsupported methods.
        std::string stored = e.method == 8 ? RawDeflate(e.data, e.level) : e.data;
        if (encrypted) {
            // The check byte is the top byte of the CRC, so 0x12345678 gives 0x12. Encryption
            // comes after compression, as the ZIP format requires.
            std::uint8_t check = e.checkByteOverride ? *e.checkByteOverride : static_cast<std::uint8_t>(crc >> 24);
            stored = Encrypt(e.password, check, stored, &seed);
        }
        // Replaces the finished bytes, after compression and encryption. The sizes follow the
        // replacement, but the CRC and the encrypted flag still describe the original entry.
        if (e.storedBytes) stored = *e.storedBytes;
        const std::uint32_t storedSize = static_cast<std::uint32_t>(stored.size());
        const std::uint16_t flags = static_cast<std::uint16_t>(e.flags | (encrypted ? 1 : 0));
        const std::uint32_t localOffset = static_cast<std::uint32_t>(built.zip.size());
        const std::string& localName = e.localName.empty() ? e.name : e.localName;

        LocalFileHeader lh{};
        lh.signature = e.localSignature ? *e.localSignature : LOCAL_SIGNATURE;
        lh.versionNeeded = e.versionNeeded;
        lh.flags = flags;
        lh.method = e.method;
        lh.dosTime = e.dosTime;
        lh.dosDate = e.dosDate;
        lh.crc32 = e.crcOverride ? *e.crcOverride : crc;
        // The size overrides are not applied here, only in the central header, so a test can make
        // the two disagree; crcOverride goes into both.
        lh.compressedSize = storedSize;
        lh.uncompressedSize = static_cast<std::uint32_t>(e.data.size());
        lh.nameLength = static_cast<std::uint16_t>(localName.size());
        lh.extraLength = static_cast<std::uint16_t>(e.localExtra.size());
        std::uint8_t lb[LOCAL_HEADER_SIZE];
        WriteLocalHeader(lh, lb);
        built.zip += Bytes(lb, sizeof lb) + localName + e.localExtra + stored;

        CentralFileHeader ch{};
        ch.signature = e.centralSignature ? *e.centralSignature : CENTRAL_SIGNATURE;
        ch.versionMadeBy = e.versionMadeBy;
        ch.versionNeeded = e.versionNeeded;
        ch.flags = flags;
        ch.method = e.method;
        ch.dosTime = e.dosTime;
        ch.dosDate = e.dosDate;
        ch.crc32 = e.crcOverride ? *e.crcOverride : crc;
        ch.compressedSize = e.compressedSizeOverride ? *e.compressedSizeOverride : storedSize;
        ch.uncompressedSize =
            e.uncompressedSizeOverride ? *e.uncompressedSizeOverride : static_cast<std::uint32_t>(e.data.size());
        ch.nameLength = e.nameLengthOverride ? *e.nameLengthOverride : static_cast<std::uint16_t>(e.name.size());
        ch.extraLength = static_cast<std::uint16_t>(e.extra.size());
        ch.commentLength =
            e.commentLengthOverride ? *e.commentLengthOverride : static_cast<std::uint16_t>(e.comment.size());
        ch.externalAttributes = e.externalAttributes;
        ch.localHeaderOffset = e.localOffsetOverride ? *e.localOffsetOverride : localOffset;
        std::uint8_t cb[CENTRAL_HEADER_SIZE];
        WriteCentralHeader(ch, cb);
        // Collected separately because the central directory must follow the last entry's data.
        central += Bytes(cb, sizeof cb) + e.name + e.extra + e.comment;

        built.localOffsets.push_back(localOffset);
        built.crcs.push_back(crc);
        built.storedSizes.push_back(storedSize);
        // Counts compressed data without the 12-byte encryption header: 5 stored bytes become 17
        // when encrypted and still add 5. An overridden central size is counted as overridden.
        sumCompressed += ch.compressedSize - (encrypted ? 12u : 0u);
    }

    built.centralOffset = static_cast<std::uint32_t>(built.zip.size());
    // The extra bytes lie between the directory and the end record: they move the end record's
    // offset but are not part of centralSize.
    built.zip += central + archive.beforeEndRecord;

    EndOfCentralDirRecord er{};
    er.signature = archive.endSignature ? *archive.endSignature : 0x06054B50u;
    const std::uint16_t count = static_cast<std::uint16_t>(archive.entries.size());
    er.diskEntries = archive.diskEntries ? *archive.diskEntries : count;
    er.totalEntries = archive.totalEntries ? *archive.totalEntries : count;
    er.centralSize = archive.centralSize ? *archive.centralSize : static_cast<std::uint32_t>(central.size());
    er.centralOffset = archive.centralOffset ? *archive.centralOffset : built.centralOffset;
    er.commentLength = archive.archiveCommentLength ? *archive.archiveCommentLength
                                                    : static_cast<std::uint16_t>(archive.comment.size());
    std::uint8_t eb[END_RECORD_SIZE];
    WriteEndRecord(er, eb);
    const std::uint32_t endAt = static_cast<std::uint32_t>(built.zip.size());
    built.zip += Bytes(eb, sizeof eb) + archive.comment;

    // The front matter.
    std::string check;
    if (archive.options & OPT_PASSWORD) {
        if (archive.checkBlock) {
            check = *archive.checkBlock;
        } else {
            // Drawn before the header's random bytes; swapping the two would change the archive's
            // contents.
            const std::uint8_t checkByte = NextRandom(&seed);
            std::string header = Encrypt(archive.password, checkByte, std::string(), &seed);
            // The check byte follows its encrypted copy in plain form, so a password can be tested
            // without touching an entry.
            check = header + static_cast<char>(checkByte);
        }
    }
    SfxHeader h{};
    const std::string sig = archive.signature ? *archive.signature : std::string(SFX_SIGNATURE_TEXT);
    // A shorter signature is filled with zeros and a longer one cut to four bytes.
    for (int i = 0; i < 4; ++i)
        h.signature[i] = static_cast<std::uint8_t>(i < static_cast<int>(sig.size()) ? sig[i] : 0);
    // Computed from the real command and check block, so it stays the true start of the ZIP part
    // even when the header's offset or command length is overridden.
    built.zipBase = SfxFrontSize(static_cast<std::uint32_t>(archive.command.size()), !check.empty());
    h.zipDataOffset = archive.zipDataOffset ? *archive.zipDataOffset : static_cast<std::uint16_t>(built.zipBase);
    h.options = archive.options;
    h.zipDataLength = archive.zipDataLength ? *archive.zipDataLength : static_cast<std::uint32_t>(built.zip.size());
    // This and totalCompressed report what the header says, overrides included, whereas
    // centralOffset reports the real position.
    built.endRecordOffset = archive.endRecordOffset ? *archive.endRecordOffset : endAt;
    h.endRecordOffset = built.endRecordOffset;
    built.totalCompressed = archive.totalCompressed ? *archive.totalCompressed : sumCompressed;
    h.totalCompressed = built.totalCompressed;
    h.commandLength =
        archive.commandLength ? *archive.commandLength : static_cast<std::uint8_t>(archive.command.size());
    std::uint8_t hb[SFX_HEADER_SIZE];
    WriteSfxHeader(h, hb);

    built.resource = Bytes(hb, sizeof hb) + archive.command + check + built.zip;
    // Pads to a multiple of 16: 50 bytes get 14 more, and 48 get none because of the outer
    // remainder. The tail is added after the padding.
    std::size_t pad = archive.trailingBytes ? *archive.trailingBytes : (16 - built.resource.size() % 16) % 16;
    built.resource.append(pad, '\0');
    built.resource += archive.resourceTail;
    return built;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sfxtest-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place. If it fails, path_ stays empty
    // and the destructor removes nothing.
    if (char* made = mkdtemp(pattern.data())) path_ = made;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Read-only files and directories inside must not stop the removal.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Rights are added before the iterator steps on, so a directory can be opened by the time
        // it is entered. Errors go to ec, as a destructor must not throw, and removal is tried
        // even after the walk stops early.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    }
    std::filesystem::remove_all(path_, ec);
}

bool ReadHostFile(const std::string& path, std::string* content) {
    std::ifstream in(path, std::ios::binary);
    // When the file cannot be opened, the caller's content is left as it was.
    if (!in) return false;
    content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteHostFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

}  // namespace sfxtest
