// The free-space check: GetDiskFreeSpaceEx on the target, the sum of the
// entries' sizes from the structure check, and the box when it is short.
#include "archive/space_check.h"

#include "archive/unattended_end.h"
#include "run/extract_run.h"
#include "ui/console_text.h"

#define MEGABYTE (1024u * 1024u)

namespace {

// Cuts the last component off a path ("A\B\C" to "A\B", "\X" to "\",
// "C:\X" to "C:\"); false when nothing is left to cut.
bool CutLastComponent(char* path) {
    int length = lstrlen(path);
    int cut = length - 1;
    while (cut >= 0 && path[cut] != '\\') --cut;
    if (cut < 0) return false;
    bool root = cut == 0 || (cut == 2 && path[1] == ':');
    if (root && length == cut + 1) return false;  // the root itself
    path[root ? cut + 1 : cut] = '\0';
    return true;
}

// The space free to this program where the files go; false when no folder
// on the way can tell.
bool FreeSpace(std::uint64_t* free) {
    ExtractRun& run = extractRun;
    ULARGE_INTEGER available;
    char* path = run.outputPath;  // not in use before the first entry
    lstrcpy(path, run.targetDir);
    int length = lstrlen(path);
    if (length > 1 && path[length - 1] == '\\' && !(length == 3 && path[1] == ':')) path[length - 1] = '\0';
    for (;;) {
        if (GetDiskFreeSpaceEx(path[0] ? path : NULL, &available, NULL, NULL)) {
            *free = available.QuadPart;
            return true;
        }
        if (path[0] == '\0') return false;
        if (!CutLastComponent(path)) path[0] = '\0';  // a relative name: its folder is the current one
    }
}

std::uint64_t WholeMegabytes(std::uint64_t bytes, bool roundUp) {
    return bytes / MEGABYTE + (roundUp && bytes % MEGABYTE != 0 ? 1 : 0);
}

}  // namespace

bool SpaceAccepted(HWND dialog) {
    ExtractRun& run = extractRun;
    std::uint64_t free = 0;
    if (!FreeSpace(&free) || run.uncompressedTotal <= free) return true;
    char* text = run.scratchText;
    lstrcpy(text, "The files need ");
    AppendDecimal(text, WholeMegabytes(run.uncompressedTotal, true), 0);
    lstrcat(text, " MB, but only ");
    AppendDecimal(text, WholeMegabytes(free, false), 0);
    lstrcat(text, " MB are free where they go.");
    int said = lstrlen(text);
    lstrcat(text, "\n\nExtract anyway?");
    if (MessageBox(dialog, text, "Not Enough Space", MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2) == IDYES) return true;
    if (!run.command.yes) {
        run.status = UserAborted;
        return false;
    }
    // --yes took the default, No: not the user's abort but a disk too small.
    text[said] = '\0';
    lstrcat(text, " Nothing was extracted.");
    EndUnattended(DiskFull, text);
    return false;
}
