// Hand-made hostile archives, one per fault class, with what the extractor
// and the builder must do with each. The extractor's tests run them, the
// builder's tests give them to mksfx, and the whole-extractor fuzzer starts
// from them.
#pragma once

#include <string>
#include <vector>

#include "testing/test_archive.h"

namespace sfxtest {

struct HostileArchive {
    const char* what;  // the fault, in a few words
    TestArchive archive;
    // The one box a run shows: "Critical Error" for a structure fault
    // (status 4 before anything is written), else the question that skips or
    // ends the entry ("Unsafe File Name", "Unsupported Method", "Bad File CRC").
    const char* box;
    const char* builderMessage;  // part of the line mksfx refuses it with
};

std::vector<HostileArchive> HostileArchives();

// Entry names ('/' separators) that are sound names on Linux but that
// Windows cannot hold: device names in any part of the path, a stream, a
// trailing dot or space, the characters Windows forbids. The Linux
// extractor writes them under these names; mksfx making a Windows program
// refuses them, each named.
std::vector<std::string> WindowsOnlyNames();

// Deflate streams no entry may hold. A dynamic block whose code-length code
// begins with repeat code 16 (nothing to repeat) and leaves every
// literal/length length 0: an archive of this shape once wrote zeros
// without end.
std::string RepeatFirstStream();
// 25 bytes that stop inside a block whose all-zero code is a match of 3 at
// distance 1: zero bits past the end would decode as matches for ever. The
// decoder gives 112 bytes and reports the stream corrupt.
std::string CutShortStream();

// The 30 bytes and the name of a local header for a stored entry, to quote
// inside another entry's data.
std::string StoredLocalHeader(const std::string& name, const std::string& data);

}  // namespace sfxtest
