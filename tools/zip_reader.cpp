#include "tools/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "codec/inflate.h"
#include "tools/aes_crypto.h"
#include "format/entry_decoder.h"
#include "format/entry_name.h"
#include "format/le.h"
#include "format/zip_end.h"
#include "format/zip_rules.h"
#include "format/zip_scan.h"
#include "tools/file_io.h"

namespace {

using le::Get16;
using le::Get32;

// Walks the extra field's blocks, each a two-byte id, a two-byte length and that many data bytes;
// id 0x0001 marks ZIP64. A length that runs past the end just carries pos beyond size and ends the
// walk.
bool HasZip64Extra(const std::uint8_t* extra, std::size_t size) {
    std::size_t pos = 0;
    while (pos + 4 <= size) {
        std::uint16_t id = Get16(extra + pos), length = Get16(extra + pos + 2);
        if (id == 0x0001) return true;
        pos += 4 + length;
    }
    return false;
}

// The name as the extractor will write it (UTF-8); room for code page 437
// at three bytes a character, or for the Unicode Path field's name.
std::string DecodedName(const CentralFileHeader& h, const std::uint8_t* name, const std::uint8_t* extra) {
    std::vector<char> out(3 * std::size_t(h.nameLength) + h.extraLength + 1);
    std::size_t length = 0;
    DecodeEntryName(h.flags, name, h.nameLength, extra, h.extraLength, out.data(), out.size(), &length);
    return std::string(out.data(), length);
}

std::string EntryRule(const ZipView& zip, std::uint32_t centralOffset, ZipEntryInfo* e) {
    const CentralFileHeader& h = e->header;
    if (h.compressedSize == 0xFFFFFFFFu || h.uncompressedSize == 0xFFFFFFFFu || h.localHeaderOffset == 0xFFFFFFFFu)
        return "ZIP64 sizes are not supported";
    if (h.diskStart != 0 && h.diskStart != 0xFFFF) return "lies on another disk";
    if (h.diskStart == 0xFFFF) return "ZIP64 sizes are not supported";
    std::string rule = NameRuleBroken(e->name);
    if (!rule.empty()) return rule;
    const EntryForm& form = e->form;
    if (h.method == METHOD_AES && form.cipher != CIPHER_AES)
        return "method 99 without a sound AES field (0x9901: AE-1 or AE-2, AES-128, -192 or -256)";
    if (!MethodSupported(form.method))
        return "compression method " + std::to_string(form.method) +
               " is not supported (only 0, stored, and 8, Deflate, also under AES)";
    if (h.flags & 0x2040) return "strong encryption of that kind is not supported (only AES entries and the traditional cipher)";
    if (e->comment.size() > kMaxEntryComment) return "comment longer than " + CountText(kMaxEntryComment) + " bytes";
    std::uint32_t header = EntryOverhead(form);
    if (h.compressedSize < header)
        return form.cipher == CIPHER_AES
                   ? "AES data shorter than its salt, verifier and code (" + std::to_string(header) + " bytes)"
                   : "encrypted data shorter than its " + std::to_string(ENCRYPTION_HEADER_SIZE) + "-byte header";
    if (form.method == METHOD_STORED && h.compressedSize - header != h.uncompressedSize)
        return "stored entry whose sizes differ (" + std::to_string(h.compressedSize - header) + " and " +
               std::to_string(h.uncompressedSize) + ")";
    // The local header and the data lie before the central directory.
    std::uint64_t local = h.localHeaderOffset;
    if (local + LOCAL_HEADER_SIZE > centralOffset) return "local header offset points past the entries";
    std::uint8_t bytes[LOCAL_HEADER_SIZE];
    if (!zip.Read(local, bytes, sizeof bytes)) return "local header cannot be read";
    LocalFileHeader l;
    ReadLocalHeader(bytes, &l);
    if (l.signature != LOCAL_SIGNATURE) return "no local header at its offset";
    e->dataOffset = local + LOCAL_HEADER_SIZE + l.nameLength + l.extraLength;
    if (e->dataOffset + h.compressedSize > centralOffset) return "data runs past the start of the central directory";
    return "";
}

// Reads for the shared structure check: offsets from the ZIP's first byte.
bool ReadZipBytes(void* context, std::uint32_t offset, std::uint8_t* buffer, std::uint32_t count) {
    const ZipView& zip = *static_cast<const ZipView*>(context);
    // ZipView::Read does not compare with available, so the bound is kept here; otherwise a read
    // could run on into file bytes behind the archive. In 64 bits, 0xFFFFFFF0 + 0x20 is
    // 0x100000010 and not 0x10.
    if (std::uint64_t(offset) + count > zip.available) return false;
    return zip.Read(offset, buffer, count);
}

// The structure check the extractor makes at opening, so that nothing it
// would refuse is carried: entries that share bytes among them.
// Two entries of one name (in any case, for Windows): the extractor would
// skip the later one, so it is not carried.
bool ExtractorAccepts(const ZipView& zip, bool anyCase, std::string* error) {
    std::vector<std::uint8_t> window(kIoBufferSize);
    std::vector<EntrySpan> spans(std::size_t(zip.end.totalEntries) + 1);
    ZipSource source{ReadZipBytes, const_cast<ZipView*>(&zip), window.data(), kIoBufferSize};
    ZipScanResult r = ScanZipStructure(zip.end, zip.endOffset, source, spans.data());
    if (r.fault != ZIP_OK) {
        // Relies on the order of the fault codes: those from ZIP_CENTRAL_SIGNATURE up, other than
        // ZIP_OVERLAP, are reported with an entry's name. The index is tested before it is used.
        bool named = r.fault >= ZIP_CENTRAL_SIGNATURE && r.fault != ZIP_OVERLAP && r.entry < zip.entries.size();
        return Fail(error, (named ? Quoted(zip.entries[r.entry].name) + ": " : std::string()) + ZipFaultText(r.fault));
    }
    return NoNamesMeet(zip, anyCase, error);
}

// A ZIP with `gap` bytes between its central directory's stated end and
// its end record, when they are data in front of the entries: the central
// directory lies `gap` bytes on from its stated place (or holds nothing).
// Rewrites its local header offsets and the end record's directory offset
// by that amount into zip->rewritten. False when the gap is not that.
bool AdjustForDataInFront(ZipView* zip, std::uint32_t gap) {
    EndOfCentralDirRecord& end = zip->end;
    // Equals endOffset - centralSize, so it cannot wrap. With a stated offset of 1000, size 200
    // and the end record at 1700, gap is 500 and the directory is looked for at 1500, ending at
    // 1700.
    std::uint32_t central = end.centralOffset + gap;
    std::vector<std::uint8_t> bytes(end.centralSize);
    if (!ReadAt(zip->fd, zip->base + central, bytes.data(), bytes.size())) return false;
    if (!bytes.empty() && (bytes.size() < 4 || Get32(bytes.data()) != CENTRAL_SIGNATURE)) return false;
    // Each record's local header offset moves on; what the records are
    // otherwise is judged after, on the adjusted directory.
    for (std::size_t pos = 0; bytes.size() - pos >= CENTRAL_HEADER_SIZE;) {
        std::uint8_t* record = bytes.data() + pos;
        if (Get32(record) != CENTRAL_SIGNATURE) break;
        // Byte 42 of a central record holds its local header offset. All ones is left alone for
        // EntryRule to refuse as ZIP64, and a sum that would reach that marker is refused here.
        std::uint64_t local = Get32(record + 42);
        if (local != 0xFFFFFFFFu) {
            if (local + gap >= 0xFFFFFFFFu) return false;
            le::Put32(record + 42, static_cast<std::uint32_t>(local + gap));
        }
        // Adds the name, extra field and comment lengths at bytes 28, 30 and 32 to reach the next
        // record. The break below ends the loop once pos passes the size, before the unsigned
        // subtraction in its condition could wrap.
        pos += CENTRAL_HEADER_SIZE + std::size_t(Get16(record + 28)) + Get16(record + 30) + Get16(record + 32);
        if (pos > bytes.size()) break;
    }
    // The end record and comment are joined to the directory, so rewritten covers the archive from
    // there to the comment's end in one run. zip->comment must have been read by now.
    std::uint8_t record[END_RECORD_SIZE];
    if (!ReadAt(zip->fd, zip->base + zip->endOffset, record, sizeof record)) return false;
    le::Put32(record + 16, central);
    bytes.insert(bytes.end(), record, record + sizeof record);
    bytes.insert(bytes.end(), zip->comment.begin(), zip->comment.end());
    // The view is changed from here on, after the last step that can fail, so a false return
    // leaves it as it was.
    end.centralOffset = central;
    zip->prefix = gap;
    zip->rewrittenStart = central;
    zip->rewritten.swap(bytes);
    return true;
}

}  // namespace

