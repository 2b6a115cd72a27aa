// Resource ids of the tool's dialogs and bitmaps (kezexapi.rc).
#pragma once

// The install dialog.
#define IDD_INSTALL 101
#define IDC_INSTALL_CHANGE 1000
#define IDC_INSTALL_TEXT 1002
#define IDC_INSTALL_OK 1004
#define IDC_INSTALL_PATH 1005

// The save hook's small name dialog.
#define IDD_NAME 108
#define IDC_NAME_EDIT 1005

// The location dialog.
#define IDD_LOCATION 109
#define IDC_LOCATION_CREATE 110
#define IDC_LOCATION_LABEL 111
#define IDC_LOCATION_LIST 1001
#define IDC_LOCATION_DRIVES 1002

// The new-directory dialog.
#define IDD_NEW_DIRECTORY 1006
#define IDC_NEW_DIRECTORY_EDIT 1005

// Bitmaps.
#define IDB_FOLDER_CLOSED 110
#define IDB_FOLDER_OPEN 111
#define IDB_DRIVE_FIXED 112
#define IDB_DRIVE_REMOTE 113
#define IDB_INSTALLER 1006
