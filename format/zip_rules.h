// What an archive for the extractor must stay within: its buffers and
// counters, and names that stay inside the target directory.
#pragma once

#include <cstdint>
#include <string>

constexpr std::uint32_t kMaxEntries = 65535;    // entry count is 16-bit
constexpr std::size_t kMaxNameLength = 255;     // target directory + name fit 255
constexpr std::size_t kMaxEntryComment = 2047;  // fileComment holds 2,048
constexpr std::size_t kMaxDescription = 2047;   // description holds 2,048
constexpr std::size_t kMaxCommand = 255;        // autoStartCommand holds 256
constexpr std::size_t kMaxPassword = 127;       // password holds 128

// The rule an entry name breaks, or "" when it is fine.
std::string NameRuleBroken(const std::string& name);

// Quotes a name for messages: 'name'.
std::string Quoted(const std::string& name);
