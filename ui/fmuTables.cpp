// Placeholder until the table editors are built: it says so.
#include "ui/fmuTables.h"

namespace ui {

void ShowTablesDlg(HWND parent, ITamok48*) { ShowNotBuiltYet(parent, L"Таблицы"); }

}  // namespace ui
