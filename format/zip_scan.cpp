#include "format/zip_scan.h"

#include <algorithm>

#include "format/le.h"
#include "format/zip_rules.h"

namespace {

constexpr std::uint32_t kNoValue32 = 0xFFFFFFFFu;  // "kept in the ZIP64 records"
constexpr std::uint16_t kNoValue16 = 0xFFFF;

ZipScanResult Fault(ZipFault fault, std::uint32_t entry = 0) { return {fault, entry, 0, 0}; }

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
    std::uint32_t encrypted = 0;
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
        encrypted += (h.flags & FLAG_ENCRYPTED) != 0;
        ++count;
        at = static_cast<std::uint32_t>(next);
    }
    if (count != end.totalEntries || end.diskEntries != end.totalEntries) return Fault(ZIP_CENTRAL_COUNT, count);

    std::sort(spans, spans + count, [](const EntrySpan& a, const EntrySpan& b) { return a.start < b.start; });
    for (std::uint32_t i = 1; i < count; ++i) {
        if (spans[i].start < spans[i - 1].end) return Fault(ZIP_OVERLAP);
    }
    return {ZIP_OK, 0, total, encrypted};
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
