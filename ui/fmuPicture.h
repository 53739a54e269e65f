#pragma once
// TfmPicture: picture loading ("Загрузка изображения"): open a bitmap, preview it, load it
// into the register's graphics memory, print a test.
#include <windows.h>

#include "ui/TamokDriver.h"

namespace ui {

// Shows the dialog modally, owned by parent, over the driver.
void ShowPictureDlg(HWND parent, ITamok48* driver);

}  // namespace ui
