// Reader and writer of the appended-resource format (docs/resources.md):
// the parts that need no file system.
#include "format/resource_file.h"

#include "format/pe_certificates.h"

#include <algorithm>
#include <cstring>

#include "format/le.h"

namespace {

constexpr std::uint32_t kFormatVersion = 1;
constexpr std::size_t kEntryFixedSize = 20;             // offset 8, size 8, two lengths 2 + 2
constexpr std::uint32_t kMaxDirectorySize = 16u << 20;  // far beyond any real directory
// Lengths are stored in two bytes, but ResourceTail refuses to write, and ParseDirectory to read,
// a type or name longer than this.
constexpr std::size_t kMaxStringSize = 255;

// Appends a little-endian field.
template <int Bytes, typename T>
void Append(std::vector<unsigned char>& out, T v) {
    // Room for the widest field. Only the branch matching Bytes is compiled in, so Bytes must be
    // 2, 4 or 8; another width would append bytes that were never set.
    std::uint8_t b[8];
    if constexpr (Bytes == 2) le::Put16(b, static_cast<std::uint16_t>(v));
    if constexpr (Bytes == 4) le::Put32(b, static_cast<std::uint32_t>(v));
    if constexpr (Bytes == 8) le::Put64(b, static_cast<std::uint64_t>(v));
    out.insert(out.end(), b, b + Bytes);
}
void Put16(std::vector<unsigned char>& out, std::uint32_t v) { Append<2>(out, v); }
void Put32(std::vector<unsigned char>& out, std::uint32_t v) { Append<4>(out, v); }
void Put64(std::vector<unsigned char>& out, std::uint64_t v) { Append<8>(out, v); }
using le::Get16;
using le::Get32;
using le::Get64;

// FNV-1a over the directory: a garbled directory is no directory.
std::uint32_t Checksum(const unsigned char* p, std::size_t n) {
    // An empty directory hashes to this starting value. The multiplication below wraps at 32 bits,
    // which is part of the hash.
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

// Returns false in every case, so a failing caller can report and leave in one statement. A null
// `error` means the caller wants no text.
bool SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// Checks a trailer (40 bytes) against the file size; on success gives the
// directory's place and what it must hash to.
struct Trailer {
    std::uint64_t stubSize, directoryOffset;
    std::uint32_t directorySize, entryCount, checksum;
};
// The layout by offset: stub size 0, directory offset 8, directory size 16, entry count 20,
// checksum 24, version 28, magic 32. ResourceTail writes the fields in this order, and the two
// must change together.
bool ParseTrailer(const unsigned char* t, std::uint64_t fileSize, Trailer* out) {
    if (std::memcmp(t + 32, kResourceMagic, 8) != 0) return false;
    if (Get32(t + 28) != kFormatVersion) return false;
    out->stubSize = Get64(t);
    out->directoryOffset = Get64(t + 8);
    out->directorySize = Get32(t + 16);
    out->entryCount = Get32(t + 20);
    out->checksum = Get32(t + 24);
    // ReadResourceDirectoryWith allocates a buffer of this size, so a garbled value has to be
    // refused before that.
    if (out->directorySize > kMaxDirectorySize) return false;
    if (fileSize < kResourceTrailerSize) return false;
    std::uint64_t directoryEnd = fileSize - kResourceTrailerSize;
    // The directory must end exactly where the trailer starts. If the trailer starts at 1060, a
    // directory at 1000 must be 60 bytes long. Comparing by subtraction avoids a sum that could
    // wrap.
    if (out->directoryOffset > directoryEnd || directoryEnd - out->directoryOffset != out->directorySize) return false;
    if (out->stubSize > out->directoryOffset) return false;
    // An entry takes at least 20 bytes, so a directory of 60 bytes can hold no more than 3.
    if (out->entryCount > out->directorySize / kEntryFixedSize) return false;
    return true;
}

// The type and name as FindResourceEntry compares them, the type's length
// first so that no two pairs run together.
std::string MatchKey(const ResourceEntry& e) {
    std::string key(1, static_cast<char>(e.type.size()));
    key += e.type;
    key += e.name;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return key;
}

// Each resource named once, and no byte in two resources (empty ones hold
// none). Sorted, so that a directory of many entries costs little.
ResourceFault EntriesFault(const std::vector<ResourceEntry>& entries) {
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const ResourceEntry& e : entries) keys.push_back(MatchKey(e));
    // Sorting brings equal keys side by side, so comparing neighbours finds every repeat.
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return RESOURCE_TWICE;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    // Spans run from the first byte to just past the last. Empty resources are left out because
    // one may share its offset with another resource.
    for (const ResourceEntry& e : entries)
        if (e.size != 0) spans.emplace_back(e.offset, e.offset + e.size);
    std::sort(spans.begin(), spans.end());
    // Looking one span back is enough: as long as no overlap was found, the previous span reaches
    // furthest. Spans that touch, such as 1000 to 1010 and 1010 to 1020, pass.
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) return RESOURCE_OVERLAP;
    return RESOURCE_OK;
}

