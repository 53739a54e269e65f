#include "ui/fmuTables.h"

#include <commctrl.h>
#include <commdlg.h>

#include <vector>

#include "link/DriverError.h"
#include "link/untUtil.h"
#include "ui/ListViewUtil.h"
#include "ui/TableGrid.h"
#include "ui/fmuSelTbl.h"
#include "ui/fmuTable.h"
#include "ui/fmuVTable.h"

namespace ui {

// ---- the manager's driver and windows -------------------------------------------------------

void TInterfaceTableDriver::SetTableNumber(int32_t value) { d_.Set(&ITamok48::put_TableNumber, value); }
void TInterfaceTableDriver::SetRowNumber(int32_t value) { d_.Set(&ITamok48::put_RowNumber, value); }
void TInterfaceTableDriver::SetFieldNumber(int32_t value) { d_.Set(&ITamok48::put_FieldNumber, value); }
void TInterfaceTableDriver::SetValueOfFieldString(const std::string& value) {
  d_.Set(&ITamok48::put_ValueOfFieldString, Wide(value));
}
int32_t TInterfaceTableDriver::GetTableStruct() { return d_.Call(&ITamok48::GetTableStruct); }
int32_t TInterfaceTableDriver::GetFieldStruct() { return d_.Call(&ITamok48::GetFieldStruct); }
int32_t TInterfaceTableDriver::ReadTable() { return d_.Call(&ITamok48::ReadTable); }
int32_t TInterfaceTableDriver::WriteTable() { return d_.Call(&ITamok48::WriteTable); }
int32_t TInterfaceTableDriver::InitTable() { return d_.Call(&ITamok48::InitTable); }
int32_t TInterfaceTableDriver::GetResultCode() { return d_.ResultCode(); }
std::string TInterfaceTableDriver::GetResultCodeDescription() { return Narrow(d_.ResultCodeDescription()); }
std::string TInterfaceTableDriver::GetTableName() { return Narrow(d_.Get(&ITamok48::get_TableName)); }
int32_t TInterfaceTableDriver::GetRowNumber() { return d_.Get(&ITamok48::get_RowNumber); }
int32_t TInterfaceTableDriver::GetFieldNumber() { return d_.Get(&ITamok48::get_FieldNumber); }
std::string TInterfaceTableDriver::GetFieldName() { return Narrow(d_.Get(&ITamok48::get_FieldName)); }
bool TInterfaceTableDriver::GetFieldType() { return d_.Get(&ITamok48::get_FieldType); }
int32_t TInterfaceTableDriver::GetFieldSize() { return d_.Get(&ITamok48::get_FieldSize); }
int32_t TInterfaceTableDriver::GetMINValueOfField() { return d_.Get(&ITamok48::get_MINValueOfField); }
int32_t TInterfaceTableDriver::GetMAXValueOfField() { return d_.Get(&ITamok48::get_MAXValueOfField); }
std::string TInterfaceTableDriver::GetValueOfFieldString() {
  return Narrow(d_.Get(&ITamok48::get_ValueOfFieldString));
}

void TTableManagerWindows::StartProgress(const std::string& caption, int32_t maximum, int32_t parentWnd) {
  progress_.ShowProgress(Wide(caption), maximum);
  if (parentWnd && progress_.Handle())
    SetWindowLongPtrW(progress_.Handle(), GWLP_HWNDPARENT, LONG_PTR(parentWnd));
}

bool TTableManagerWindows::AskYesNo(const std::string& caption, const std::string& text, TOwner owner) {
  HWND window = owner == TOwner::Progress && progress_.Handle() ? progress_.Handle() : GetActiveWindow();
  return MessageBoxW(window, Wide(text).c_str(), Wide(caption).c_str(), MB_YESNO | MB_ICONWARNING) == IDYES;
}

void ShowTablesDlg(HWND parent, ITamok48* driver) {
  // A window that is gone cannot own the dialog: that is said before any table is read.
  if (parent && !IsWindow(parent)) RaiseInvalidPropertyValue("ParentWnd");
  TInterfaceTableDriver tableDriver{TDriver(driver)};
  TTableManagerWindows windows;
  TTableManager manager(tableDriver, &windows);
  manager.ParentWnd = int32_t(reinterpret_cast<INT_PTR>(parent));
  if (!manager.ReadTableStructures()) return;
  TfmTables form(manager);
  if (form.ShowModal(parent) == -1) RaiseError(E_UNKNOWN, Narrow(L"Не удалось показать окно \"Таблицы\"."));
}

// ---- the tables dialog ----------------------------------------------------------------------

namespace {

using K = TControlKind;
using namespace fmTables;

const TControlDef kControls[] = {
    {K::ListView, ListView, 8, 8, 339, 219, nullptr, LVS_NOSORTHEADER},
    {K::Button, btnOpen, 355, 8, 116, 25, L"Открыть..."},
    {K::Button, btnInit, 355, 40, 116, 25, L"Инициализировать"},
    {K::Button, btnSave, 355, 72, 116, 25, L"Сохранить..."},
    {K::Button, btnLoad, 355, 104, 116, 25, L"Загрузить..."},
    {K::Button, btnClose, 355, 202, 116, 25, L"Закрыть"},
};

const TFormDef kLayout{L"Таблицы", 479, 235, kTableFormStyle, WS_EX_DLGMODALFRAME, TFormPosition::ScreenCenter,
                       kControls};

const TAnchorDef kAnchors[] = {
    {ListView, akAll},
    {btnOpen, akRight | akTop},
    {btnInit, akRight | akTop},
    {btnSave, akRight | akTop},
    {btnLoad, akRight | akTop},
    {btnClose, akRight | akBottom},
};

// The buttons are off for the length of an action, whichever way it ends, and the form is
// busy: its runs let window messages run at each step, and it is not closed underneath them.
class TButtonsOff {
 public:
  explicit TButtonsOff(TSizeableForm& form) : form_(form), run_(form) { form_.EnableButtons(false); }
  ~TButtonsOff() { form_.EnableButtons(true); }
  TButtonsOff(const TButtonsOff&) = delete;
  TButtonsOff& operator=(const TButtonsOff&) = delete;

