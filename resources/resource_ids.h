// Resource and control ids of the module's dialogs, shared by the .rc file and the dialog code.
#ifndef KEX_RESOURCES_RESOURCE_IDS_H
#define KEX_RESOURCES_RESOURCE_IDS_H

#define IDI_APP 100     // the program's icon
#define IDB_PICTURE 101 // optional picture of the start and licence dialogs

// STARTDLG
#define IDC_DEST 101      // destination combo box
#define IDC_BROWSE 102    // folder chooser button
#define IDC_TEXT 103      // text area (a rich edit at run time)
#define IDC_PROGRESS 104  // progress bar, 0 to 100
#define IDC_PICTURE 105   // picture

// LICENSEDLG
#define IDC_LICENSE_TEXT 101
#define IDC_LICENSE_PICTURE 102

// GETPASSWORD1
#define IDC_PASSWORD 101
#define IDC_PASSWORD_SUBJECT 102
#define IDC_PASSWORD_PROMPT 103

// ASKNEXTVOL
#define IDC_VOLUME_NAME 101
#define IDC_VOLUME_BROWSE 102

// REPLACEFILEDLG
#define IDC_REPLACE_NAME 101
#define IDC_OLD_ICON 102
#define IDC_NEW_ICON 103
#define IDC_OLD_SIZE 104
#define IDC_NEW_SIZE 105
#define IDC_OLD_TIME 106
#define IDC_NEW_TIME 107
#define IDC_REPLACE_YES 108
#define IDC_REPLACE_NO 109
#define IDC_REPLACE_RENAME 110
#define IDC_REPLACE_YESALL 111
#define IDC_REPLACE_NOALL 112
#define IDC_REPLACE_CANCEL 113

// RENAMEDLG
#define IDC_RENAME_OLD 101
#define IDC_RENAME_NEW 102

#endif
