// The appended-resource format on files named by path, with the standard
// library's streams (the builder and the tools; the layer reads through
// ReadResourceDirectoryWith).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "format/resource_file.h"

namespace {

// Reads `count` bytes at `offset` of an open stream; false when cut.
bool ReadAt(std::ifstream& in, unsigned char* buffer, std::size_t count, std::uint64_t offset) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in.gcount()) == count;
}

// A regular file's size; false for anything else.
bool RegularFileSize(const std::string& path, std::uint64_t* size) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    *size = std::filesystem::file_size(path, ec);
    return !ec;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes) {
    std::uint64_t size = 0;
    if (!RegularFileSize(path, &size)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->resize(static_cast<std::size_t>(size));
    return ReadAt(in, bytes->data(), bytes->size(), 0);
}

// Opens a new file beside `outputPath` that did not exist before; its name
// goes to `name`.
std::FILE* CreateTemporaryBeside(const std::string& outputPath, std::string* name) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        *name = outputPath + ".tmp" + std::to_string(random() % 1000000000u);
        if (std::FILE* f = std::fopen(name->c_str(), "wbx")) return f;
    }
    return nullptr;
}

bool SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

bool ReadDirectoryOfStream(std::ifstream& in, std::uint64_t size, ResourceDirectory* directory,
                           ResourceFault* fault = nullptr) {
    return ReadResourceDirectoryWith(
        size,
        [&in](unsigned char* buffer, std::size_t count, std::uint64_t offset) {
            return ReadAt(in, buffer, count, offset);
        },
        directory, fault);
}

}  // namespace

bool AppendResources(const std::string& stubPath, const std::string& outputPath, const std::vector<ResourceItem>& items,
                     std::string* error) {
    namespace fs = std::filesystem;
    std::vector<unsigned char> image;
    std::error_code ec;
    fs::perms mode = fs::status(stubPath, ec).permissions();
    if (!ReadWholeFile(stubPath, &image)) return SetError(error, "cannot read the stub " + stubPath);
    if (!AppendResourcesToImage(image, items, error)) return false;

    // Written beside the output and renamed over it, so a failure leaves
    // no half-written file (and the stub may be the output itself).
    std::string temporary;
    std::FILE* f = CreateTemporaryBeside(outputPath, &temporary);
    if (!f) return SetError(error, "cannot create " + outputPath + ": " + std::strerror(errno));
    bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    if (std::fclose(f) != 0) ok = false;
    if (ok) fs::permissions(temporary, mode, ec), ok = !ec;
    if (ok) fs::rename(temporary, outputPath, ec), ok = !ec;
    if (!ok) {
        fs::remove(temporary, ec);
        return SetError(error, "cannot write " + outputPath);
    }
    return true;
}

bool ReadResourceDirectory(const std::string& path, ResourceDirectory* directory, ResourceFault* fault) {
    if (fault) *fault = RESOURCE_NONE;
    std::uint64_t size = 0;
    if (!RegularFileSize(path, &size)) return false;
    std::ifstream in(path, std::ios::binary);
    return in && ReadDirectoryOfStream(in, size, directory, fault);
}

bool ReadResourceBytes(const std::string& path, const std::string& type, const std::string& name,
                       std::vector<unsigned char>* bytes) {
    std::uint64_t size = 0;
    if (!RegularFileSize(path, &size)) return false;
    std::ifstream in(path, std::ios::binary);
    ResourceDirectory directory;
    if (!in || !ReadDirectoryOfStream(in, size, &directory)) return false;
    const ResourceEntry* e = FindResourceEntry(directory, type, name);
    if (!e) return false;
    bytes->resize(static_cast<std::size_t>(e->size));
    return ReadAt(in, bytes->data(), bytes->size(), e->offset);
}