// FindDuplicateNames leaves its marks in names by entry index, in the same order as zip.entries,
// and the first marked entry is the one reported. With anyCase, A.txt and a.txt count as one name.
bool NoNamesMeet(const ZipView& zip, bool anyCase, std::string* error) {
    std::vector<std::uint8_t> window(kIoBufferSize);
    ZipSource source{ReadZipBytes, const_cast<ZipView*>(&zip), window.data(), kIoBufferSize};
    std::vector<EntryName> names(std::size_t(zip.end.totalEntries) + 1);
    std::vector<char> first(kMaxNameLength * 4 + 1), second(first.size());
    NameRoom room{first.data(), second.data(), static_cast<std::uint32_t>(first.size())};
    if (FindDuplicateNames(zip.end, source, room, anyCase, names.data()) == 0) return true;
    for (std::size_t i = 0; i < zip.entries.size(); ++i) {
        if (names[i].mark & NAME_MARK_DUPLICATE)
            return Fail(error, Quoted(zip.entries[i].name) + ": an earlier entry has the same name" +
                                   (anyCase ? " (on Windows, where names meet in any case)" : "") +
                                   ": the extractor would skip it");
        if (names[i].mark & NAME_MARK_FILE_FOLDER)
            return Fail(error, Quoted(zip.entries[i].name) +
                                   ": an earlier entry is a file where it needs a folder, or the reverse" +
                                   (anyCase ? " (on Windows, where names meet in any case)" : "") +
                                   ": the extractor would skip it");
    }
    return true;
}

