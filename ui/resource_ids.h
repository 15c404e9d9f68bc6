// Resource and control numbers shared by the templates and the code.
#pragma once

#define IDD_PROGRESS 101    // the extraction progress dialog
#define IDI_SFX 103         // the program's icon
#define IDD_TEXT_INPUT 104  // the generic text input box
#define IDD_LICENSE 105     // the licence to accept

// Controls of dialog 101.
#define IDC_CANCEL 2
#define IDC_DESCRIPTION 1002
#define IDC_FILE_BAR 1003
#define IDC_FILE_PATH 1004
#define IDC_FILE_COMMENT 1006
#define IDC_TOTAL_BAR 1010
#define IDC_PERCENT_LABEL 1011
#define IDC_PROCESSING_LABEL 1012
#define IDC_CREDIT 1018

// Controls of dialog 104.
#define IDC_INPUT_EDIT 1013
#define IDC_INPUT_MESSAGE 1014

// Controls of dialog 105. "I Agree" is neither IDOK nor the default button:
// Enter, which a dialog turns into IDOK when no button has the focus,
// never accepts.
#define IDC_LICENSE_TEXT 1030
#define IDC_LICENSE_QUESTION 1031
#define IDC_LICENSE_AGREE 1032
