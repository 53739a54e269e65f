#pragma once
// TfmPlugins: the list of loaded plug-ins ("Загруженные модули") with their author and
// description, each configurable from the list. The form holds a use of the shared plug-in
// manager while it lives, so opening it loads the plug-ins when no driver object has.
#include <windows.h>

#include "ui/SizeableForm.h"
#include "ui/TamokDriver.h"

namespace ui {

namespace fmPlugins {
enum : int {
  clbPlugins = 101,
  Panel2,
  lblAuthor,
  labAuthor,
  lblDescription,
  labDescription,
  btnConfigure,
  btnClose = IDCANCEL,
};
}

class TPluginManager;

class TfmPlugins : public TSizeableForm {
 public:
  TfmPlugins();
  ~TfmPlugins() override;

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;

 private:
  void ShowDetails();
  void ConfigureSelected();
  TPluginManager& manager_;
};

// Shows the list modally, owned by parent.
void ShowPluginsDlg(HWND parent, ITamok48* driver);

}  // namespace ui