bool ZipView::Read(std::uint64_t offset, void* buffer, std::size_t count) const {
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t stand = rewrittenStart, standEnd = stand + rewritten.size();
    // The file's bytes before the rewritten ones, the rewritten, the file's after.
    if (rewritten.empty() || offset + count <= stand || offset >= standEnd)
        return ReadAt(fd, base + offset, out, count);
    // A read that starts before the rewritten part is split. With rewritten bytes from 1500 to
    // 1800, 200 bytes from 1400 take 100 from the file, then the call at 1500 takes 100 from
    // memory.
    if (offset < stand) {
        std::size_t n = static_cast<std::size_t>(stand - offset);
        if (!ReadAt(fd, base + offset, out, n)) return false;
        return Read(stand, out + n, count - n);
    }
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, standEnd - offset));
    std::memcpy(out, rewritten.data() + (offset - stand), n);
    return n == count || Read(offset + n, out + n, count - n);
}

// False means a read failed; a search that finds nothing returns true with *found equal to the end
// of the range. The search object lives across the pieces, so a signature split between two of
// them is still found.
bool FindEndSignature(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t* found) {
    EndSignatureSearch search;
    std::vector<std::uint8_t> piece(1u << 16);
    *found = to;
    for (std::uint64_t at = from; at < to;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(to - at, piece.size()));
        if (!ReadAt(fd, at, piece.data(), n)) return false;
        // Here end counts this piece's bytes up to the signature's last one. A piece at 65536 with
        // end 2 gives 65534: the signature began in the piece before.
        if (std::uint32_t end = search.Feed(piece.data(), static_cast<std::uint32_t>(n))) {
            *found = at + end - 4;
            return true;
        }
        at += n;
    }
    return true;
}

