#include "ui/fmuTable.h"

#include <commctrl.h>

#include "ui/ListViewUtil.h"

namespace ui {

TfmTable::TfmTable(TTableManager& manager, TPrinterTable& table) : TTableGridForm(manager, table, 1) {}

void TfmTable::FillGrid() {
  HWND grid = GridWindow();
  const TPrinterTableRec& t = Table().Data;
  AddColumn(0, L"Ряд", 30);
  for (int32_t f = 1; f <= t.FieldCount; ++f) {
    // The field's name is that of its item in row 1.
    const TField* head = StatusField(f, 1);
    const std::wstring name = head ? Wide(head->Data.Name) : std::wstring();
    AddColumn(f, name, TextWidth(name) + 10);
  }
  for (int32_t r = 1; r <= t.RowCount; ++r) AddListRow(grid, std::to_wstring(r));
  TFields& fields = Table().Fields;
  for (int32_t i = 0; i < fields.Count(); ++i) {
    const TField& item = fields.Items(i);
    if (item.Data.Row >= 1 && item.Data.Row <= t.RowCount && item.Data.Field >= 1 && item.Data.Field <= t.FieldCount)
      SetCellText(item.Data.Field, item.Data.Row, Wide(item.Value));
  }
}

TField* TfmTable::CellField(int col, int row) {
  if (col < 1) return nullptr;
  return Table().Fields.Find(col, row);
}

const TField* TfmTable::StatusField(int col, int) {
  if (col < 1 || col > Table().Data.FieldCount) return nullptr;
  return Table().Fields.Find(col, 1);
}

void ShowTableEditor(HWND owner, TTableManager& manager, TPrinterTable& table) {
  TfmTable form(manager, table);
  form.ShowModal(owner);
}

}  // namespace ui
