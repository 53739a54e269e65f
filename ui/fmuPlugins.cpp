// Placeholder until the plug-in list is built: it says so.
#include "ui/fmuPlugins.h"

namespace ui {

void ShowPluginsDlg(HWND parent, ITamok48*) { ShowNotBuiltYet(parent, L"Загруженные модули"); }

}  // namespace ui