bool NoEndRecordFollows(const ZipView& zip, std::uint64_t fileSize, std::string* error) {
    std::uint64_t record = zip.base + zip.endOffset, found = fileSize;
    // Starts four bytes on, or the search would find the archive's own signature. The archive
    // comment is searched too.
    if (!FindEndSignature(zip.fd, record + 4, fileSize, &found))
        return Fail(error, "cannot read the bytes after the end record");
    if (found == fileSize) return true;
    return Fail(error, "another ZIP end record follows the archive's (at byte " + std::to_string(found) +
                           " of the file): other ZIP readers would find another archive there");
}

bool FindEndRecord(int fd, std::uint64_t base, std::uint64_t available, std::uint32_t* endOffset, std::string* error) {
    if (available < END_RECORD_SIZE) return Fail(error, "too short to be a ZIP archive");
    std::uint64_t span = std::min<std::uint64_t>(available, END_RECORD_SIZE + 65535);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(span));
    std::uint64_t start = available - span;
    if (!ReadAt(fd, base + start, tail.data(), tail.size())) return Fail(error, "cannot read the end of the archive");
    // The last end record whose comment reaches the end; else the last one.
    std::int64_t found = -1;
    for (std::int64_t i = static_cast<std::int64_t>(span) - END_RECORD_SIZE; i >= 0; --i) {
        const std::uint8_t* p = tail.data() + i;
        if (Get32(p) != 0x06054B50u) continue;
        if (found < 0) found = i;
        // In 1000 bytes with a 10-byte comment, the 22-byte record at 968 fits: 968 + 22 + 10 =
        // 1000. Signature bytes inside that comment are passed over unless the length read after
        // them happens to fit as well.
        if (static_cast<std::uint64_t>(i) + END_RECORD_SIZE + Get16(p + 20) == span) {
            found = i;
            break;
        }
    }
    if (found < 0) return Fail(error, "no ZIP end record (not a ZIP archive)");
    if (start + static_cast<std::uint64_t>(found) > 0xFFFFFFFFu)
        return Fail(error, "the archive passes 4 GiB (ZIP64 is not supported)");
    *endOffset = static_cast<std::uint32_t>(start + static_cast<std::uint64_t>(found));
    return true;
}

