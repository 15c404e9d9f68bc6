// Directory creation along a path, the directory test and the drive test,
// over the DOS file-system services only.
#include "extract/path_helpers.h"

#include "platform/winapi.h"

#define PREFIX_SIZE 256

// True when the first `length` characters of `path` name `known` or one of
// its parents.
static bool LeadsToKnown(const char* path, int length, const char* known) {
    if (known == NULL || lstrlen(known) < length) {
        return false;
    }
    for (int i = 0; i < length; ++i) {
        if (path[i] != known[i]) {
            return false;
        }
    }
    return known[length] == '\0' || known[length] == '\\' || known[length] == '/';
}

void MakePath(const char* path, const char* known) {
    if (path == NULL) {
        return;
    }
    char prefix[PREFIX_SIZE];
    int length = lstrlen(path);
    for (int p = 1; p < length; ++p) {
        char c = path[p];
        if ((c != '\\' && c != '/') || path[p - 1] == ':') {
            continue;
        }
        if (p >= PREFIX_SIZE) {
            return;  // a prefix that long cannot name anything we could make
        }
        if (LeadsToKnown(path, p, known)) {
            continue;
        }
        CopyMemory(prefix, path, (std::size_t)p);
        prefix[p] = '\0';
        if (!DirectoryExists(prefix) && _mkdir(prefix) != 0) {
            return;
        }
    }
}

int DirectoryExists(const char* path) {
    if (path == NULL || path[0] == '\0') {
        return 0;
    }
    if (path[0] == '\\' && path[1] == '\0') {
        return 1;
    }
    if (path[1] == ':' && path[2] == '\\' && path[3] == '\0') {
        return DriveIsInvalid(path) ? 0 : 1;
    }
    find_t record;
    if (_dos_findfirst(path, _A_SUBDIR, &record) != 0) {
        return 0;
    }
    return (record.attrib & _A_SUBDIR) ? 1 : 0;
}

int DriveIsInvalid(const char* text) {
    if (text == NULL || text[0] == '\0' || text[0] == ' ') {
        return 0;
    }
    unsigned current = 0;
    _dos_getdrive(&current);
    int drive = (unsigned char)text[0];
    if (drive > 90) {
        drive -= 32;
    }
    drive -= 64;
    if (drive == (int)current) {
        return 0;
    }
    if (drive < 1 || drive > 26) {
        return 1;  // no drive has that number; DOS would refuse it
    }
    unsigned driveCount = 0;
    _dos_setdrive((unsigned)drive, &driveCount);
    unsigned now = 0;
    _dos_getdrive(&now);
    if (now == (unsigned)drive) {
        _dos_setdrive(current, &driveCount);
        return 0;
    }
    return 1;
}
