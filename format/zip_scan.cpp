#include "format/zip_scan.h"

#include <algorithm>

#include "codec/crc32.h"
#include "format/aes_entry.h"
#include "format/entry_name.h"
#include "format/le.h"
#include "format/zip_rules.h"
#include "format/zip_rules.h"

namespace {

constexpr std::uint32_t kNoValue32 = 0xFFFFFFFFu;  // "kept in the ZIP64 records"
constexpr std::uint16_t kNoValue16 = 0xFFFF;

ZipScanResult Fault(ZipFault fault, std::uint32_t entry = 0) { return {fault, entry, 0, 0, 0, 0}; }

// The central directory, read a window at a time.
struct CentralWindow {
    const ZipSource& source;
    std::uint32_t start = 0;   // offset of window[0]
    std::uint32_t length = 0;  // bytes held

    // The `count` bytes at `offset` inside the window, refilled from there
    // when they are not; nullptr when they cannot be read. `limit` is the
    // end of the central directory.
    const std::uint8_t* At(std::uint32_t offset, std::uint32_t count, std::uint32_t limit) {
        if (offset < start || offset - start > length || length - (offset - start) < count) {
            std::uint32_t take = limit - offset < source.windowSize ? limit - offset : source.windowSize;
            if (take < count || !source.read(source.context, offset, source.window, take)) return nullptr;
            start = offset;
            length = take;
        }
        return source.window + (offset - start);
    }
};

bool RecordIsZip64(const CentralFileHeader& h) {
    return h.compressedSize == kNoValue32 || h.uncompressedSize == kNoValue32 || h.localHeaderOffset == kNoValue32 ||
           h.diskStart == kNoValue16;
}

// A UTF-8 name in one case, in place: ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic capitals become small letters (each keeps its length
// in UTF-8); other characters stay as they are.
void FoldCase(char* text, std::size_t length) {
    auto* t = reinterpret_cast<unsigned char*>(text);
    for (std::size_t i = 0; i < length; ++i) {
        if (t[i] >= 'A' && t[i] <= 'Z') {
            t[i] = static_cast<unsigned char>(t[i] + 32);
            continue;
        }
        if ((t[i] & 0xE0) != 0xC0 || i + 1 >= length || (t[i + 1] & 0xC0) != 0x80) continue;
        unsigned c = ((t[i] & 0x1Fu) << 6) | (t[i + 1] & 0x3Fu);
        unsigned folded = c;
        if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
            (c >= 0x410 && c <= 0x42F))
            folded = c + 0x20;
        else if (c >= 0x400 && c <= 0x40F)
            folded = c + 0x50;
        else if (c == 0x178)
            folded = 0xFF;
        else if (c >= 0x100 && c <= 0x17E && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
                 ((c < 0x139 || c > 0x148) && c < 0x179 ? (c % 2 == 0) : (c % 2 == 1)))
            folded = c + 1;
        if (folded != c) {
            t[i] = static_cast<unsigned char>(0xC0 | (folded >> 6));
            t[i + 1] = static_cast<unsigned char>(0x80 | (folded & 0x3F));
        }
        ++i;
    }
}

// The name entry `offset`'s record comes out under, into `out` (`size`
// bytes); false when it is not judged here (unreadable, too long, unsafe,
// empty). `directory` says whether it is a directory entry.
bool NameAsWritten(CentralWindow& window, std::uint32_t offset, std::uint32_t centralEnd, char* out,
                   std::uint32_t size, bool anyCase, std::uint32_t* length, bool* directory) {
    const std::uint8_t* bytes = window.At(offset, CENTRAL_HEADER_SIZE, centralEnd);
    if (!bytes) return false;
    CentralFileHeader h;
    ReadCentralHeader(bytes, &h);
    // Of the extra field, what the extractor keeps with the name in its
    // input buffer (the Unicode Path field it may hold decides the name).
    const std::uint32_t windowSize = window.source.windowSize;
    if (h.nameLength >= size || h.nameLength > kIoBufferSize || h.nameLength > windowSize) return false;
    std::uint32_t extra = h.extraLength;
    if (extra > kIoBufferSize - h.nameLength) extra = kIoBufferSize - h.nameLength;
    if (extra > windowSize - h.nameLength) extra = windowSize - h.nameLength;
    bytes = window.At(offset + CENTRAL_HEADER_SIZE, h.nameLength + extra, centralEnd);
    if (!bytes) return false;
    bytes -= CENTRAL_HEADER_SIZE;
    std::size_t decoded = 0;
    if (!DecodeEntryName(h.flags, bytes + CENTRAL_HEADER_SIZE, h.nameLength, bytes + CENTRAL_HEADER_SIZE + h.nameLength,
                         extra, out, size, &decoded))
        return false;
    if (NormaliseEntryName(out, decoded) != NAME_OK || out[0] == '\0') return false;
    *directory = IsDirectoryEntry(h, out);
    std::size_t n = 0;
    while (out[n] != '\0') ++n;
    if (n > 0 && out[n - 1] == '\\') out[--n] = '\0';
    if (anyCase) FoldCase(out, n);
    *length = static_cast<std::uint32_t>(n);
    return true;
}

