// The PE header fields that locate a certificate table.
#include "format/pe_certificates.h"

namespace {

constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr unsigned kPe32 = 0x10B, kPe32Plus = 0x20B;
constexpr unsigned kSecurityDirectory = 4;
// Bounding the offset read from the file also keeps the sum pe + 26 below from wrapping.
constexpr std::uint32_t kMaxHeaderOffset = 1u << 20;

std::uint32_t Get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t Get32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The file position of the security directory entry (8 bytes: table
// offset, table size); false when the file is no PE or has no such entry.
bool SecurityEntryPosition(std::uint64_t fileSize, const ResourceReadAt& readAt, std::uint64_t* position) {
    unsigned char dos[64];
    if (fileSize < sizeof dos || !readAt(dos, sizeof dos, 0) || dos[0] != 'M' || dos[1] != 'Z') return false;
    std::uint32_t pe = Get32(dos + 0x3C);
    // The 4-byte signature, the 20-byte COFF header and the first two bytes of the optional
    // header, its magic.
    unsigned char head[24 + 2];
    if (pe > kMaxHeaderOffset || pe + sizeof head > fileSize || !readAt(head, sizeof head, pe)) return false;
    if (Get32(head) != kPeSignature) return false;
    std::uint32_t optionalSize = Get16(head + 20);
    std::uint32_t magic = Get16(head + 24);
    // Where the count of data directories lies depends on the magic; any other magic gives 0 and
    // is refused.
    std::uint32_t countAt = magic == kPe32 ? 92 : magic == kPe32Plus ? 108 : 0;
    if (countAt == 0) return false;
    // The directories follow the 4-byte count, 8 bytes each: 92 + 4 + 32 = 128 for PE32, 108 + 4 +
    // 32 = 144 for PE32+.
    std::uint32_t entryAt = countAt + 4 + kSecurityDirectory * 8;
    unsigned char count[4];
    std::uint64_t optional = std::uint64_t(pe) + 24;
    // The entry has to lie inside both the declared optional header and the file.
    if (optionalSize < entryAt + 8 || optional + entryAt + 8 > fileSize || !readAt(count, 4, optional + countAt))
        return false;
    // Entries count from 0, so entry 4 exists only when the count is at least 5.
    if (Get32(count) <= kSecurityDirectory) return false;
    *position = optional + entryAt;
    return true;
}

ResourceReadAt ImageReader(const std::vector<unsigned char>& image) {
    // The reader refers to the image without copying it, so it must not outlive the vector.
    return [&image](unsigned char* buffer, std::size_t count, std::uint64_t offset) {
        // The offset is checked first, so the subtraction cannot wrap.
        if (offset > image.size() || image.size() - offset < count) return false;
        for (std::size_t i = 0; i < count; ++i) buffer[i] = image[offset + i];
        return true;
    };
}

}  // namespace

std::uint64_t SignedContentEnd(std::uint64_t fileSize, const ResourceReadAt& readAt) {
    std::uint64_t position = 0;
    unsigned char entry[8];
    if (!SecurityEntryPosition(fileSize, readAt, &position) || !readAt(entry, sizeof entry, position)) return fileSize;
    std::uint64_t table = Get32(entry), size = Get32(entry + 4);
    // The table counts only when it reaches exactly to the end: in a 2000-byte file, offset 1600
    // with size 400 is accepted and gives 1600, while size 300 or 500 gives 2000.
    if (size == 0 || table > fileSize || fileSize - table != size || table <= position) return fileSize;
    return table;
}

bool IsPeImage(const std::vector<unsigned char>& image) {
    std::uint64_t position = 0;
    return SecurityEntryPosition(image.size(), ImageReader(image), &position);
}

bool StripCertificateTable(std::vector<unsigned char>& image) {
    std::uint64_t position = 0;
    if (!SecurityEntryPosition(image.size(), ImageReader(image), &position)) return false;
    std::uint64_t end = SignedContentEnd(image.size(), ImageReader(image));
    // An end equal to the size means no table was accepted, and the image stays as it was.
    if (end == image.size()) return false;
    image.resize(static_cast<std::size_t>(end));
    for (int i = 0; i < 8; ++i) image[static_cast<std::size_t>(position) + i] = 0;
    return true;
}
