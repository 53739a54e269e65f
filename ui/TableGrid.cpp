#include "ui/TableGrid.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "ui/Anchors.h"
#include "ui/ListViewUtil.h"
#include "ui/UiUtil.h"

namespace ui {

using namespace fmTable;

TFontData TableFormFont() {
  TFontData font;
  font.Name = "MS Sans Serif";
  font.Size = 8;
  font.CharSet = RUSSIAN_CHARSET;
  return font;
}

namespace {

TFontData GridFontData() {
  TFontData font;
  font.Name = "Courier";
  font.Size = 10;  // 13 pixels at 96 dpi
  font.CharSet = RUSSIAN_CHARSET;
  return font;
}

using K = TControlKind;

const TControlDef kControls[] = {
    {K::ListView, Grid, 0, 0, 446, 221, nullptr, LVS_NOSORTHEADER},
};

// The caption is the table's name.
const TFormDef kLayout{L"", 446, 240, kTableFormStyle, WS_EX_DLGMODALFRAME, TFormPosition::ScreenCenter,
                       kControls};

// The status bar's panels: 100, 150 and 50 pixels wide; the last reaches to the right edge, so
// that its text is not cut.
constexpr int kPanelEdges[] = {100, 250, -1};
// A list view keeps a margin around the text of a cell (and of a column's head).
constexpr int kCellMargin = 12;
// The least room the last column keeps when the form is made.
constexpr int kLastColumnMin = 120;

}  // namespace

// The edit box and the list view report to their form through these.
struct TGridHooks {
  static LRESULT CALLBACK Editor(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR ref) {
    auto* form = reinterpret_cast<TTableGridForm*>(ref);
    switch (message) {
      case WM_GETDLGCODE: {
        LRESULT code = DefSubclassProc(window, message, wParam, lParam);
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) code |= DLGC_WANTALLKEYS;
        return code | DLGC_WANTARROWS;
      }
      case WM_KEYDOWN:
        if (MovesOrWrites(window, wParam)) {
          SendMessageW(form->Handle(), WM_TAMOK_GRID_KEY, wParam, 0);
          return 0;
        }
        break;
      case WM_CHAR:
        if (wParam == '\r' || wParam == '\n') return 0;
        break;
      case WM_CONTEXTMENU:
        SendMessageW(form->Handle(), WM_CONTEXTMENU, WPARAM(window), lParam);
        return 0;
      case WM_NCDESTROY: RemoveWindowSubclass(window, Editor, 1); break;
      default: break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
  }

  static LRESULT CALLBACK Grid(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR ref) {
    auto* form = reinterpret_cast<TTableGridForm*>(ref);
    switch (message) {
      // The form moves the current cell, and the highlight with it; the list view never
      // selects a row by itself, so the row shown is always the one "Записать поле" and
      // "Прочитать поле" act on.
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONDBLCLK:
        SendMessageW(form->Handle(), WM_TAMOK_GRID_CLICK, 0, lParam);
        return 0;
      case WM_RBUTTONUP: {
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(window, &at);
        SendMessageW(form->Handle(), WM_CONTEXTMENU, WPARAM(window), MAKELPARAM(at.x, at.y));
        return 0;
      }
      default: break;
    }
    const LRESULT r = DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
      case WM_VSCROLL:
      case WM_HSCROLL:
      case WM_MOUSEWHEEL:
      case WM_SIZE:
      case LVM_ENSUREVISIBLE:
      case LVM_SCROLL: form->PlaceEditor(); break;
      case WM_NCDESTROY: RemoveWindowSubclass(window, Grid, 2); break;
      default: break;
    }
    return r;
  }

  // Up, Down, Page Up, Page Down and Enter always; Left and Right only at the edge of the text.
  static bool MovesOrWrites(HWND edit, WPARAM key) {
    switch (key) {
      case VK_RETURN:
      case VK_UP:
      case VK_DOWN:
      case VK_PRIOR:
      case VK_NEXT: return true;
      case VK_LEFT:
      case VK_RIGHT: {
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (start != end) return false;
        return key == VK_LEFT ? start == 0 : end >= DWORD(GetWindowTextLengthW(edit));
      }
      default: return false;
    }
  }
};

TTableGridForm::TTableGridForm(TTableManager& manager, TPrinterTable& table, int fixedColumns)
    : TSizeableForm(kLayout),
      manager_(manager),
      table_(table),
      fixedColumns_(fixedColumns),
      gridFont_(GridFontData()) {
  SetFont(TableFormFont());
}

TTableGridForm::~TTableGridForm() = default;

std::span<const TControlDef> TTableGridForm::Controls() { return kControls; }

int TTableGridForm::ColCount() const { return ListColumnCount(GridWindow()); }

int TTableGridForm::RowCount() const { return int(SendMessageW(GridWindow(), LVM_GETITEMCOUNT, 0, 0)); }

int TTableGridForm::TextWidth(const std::wstring& text) const {
  SIZE size{};
  HDC dc = GetDC(GridWindow());
  if (!dc) return int(text.size()) * 8;
  HGDIOBJ old = SelectObject(dc, gridFont_.Get());
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(GridWindow(), dc);
  return size.cx;
}