// Expects a trailer that ParseTrailer accepted and directorySize readable bytes at `d`. The fault
// stays at damaged until the whole directory has been read, and `out` is written only on success.
bool ParseDirectory(const unsigned char* d, const Trailer& t, ResourceDirectory* out, ResourceFault* fault) {
    *fault = RESOURCE_DAMAGED;
    if (Checksum(d, t.directorySize) != t.checksum) return false;
    ResourceDirectory result;
    result.stubSize = t.stubSize;
    std::size_t pos = 0;
    for (std::uint32_t i = 0; i < t.entryCount; ++i) {
        // `pos` never passes directorySize, because each step forward is checked first; that keeps
        // this subtraction from wrapping.
        if (t.directorySize - pos < kEntryFixedSize) return false;
        ResourceEntry e;
        e.offset = Get64(d + pos);
        e.size = Get64(d + pos + 8);
        std::size_t typeLength = Get16(d + pos + 16), nameLength = Get16(d + pos + 18);
        pos += kEntryFixedSize;
        if (typeLength == 0 || nameLength == 0 || typeLength > kMaxStringSize || nameLength > kMaxStringSize)
            return false;
        // The fixed part only promises these lengths; both strings must still fit in what is left
        // of the directory.
        if (t.directorySize - pos < typeLength + nameLength) return false;
        e.type.assign(reinterpret_cast<const char*>(d + pos), typeLength);
        e.name.assign(reinterpret_cast<const char*>(d + pos + typeLength), nameLength);
        pos += typeLength + nameLength;
        // Every resource lies between the stub and the directory.
        if (e.offset < t.stubSize || e.offset > t.directoryOffset || t.directoryOffset - e.offset < e.size)
            return false;
        result.entries.push_back(std::move(e));
    }
    // Bytes left over after the last entry mean that the count and the size disagree, which counts
    // as damage.
    if (pos != t.directorySize) return false;
    *fault = EntriesFault(result.entries);
    if (*fault != RESOURCE_OK) return false;
    *out = std::move(result);
    return true;
}

// Folds only ASCII letters; bytes of 0x80 and above must match exactly, whatever the locale.
bool AsciiEqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// The texts are string literals, so the caller never frees them. A value outside the enum falls
// through the switch to the last line.
const char* ResourceFaultText(ResourceFault fault) {
    switch (fault) {
        case RESOURCE_OK: return "no fault";
        case RESOURCE_NONE: return "the file carries no resources";
        case RESOURCE_DAMAGED: return "the resource directory is damaged";
        case RESOURCE_TWICE: return "the resource directory names a resource twice";
        case RESOURCE_OVERLAP: return "two resources share bytes";
    }
    return "unknown fault";
}