 private:
  TSizeableForm& form_;
  TBusyRun run_;
};

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  const size_t slash = folder.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
}

}  // namespace

TfmTables::TfmTables(TTableManager& manager)
    : TSizeableForm(kLayout),
      manager_(manager),
      folder_(ProgramFolder()),
      anchors_(kControls, kAnchors, kLayout.ClientWidth, kLayout.ClientHeight) {
  SetFont(TableFormFont());
  PromptFile = [this](HWND owner, bool save, std::wstring& name, int& index) {
    return CommonFileDialog(owner, save, name, index);
  };
}

std::span<const TControlDef> TfmTables::Controls() { return kControls; }

void TfmTables::OnCreate() {
  minSize_ = WindowSize(Handle());
  HWND list = Item(ListView);
  AddListColumn(list, 0, L"№", 30);
  AddListColumn(list, 1, L"Название", 200);
  AddListColumn(list, 2, L"Рядов", 50);
  AddListColumn(list, 3, L"Полей", 50);
  FillList();
}

void TfmTables::FillList() {
  HWND list = Item(ListView);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  const TPrinterTables& tables = manager_.Tables();
  for (int32_t i = 0; i < tables.Count(); ++i) {
    const TPrinterTableRec& t = tables.Items(i).Data;
    const int row = AddListRow(list, std::to_wstring(t.Number), t.Number);
    SetListCell(list, row, 1, Wide(t.Name));
    SetListCell(list, row, 2, std::to_wstring(t.RowCount));
    SetListCell(list, row, 3, std::to_wstring(t.FieldCount));
  }
  // "Название" takes the room the other columns leave.
  RECT client{};
  GetClientRect(list, &client);
  const int others = 30 + 50 + 50;
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, std::max(0, int(client.right) - others));
  if (tables.Count() > 0) SelectListRow(list, 0);
}

INT_PTR TfmTables::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: anchors_.Arrange(Handle()); break;
    case WM_GETMINMAXINFO: SetMinTrackSize(lParam, minSize_); return TRUE;
    default: break;
  }
  return TSizeableForm::HandleMessage(message, wParam, lParam);
}

