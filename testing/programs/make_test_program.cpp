// Test tool: the extractor stub with a small archive appended that asks all
// three questions (confirmation, password "Tiger7", target directory).
// Usage: make_test_program STUB OUTPUT
#include <cstdio>
#include <string>
#include <vector>

#include "format/sfx_layout.h"
#include "testing/test_archive.h"
#include "format/resource_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_test_program STUB OUTPUT\n");
        return 2;
    }
    sfxtest::TestArchive a;
    a.options = OPT_CONFIRM | OPT_PASSWORD | OPT_ASK_TARGET_DIR;
    a.password = "Tiger7";
    a.comment = "Spine demo archive";
    a.entries.push_back(sfxtest::FileEntry("README.TXT", "Read me first.\n"));
    a.entries.push_back(sfxtest::EncryptedEntry("SECRET.TXT", "The secret words.\n", "Tiger7"));
    std::string resource = sfxtest::BuildArchive(a).resource;
    std::string error;
    ResourceItem item{SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME,
                      std::vector<unsigned char>(resource.begin(), resource.end())};
    if (!AppendResources(argv[1], argv[2], {item}, &error)) {
        std::fprintf(stderr, "make_test_program: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
