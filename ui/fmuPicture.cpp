// Placeholder until the picture loading dialog is built: it says so.
#include "ui/fmuPicture.h"

namespace ui {

void ShowPictureDlg(HWND parent, ITamok48*) { ShowNotBuiltYet(parent, L"Загрузка изображения"); }

}  // namespace ui
