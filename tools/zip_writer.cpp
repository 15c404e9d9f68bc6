#include "tools/zip_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>

#include "codec/encrypt.h"
#include "format/aes_entry.h"
#include "format/entry_decoder.h"
#include "format/dos_time.h"
#include "format/entry_name.h"
#include "format/zip_rules.h"
#include "tools/aes_crypto.h"
#include "tools/compressor.h"
#include "tools/progress.h"
#include "tools/random_source.h"

namespace {

// mksfx writes AES-256 entries in the AE-2 form (no CRC-32: the code tells).
constexpr std::uint8_t kAesStrength = AES_STRENGTH_256;
constexpr std::size_t kAesFieldSize = 4 + AES_EXTRA_DATA_SIZE;

bool IsAscii(const std::string& s) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and would
    // pass as below 0x80.
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Reads an input from disk in pieces and gives each to `each`, which may
// change it and returns false (its error set) to stop. `crc` is the CRC-32
// of what was read.
bool ReadPieces(const ZipInput& in, std::uint32_t* crc, std::string* error,
                const std::function<bool(std::uint8_t*, std::uint32_t)>& each) {
    int fd = open(in.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = ErrnoText(Quoted(in.name) + ": cannot open");
        return false;
    }
    std::vector<std::uint8_t> buf(kPieceSize);
    uLong c = crc32(0, nullptr, 0);
    bool ok = true;
    for (std::uint64_t off = 0; off < in.size; off += kPieceSize) {
        // The last piece is cut to what remains of the size noted earlier. An input of size 0
        // skips the loop and gives CRC 0.
        std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPieceSize, in.size - off));
        ok = ReadAt(fd, off, buf.data(), n);
        if (!ok) break;
        // The CRC is taken before the callback runs, since StoreFromDisk encrypts the same buffer
        // in place and the ZIP needs the CRC of the plain bytes.
        c = crc32(c, buf.data(), n);
        if (!each(buf.data(), n)) {
            close(fd);
            return false;
        }
    }
    close(fd);
    if (!ok) *error = Quoted(in.name) + ": cannot read it whole (did it change while being zipped?)";
    *crc = static_cast<std::uint32_t>(c);
    return ok;
}

struct Writer {
    OutFile* out;
    const std::vector<ZipInput>& inputs;
    const ZipSettings& settings;
    ZipSummary* summary;
    std::string* error;
    std::uint64_t base;
    std::vector<CentralFileHeader> central;
    ProgressBar* bar;
    BearAes crypto;
    std::vector<std::uint16_t> aesMethods = {};  // each entry's method under AES (its field's)

    bool Fail(const std::string& text) {
        *error = text;
        return false;
    }

    // Returns false, so `Write(...) || Io()` is true on success and otherwise false with the
    // output's error copied.
    bool Io() { return Fail(out->Error()); }

    // Archive offsets count from base, so a ZIP appended behind other data still has its first
    // entry at 0.
    std::uint64_t Here() const { return out->Position() - base; }

    // The encryption header for an entry with this CRC; keys ready for its data.
    bool MakeHeader(std::uint32_t crc, std::uint8_t plain[ENCRYPTION_HEADER_SIZE], CryptKeyState* keys,
                    std::uint8_t header[ENCRYPTION_HEADER_SIZE]) {
        if (!FillRandom(plain, ENCRYPTION_HEADER_SIZE - 1)) return Fail("the system gave no random bytes");
        plain[ENCRYPTION_HEADER_SIZE - 1] = static_cast<std::uint8_t>(crc >> 24);  // the check byte
        std::memcpy(header, plain, ENCRYPTION_HEADER_SIZE);
        const std::string& pw = settings.password;
        CryptMakeHeader(keys, static_cast<std::uint16_t>(pw.size()), reinterpret_cast<const std::uint8_t*>(pw.data()),
                        header);
        return true;
    }

    // Stores a file raw from disk, after its encryption header when `keys`
    // or its salt and verifier when `aes`.
    bool StoreFromDisk(const ZipInput& in, CryptKeyState* keys, AesCipher* aes, std::uint32_t* crc) {
        return ReadPieces(in, crc, error, [&](std::uint8_t* bytes, std::uint32_t n) {
            if (keys) CryptEncrypt(keys, n, bytes);
            if (aes) AesEncrypt(aes, bytes, n);
            return out->Write(bytes, n) || Io();
        });
    }