// Builds what follows the last resource: padding, directory, trailer. The caller must place it
// right after the furthest resource byte, since the directory offset stored in it counts on that.
// On failure `tail` is left untouched.
bool ResourceTail(std::uint64_t stubSize, const std::vector<ResourceEntry>& entries, std::vector<unsigned char>* tail,
                  std::string* error, std::size_t alignment) {
    std::vector<unsigned char> directory;
    std::uint64_t end = stubSize;  // just past the last resource
    for (const ResourceEntry& e : entries) {
        if (e.type.empty() || e.name.empty() || e.type.size() > kMaxStringSize || e.name.size() > kMaxStringSize)
            return SetError(error, "resource type and name must be 1 to 255 bytes");
        if (e.offset < stubSize) return SetError(error, "a resource lies inside the stub");
        Put64(directory, e.offset);
        Put64(directory, e.size);
        Put16(directory, static_cast<std::uint32_t>(e.type.size()));
        Put16(directory, static_cast<std::uint32_t>(e.name.size()));
        directory.insert(directory.end(), e.type.begin(), e.type.end());
        directory.insert(directory.end(), e.name.begin(), e.name.end());
        // Entries may come in any order, so the end is the furthest one seen, not that of the last
        // entry.
        if (e.offset + e.size > end) end = e.offset + e.size;
    }
    if (directory.size() > kMaxDirectorySize) return SetError(error, "too many resources");
    ResourceFault fault = EntriesFault(entries);
    if (fault != RESOURCE_OK) return SetError(error, ResourceFaultText(fault));
    // Zeros before the directory, so that the file ends aligned.
    std::size_t padding = 0;
    // With a 1000-byte stub and one byte stored as ZIPRESOURCE/ZIPDATA, the end is 1001, the
    // directory 20 + 11 + 7 = 38 and the trailer 40. That makes 1079, and one zero brings it to
    // 1080, a multiple of 8. The outer remainder turns a full step of 8 into no padding when the
    // sum is already aligned.
    if (alignment > 1) padding = (alignment - (end + directory.size() + kResourceTrailerSize) % alignment) % alignment;
    std::vector<unsigned char> out(padding, 0);
    out.insert(out.end(), directory.begin(), directory.end());
    Put64(out, stubSize);
    // The directory starts after the padding, so its offset has to include it.
    Put64(out, end + padding);
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, static_cast<std::uint32_t>(entries.size()));
    // Covers the directory alone; neither the padding nor the trailer's own fields enter the
    // checksum.
    Put32(out, Checksum(directory.data(), directory.size()));
    Put32(out, kFormatVersion);
    out.insert(out.end(), kResourceMagic, kResourceMagic + 8);
    tail->swap(out);
    return true;
}

// Replaces resources rather than adding to them: those already in the image are dropped, and only
// `items` are in the result. The work is done on a copy, so a false return leaves the image
// unchanged.
bool AppendResourcesToImage(std::vector<unsigned char>& image, const std::vector<ResourceItem>& items,
                            std::string* error) {
    // A signed Windows stub loses its certificate table: it would not match
    // the new file, and the resources go where it was.
    std::vector<unsigned char> stub = image;
    // Remembered for later, since the padding of the tail also depends on it.
    bool windows = IsPeImage(stub);
    if (windows) StripCertificateTable(stub);
    ResourceDirectory existing;
    std::uint64_t stubSize = stub.size();
    // An image that already carries resources names its own stub size, so repeated runs do not
    // pile up old archives.
    if (ReadResourceDirectoryFromImage(stub.data(), stub.size(), &existing)) stubSize = existing.stubSize;

    std::vector<ResourceEntry> entries;
    std::uint64_t at = stubSize;
    for (const ResourceItem& item : items) {
        ResourceEntry e;
        e.type = item.type;
        e.name = item.name;
        // Resources lie back to back from the end of the stub; the loop that copies the bytes
        // below must keep this same order.
        e.offset = at;
        e.size = item.bytes.size();
        at += e.size;
        entries.push_back(std::move(e));
    }
    std::vector<unsigned char> tail;
    // Only a PE image is padded, so that signing finds it aligned and adds no bytes after the
    // trailer. Other images get alignment 1, which means none.
    if (!ResourceTail(stubSize, entries, &tail, error, windows ? kCertificateAlignment : 1)) return false;
    // Taking only the first stubSize bytes cuts off any earlier resources with their directory and
    // trailer.
    std::vector<unsigned char> out(stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(stubSize));
    for (const ResourceItem& item : items) out.insert(out.end(), item.bytes.begin(), item.bytes.end());
    out.insert(out.end(), tail.begin(), tail.end());
    image.swap(out);
    return true;
}

