#pragma once
// TfmPlugins: the list of loaded plug-ins ("Загруженные модули") with their author and
// description, each configurable from the list.
#include <windows.h>

#include "ui/TamokDriver.h"

namespace ui {

// Shows the list modally, owned by parent.
void ShowPluginsDlg(HWND parent, ITamok48* driver);

}  // namespace ui