bool OpenZip(int fd, std::uint64_t base, std::uint64_t available, std::uint32_t endOffset, ZipView* zip,
             std::string* error, bool adjustDataInFront, bool anyCase) {
    *zip = ZipView{};
    zip->fd = fd;
    zip->base = base;
    zip->available = available;
    zip->endOffset = endOffset;
    std::uint8_t bytes[END_RECORD_SIZE];
    if (std::uint64_t(endOffset) + END_RECORD_SIZE > available || !ReadAt(fd, base + endOffset, bytes, sizeof bytes))
        return Fail(error, "the end record lies outside the archive");
    EndOfCentralDirRecord& end = zip->end;
    ReadEndRecord(bytes, &end);
    if (!EndSignatureValid(end)) return Fail(error, "no end record where it should be");
    if (endOffset >= 20) {
        std::uint8_t locator[4];
        if (ReadAt(fd, base + endOffset - 20, locator, 4) && Get32(locator) == 0x07064B50u)
            return Fail(error, "ZIP64 archives are not supported");
    }
    // 65,535 entries fit the 16-bit count; a ZIP64 archive says so by its locator.
    if (end.centralSize == 0xFFFFFFFFu || end.centralOffset == 0xFFFFFFFFu)
        return Fail(error, "ZIP64 archives are not supported");
    if (end.diskNumber != 0 || end.centralDisk != 0 || end.diskEntries != end.totalEntries)
        return Fail(error, "archives on several disks are not supported");
    if (end.commentLength > kMaxDescription)
        return Fail(error, "archive comment longer than " + CountText(kMaxDescription) + " bytes");
    if (std::uint64_t(endOffset) + END_RECORD_SIZE + end.commentLength > available)
        return Fail(error, "the archive comment runs past the end of the file");
    zip->comment.resize(end.commentLength);
    if (!ReadAt(fd, base + endOffset + END_RECORD_SIZE, zip->comment.data(), zip->comment.size()))
        return Fail(error, "cannot read the archive comment");
    std::uint64_t statedEnd = std::uint64_t(end.centralOffset) + end.centralSize;
    if (!CentralDirectoryMeetsEndRecord(end, endOffset) &&
        !(adjustDataInFront && statedEnd < endOffset &&
          AdjustForDataInFront(zip, static_cast<std::uint32_t>(endOffset - statedEnd))))
        return Fail(error,
                    "the central directory does not end at the end record (offsets not counted from the "
                    "archive's first byte?)");

    std::vector<std::uint8_t> central(end.centralSize);
    if (!zip->Read(end.centralOffset, central.data(), central.size()))
        return Fail(error, "cannot read the central directory");
    std::size_t pos = 0;
    zip->entries.reserve(end.totalEntries);
    for (std::uint32_t i = 0; i < end.totalEntries; ++i) {
        std::string where = "entry " + std::to_string(i + 1);
        if (central.size() - pos < CENTRAL_HEADER_SIZE) return Fail(error, where + ": central directory cut short");
        ZipEntryInfo e;
        ReadCentralHeader(central.data() + pos, &e.header);
        const CentralFileHeader& h = e.header;
        if (h.signature != CENTRAL_SIGNATURE) return Fail(error, where + ": central record damaged");
        std::size_t varying = std::size_t(h.nameLength) + h.extraLength + h.commentLength;
        if (central.size() - pos - CENTRAL_HEADER_SIZE < varying)
            return Fail(error, where + ": central directory cut short");
        const std::uint8_t* p = central.data() + pos + CENTRAL_HEADER_SIZE;
        e.name = DecodedName(h, p, p + h.nameLength);
        e.comment.assign(reinterpret_cast<const char*>(p + h.nameLength + h.extraLength), h.commentLength);
        if (HasZip64Extra(p + h.nameLength, h.extraLength))
            return Fail(error, Quoted(e.name) + ": ZIP64 sizes are not supported");
        e.form = EntryFormOf(h, p + h.nameLength, h.extraLength);
        std::string rule = EntryRule(*zip, end.centralOffset, &e);
        if (!rule.empty()) return Fail(error, Quoted(e.name) + ": " + rule);
        pos += CENTRAL_HEADER_SIZE + varying;
        zip->entries.push_back(std::move(e));
    }
    if (pos != central.size()) return Fail(error, "the central directory holds more than its entry count says");
    return ExtractorAccepts(*zip, anyCase, error);
}

// Hands back the bytes as stored, without testing entry.Encrypted(): for a plain entry they would
// be the first bytes of its data.
bool ReadEncryptionHeader(const ZipView& zip, const ZipEntryInfo& entry, std::uint8_t header[ENCRYPTION_HEADER_SIZE]) {
    return zip.Read(entry.dataOffset, header, ENCRYPTION_HEADER_SIZE);
}

bool PasswordOpensEntry(const ZipView& zip, const ZipEntryInfo& entry, const std::string& password) {
    if (entry.Aes()) {
        std::uint8_t front[AES_MAX_FRONT_SIZE];
        if (!zip.Read(entry.dataOffset, front, entry.form.front)) return false;
        BearAes crypto;
        return AesPasswordMatches(crypto.Primitives(), entry.form.strength, password.data(), password.size(), front);
    }
    std::uint8_t header[ENCRYPTION_HEADER_SIZE];
    if (!ReadEncryptionHeader(zip, entry, header)) return false;
    return OpenEncryptionHeader(entry.header, password.data(), password.size(), header);
}

const char* MethodName(const ZipEntryInfo& entry) {
    return entry.form.method == METHOD_DEFLATE ? "Deflate" : "Stored";
}

std::string CipherName(const ZipEntryInfo& entry) {
    if (entry.Aes()) return "AES-" + std::to_string(8 * AesKeySize(entry.form.strength));
    return entry.Encrypted() ? "encrypted" : "";
}

