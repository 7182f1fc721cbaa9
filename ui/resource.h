// The program's resource ids, shared by sismova.rc and the code. Only #defines, and a guard every
// resource compiler reads: those compilers read nothing else.
#ifndef SISMOVA_UI_RESOURCE_H
#define SISMOVA_UI_RESOURCE_H

// Strings
#define IDS_ABOUTBOX 101

// Dialogs
#define IDD_SISMOVA_DIALOG 102

// Icons and bitmaps
#define IDI_SISMOVA 128
#define IDB_SEISMOGRAM 132

// Commands of the window menu
#define IDM_ABOUTBOX 0x0010

// Controls of the main window
#define IDC_SOURCE_FOLDER 1000
#define IDC_BROWSE_SOURCE 1001
#define IDC_START 1002
#define IDC_STOP 1003
#define IDC_PROGRESS 1004
#define IDC_COUNT_LABEL 1005
#define IDC_FILE_LABEL 1006
#define IDC_DESTINATION_FOLDER 1007
#define IDC_EXIT 1008
#define IDC_BROWSE_DESTINATION 1009
#define IDC_USE_STATION_CODE 1010
#define IDC_STATION_CODE 1011
#define IDC_NETWORK_CODE 1012
#define IDC_CHANNEL_ID 1013

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#endif  // SISMOVA_UI_RESOURCE_H
