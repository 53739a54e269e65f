// Placeholder until the device search is built: it says so.
#include "ui/fmuDeviceSearch.h"

namespace ui {

bool ShowDeviceSearchDlg(HWND parent, ITamok48*, const TFontData&) {
  ShowNotBuiltYet(parent, L"Поиск оборудования");
  return false;
}

}  // namespace ui