void TTableGridForm::AddColumn(int index, const std::wstring& caption, int width) {
  AddListColumn(GridWindow(), index, caption.c_str(), width + kCellMargin);
}

std::wstring TTableGridForm::CellText(int col, int row) const { return ListCell(GridWindow(), row - 1, col); }

void TTableGridForm::SetCellText(int col, int row, const std::wstring& text) {
  SetListCell(GridWindow(), row - 1, col, text);
}

std::wstring TTableGridForm::EditorText() const { return WindowText(editor_); }

std::wstring TTableGridForm::StatusText(int panel) const {
  wchar_t buffer[512] = {};
  const LRESULT length = SendMessageW(status_, SB_GETTEXTLENGTHW, WPARAM(panel), 0);
  if (LOWORD(length) >= std::size(buffer)) return {};
  SendMessageW(status_, SB_GETTEXTW, WPARAM(panel), reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

void TTableGridForm::OnCreate() {
  HWND grid = GridWindow();
  SendMessageW(grid, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES, LVS_EX_GRIDLINES);
  SendMessageW(grid, WM_SETFONT, WPARAM(gridFont_.Get()), FALSE);
  status_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, Handle(),
                            reinterpret_cast<HMENU>(INT_PTR(StatusBar)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(status_, WM_SETFONT, WPARAM(FontHandle()), FALSE);
  SendMessageW(status_, SB_SETPARTS, std::size(kPanelEdges), reinterpret_cast<LPARAM>(kPanelEdges));
  editor_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 0, grid,
                            reinterpret_cast<HMENU>(INT_PTR(fmTable::Editor)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(editor_, WM_SETFONT, WPARAM(gridFont_.Get()), FALSE);
  SetWindowSubclass(editor_, TGridHooks::Editor, 1, reinterpret_cast<DWORD_PTR>(this));
  SetWindowSubclass(grid, TGridHooks::Grid, 2, reinterpret_cast<DWORD_PTR>(this));
  SetWindowTextW(Handle(), Wide(table_.Data.Name).c_str());
  FillGrid();
  FitColumns();
  // The form can be sized, never below its size now.
  minSize_ = WindowSize(Handle());
  Arrange();
  if (ColCount() > fixedColumns_ && RowCount() > 0) SelectCell(fixedColumns_, 1);
  SetFocus(editor_);
}

void TTableGridForm::Arrange() {
  RECT client{};
  GetClientRect(Handle(), &client);
  SendMessageW(status_, WM_SIZE, 0, 0);
  RECT bar{};
  GetWindowRect(status_, &bar);
  const int statusHeight = bar.bottom - bar.top;
  MoveWindow(GridWindow(), 0, 0, client.right, std::max(0, int(client.bottom) - statusHeight), TRUE);
  FitLastColumn(GridWindow());
  PlaceEditor();
}

void TTableGridForm::FitColumns() {
  HWND grid = GridWindow();
  const int columns = ColCount();
  if (columns <= 0) return;
  int used = kLastColumnMin + GetSystemMetrics(SM_CXVSCROLL) + 4 * GetSystemMetrics(SM_CXEDGE);
  for (int i = 0; i < columns - 1; ++i) used += int(SendMessageW(grid, LVM_GETCOLUMNWIDTH, WPARAM(i), 0));
  RECT client{};
  GetClientRect(Handle(), &client);
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  RECT window{};
  GetWindowRect(Handle(), &window);
  const int frame = (window.right - window.left) - client.right;
  const int width = std::min<int>(used + frame, area.right - area.left);
  if (width <= window.right - window.left) return;
  const int left = std::max<int>(area.left, window.left - (width - (window.right - window.left)) / 2);
  SetWindowPos(Handle(), nullptr, left, window.top, width, window.bottom - window.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void TTableGridForm::PlaceEditor() noexcept {
  if (!editor_) return;
  HWND grid = GridWindow();
  if (col_ < fixedColumns_ || row_ < 1) {
    ShowWindow(editor_, SW_HIDE);
    return;
  }
  RECT cell{};
  cell.top = col_;
  cell.left = LVIR_BOUNDS;
  SendMessageW(grid, LVM_GETSUBITEMRECT, WPARAM(row_ - 1), reinterpret_cast<LPARAM>(&cell));
  RECT header{};
  HWND head = reinterpret_cast<HWND>(SendMessageW(grid, LVM_GETHEADER, 0, 0));
  if (head) GetWindowRect(head, &header);
  RECT client{};
  GetClientRect(grid, &client);
  const bool visible = cell.top >= header.bottom - header.top && cell.top < client.bottom;
  SetWindowPos(editor_, HWND_TOP, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top,
               SWP_NOACTIVATE | (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TTableGridForm::ShowStatus() {
  const TField* f = StatusField(col_, row_);
  const std::string texts[] = {f ? f->TypeText() : "", f ? f->RangeText() : "", f ? f->SizeText() : ""};
  for (int i = 0; i < 3; ++i)
    SendMessageW(status_, SB_SETTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(Wide(texts[i]).c_str()));
}

bool TTableGridForm::SelectCell(int col, int row) {
  if (col < fixedColumns_ || col >= ColCount() || row < 1 || row > RowCount()) return false;
  if (col == col_ && row == row_) return true;
  if (col_ >= fixedColumns_ && row_ >= 1) {
    const std::wstring text = EditorText();
    TField* f = CellField(col_, row_);
    if (f && Narrow(text) != f->Value) WriteCell();  // a refused write raises: the cell stays
    else SetCellText(col_, row_, text);
  }
  col_ = col;
  row_ = row;
  SetWindowTextW(editor_, CellText(col, row).c_str());
  SelectListRow(GridWindow(), row - 1);
  PlaceEditor();
  ShowStatus();
  return true;
}

void TTableGridForm::WriteCell() {
  TField* f = CellField(col_, row_);
  if (!f) return;
  const std::wstring text = EditorText();
  try {
    manager_.WriteField(*f, Narrow(text));
  } catch (...) {
    // The register keeps its value, and so does the cell.
    const std::wstring stored = Wide(f->Value);
    SetCellText(col_, row_, stored);
    SetWindowTextW(editor_, stored.c_str());
    throw;
  }
  SetCellText(col_, row_, text);
}

void TTableGridForm::ReadCell() {
  TField* f = CellField(col_, row_);
  if (!f) return;
  manager_.ReadField(*f);
  const std::wstring value = Wide(f->Value);
  SetCellText(col_, row_, value);
  SetWindowTextW(editor_, value.c_str());
}

void TTableGridForm::ClickCell(POINT at) {
  SetFocus(editor_);
  LVHITTESTINFO hit{};
  hit.pt = at;
  SendMessageW(GridWindow(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  if (hit.iItem < 0) return;
  // A fixed cell stands for its row: the row's cell in the column of the current cell.
  const int col = hit.iSubItem >= fixedColumns_ ? hit.iSubItem : std::max(col_, fixedColumns_);
  SelectCell(col, hit.iItem + 1);
}

void TTableGridForm::OnGridKey(WPARAM key) {
  const int page = std::max(1, int(SendMessageW(GridWindow(), LVM_GETCOUNTPERPAGE, 0, 0)));
  switch (key) {
    case VK_RETURN: WriteCell(); break;
    case VK_UP: SelectCell(col_, row_ - 1); break;
    case VK_DOWN: SelectCell(col_, row_ + 1); break;
    case VK_PRIOR: SelectCell(col_, std::max(1, row_ - page)); break;
    case VK_NEXT: SelectCell(col_, std::min(RowCount(), row_ + page)); break;
    case VK_LEFT: SelectCell(col_ - 1, row_); break;
    case VK_RIGHT: SelectCell(col_ + 1, row_); break;
    default: break;
  }
}

void TTableGridForm::ShowPopup(LPARAM point) {
  POINT at{GET_X_LPARAM(point), GET_Y_LPARAM(point)};
  if (point == LPARAM(-1)) {
    RECT r{};
    GetWindowRect(editor_, &r);
    at = POINT{r.left, r.bottom};
  }
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendMenuW(menu, MF_STRING, miWriteField, L"Записать поле");
  AppendMenuW(menu, MF_STRING, miReadField, L"Прочитать поле");
  const int command = int(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, Handle(), nullptr));
  DestroyMenu(menu);
  if (command) OnCommand(command, 0, nullptr);
}

bool TTableGridForm::OnCommand(int id, int code, HWND control) {
  if (id == miWriteField && !control) {
    WriteCell();
    return true;
  }
  if (id == miReadField && !control) {
    ReadCell();
    return true;
  }
  return TSizeableForm::OnCommand(id, code, control);
}

bool TTableGridForm::OnNotify(NMHDR* header, LRESULT* result) {
  HWND grid = GridWindow();
  if (header->hwndFrom == grid && header->code == NM_SETFOCUS) {
    SetFocus(editor_);
    return true;
  }
  // A column sized by the user moves the cells.
  if (header->hwndFrom == reinterpret_cast<HWND>(SendMessageW(grid, LVM_GETHEADER, 0, 0)) &&
      (header->code == HDN_ITEMCHANGEDW || header->code == HDN_ITEMCHANGEDA || header->code == HDN_ENDTRACKW ||
       header->code == HDN_ENDTRACKA))
    PostMessageW(Handle(), WM_TAMOK_GRID_KEY, 0, 0);
  return TSizeableForm::OnNotify(header, result);
}

INT_PTR TTableGridForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (status_) Arrange();
      break;
    case WM_GETMINMAXINFO: SetMinTrackSize(lParam, minSize_); return TRUE;
    case WM_TAMOK_GRID_KEY:
      if (wParam == 0) PlaceEditor();
      else OnGridKey(wParam);
      return TRUE;
    case WM_CONTEXTMENU: ShowPopup(lParam); return TRUE;
    case WM_TAMOK_GRID_CLICK: ClickCell(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return TRUE;
    default: break;
  }
  return TSizeableForm::HandleMessage(message, wParam, lParam);
}

}  // namespace ui
