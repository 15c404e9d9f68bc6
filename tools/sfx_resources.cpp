// sfx_resources: lists, extracts and appends the resources of a program file.
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/resource_file.h"
#include "format/sfx_layout.h"

namespace {

// Returns 2 for main to hand on as the exit status, so a malformed command line can be told from
// the 1 given when an operation fails.
int Usage() {
    std::fprintf(stderr,
                 "usage: sfx_resources list FILE\n"
                 "       sfx_resources extract FILE TYPE NAME OUTPUT\n"
                 "       sfx_resources append STUB OUTPUT TYPE NAME DATAFILE [TYPE NAME DATAFILE ...]\n"
                 "       sfx_resources append-archive STUB OUTPUT DATAFILE\n"
                 "(append-archive: DATAFILE as the archive resource, type " SFX_RESOURCE_TYPE " name " SFX_RESOURCE_NAME
                 ")\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // From here on argv[1] and argv[2] exist; each branch below tests argc again before it reads a
    // later argument.
    if (argc < 3) return Usage();
    std::string command = argv[1];
    if (command == "list" && argc == 3) {
        ResourceDirectory dir;
        ResourceFault fault = RESOURCE_NONE;
        if (!ReadResourceDirectory(argv[2], &dir, &fault)) {
            std::fprintf(stderr, "sfx_resources: %s: %s\n", argv[2], ResourceFaultText(fault));
            return 1;
        }
        std::printf("stub %llu bytes\n", static_cast<unsigned long long>(dir.stubSize));
        for (const ResourceEntry& e : dir.entries)
            std::printf("%s %s offset %llu size %llu\n", e.type.c_str(), e.name.c_str(),
                        static_cast<unsigned long long>(e.offset), static_cast<unsigned long long>(e.size));
        return 0;
    }
    if (command == "extract" && argc == 6) {
        std::vector<unsigned char> bytes;
        if (!ReadResourceBytes(argv[2], argv[3], argv[4], &bytes)) {
            std::fprintf(stderr, "sfx_resources: no resource %s %s in %s\n", argv[3], argv[4], argv[2]);
            return 1;
        }
        std::ofstream out(argv[5], std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // One test covers opening, writing and flushing, since a failed open or write leaves the
        // stream in its failed state. Without the flush, buffered bytes could fail to reach the
        // disk in the destructor, where the error would go unseen.
        if (!out.flush()) {
            std::fprintf(stderr, "sfx_resources: cannot write %s\n", argv[5]);
            return 1;
        }
        return 0;
    }
    bool archive = command == "append-archive" && argc == 5;
    // After the four fixed arguments come groups of three: argc 7 is one resource and 10 is two,
    // while 8 leaves (8 - 4) % 3 = 1 and falls through to the usage text.
    if (archive || (command == "append" && argc >= 7 && (argc - 4) % 3 == 0)) {
        // (type, name, data file) for each resource.
        std::vector<std::array<const char*, 3>> wanted;
        if (archive) wanted.push_back({SFX_RESOURCE_TYPE, SFX_RESOURCE_NAME, argv[4]});
        for (int i = 4; !archive && i < argc; i += 3) wanted.push_back({argv[i], argv[i + 1], argv[i + 2]});
        std::vector<ResourceItem> items;
        // Reads the data files whole into memory before AppendResources is called, so an
        // unreadable one returns 1 without that call. An empty data file gives an item with no
        // bytes.
        for (const auto& [type, name, file] : wanted) {
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "sfx_resources: cannot read %s\n", file);
                return 1;
            }
            ResourceItem item{type, name, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
            items.push_back(std::move(item));
        }
        std::string error;
        if (!AppendResources(argv[2], argv[3], items, &error)) {
            std::fprintf(stderr, "sfx_resources: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    // Reached by an unknown command and by a known one with the wrong number of arguments.
    return Usage();
}
