#pragma once
// TfmTables: the device table editors ("Таблицы"): the list of the register's tables, the
// one-table and one-row editors, saving and loading table files, initialising.
#include <windows.h>

#include "ui/TamokDriver.h"

namespace ui {

// Shows the table editors modally, owned by parent, over the driver.
void ShowTablesDlg(HWND parent, ITamok48* driver);

}  // namespace ui
