// Dialog and icon resources described as data, the way a resource script
// gives them. The program supplies its own (FindDialogTemplate and
// FindIconTemplate are defined by the program, not by the platform): the
// Linux layer builds its dialogs and icons from these records, and the
// Windows build generates its resource script from the same records.
#pragma once

#include "platform/winapi.h"

struct DialogControlTemplate {
    int id;                   // -1 for frames without an id
    const char* windowClass;  // "BUTTON", "STATIC" or "EDIT"
    const char* text;         // "" when the template gives none
    DWORD style;              // full window style, WS_CHILD | WS_VISIBLE included
    short x, y, cx, cy;       // dialog units
};

struct DialogTemplate {
    int id;
    const char* caption;
    DWORD style;
    short x, y, cx, cy;  // dialog units; cx, cy is the client area
    short pointSize;
    const char* fontName;
    const DialogControlTemplate* controls;  // in template (and tab) order
    int controlCount;
};

// 32 x 32 pixels, 4 bits per pixel, 16 colours.
struct IconTemplate {
    int id;
    int width;
    int height;
    int bitsPerPixel;
    const COLORREF* palette;  // 16 entries
    const char* const* rows;  // `height` rows of `width` hex digits (palette indices)
};

// The program's dialog and icon with this id; nullptr when it has none.
const DialogTemplate* FindDialogTemplate(int id);
const IconTemplate* FindIconTemplate(int id);
// True for a control of the program's dialog that shows a path (the file
// being written): the Linux layer, whose drive C: is the host's root, shows
// such a text in the host's form ("/home/me/a.txt", "t5/a.txt"). A resource
// script has no such mark; Windows shows the text as it is.
bool TemplateControlShowsPath(int dialogId, int controlId);