std::uint32_t HashName(const char* text, std::uint32_t length) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::uint32_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
    return hash;
}

// A file and a folder of one name, in names sorted by `byHashes`: every
// folder part of each name is looked up among the files. First the files
// that an earlier entry needs as a folder are marked (the file a after
// a/b), then the entries whose folder part is an earlier file still
// written (a/b after the file a). Returns how many were marked.
template <typename Order>
std::uint32_t MarkFilesAndFolders(CentralWindow& window, std::uint32_t centralEnd, const NameRoom& room, bool anyCase,
                                  EntryName* names, std::uint32_t count, Order byHashes) {
    const std::uint16_t notWritten = NAME_MARK_UNJUDGED | NAME_MARK_DUPLICATE | NAME_MARK_FILE_FOLDER;
    std::uint32_t marked = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (names[i].mark & notWritten) continue;
            std::uint32_t la = 0, lb = 0;
            bool directory = false;
            if (!NameAsWritten(window, names[i].centralOffset, centralEnd, room.first, room.size, anyCase, &la,
                               &directory))
                continue;
            std::uint32_t hash = 2166136261u, check = 0xFFFFFFFFu;
            bool blocked = false;
            for (std::uint32_t p = 0; p < la && !blocked; ++p) {
                const std::uint8_t byte = static_cast<std::uint8_t>(room.first[p]);
                if (byte == '\\' && p > 0) {
                    const EntryName key{hash, check, 0, 0, 0};
                    for (EntryName* x = std::lower_bound(names, names + count, key, byHashes);
                         x < names + count && x->hash == hash && x->check == check && !(x->mark & NAME_MARK_UNJUDGED);
                         ++x) {
                        if (x == names + i || (x->mark & (notWritten | NAME_MARK_DIRECTORY))) continue;
                        NameAsWritten(window, x->centralOffset, centralEnd, room.second, room.size, anyCase, &lb,
                                      &directory);
                        bool same = lb == p;
                        for (std::uint32_t k = 0; same && k < p; ++k) same = room.first[k] == room.second[k];
                        if (!same) continue;
                        if (pass == 0 && names[i].entry < x->entry) {
                            x->mark |= NAME_MARK_FILE_FOLDER;  // a file where an earlier entry needs a folder
                            ++marked;
                        } else if (pass == 1 && x->entry < names[i].entry) {
                            names[i].mark |= NAME_MARK_FILE_FOLDER;  // its folder is an earlier file
                            ++marked;
                            blocked = true;
                            break;
                        }
                    }
                }
                hash = (hash ^ byte) * 16777619u;
                check = Crc32Update(check, 1, &byte);
            }
        }
    }
    return marked;
}

}  // namespace

bool EndRecordIsZip64(const EndOfCentralDirRecord& end, std::uint32_t endOffset, const ZipSource& source) {
    if (end.centralSize == kNoValue32 || end.centralOffset == kNoValue32) return true;
    if (endOffset < ZIP64_LOCATOR_SIZE) return false;
    std::uint8_t signature[4];
    return source.read(source.context, endOffset - ZIP64_LOCATOR_SIZE, signature, 4) &&
           le::Get32(signature) == ZIP64_LOCATOR_SIGNATURE;
}

