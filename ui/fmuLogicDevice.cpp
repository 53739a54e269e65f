#include "ui/fmuLogicDevice.h"

#include <commctrl.h>

namespace ui {

namespace {

using K = TControlKind;
using namespace fmLogicDevice;

const TControlDef kControls[] = {
    {K::Label, Label2, 8, 8, 0, 0, L"Название устройства:"},
    {K::Edit, edtDeviceName, 8, 24, 200, 21, L""},
    {K::Label, Label1, 8, 54, 0, 0, L"Список устройств:"},
    {K::ListBox, lbDevice, 8, 70, 200, 162, nullptr},
    {K::Button, btnAdd, 216, 24, 75, 25, L"Добавить"},
    {K::Button, btnDelete, 216, 56, 75, 25, L"Удалить"},
    {K::Button, btnClose, 216, 207, 75, 25, L"Закрыть"},
};

const TFormDef kLayout{L"Логические устройства", 299, 240,
                       WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME,
                       TFormPosition::ScreenCenter, kControls};

constexpr int kMenuAdd = 0x7101, kMenuDelete = 0x7102;  // the popup menu's items

}  // namespace

std::wstring LogicDeviceCaption(const std::wstring& name, int32_t number) {
  return number < 10 ? Format(L"№ %d %ls", int(number), name.c_str())
                     : Format(L"№%d %ls", int(number), name.c_str());
}

TfmLogicDevice::TfmLogicDevice(TDriver driver) : TSizeableForm(kLayout), driver_(std::move(driver)) {}

std::span<const TControlDef> TfmLogicDevice::Controls() { return kControls; }

template <class F>
void TfmLogicDevice::Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    MessageBoxW(GetActiveWindow(), ExceptionText(e).c_str(), kAppTitle, MB_OK | MB_ICONSTOP);
  }
}

void TfmLogicDevice::OnCreate() {
  SendDlgItemMessageW(Handle(), edtDeviceName, EM_LIMITTEXT, 20, 0);
  SetWindowSubclass(Item(lbDevice), ListKeys, 1, reinterpret_cast<DWORD_PTR>(this));
  Guarded([&] { FillDeviceList(); });
}

void TfmLogicDevice::FillDeviceList() {
  HWND list = Item(lbDevice);
  filling_ = true;
  struct TDone {
    bool& f;
    ~TDone() { f = false; }
  } done{filling_};
  const int32_t count = driver_.Get(&ITamok48::get_LDCount);
  const int32_t index = driver_.Get(&ITamok48::get_LDIndex);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (int32_t i = 0; i < count; ++i) {
    driver_.Set(&ITamok48::put_LDIndex, i);
    driver_.Call(&ITamok48::EnumLD);
    const std::wstring name = driver_.Get(&ITamok48::get_LDName);
    const int32_t number = driver_.Get(&ITamok48::get_LDNumber);
    const LRESULT line =
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LogicDeviceCaption(name, number).c_str()));
    SendMessageW(list, LB_SETITEMDATA, WPARAM(line), LPARAM(number));
  }
  if (count > 0) {
    driver_.Set(&ITamok48::put_LDIndex, index);
    driver_.Call(&ITamok48::EnumLD);
    SendMessageW(list, LB_SETCURSEL, WPARAM(driver_.Get(&ITamok48::get_LDIndex)), 0);
    SetDlgItemTextW(Handle(), edtDeviceName, driver_.Get(&ITamok48::get_LDName).c_str());
  } else {
    SetDlgItemTextW(Handle(), edtDeviceName, L"");
  }
  UpdateButtons();
}

void TfmLogicDevice::UpdateButtons() {
  const int lines = int(SendDlgItemMessageW(Handle(), lbDevice, LB_GETCOUNT, 0, 0));
  EnableWindow(Item(btnAdd), lines < kMaxLines);
  EnableWindow(Item(btnDelete), lines >= 1);
}

void TfmLogicDevice::SelectLine() {
  const int line = int(SendDlgItemMessageW(Handle(), lbDevice, LB_GETCURSEL, 0, 0));
  if (line < 0) return;
  driver_.Set(&ITamok48::put_LDIndex, line);
  driver_.Call(&ITamok48::EnumLD);
  filling_ = true;
  SetDlgItemTextW(Handle(), edtDeviceName, driver_.Get(&ITamok48::get_LDName).c_str());
  filling_ = false;
}