    // An AES entry's front: a new salt, the keys made from it, the salt and
    // verifier written. The cipher is then ready for the data.
    bool StartAes(AesCipher* aes) {
        std::uint8_t front[AES_MAX_FRONT_SIZE];
        const std::size_t saltSize = AesSaltSize(kAesStrength);
        if (!FillRandom(front, saltSize)) return Fail("the system gave no random bytes");
        const std::string& pw = settings.password;
        if (StartAesEntry(aes, crypto.Primitives(), kAesStrength, pw.data(), pw.size(), front) != AES_OPENED)
            return Fail("the keys of an AES entry cannot be made");
        // The extractor's prompt tests the first entry's verifier: the
        // check block holds nothing.
        summary->aesFirst = true;
        return out->Write(front, AesFrontSize(kAesStrength)) || Io();
    }

    // An AES entry's end: its authentication code.
    bool FinishAes(AesCipher* aes) {
        std::uint8_t code[AES_CODE_SIZE];
        bool made = AesFinishCode(aes, code);
        CloseAesEntry(aes);
        if (!made) return Fail("the authentication code of an AES entry cannot be made");
        return out->Write(code, sizeof code) || Io();
    }

    // The central record's fields known before the data: name, time,
    // attributes, the entry's place.
    CentralFileHeader StartRecord(const ZipInput& in, bool encrypt) {
        CentralFileHeader h{};
        h.signature = CENTRAL_SIGNATURE;
        h.versionMadeBy = (3 << 8) | 20;                  // Unix, format 2.0
        h.flags = IsAscii(in.name) ? 0 : FLAG_UTF8_NAME;  // CollectInputs let only UTF-8 through
        if (encrypt) h.flags |= FLAG_ENCRYPTED;
        DosDateTime(in.mtime, &h.dosDate, &h.dosTime);
        h.nameLength = static_cast<std::uint16_t>(in.name.size());
        // A directory with mode 040755 gives 0x41ED0010: the Unix mode in the high half, the DOS
        // directory bit below. A file with mode 0100444 gives 0x81240001, read-only because its
        // owner may not write.
        std::uint8_t dosAttributes = (in.directory ? 0x10 : 0) | ((in.mode & S_IWUSR) ? 0 : 0x01);
        h.externalAttributes = ((in.mode & 0xFFFFu) << 16) | dosAttributes;
        // Must be taken before the local header's place is written, or the central record would
        // point past it.
        h.localHeaderOffset = static_cast<std::uint32_t>(Here());
        return h;
    }

    // What the data step leaves for the record.
    struct EntryData {
        std::uint32_t crc = 0;
        bool deflated = false;
        std::uint8_t plain[ENCRYPTION_HEADER_SIZE];  // the encryption header before encryption
        CryptKeyState keys{};
        AesCipher* aes = nullptr;  // an AES entry's cipher
    };

    // The compressor's pieces of input `i`, after the encryption header when
    // `encrypt` (the traditional cipher; its check byte is the CRC's high
    // byte: known before the data, from the one piece or from a read of the
    // file), or between an AES entry's front and code when `d->aes`.
    bool WritePieces(std::size_t i, Compressor& comp, bool encrypt, EntryData* d) {
        const ZipInput& in = inputs[i];
        std::size_t first = comp.FirstPiece(i);
        std::size_t count = comp.PieceCount(i);
        std::uint32_t expected = 0;
        if (d->aes && !StartAes(d->aes)) return false;
        if (encrypt) {
            if (count == 1) {
                Piece& p = comp.Wait(first);
                if (!p.error.empty()) return Fail(p.error);
                expected = p.crc;
            } else if (!ReadPieces(in, &expected, error, [](std::uint8_t*, std::uint32_t) { return true; })) {
                return false;
            }
            std::uint8_t header[ENCRYPTION_HEADER_SIZE];
            if (!MakeHeader(expected, d->plain, &d->keys, header)) return false;
            if (!out->Write(header, ENCRYPTION_HEADER_SIZE)) return Io();
        }
        uLong c = crc32(0, nullptr, 0);
        for (std::size_t k = first; k < first + count; ++k) {
            Piece& p = comp.Wait(k);
            if (!p.error.empty()) return Fail(p.error);
            c = crc32_combine(c, p.crc, p.length);
            d->deflated = !p.stored;
            if (encrypt) CryptEncrypt(&d->keys, static_cast<std::uint32_t>(p.data.size()), p.data.data());
            if (d->aes) AesEncrypt(d->aes, p.data.data(), p.data.size());
            if (!out->Write(p.data.data(), p.data.size())) return Io();
            bar->Advance(p.length);
            comp.Release(k);
        }
        d->crc = static_cast<std::uint32_t>(c);
        if (encrypt && d->crc != expected) return Fail(Quoted(in.name) + ": it changed while being zipped");
        return !d->aes || FinishAes(d->aes);
    }

