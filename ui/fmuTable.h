#pragma once
// TfmTable: the editor of a table with several rows: rows down (the fixed column "Ряд" holds
// the row numbers), fields across (the header holds the field names).
#include "ui/TableGrid.h"

namespace ui {

class TfmTable : public TTableGridForm {
 public:
  TfmTable(TTableManager& manager, TPrinterTable& table);

 protected:
  void FillGrid() override;
  TField* CellField(int col, int row) override;
  const TField* StatusField(int col, int row) override;
};

// Shows the editor of the table modally, owned by owner.
void ShowTableEditor(HWND owner, TTableManager& manager, TPrinterTable& table);

}  // namespace ui
