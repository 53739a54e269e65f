#pragma once
// TfmDeviceSearch: the device search ("Поиск оборудования") over the ports and speeds, with a
// worker thread and a private driver; a pick sets the driver's ComNumber and BaudRate.
#include <windows.h>

#include "link/RegistryUtils.h"
#include "ui/TamokDriver.h"

namespace ui {

// Shows the search modally, owned by parent, in the given font. True when the user picked a
// device (the driver's ComNumber and BaudRate then name it); false leaves them as they were.
bool ShowDeviceSearchDlg(HWND parent, ITamok48* driver, const TFontData& font);

}  // namespace ui
