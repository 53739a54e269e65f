#pragma once
// TfmVTable: the editor of a table with a single row: one line per field, with the field's
// number and name in two fixed columns and its value in the third.
#include "ui/TableGrid.h"

namespace ui {

class TfmVTable : public TTableGridForm {
 public:
  TfmVTable(TTableManager& manager, TPrinterTable& table);

 protected:
  void FillGrid() override;
  TField* CellField(int col, int row) override;
  const TField* StatusField(int col, int row) override;
};

// Shows the one-row editor of the table modally, owned by owner.
void ShowVTableEditor(HWND owner, TTableManager& manager, TPrinterTable& table);

}  // namespace ui