ZipScanResult ScanZipStructure(const EndOfCentralDirRecord& end, std::uint32_t endOffset, const ZipSource& source,
                               EntrySpan* spans) {
    if (EndRecordIsZip64(end, endOffset, source)) return Fault(ZIP_ZIP64);
    const std::uint32_t centralStart = end.centralOffset;
    if (std::uint64_t(centralStart) + end.centralSize > endOffset) return Fault(ZIP_CENTRAL_OUTSIDE);
    const std::uint32_t centralEnd = centralStart + end.centralSize;

    CentralWindow window{source};
    std::uint32_t count = 0;
    std::uint64_t total = 0;
    std::uint32_t encrypted = 0, aes = 0, firstEncrypted = 0;
    for (std::uint32_t at = centralStart; at < centralEnd;) {
        if (count == end.totalEntries) return Fault(ZIP_CENTRAL_COUNT, count);
        if (centralEnd - at < CENTRAL_HEADER_SIZE) return Fault(ZIP_CENTRAL_CUT, count);
        const std::uint8_t* bytes = window.At(at, CENTRAL_HEADER_SIZE, centralEnd);
        if (!bytes) return Fault(ZIP_UNREADABLE, count);
        CentralFileHeader h;
        ReadCentralHeader(bytes, &h);
        if (h.signature != CENTRAL_SIGNATURE) return Fault(ZIP_CENTRAL_SIGNATURE, count);
        std::uint64_t next = std::uint64_t(at) + CENTRAL_HEADER_SIZE + h.nameLength + h.extraLength + h.commentLength;
        if (next > centralEnd) return Fault(ZIP_CENTRAL_CUT, count);
        if (RecordIsZip64(h)) return Fault(ZIP_ZIP64, count);

        // The local header and the data after it lie before the central directory.
        std::uint32_t local = h.localHeaderOffset;
        if (std::uint64_t(local) + LOCAL_HEADER_SIZE > centralStart) return Fault(ZIP_LOCAL_OFFSET, count);
        std::uint8_t localBytes[LOCAL_HEADER_SIZE];
        if (!source.read(source.context, local, localBytes, LOCAL_HEADER_SIZE)) return Fault(ZIP_UNREADABLE, count);
        LocalFileHeader l;
        ReadLocalHeader(localBytes, &l);
        if (l.signature != LOCAL_SIGNATURE) return Fault(ZIP_LOCAL_SIGNATURE, count);
        std::uint64_t dataEnd =
            std::uint64_t(local) + LOCAL_HEADER_SIZE + l.nameLength + l.extraLength + h.compressedSize;
        if (dataEnd > centralStart) return Fault(ZIP_DATA_OUTSIDE, count);

        spans[count].start = local;
        spans[count].end = static_cast<std::uint32_t>(dataEnd);
        total += h.uncompressedSize;
        if ((h.flags & FLAG_ENCRYPTED) != 0 && encrypted++ == 0) firstEncrypted = at;
        aes += h.method == METHOD_AES;
        ++count;
        at = static_cast<std::uint32_t>(next);
    }
    if (count != end.totalEntries || end.diskEntries != end.totalEntries) return Fault(ZIP_CENTRAL_COUNT, count);

    std::sort(spans, spans + count, [](const EntrySpan& a, const EntrySpan& b) { return a.start < b.start; });
    for (std::uint32_t i = 1; i < count; ++i) {
        if (spans[i].start < spans[i - 1].end) return Fault(ZIP_OVERLAP);
    }
    return {ZIP_OK, 0, total, encrypted, aes, firstEncrypted};
}