    // Deflate did not shrink this large file: it is stored instead, from
    // `dataStart` on, under the same encryption header (`encrypt`, as for
    // WritePieces), or with a new AES front and code.
    bool StoreInstead(const ZipInput& in, std::uint64_t dataStart, bool encrypt, EntryData* d) {
        if (!out->Rewind(dataStart)) return Io();
        if (d->aes && !StartAes(d->aes)) return false;
        if (encrypt) {
            std::uint8_t header[ENCRYPTION_HEADER_SIZE];
            std::memcpy(header, d->plain, ENCRYPTION_HEADER_SIZE);
            const std::string& pw = settings.password;
            CryptMakeHeader(&d->keys, static_cast<std::uint16_t>(pw.size()),
                            reinterpret_cast<const std::uint8_t*>(pw.data()), header);
            if (!out->Write(header, ENCRYPTION_HEADER_SIZE)) return Io();
        }
        std::uint32_t again = 0;
        if (!StoreFromDisk(in, encrypt ? &d->keys : nullptr, d->aes, &again)) return false;
        if (d->aes && !FinishAes(d->aes)) return false;
        if (again != d->crc) return Fail(Quoted(in.name) + ": it changed while being zipped");
        d->deflated = false;
        return true;
    }

    // The local header, written over the zeros that held its place.
    bool PatchLocalHeader(const CentralFileHeader& h, std::uint64_t localPos) {
        LocalFileHeader l{};
        l.signature = LOCAL_SIGNATURE;
        l.versionNeeded = h.versionNeeded;
        l.flags = h.flags;
        l.method = h.method;
        l.dosTime = h.dosTime;
        l.dosDate = h.dosDate;
        l.crc32 = h.crc32;
        l.compressedSize = h.compressedSize;
        l.uncompressedSize = h.uncompressedSize;
        l.nameLength = h.nameLength;
        l.extraLength = h.extraLength;
        std::uint8_t local[LOCAL_HEADER_SIZE];
        WriteLocalHeader(l, local);
        return out->WriteAt(localPos, local, sizeof local) || Io();
    }

    // One entry: a place for its local header and its name, its data, then
    // its sizes in the local header and the central record.
    bool Entry(std::size_t i, Compressor& comp) {
        const ZipInput& in = inputs[i];
        if (Here() > 0xFFFFFFFFu) return Fail(Quoted(in.name) + ": the archive passes 4 GiB (ZIP64 is not supported)");
        bool encrypt = !settings.password.empty() && !in.directory;
        bool aes = encrypt && !settings.zipCrypto;
        CentralFileHeader h = StartRecord(in, encrypt);
        if (aes) h.extraLength = kAesFieldSize;

        std::uint64_t localPos = out->Position();
        std::uint8_t local[LOCAL_HEADER_SIZE + kAesFieldSize] = {};
        if (!out->Write(local, LOCAL_HEADER_SIZE) || !out->Write(in.name.data(), in.name.size()) ||
            !out->Write(local, h.extraLength))
            return Io();
        std::uint64_t dataStart = out->Position();

        EntryData d;
        AesCipher cipher{};
        if (aes) d.aes = &cipher;
        std::uint32_t overhead = aes ? static_cast<std::uint32_t>(AesOverhead(kAesStrength))
                                     : encrypt ? ENCRYPTION_HEADER_SIZE : 0;
        if (in.size > 0) {
            bool zipCrypto = encrypt && !aes;
            if (!WritePieces(i, comp, zipCrypto, &d)) return false;
            std::uint64_t packed = out->Position() - dataStart - overhead;
            if (d.deflated && packed >= in.size && !StoreInstead(in, dataStart, zipCrypto, &d)) return false;
        } else if (aes) {
            if (!StartAes(d.aes) || !FinishAes(d.aes)) return false;
        } else if (encrypt) {
            std::uint8_t header[ENCRYPTION_HEADER_SIZE];
            if (!MakeHeader(0, d.plain, &d.keys, header)) return false;
            if (!out->Write(header, ENCRYPTION_HEADER_SIZE)) return Io();
        }
        std::uint64_t compressed = out->Position() - dataStart;
        if (compressed > 0xFFFFFFFFu || Here() > 0xFFFFFFFFu)
            return Fail(Quoted(in.name) + ": the archive passes 4 GiB (ZIP64 is not supported)");
        h.method = d.deflated ? METHOD_DEFLATE : METHOD_STORED;
        h.versionNeeded = (d.deflated || encrypt || in.directory) ? 20 : 10;
        h.crc32 = d.crc;
        if (aes) {
            // Method 99, the real one in the field; AE-2 keeps no CRC-32.
            WriteAesField(AesField{AES_VERSION_AE2, kAesStrength, h.method}, local);
            if (!out->WriteAt(localPos + LOCAL_HEADER_SIZE + in.name.size(), local, kAesFieldSize)) return Io();
            h.method = METHOD_AES;
            h.versionNeeded = 51;
            h.crc32 = 0;
        }
        h.compressedSize = static_cast<std::uint32_t>(compressed);
        h.uncompressedSize = static_cast<std::uint32_t>(in.size);
        summary->compressedTotal += compressed;
        summary->overheadTotal += overhead;
        if (!PatchLocalHeader(h, localPos)) return false;
        aesMethods.push_back(d.deflated ? METHOD_DEFLATE : METHOD_STORED);
        central.push_back(h);
        return true;
    }

