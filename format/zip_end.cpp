#include "format/zip_end.h"

namespace {

// "PK\5\6" as the last four bytes read, the first of them highest.
constexpr std::uint32_t kSignatureRead = 0x504B0506u;

}  // namespace

std::uint32_t EndSignatureSearch::Feed(const std::uint8_t* bytes, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        recent = (recent << 8) | bytes[i];
        if (recent == kSignatureRead) return i + 1;
    }
    return 0;
}

bool CentralDirectoryMeetsEndRecord(const EndOfCentralDirRecord& end, std::uint32_t endOffset) {
    return std::uint64_t(end.centralOffset) + end.centralSize == endOffset;
}
