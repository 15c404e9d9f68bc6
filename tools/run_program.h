// The program that --run-in-target starts: the target directory is put in
// front of the command, so its program is an entry of the archive, and the
// extractor starts it by its exact name.
#pragma once

#include <string>
#include <vector>

// The entry name the command's program stands for (CommandProgramEntry in
// format/zip_rules.h), with '/' separators. Empty when the program is not a
// plain entry name inside the target directory (a ".." part, an absolute
// path, a drive, or nothing at all): the extractor would start no such
// program, so the build stops.
std::string ProgramEntryName(const std::string& command);

// "" when `entries` (archive names; a folder's ends in '/') holds a file
// named exactly `program`; else why the build stops, naming the entry that
// differs from it only in the case of its letters (the closest one) if any.
std::string MissingProgram(const std::string& program, const std::vector<std::string>& entries);
