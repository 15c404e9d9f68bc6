// The dialog and icon resources of the extractor, as data.
#include "platform/resource_templates.h"

#include "ui/resource_ids.h"

// Holds the extractor's dialogs and icon as constant tables and finds them by resource id. Each
// dialog entry points to its own array of controls, whose positions and sizes are in dialog units,
// so whoever builds the window must convert them to pixels or cells. The lookups hand out pointers
// into these static tables, which stay valid for the whole run and need no release. Nothing here
// changes at run time, so no order of calls is needed. The macro below gives each control its
// child and visible styles, so a control added without it would not show by itself.
#define CHILD (WS_CHILD | WS_VISIBLE)

// Dialog 101: the extraction progress dialog.
static const DialogControlTemplate progressControls[] = {
    {IDC_CANCEL, "BUTTON", "Cancel", CHILD | WS_TABSTOP | BS_PUSHBUTTON, 131, 181, 50, 14},
    {IDC_PROCESSING_LABEL, "STATIC", "Processing File:", CHILD | WS_GROUP | SS_RIGHT, 7, 82, 66, 8},
    {IDC_PERCENT_LABEL, "STATIC", "Percent Complete", CHILD | WS_GROUP | SS_LEFT, 129, 146, 65, 8},
    {IDC_FILE_BAR, "BUTTON", "", CHILD | BS_GROUPBOX, 19, 116, 274, 16},
    {IDC_TOTAL_BAR, "BUTTON", "", CHILD | BS_GROUPBOX, 19, 151, 274, 16},
    {-1, "STATIC", "", CHILD | SS_BLACKFRAME, 3, 74, 303, 65},
    {-1, "STATIC", "", CHILD | SS_BLACKFRAME, 2, 143, 304, 30},
    {-1, "STATIC", "", CHILD | SS_BLACKFRAME, 3, 4, 303, 66},
    {-1, "STATIC", "", CHILD | SS_BLACKFRAME, 75, 81, 218, 11},
    {-1, "STATIC", "", CHILD | SS_BLACKFRAME, 19, 95, 275, 19},
    {IDC_DESCRIPTION, "STATIC", "", CHILD | WS_GROUP | SS_CENTER, 5, 6, 298, 62},
    {IDC_FILE_PATH, "STATIC", "", CHILD | WS_GROUP | SS_LEFT, 76, 82, 216, 10},
    {IDC_FILE_COMMENT, "STATIC", "", CHILD | WS_GROUP | SS_LEFT, 20, 96, 272, 16},
    {IDC_CREDIT, "STATIC", "", CHILD | WS_GROUP | SS_CENTER, 1, 201, 306, 9},
};

// Dialog 104: the generic text input box.
static const DialogControlTemplate textInputControls[] = {
    {IDC_INPUT_EDIT, "EDIT", "", CHILD | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL | ES_OEMCONVERT, 6, 95, 173,
     12},
    {IDOK, "BUTTON", "OK", CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON, 129, 6, 50, 14},
    {IDCANCEL, "BUTTON", "Cancel", CHILD | WS_TABSTOP | BS_PUSHBUTTON, 129, 23, 50, 14},
    {IDC_INPUT_MESSAGE, "STATIC", "", CHILD | WS_GROUP | SS_LEFT, 8, 7, 112, 76},
};

// Dialog 105: the licence, read-only and scrolled, with "I Agree" and
// "Cancel"; no default button. The question is the prompt line mode asks.
static const DialogControlTemplate licenseControls[] = {
    {-1, "STATIC", "Please read the licence of what this program installs.", CHILD | WS_GROUP | SS_LEFT, 6, 4, 288, 9},
    {IDC_LICENSE_TEXT, "EDIT", "",
     CHILD | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_LEFT | ES_MULTILINE | ES_READONLY, 6, 15, 288, 157},
    {IDC_LICENSE_QUESTION, "STATIC", "Accept the licence?", CHILD | WS_GROUP | SS_LEFT, 6, 181, 150, 9},
    {IDC_LICENSE_AGREE, "BUTTON", "I Agree", CHILD | WS_TABSTOP | BS_PUSHBUTTON, 176, 178, 56, 14},
    {IDCANCEL, "BUTTON", "Cancel", CHILD | WS_TABSTOP | BS_PUSHBUTTON, 238, 178, 56, 14},
};

