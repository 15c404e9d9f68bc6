#pragma once

#include <cstddef>

// Creates every missing directory along the path (not its last part).
// `known`, when given, names a directory known to exist: the parts of the
// path that lead to it, or to one of its parents, are not looked for.
void MakePath(const char* path, const char* known = NULL);
// 1 when the path names an existing directory or a selectable root.
int DirectoryExists(const char* path);
// 1 when the drive named by the text's first character cannot be selected.
int DriveIsInvalid(const char* text);