std::uint32_t FindDuplicateNames(const EndOfCentralDirRecord& end, const ZipSource& source, const NameRoom& room,
                                 bool anyCase, EntryName* names) {
    const std::uint32_t centralEnd = end.centralOffset + end.centralSize;
    const std::uint32_t count = end.totalEntries;
    CentralWindow window{source};
    std::uint32_t at = end.centralOffset;
    for (std::uint32_t i = 0; i < count; ++i) {
        EntryName& n = names[i];
        n = EntryName{0, 0, at, static_cast<std::uint16_t>(i), 0};
        const std::uint8_t* bytes = window.At(at, CENTRAL_HEADER_SIZE, centralEnd);
        if (!bytes) {
            n.mark = NAME_MARK_UNJUDGED;
            continue;  // the structure check let no such archive through
        }
        CentralFileHeader h;
        ReadCentralHeader(bytes, &h);
        std::uint32_t next = at + CENTRAL_HEADER_SIZE + h.nameLength + h.extraLength + h.commentLength;
        std::uint32_t length = 0;
        bool directory = false;
        if (NameAsWritten(window, at, centralEnd, room.first, room.size, anyCase, &length, &directory)) {
            n.hash = HashName(room.first, length);
            n.check = Crc32Update(0xFFFFFFFFu, length, reinterpret_cast<const std::uint8_t*>(room.first));
            n.mark = directory ? NAME_MARK_DIRECTORY : 0;
        } else {
            n.mark = NAME_MARK_UNJUDGED;
        }
        at = next;
    }

    // The judged names by their two hashes, then by place: the names of a
    // run of equal hashes are compared with its first in full, read in the
    // order they lie (the window moves forward only).
    auto byHashes = [](const EntryName& a, const EntryName& b) {
        bool ua = (a.mark & NAME_MARK_UNJUDGED) != 0, ub = (b.mark & NAME_MARK_UNJUDGED) != 0;
        if (ua != ub) return ua;
        if (a.hash != b.hash) return a.hash < b.hash;
        if (a.check != b.check) return a.check < b.check;
        return a.entry < b.entry;
    };
    std::sort(names, names + count, byHashes);
    std::uint32_t la = 0, lb = 0;
    bool directory = false;
    auto equal = [&] {
        if (la != lb) return false;
        for (std::uint32_t i = 0; i < la; ++i)
            if (room.first[i] != room.second[i]) return false;
        return true;
    };
    std::uint32_t marked = 0;
    for (std::uint32_t start = 0; start < count;) {
        std::uint32_t stop = start + 1;
        while (stop < count && names[stop].hash == names[start].hash && names[stop].check == names[start].check &&
               (names[stop].mark & NAME_MARK_UNJUDGED) == (names[start].mark & NAME_MARK_UNJUDGED))
            ++stop;
        if ((names[start].mark & NAME_MARK_UNJUDGED) || stop - start == 1) {
            start = stop;
            continue;
        }
        NameAsWritten(window, names[start].centralOffset, centralEnd, room.first, room.size, anyCase, &la, &directory);
        bool mixed = false;
        for (std::uint32_t i = start + 1; i < stop; ++i) {
            NameAsWritten(window, names[i].centralOffset, centralEnd, room.second, room.size, anyCase, &lb, &directory);
            if (!equal()) {
                mixed = true;  // two names of one hash: judged by their text below
                break;
            }
        }
        if (mixed) {
            // Rare (the hashes are made to differ): the run sorted by the
            // names themselves, then by place.
            auto order = [&](const EntryName& a, const EntryName& b) {
                NameAsWritten(window, a.centralOffset, centralEnd, room.first, room.size, anyCase, &la, &directory);
                NameAsWritten(window, b.centralOffset, centralEnd, room.second, room.size, anyCase, &lb, &directory);
                std::uint32_t common = la < lb ? la : lb;
                for (std::uint32_t i = 0; i < common; ++i) {
                    if (room.first[i] != room.second[i])
                        return static_cast<unsigned char>(room.first[i]) < static_cast<unsigned char>(room.second[i]);
                }
                return la != lb ? la < lb : a.entry < b.entry;
            };
            std::sort(names + start, names + stop, order);
        }
        // Every name equal to the first of its run is a duplicate of it,
        // unless both are directories.
        std::uint32_t original = start;
        NameAsWritten(window, names[original].centralOffset, centralEnd, room.first, room.size, anyCase, &la,
                      &directory);
        for (std::uint32_t i = start + 1; i < stop; ++i) {
            NameAsWritten(window, names[i].centralOffset, centralEnd, room.second, room.size, anyCase, &lb, &directory);
            if (!equal()) {
                original = i;
                NameAsWritten(window, names[i].centralOffset, centralEnd, room.first, room.size, anyCase, &la,
                              &directory);
                continue;
            }
            bool bothDirectories =
                (names[original].mark & NAME_MARK_DIRECTORY) && (names[i].mark & NAME_MARK_DIRECTORY);
            if (!bothDirectories) {
                names[i].mark |= NAME_MARK_DUPLICATE;
                ++marked;
            }
        }
        start = stop;
    }
    marked += MarkFilesAndFolders(window, centralEnd, room, anyCase, names, count, byHashes);
    std::sort(names, names + count, [](const EntryName& a, const EntryName& b) { return a.entry < b.entry; });
    return marked;
}

const char* ZipFaultText(ZipFault fault) {
    switch (fault) {
        case ZIP_OK: return "no fault";
        case ZIP_UNREADABLE: return "bytes it points to cannot be read";
        case ZIP_ZIP64: return "ZIP64 archives are not supported";
        case ZIP_CENTRAL_OUTSIDE: return "the central directory does not lie before the end record";
        case ZIP_CENTRAL_SIGNATURE: return "central record damaged (no signature)";
        case ZIP_CENTRAL_CUT: return "central record runs past the end of the central directory";
        case ZIP_CENTRAL_COUNT: return "the central directory does not hold exactly the entries the end record counts";
        case ZIP_LOCAL_OFFSET: return "local header offset points past the entries";
        case ZIP_LOCAL_SIGNATURE: return "no local header at its offset";
        case ZIP_DATA_OUTSIDE: return "data runs past the start of the central directory";
        case ZIP_OVERLAP: return "entries share bytes (overlapping data)";
    }
    return "unknown fault";
}
