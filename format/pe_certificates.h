// Signed Windows programs: Authenticode signing appends a certificate table
// to the end of a PE file (the PE header's security directory points at
// it). The appended resources then sit before that table, and a builder
// that takes a signed stub drops the table first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/resource_file.h"

// Where the file's signed bytes end: the start of a certificate table that
// ends the file, else the file's size.
std::uint64_t SignedContentEnd(std::uint64_t fileSize, const ResourceReadAt& readAt);

// True when the image is a PE file (an MZ header leading to a PE header).
bool IsPeImage(const std::vector<unsigned char>& image);

// Removes a PE image's certificate table (the bytes from its start to the
// end of the image) and clears the security directory that points at it.
// True when there was one.
bool StripCertificateTable(std::vector<unsigned char>& image);

// Signing pads a file to a multiple of this before it appends its table;
// a file already aligned keeps its last bytes last.
constexpr std::size_t kCertificateAlignment = 8;
