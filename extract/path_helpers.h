#pragma once

// Creates every missing directory along the path (not its last part).
void MakePath(const char* path);
// 1 when the path names an existing directory or a selectable root.
int DirectoryExists(const char* path);
// 1 when the drive named by the text's first character cannot be selected.
int DriveIsInvalid(const char* text);
