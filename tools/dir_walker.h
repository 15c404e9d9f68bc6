// What goes into a ZIP: the files and folders under the sources, walked in
// name order, each checked against what an archive can hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZipInput {
    std::string hostPath;
    std::string name;  // '/' separators; a directory's name ends in '/'
    bool directory = false;
    std::uint64_t size = 0;
    std::uint32_t mode = 0;  // st_mode
    std::int64_t mtime = 0;  // seconds since the epoch
};

// Lists what the sources hold, sorted by name within each folder. One
// folder given alone contributes its contents; otherwise each source keeps
// its own last name. Files that are neither regular nor folders are skipped
// with a line in `warnings`. Fails on a name or size the archive cannot hold.
bool CollectInputs(const std::vector<std::string>& sources, std::vector<ZipInput>* inputs,
                   std::vector<std::string>* warnings, std::string* error);
