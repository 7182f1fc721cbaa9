// Ids of the dialog base's test dialog.
#pragma once

#define IDD_TEST_DIALOG 9100
#define IDC_TEST_EDIT 9101
#define IDC_TEST_THROW 9102
