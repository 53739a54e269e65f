#pragma once
// TfmSelTbl: "Выбор таблиц", the check list of the tables that a save or a load takes part in.
#include <windows.h>

#include <span>

#include "engine/PrinterTable.h"
#include "ui/Anchors.h"
#include "ui/SizeableForm.h"

namespace ui {

namespace fmSelTbl {
enum : int { ListView = 101, btnSelAll, btnClearAll, btnOK = IDOK, btnCancel = IDCANCEL };
}

class TfmSelTbl : public TSizeableForm {
 public:
  explicit TfmSelTbl(TPrinterTables& tables);
  static std::span<const TControlDef> Controls();

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void CheckAll(bool checked);
  // The checks into the tables' Selected flags.
  void StoreSelection();

  TPrinterTables& tables_;
  TAnchorLayout anchors_;
  SIZE minSize_{};
};

// Shows the selection dialog owned by owner; true when it was closed with OK, and only then
// do the tables' Selected flags take the checks.
bool SelectTables(HWND owner, TPrinterTables& tables);

}  // namespace ui
