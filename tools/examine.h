// Looking into an archive: listing it, testing every entry with the
// system's own decoder, and writing the carried ZIP back out.
#pragma once

#include <cstdio>
#include <string>

// Each returns an exit status and writes its report to `out`; errors go to
// `error` (one line) when the status is not 0.
int ListArchive(const std::string& path, std::FILE* out, std::string* error);
// `password` may be empty when nothing is encrypted.
int TestArchive(const std::string& path, const std::string& password, bool havePassword, std::FILE* out,
                std::string* error);
int ExtractZip(const std::string& path, const std::string& outputPath, std::string* error);

// What --test needs: whether the archive holds anything encrypted.
bool ArchiveNeedsPassword(const std::string& path);

// Whether the extractor's prompt takes `password`: the first encrypted
// entry's verifier when that entry is an AES one, else the check block.
struct OpenedArchive;
bool PasswordPassesPrompt(const OpenedArchive& archive, const std::string& password);