    bool Finish() {
        std::uint64_t centralStart = Here();
        std::uint8_t bytes[CENTRAL_HEADER_SIZE];
        for (std::size_t i = 0; i < central.size(); ++i) {
            WriteCentralHeader(central[i], bytes);
            if (!out->Write(bytes, sizeof bytes) || !out->Write(inputs[i].name.data(), inputs[i].name.size()))
                return Io();
            if (central[i].method == METHOD_AES) {
                std::uint8_t field[kAesFieldSize];
                WriteAesField(AesField{AES_VERSION_AE2, kAesStrength, aesMethods[i]}, field);
                if (!out->Write(field, sizeof field)) return Io();
            }
        }
        std::uint64_t endPos = Here();
        std::uint64_t zipEnd = endPos + END_RECORD_SIZE + settings.comment.size();
        if (zipEnd > 0xFFFFFFFFu) return Fail("the archive passes 4 GiB (ZIP64 is not supported)");
        EndOfCentralDirRecord e{};
        e.signature = 0x06054B50u;
        e.diskEntries = e.totalEntries = static_cast<std::uint16_t>(central.size());
        e.centralSize = static_cast<std::uint32_t>(endPos - centralStart);
        e.centralOffset = static_cast<std::uint32_t>(centralStart);
        e.commentLength = static_cast<std::uint16_t>(settings.comment.size());
        std::uint8_t end[END_RECORD_SIZE];
        WriteEndRecord(e, end);
        if (!out->Write(end, sizeof end) || !out->Write(settings.comment.data(), settings.comment.size())) return Io();
        summary->endRecordOffset = static_cast<std::uint32_t>(endPos);
        summary->zipLength = static_cast<std::uint32_t>(zipEnd);
        return true;
    }
};

}  // namespace

void DosDateTime(std::int64_t mtime, std::uint16_t* date, std::uint16_t* time) {
    std::time_t t = static_cast<std::time_t>(mtime);
    struct tm tm {};
    DosStamp stamp = DosStampOf(localtime_r(&t, &tm));
    *date = stamp.date;
    *time = stamp.time;
}

bool WriteZip(OutFile* out, const std::vector<ZipInput>& inputs, const ZipSettings& settings, ZipSummary* summary,
              std::string* error) {
    *summary = ZipSummary{};
    std::uint64_t total = 0;
    for (const ZipInput& in : inputs) total += in.size;
    ProgressBar bar("mksfx: zipping", total, settings.progress);
    Compressor comp(inputs, settings.level, settings.threads);
    Writer w{out, inputs, settings, summary, error, out->Position(), {}, &bar, {}, {}};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!w.Entry(i, comp)) return false;
    }
    bar.Finish();
    return w.Finish();
}
