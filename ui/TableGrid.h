#pragma once
// The grid of the two table editors (TfmTable, TfmVTable): a report list view whose header is
// the fixed row and whose first column(s) are fixed, with an edit box that always stands over
// the current cell, a status bar describing the current cell's field, and a popup menu
// "Записать поле" / "Прочитать поле".
//
// A cell is written through the table manager when the selection leaves it with a text other
// than the field's value, on Enter (always) and by "Записать поле". A write the register
// refuses puts the register's value back into the cell, and the error is shown; the selection
// stays. Keys in the edit box: Up, Down, Page Up, Page Down move between rows; Left and Right
// at the edge of the text move between columns. A click of either button makes its cell
// current (a fixed cell: its row's cell in the current column), and the highlighted row is
// always the current cell's: the cell that the popup menu acts on is the one shown.
#include <windows.h>

#include <span>
#include <string>

#include "engine/TableManager.h"
#include "ui/SizeableForm.h"
#include "ui/UiUtil.h"

namespace ui {

namespace fmTable {
enum : int { Grid = 101, StatusBar, Editor, miWriteField = 0x7201, miReadField };
}

// Border and icons of the table forms; their font ("MS Sans Serif", 8 points, Cyrillic).
inline constexpr DWORD kTableFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME;
TFontData TableFormFont();

class TTableGridForm : public TSizeableForm {
 public:
  TTableGridForm(TTableManager& manager, TPrinterTable& table, int fixedColumns);
  // The controls of both editors (the status bar and the edit box are made at run time).
  static std::span<const TControlDef> Controls();
  ~TTableGridForm() override;

  // The current cell in grid coordinates: columns from 0 (the fixed ones first), rows from 1
  // (row 0 is the header); -1 while there is none.
  int Col() const { return col_; }
  int Row() const { return row_; }
  int ColCount() const;
  int RowCount() const;
  // Makes the cell current, writing the cell left when its text changed; false when the cell
  // cannot be selected. A failed write raises (the selection stays).
  bool SelectCell(int col, int row);
  // Writes the current cell (Enter, "Записать поле"); raises when the register refuses.
  void WriteCell();
  // Reads the current cell's field again ("Прочитать поле"); raises on failure.
  void ReadCell();
  std::wstring CellText(int col, int row) const;
  HWND Editor() const { return editor_; }
  // What the status bar's panel (0..2) says.
  std::wstring StatusText(int panel) const;

  TPrinterTable& Table() { return table_; }

 protected:
  // Columns and rows of the grid, from the table.
  virtual void FillGrid() = 0;
  // The field item a cell edits, or none (fixed cells, cells without a value).
  virtual TField* CellField(int col, int row) = 0;
  // The field whose description the status bar shows for a cell, or none.
  virtual const TField* StatusField(int col, int row) = 0;

  HWND GridWindow() const { return Item(fmTable::Grid); }
  HFONT GridFont() const { return gridFont_.Get(); }
  int TextWidth(const std::wstring& text) const;
  // Adds a column whose text (not counting the list's own margins around a cell's text) is
  // width wide.
  void AddColumn(int index, const std::wstring& caption, int width);
  void SetCellText(int col, int row, const std::wstring& text);

  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnNotify(NMHDR* header, LRESULT* result) override;
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend struct TGridHooks;
  void Arrange();
  // Wider, when the columns before the last leave the last one too little room.
  void FitColumns();
  void PlaceEditor() noexcept;
  void ShowStatus();
  void OnGridKey(WPARAM key);
  // A click of either button on the grid (client coordinates): its cell becomes current.
  void ClickCell(POINT at);
  void ShowPopup(LPARAM point);
  std::wstring EditorText() const;

  TTableManager& manager_;
  TPrinterTable& table_;
  int fixedColumns_;
  int col_ = -1, row_ = -1;
  HWND editor_ = nullptr;
  HWND status_ = nullptr;
  TFontHandle gridFont_;
  SIZE minSize_{};
};

// The message the edit box sends its form for a key that moves or writes (wParam: the key).
inline constexpr UINT WM_TAMOK_GRID_KEY = WM_APP + 0x120;
// The message the grid sends its form for a mouse button pressed on it (lParam: the point).
inline constexpr UINT WM_TAMOK_GRID_CLICK = WM_APP + 0x121;

}  // namespace ui
