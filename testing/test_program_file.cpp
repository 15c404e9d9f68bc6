// Program files for tests: a few bytes standing for the program, then the
// resource appended in the layer's resource format.
#include <vector>

#include "testing/test_archive.h"
#include "format/resource_file.h"
#include "format/sfx_layout.h"

namespace sfxtest {

namespace {
// The array also holds a terminating NUL that must not reach a file: 24 bytes in memory, 23 in the
// program file.
const char kProgramStub[] = "MZ sfxkit test program\n";
}

// The conversion to std::string stops at the NUL, so this writes the same 23 bytes that
// ProgramStubSize reports.
bool WriteBareProgramFile(const std::string& path) { return WriteHostFile(path, kProgramStub); }

std::size_t ProgramStubSize() { return sizeof kProgramStub - 1; }

namespace {
// Builds the whole image in memory first, so when appending fails it returns false and the file at
// `path` is left as it was.
bool WriteWithResources(const std::string& path, const std::vector<ResourceItem>& items) {
    std::vector<unsigned char> image(kProgramStub, kProgramStub + sizeof kProgramStub - 1);
    if (!AppendResourcesToImage(image, items)) return false;
    return WriteHostFile(path, std::string(image.begin(), image.end()));
}
}  // namespace

bool WriteProgramFile(const std::string& path, const std::string& resource) {
    return WriteWithResources(path, {{SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME,
                                      std::vector<unsigned char>(resource.begin(), resource.end())}});
}

// Both resources share one type and differ by name alone.
bool WriteProgramFileWithLicense(const std::string& path, const std::string& resource, const std::string& license) {
    return WriteWithResources(
        path, {{SFX_RESOURCE_TYPE, SFX_LICENSE_NAME, std::vector<unsigned char>(license.begin(), license.end())},
               {SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, std::vector<unsigned char>(resource.begin(), resource.end())}});
}

}  // namespace sfxtest