bool TestEntry(const ZipView& zip, const ZipEntryInfo& entry, const std::string& password, std::string* error) {
    const CentralFileHeader& h = entry.header;
    const EntryForm& form = entry.form;
    std::uint64_t pos = entry.dataOffset;
    std::uint32_t left = h.compressedSize - EntryOverhead(form);
    BearAes crypto;
    std::unique_ptr<AesCipher> aes;
    struct Closing {
        std::unique_ptr<AesCipher>& cipher;
        ~Closing() {
            if (cipher) CloseAesEntry(cipher.get());
        }
    } closing{aes};
    if (entry.Aes()) {
        std::uint8_t front[AES_MAX_FRONT_SIZE];
        if (!zip.Read(pos, front, form.front)) return Fail(error, "cannot read its data");
        aes.reset(new AesCipher{});
        AesOpen opened =
            OpenAesEntry(aes.get(), crypto.Primitives(), form.strength, password.data(), password.size(), front);
        if (opened == AES_WRONG_PASSWORD) return Fail(error, "wrong password");
        if (opened != AES_OPENED) return Fail(error, "its keys cannot be made");
    } else if (entry.Encrypted()) {
        std::uint8_t header[ENCRYPTION_HEADER_SIZE];
        if (!zip.Read(pos, header, ENCRYPTION_HEADER_SIZE)) return Fail(error, "cannot read its data");
        if (!OpenEncryptionHeader(h, password.data(), password.size(), header)) return Fail(error, "wrong password");
    }
    pos += form.front;
    std::vector<std::uint8_t> input(ENTRY_PIECE_SIZE), output(ENTRY_PIECE_SIZE);
    std::unique_ptr<std::uint8_t[]> work;
    if (form.method == METHOD_DEFLATE) work.reset(new std::uint8_t[InflateStateSize()]);
    EntryDecoder decoder;
    StartEntryDecoder(&decoder, form, work.get(), aes.get());
    std::uint64_t written = 0;
    std::uint32_t have = 0, at = 0;  // input bytes buffered, and the first unused one
    for (;;) {
        if (have == 0 && left > 0) {
            std::uint32_t n = std::min(left, ENTRY_PIECE_SIZE);
            if (!zip.Read(pos, input.data(), n)) return Fail(error, "cannot read its data");
            DecryptEntryInput(decoder, input.data(), n);
            pos += n;
            left -= n;
            have = n;
            at = 0;
        }
        EntryPiece piece = DecodeEntryPiece(&decoder, input.data() + at, have, output.data(), left == 0);
        at += piece.consumed;
        have -= piece.consumed;
        TakeEntryOutput(&decoder, piece.data, piece.produced);
        written += piece.produced;
        if (piece.ended || written > h.uncompressedSize) break;
        if (piece.consumed == 0 && piece.produced == 0 && have == 0 && left == 0) {
            if (!decoder.deflate) break;  // every stored byte taken
            return Fail(error, "Deflate data cut short");
        }
    }
    if (aes) {
        // The code over all the encrypted bytes, those the decoder left too.
        while (left > 0) {
            std::uint32_t n = std::min(left, ENTRY_PIECE_SIZE);
            if (!zip.Read(pos, input.data(), n)) return Fail(error, "cannot read its data");
            DecryptEntryInput(decoder, input.data(), n);
            pos += n;
            left -= n;
        }
        std::uint8_t code[AES_CODE_SIZE];
        bool read = zip.Read(pos, code, AES_CODE_SIZE);
        bool sound = read && AesCodeMatches(aes.get(), code);
        if (!sound) return Fail(error, "authentication code mismatch (corrupt or altered)");
    }
    if (written != h.uncompressedSize)
        return Fail(error,
                    "decodes to " + std::to_string(written) + " bytes, not " + std::to_string(h.uncompressedSize));
    if (!EntryCrcMatches(decoder, h)) return Fail(error, "CRC-32 mismatch");
    return true;
}