static const DialogTemplate dialogs[] = {
    {IDD_PROGRESS, "Self Extracting EXE", 0x90CA0040, 0, 0, 309, 211, 8, "MS Sans Serif", progressControls,
     static_cast<int>(sizeof progressControls / sizeof progressControls[0])},
    {IDD_TEXT_INPUT, "Generic Text Input Box", 0x90C000C0, 0, 0, 185, 115, 8, "MS Sans Serif", textInputControls,
     static_cast<int>(sizeof textInputControls / sizeof textInputControls[0])},
    {IDD_LICENSE, "Licence Agreement", 0x90C800C0, 0, 0, 300, 198, 8, "MS Sans Serif", licenseControls,
     static_cast<int>(sizeof licenseControls / sizeof licenseControls[0])},
};

// The 16 colours of the standard VGA palette.
static const COLORREF vgaPalette[16] = {
    RGB(0, 0, 0),     RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),   RGB(0, 0, 128), RGB(128, 0, 128),
    RGB(0, 128, 128), RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(0, 0, 255),   RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255),
};

// Icon 103: a closed box with an arrow coming out of it.
static const char* const sfxIconRows[32] = {
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFCCCCFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFCCCCFFFFFFFFFFFFFF",
    "FFFFFFFFFFFFFFCCCCFFFFFFFFFFFFFF", "FFFFFFFFFFFCCCCCCCCCCFFFFFFFFFFF", "FFFFFFFFFFFFCCCCCCCCFFFFFFFFFFFF",
    "FFFFFFFFFFFFFCCCCCCFFFFFFFFFFFFF", "FFFFFFFFFFFFFFCCCCFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFCCFFFFFFFFFFFFFFF",
    "FFF00000000000000000000000000FFF", "FFF03333333333333333333333330FFF", "FFF03333333333333333333333330FFF",
    "FFF00000000000000000000000000FFF", "FFF87777777777BBBB77777777778FFF", "FFF87777777777BBBB77777777778FFF",
    "FFF87777777777BBBB77777777778FFF", "FFF87777777777BBBB77777777778FFF", "FFF87777777777BBBB77777777778FFF",
    "FFF87777777777BBBB77777777778FFF", "FFF87777777777BBBB77777777778FFF", "FFF87777777777BBBB77777777778FFF",
    "FFF87777777777BBBB77777777778FFF", "FFF87777777777BBBB77777777778FFF", "FFF87777777777BBBB77777777778FFF",
    "FFF87777777777BBBB77777777778FFF", "FFF87777777777BBBB77777777778FFF", "FFF87777777777BBBB77777777778FFF",
    "FFF87777777777BBBB77777777778FFF", "FFF87777777777BBBB77777777778FFF", "FFF88888888888888888888888888FFF",
    "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"};

// The two sizes must agree with the pixel rows: 32 strings of 32 characters each. A shorter row or
// a missing one would leave a reader that trusts these sizes past the end.
static const IconTemplate icons[] = {
    {IDI_SFX, 32, 32, 4, vgaPalette, sfxIconRows},
};

// Scans the table in order, so if two entries shared an id the first would win.
const DialogTemplate* FindDialogTemplate(int id) {
    // Bound by reference on purpose: the address returned must be that of the table's entry, not
    // of a loop copy that dies on return.
    for (const DialogTemplate& d : dialogs)
        if (d.id == id) return &d;
    // An unknown id gives null, so callers check the result before they read the template.
    return nullptr;
}

// Works as FindDialogTemplate does, with the same lifetime for the result and null for an unknown
// id.
const IconTemplate* FindIconTemplate(int id) {
    for (const IconTemplate& i : icons)
        if (i.id == id) return &i;
    return nullptr;
}

// Both ids are compared because a control id has meaning only within its dialog; the same number
// in another dialog gives false.
bool TemplateControlShowsPath(int dialogId, int controlId) {
    return dialogId == IDD_PROGRESS && controlId == IDC_FILE_PATH;
}