void TfmLogicDevice::StoreName() {
  HWND list = Item(lbDevice);
  const int line = int(SendMessageW(list, LB_GETCURSEL, 0, 0));
  if (line < 0) return;
  const std::wstring text = ItemText(Handle(), edtDeviceName);
  driver_.Set(&ITamok48::put_LDName, text);
  driver_.Call(&ITamok48::SetParamLD);  // its result does not matter here
  const int32_t number = int32_t(SendMessageW(list, LB_GETITEMDATA, WPARAM(line), 0));
  filling_ = true;
  SendMessageW(list, LB_DELETESTRING, WPARAM(line), 0);
  SendMessageW(list, LB_INSERTSTRING, WPARAM(line), reinterpret_cast<LPARAM>(LogicDeviceCaption(text, number).c_str()));
  SendMessageW(list, LB_SETITEMDATA, WPARAM(line), LPARAM(number));
  SendMessageW(list, LB_SETCURSEL, WPARAM(line), 0);
  filling_ = false;
}

void TfmLogicDevice::ReloadName() {
  if (SendDlgItemMessageW(Handle(), lbDevice, LB_GETCURSEL, 0, 0) < 0) return;
  filling_ = true;
  SetDlgItemTextW(Handle(), edtDeviceName, driver_.Get(&ITamok48::get_LDName).c_str());
  filling_ = false;
}

void TfmLogicDevice::AddDevice() {
  if (!IsWindowEnabled(Item(btnAdd))) return;
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(computer, &size)) computer[0] = 0;
  driver_.Set(&ITamok48::put_LDUseIPAddress, false);
  driver_.Set(&ITamok48::put_LDTCPPort, 211);
  driver_.Set(&ITamok48::put_LDTimeout, 100);
  driver_.Set(&ITamok48::put_LDBaudrate, 1);
  driver_.Set(&ITamok48::put_LDComNumber, 1);
  driver_.Set(&ITamok48::put_LDConnectionType, 0);
  driver_.Set(&ITamok48::put_LDComputerName, std::wstring(computer));
  driver_.Set(&ITamok48::put_LDEscapeIP, std::wstring(L"127.0.0.1"));
  driver_.Set(&ITamok48::put_LDEscapePort, 1000);
  const int32_t free = driver_.Call(&ITamok48::GetFreeLDNumber);
  driver_.Set(&ITamok48::put_LDName, L"Устройство №" + std::to_wstring(free));
  RaiseInterfaceError(driver_, driver_.Call(&ITamok48::AddLD));
  FillDeviceList();
}

void TfmLogicDevice::DeleteDevice() {
  if (!IsWindowEnabled(Item(btnDelete))) return;
  RaiseInterfaceError(driver_, driver_.Call(&ITamok48::DeleteLD));
  FillDeviceList();
}

bool TfmLogicDevice::OnCommand(int id, int code, HWND control) {
  switch (id) {
    case edtDeviceName:
      if (filling_) return true;
      if (code == EN_CHANGE || code == EN_KILLFOCUS) Guarded([&] { StoreName(); });
      else if (code == EN_SETFOCUS) Guarded([&] { ReloadName(); });
      return true;
    case lbDevice:
      if (code == LBN_SELCHANGE && !filling_) Guarded([&] { SelectLine(); });
      else if (code == LBN_DBLCLK) Close(IDOK);
      return true;
    case btnAdd:
    case kMenuAdd:
      AddDevice();
      return true;
    case btnDelete:
    case kMenuDelete:
      DeleteDevice();
      return true;
    case IDOK: {
      // Enter: stores the name in the name field (no beep); closes from the list.
      HWND focus = GetFocus();
      if (focus == Item(lbDevice)) Close(IDCANCEL);
      else if (focus == Item(edtDeviceName)) Guarded([&] { StoreName(); });
      return true;
    }
    default: return TSizeableForm::OnCommand(id, code, control);
  }
}

LRESULT CALLBACK TfmLogicDevice::ListKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<TfmLogicDevice*>(data);
  if (message == WM_KEYDOWN && (wParam == VK_INSERT || wParam == VK_DELETE)) {
    PostMessageW(self->Handle(), WM_COMMAND, MAKEWPARAM(wParam == VK_INSERT ? kMenuAdd : kMenuDelete, 0), 0);
    return 0;
  }
  if (message == WM_CONTEXTMENU) {
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | (IsWindowEnabled(self->Item(btnAdd)) ? 0 : MF_GRAYED), kMenuAdd, L"Добавить\tIns");
    AppendMenuW(menu, MF_STRING | (IsWindowEnabled(self->Item(btnDelete)) ? 0 : MF_GRAYED), kMenuDelete,
                L"Удалить\tDel");
    POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
    if (p.x == -1 && p.y == -1) GetCursorPos(&p);
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, p.x, p.y, 0, self->Handle(), nullptr);
    DestroyMenu(menu);
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(window, ListKeys, 1);
  return DefSubclassProc(window, message, wParam, lParam);
}

void ShowLogicDeviceDlg(HWND owner, ITamok48* driver, const TFontData& font) {
  TfmLogicDevice form{TDriver(driver)};
  form.SetFont(font);
  form.ShowModal(owner);
}

}  // namespace ui
