// Resources appended to an executable: the resource bytes, then a directory
// of (type, name, absolute offset, size), then a fixed-size trailer that
// locates the directory (docs/resources.md). The same code writes the format
// (the builder, tests) and reads it (the layer's FindResource, tools).
// Ordinary C++; usable from any program, not only from the layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One resource to write.
struct ResourceItem {
    std::string type;  // e.g. SFX_RESOURCE_TYPE
    std::string name;  // e.g. SFX_RESOURCE_NAME
    std::vector<unsigned char> bytes;
};

// One resource as the directory of a file describes it.
struct ResourceEntry {
    std::string type;
    std::string name;
    std::uint64_t offset = 0;  // absolute position of the first byte in the file
    std::uint64_t size = 0;
};

// What a file's trailer and directory say.
struct ResourceDirectory {
    std::uint64_t stubSize = 0;  // bytes before the first resource: the executable itself
    std::vector<ResourceEntry> entries;
};

// The trailer's size and magic (the last 8 bytes of a file with resources).
constexpr std::size_t kResourceTrailerSize = 40;
constexpr char kResourceMagic[9] = "SFXKRSRC";

// Writes `outputPath` as the stub followed by `items`. When the stub already
// carries resources, they are dropped first (the stub's own bytes are kept).
// The output gets the stub's permission bits. Names and types are 1 to 255
// bytes. On failure returns false, leaves no output file and, when `error`
// is given, says why.
bool AppendResources(const std::string& stubPath, const std::string& outputPath, const std::vector<ResourceItem>& items,
                     std::string* error = nullptr);

// The same on an image in memory: replaces the resources of `image` (if any)
// by `items`. False (image unchanged) when a type or name is empty or too
// long, or two items have the same type and name.
bool AppendResourcesToImage(std::vector<unsigned char>& image, const std::vector<ResourceItem>& items,
                            std::string* error = nullptr);

// The directory and trailer that end a file whose stub is `stubSize` bytes
// and whose resources already lie where `entries` say (offsets absolute,
// from the end of the stub on); it goes right after the last of them. For
// writing a file without holding its resources in memory. False when a type or name is empty or too long,
// an entry lies inside the stub, two entries have the same type and name, or two share bytes. With an `alignment`, zeros before the
// directory make the file's size a multiple of it (a Windows program is
// padded for signing: format/pe_certificates.h).
bool ResourceTail(std::uint64_t stubSize, const std::vector<ResourceEntry>& entries, std::vector<unsigned char>* tail,
                  std::string* error = nullptr, std::size_t alignment = 1);

// Why a file's resources were not taken. A directory that names a resource
// twice, or whose resources share bytes, is refused: readers that took
// another of them would see another payload.
enum ResourceFault {
    RESOURCE_OK = 0,
    RESOURCE_NONE,      // no trailer: the file carries no resources
    RESOURCE_DAMAGED,   // the trailer or directory is cut, garbled or points outside the file
    RESOURCE_TWICE,     // two entries with the same type and name (compared as FindResourceEntry does)
    RESOURCE_OVERLAP,   // two resources share bytes
};
// For messages: the fault in a few words.
const char* ResourceFaultText(ResourceFault fault);

// Reads `count` bytes at absolute `offset` of the file; false when it cannot.
using ResourceReadAt = std::function<bool(unsigned char* buffer, std::size_t count, std::uint64_t offset)>;
// Reads the directory of a file of `fileSize` bytes through `readAt` (any
// kind of file handle), or of the file at `path`. False when the file
// carries no resources, or its trailer or directory is cut, garbled or
// points outside the file, or names a resource twice, or two of its
// resources share bytes; `fault` (when given) says which.
bool ReadResourceDirectoryWith(std::uint64_t fileSize, const ResourceReadAt& readAt, ResourceDirectory* directory,
                               ResourceFault* fault = nullptr);
bool ReadResourceDirectory(const std::string& path, ResourceDirectory* directory, ResourceFault* fault = nullptr);
// The same on an image in memory.
bool ReadResourceDirectoryFromImage(const unsigned char* image, std::size_t size, ResourceDirectory* directory,
                                    ResourceFault* fault = nullptr);

// The entry with this type and name, compared case-insensitively (ASCII) as
// Windows compares resource strings; nullptr when there is none.
const ResourceEntry* FindResourceEntry(const ResourceDirectory& directory, const std::string& type,
                                       const std::string& name);

// The resources a program has found (FindResource), each kept once: the
// layers' resource handles are their numbers, from 1 on (0 is none), on
// Linux and on Windows alike.
class FoundResources {
public:
    // The number of the entry, the same for the same entry found again.
    std::size_t Keep(const ResourceEntry& entry);
    // The entry of a number Keep gave, nullptr for any other.
    const ResourceEntry* Find(std::size_t number) const;

private:
    std::vector<ResourceEntry> found_;
};

// A resource's type or name as the directory holds it: the text, or "#n"
// for an integer resource (a number below 65,536 in place of the pointer,
// as Windows passes them).
std::string ResourceNameOf(const char* name);

// The size the 32-bit resource calls give: at most 0xFFFFFFFF.
std::uint32_t ResourceSize32(const ResourceEntry& entry);

// Reads one resource's bytes from a file. False when the file or the
// resource is missing.
bool ReadResourceBytes(const std::string& path, const std::string& type, const std::string& name,
                       std::vector<unsigned char>* bytes);
