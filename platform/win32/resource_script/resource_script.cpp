// Writes the Windows build's resource script and icon file from the one
// template data of the program (ui/dialog_templates.cpp), so that the two
// platforms show the same dialogs: dialogs 101 and 104 as DIALOG
// statements, icon 103 as a 32 x 32, 16-colour .ico file.
//
// usage: sfx_resource_script OUTPUT.rc OUTPUT.ico
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/resource_templates.h"
#include "ui/resource_ids.h"

namespace {

// A quoted resource-script string.
std::string Quoted(const char* text) {
    // Backslashes and quotes are both doubled because a resource script treats the backslash as an
    // escape and ends a string at a lone quote: a path such as out\sfx.ico is written
    // "out\\sfx.ico".
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"')
            out += "\"\"";
        else if (*c == '\\')
            out += "\\\\";
        else
            out += *c;
    }
    return out + "\"";
}

// Styles go out as plain hex numbers, so the script needs no Windows header to name them. The
// controls keep the template's order, which Windows also uses as the dialog's tab order.
void WriteDialog(std::FILE* rc, const DialogTemplate& d) {
    std::fprintf(rc, "%d DIALOG %d, %d, %d, %d\n", d.id, d.x, d.y, d.cx, d.cy);
    std::fprintf(rc, "STYLE 0x%08lX\n", static_cast<unsigned long>(d.style));
    std::fprintf(rc, "CAPTION %s\n", Quoted(d.caption).c_str());
    std::fprintf(rc, "FONT %d, %s\n", d.pointSize, Quoted(d.fontName).c_str());
    std::fprintf(rc, "BEGIN\n");
    for (int i = 0; i < d.controlCount; ++i) {
        const DialogControlTemplate& c = d.controls[i];
        std::fprintf(rc, "    CONTROL %s, %d, %s, 0x%08lX, %d, %d, %d, %d\n", Quoted(c.text).c_str(), c.id,
                     Quoted(c.windowClass).c_str(), static_cast<unsigned long>(c.style), c.x, c.y, c.cx, c.cy);
    }
    std::fprintf(rc, "END\n\n");
}

// Low byte first, as .ico files require whatever the host's byte order: 0x0102 becomes 02 01. Bits
// above the sixteenth are dropped.
void Put16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One image in an .ico file: the bitmap header with the doubled height of
// icons, the palette, the colour rows bottom-up, an all-opaque mask.
bool IconFile(const IconTemplate& icon, std::vector<unsigned char>* out) {
    // The sizes, the palette length and the two-pixels-per-byte loop below hold for this format
    // only, so other icons are refused before anything is written.
    if (icon.width != 32 || icon.height != 32 || icon.bitsPerPixel != 4) return false;
    // 16 and 4 bytes a row. Both are multiples of four, so the rows need none of the padding a
    // bitmap otherwise requires.
    const int colourRow = icon.width / 2, maskRow = icon.width / 8;
    const std::uint32_t colourBytes = static_cast<std::uint32_t>(colourRow * icon.height);
    const std::uint32_t maskBytes = static_cast<std::uint32_t>(maskRow * icon.height);
    // 40 header + 64 palette + 512 colour + 128 mask = 744 bytes.
    const std::uint32_t imageBytes = 40 + 16 * 4 + colourBytes + maskBytes;
    std::vector<unsigned char>& o = *out;
    Put16(o, 0), Put16(o, 1), Put16(o, 1);  // an icon file with one image
    o.push_back(static_cast<unsigned char>(icon.width));
    o.push_back(static_cast<unsigned char>(icon.height));
    o.push_back(16), o.push_back(0);
    // The image starts at byte 22, after the 6-byte file header and this one 16-byte directory
    // entry.
    Put16(o, 1), Put16(o, 4), Put32(o, imageBytes), Put32(o, 22);
    // The height field is 64, since it counts the colour rows and the mask rows together.
    Put32(o, 40), Put32(o, static_cast<std::uint32_t>(icon.width)),
        Put32(o, static_cast<std::uint32_t>(icon.height * 2));
    Put16(o, 1), Put16(o, 4), Put32(o, 0), Put32(o, colourBytes + maskBytes);
    Put32(o, 0), Put32(o, 0), Put32(o, 16), Put32(o, 0);
    for (int i = 0; i < 16; ++i) {
        COLORREF c = icon.palette[i];
        // A palette entry is stored blue, green, red, then a reserved zero, the reverse of the
        // COLORREF's red-first bytes.
        o.push_back(GetBValue(c)), o.push_back(GetGValue(c)), o.push_back(GetRValue(c)), o.push_back(0);
    }
    for (int y = icon.height - 1; y >= 0; --y) {
        const char* row = icon.rows[y];
        for (int x = 0; x < icon.width; x += 2) {
            // Two hex digits make one byte with the left pixel in the high half: '1' then 'F'
            // gives 0x1F. A character that is no hex digit fails the whole icon.
            int high = HexDigit(row[x]), low = HexDigit(row[x + 1]);
            if (high < 0 || low < 0) return false;
            o.push_back(static_cast<unsigned char>(high << 4 | low));
        }
    }
    o.insert(o.end(), maskBytes, 0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.rc OUTPUT.ico\n", argv[0]);
        return 2;
    }
    const DialogTemplate* progress = FindDialogTemplate(IDD_PROGRESS);
    const DialogTemplate* input = FindDialogTemplate(IDD_TEXT_INPUT);
    const DialogTemplate* license = FindDialogTemplate(IDD_LICENSE);
    const IconTemplate* icon = FindIconTemplate(IDI_SFX);
    std::vector<unsigned char> ico;
    // All templates are checked before either output is opened, so incomplete ones leave existing
    // files untouched.
    if (!progress || !input || !license || !icon || !IconFile(*icon, &ico)) {
        std::fprintf(stderr, "%s: the program's templates are incomplete\n", argv[0]);
        return 1;
    }
    std::FILE* icoFile = std::fopen(argv[2], "wb");
    bool ok = icoFile && std::fwrite(ico.data(), 1, ico.size(), icoFile) == ico.size();
    // fclose stands before ok so that the file is closed even after a failed write; a failure in
    // closing counts too.
    if (icoFile) ok = std::fclose(icoFile) == 0 && ok;
    std::FILE* rc = std::fopen(argv[1], "w");
    if (rc) {
        std::fprintf(rc, "// Generated from the program's templates by sfx_resource_script; not to be edited.\n\n");
        WriteDialog(rc, *progress);
        WriteDialog(rc, *input);
        WriteDialog(rc, *license);
        // The icon path is written as it was given, so a relative one must also be valid where the
        // resource compiler looks for it.
        std::fprintf(rc, "%d ICON %s\n", icon->id, Quoted(argv[2]).c_str());
        ok = std::fclose(rc) == 0 && ok;
    }
    if (!ok || !rc) {
        std::fprintf(stderr, "%s: cannot write %s or %s\n", argv[0], argv[1], argv[2]);
        return 1;
    }
    return 0;
}