bool TfmTables::OnCommand(int id, int code, HWND control) {
  // Enter in the list (the dialog's default command) opens the table.
  if (id == IDOK && GetFocus() == Item(ListView)) {
    OpenTable();
    return true;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case btnOpen: OpenTable(); return true;
      case btnInit: InitTables(); return true;
      case btnSave: SaveTables(); return true;
      case btnLoad: LoadTables(); return true;
      default: break;
    }
  }
  return TSizeableForm::OnCommand(id, code, control);
}

bool TfmTables::OnNotify(NMHDR* header, LRESULT* result) {
  if (header->idFrom == UINT_PTR(ListView)) {
    if (header->code == NM_DBLCLK) {
      OpenTable();
      return true;
    }
    if (header->code == LVN_KEYDOWN && reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey == VK_RETURN) {
      OpenTable();
      return true;
    }
  }
  return TSizeableForm::OnNotify(header, result);
}

void TfmTables::OpenTable() {
  TButtonsOff off(*this);
  HWND list = Item(ListView);
  const int row = SelectedListRow(list);
  if (row < 0) return;
  TPrinterTable* table = manager_.Tables().FindByNumber(int32_t(ListRowData(list, row)));
  if (!table) return;
  try {
    if (!manager_.ReadOneTable(*table) || !Handle()) return;
    if (table->Data.RowCount == 1) ShowVTableEditor(Handle(), manager_, *table);
    else ShowTableEditor(Handle(), manager_, *table);
  } catch (const EDriverError& e) {
    if (e.Code == -30) return;  // the user stopped it
    MessageBoxW(Handle(), ExceptionText(e).c_str(), kAppTitle, MB_OK | MB_ICONSTOP);
  } catch (const std::exception& e) {
    MessageBoxW(Handle(), ExceptionText(e).c_str(), kAppTitle, MB_OK | MB_ICONSTOP);
  }
}

void TfmTables::SaveTables() {
  TButtonsOff off(*this);
  if (!SelectTables(Handle(), manager_.Tables()) || !manager_.Tables().AnySelected()) return;
  std::wstring name = L"Таблицы";
  int filter = 1;
  if (!PromptFile(Handle(), true, name, filter)) return;
  // A run that was stopped leaves values half read: no file is written from them.
  if (!manager_.ReadSelectedTables()) return;
  manager_.SaveToFile(std::filesystem::path(name), filter - 1);
}

void TfmTables::LoadTables() {
  TButtonsOff off(*this);
  std::wstring name = L"Таблицы";
  int filter = 1;
  if (!PromptFile(Handle(), false, name, filter)) return;
  manager_.LoadFromFile(std::filesystem::path(name), filter - 1);
  if (!SelectTables(Handle(), manager_.Tables())) return;
  manager_.WriteSelectedTables();
}

void TfmTables::InitTables() {
  // Initialising puts every table of the register back to its factory values: it is asked
  // first, and No is the default.
  if (MessageBoxW(Handle(), L"Инициализировать таблицы ФР? Все значения таблиц будут заменены значениями по умолчанию.",
                  kAppTitle, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  TButtonsOff off(*this);
  manager_.InitTables();
}

bool TfmTables::CommonFileDialog(HWND owner, bool save, std::wstring& fileName, int& filterIndex) const {
  // "name|pattern|name|pattern|" becomes the dialog's "name\0pattern\0...\0\0".
  std::wstring filter = Wide(manager_.GetFilter());
  for (wchar_t& c : filter)
    if (c == L'|') c = L'\0';
  filter.push_back(L'\0');
  std::vector<wchar_t> file(MAX_PATH * 4, L'\0');
  fileName.copy(file.data(), std::min(fileName.size(), file.size() - 1));
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = DWORD(filterIndex);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = DWORD(file.size());
  ofn.lpstrInitialDir = folder_.empty() ? nullptr : folder_.c_str();
  ofn.lpstrDefExt = L"txt";
  ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
  if (save) ofn.Flags |= OFN_OVERWRITEPROMPT;
  const BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!ok) return false;
  fileName = file.data();
  filterIndex = int(ofn.nFilterIndex);
  return true;
}

}  // namespace ui
