#include "ui/fmuVTable.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/ListViewUtil.h"

namespace ui {

namespace {

// The fixed columns hold the field's number and name; the third its value.
constexpr int kValueColumn = 2;

}  // namespace

TfmVTable::TfmVTable(TTableManager& manager, TPrinterTable& table) : TTableGridForm(manager, table, kValueColumn) {}

void TfmVTable::FillGrid() {
  HWND grid = GridWindow();
  TFields& fields = Table().Fields;
  const int32_t rows = Table().Data.FieldCount;
  int nameWidth = 0;
  for (int32_t i = 0; i < fields.Count() && i < rows; ++i)
    nameWidth = std::max(nameWidth, TextWidth(Wide(fields.Items(i).Data.Name)));
  AddColumn(0, L"Поле", 40);
  AddColumn(1, L"Название", nameWidth + 10);
  AddColumn(kValueColumn, L"Значение", 100);
  for (int32_t r = 1; r <= rows; ++r) {
    if (r > fields.Count()) {
      AddListRow(grid, L"");
      continue;
    }
    const TField& item = fields.Items(r - 1);
    const int row = AddListRow(grid, std::to_wstring(item.Data.Field));
    SetListCell(grid, row, 1, Wide(item.Data.Name));
    SetListCell(grid, row, kValueColumn, Wide(item.Value));
  }
}

TField* TfmVTable::CellField(int col, int row) {
  if (col != kValueColumn) return nullptr;
  return Table().Fields.Find(row, 1);
}

const TField* TfmVTable::StatusField(int, int row) {
  if (row < 1 || row > Table().Data.FieldCount) return nullptr;
  return Table().Fields.Find(row, 1);
}

void ShowVTableEditor(HWND owner, TTableManager& manager, TPrinterTable& table) {
  TfmVTable form(manager, table);
  form.ShowModal(owner);
}

}  // namespace ui