// Works from the end of the file backwards: certificate table, trailer, directory. The fault tells
// a file without resources from one whose resources are broken: it says none until the magic is
// found, and damaged from there until ParseDirectory decides.
bool ReadResourceDirectoryWith(std::uint64_t fileSize, const ResourceReadAt& readAt, ResourceDirectory* directory,
                               ResourceFault* fault) {
    ResourceFault ignored;
    if (!fault) fault = &ignored;
    *fault = RESOURCE_NONE;
    // From here on the size leaves out a certificate table, so the trailer is looked for just
    // before it.
    fileSize = SignedContentEnd(fileSize, readAt);
    if (fileSize < kResourceTrailerSize) return false;
    unsigned char trailer[kResourceTrailerSize];
    if (!readAt(trailer, sizeof trailer, fileSize - kResourceTrailerSize)) return false;
    // ParseTrailer compares the magic too, but a mismatch has to be caught here, while the fault
    // still says that there are no resources.
    if (std::memcmp(trailer + 32, kResourceMagic, 8) != 0) return false;
    *fault = RESOURCE_DAMAGED;
    Trailer t;
    if (!ParseTrailer(trailer, fileSize, &t)) return false;
    std::vector<unsigned char> bytes(t.directorySize);
    if (!readAt(bytes.data(), bytes.size(), t.directoryOffset)) return false;
    return ParseDirectory(bytes.data(), t, directory, fault);
}

// The same steps as ReadResourceDirectoryWith, but the directory is parsed in place in memory. The
// entries own their strings, so the result does not depend on the image afterwards.
bool ReadResourceDirectoryFromImage(const unsigned char* image, std::size_t size, ResourceDirectory* directory,
                                    ResourceFault* fault) {
    ResourceFault ignored;
    if (!fault) fault = &ignored;
    *fault = RESOURCE_NONE;
    // The reader holds its own copy of the full size, so its bounds do not depend on the variable
    // assigned here.
    size = static_cast<std::size_t>(
        SignedContentEnd(size, [image, size](unsigned char* buffer, std::size_t count, std::uint64_t offset) {
            if (offset > size || size - offset < count) return false;
            for (std::size_t i = 0; i < count; ++i) buffer[i] = image[offset + i];
            return true;
        }));
    if (size < kResourceTrailerSize) return false;
    if (std::memcmp(image + size - 8, kResourceMagic, 8) != 0) return false;
    *fault = RESOURCE_DAMAGED;
    Trailer t;
    if (!ParseTrailer(image + size - kResourceTrailerSize, size, &t)) return false;
    // ParseTrailer has shown that the directory ends at the trailer, so this range lies inside the
    // image.
    return ParseDirectory(image + t.directoryOffset, t, directory, fault);
}

// The result points into `directory` and holds only while its entries stay in place. A directory
// from the readers above names no resource twice, so the first match is the only one.
const ResourceEntry* FindResourceEntry(const ResourceDirectory& directory, const std::string& type,
                                       const std::string& name) {
    for (const ResourceEntry& e : directory.entries)
        if (AsciiEqualNoCase(e.type, type) && AsciiEqualNoCase(e.name, name)) return &e;
    return nullptr;
}

// Numbers start at 1, which leaves 0 free to mean no resource. Keeping an equal entry again
// returns its earlier number instead of adding a second; here the type and name must match in case
// as well.
std::size_t FoundResources::Keep(const ResourceEntry& entry) {
    for (std::size_t i = 0; i < found_.size(); ++i) {
        const ResourceEntry& f = found_[i];
        if (f.offset == entry.offset && f.size == entry.size && f.type == entry.type && f.name == entry.name)
            return i + 1;
    }
    found_.push_back(entry);
    return found_.size();
}

const ResourceEntry* FoundResources::Find(std::size_t number) const {
    if (number == 0 || number > found_.size()) return nullptr;
    return &found_[number - 1];
}

// On Windows a resource name may be a small integer in place of a pointer. A value below 65536 is
// taken as such a number and never read as text: 101 gives "#101", and null gives "#0".
std::string ResourceNameOf(const char* name) {
    std::uintptr_t value = reinterpret_cast<std::uintptr_t>(name);
    if ((value >> 16) != 0) return name;
    return "#" + std::to_string(value);
}

// Larger sizes are held at the 32-bit maximum instead of wrapping: 0x100000005 gives 0xFFFFFFFF,
// not 5.
std::uint32_t ResourceSize32(const ResourceEntry& entry) {
    return entry.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(entry.size);
}
