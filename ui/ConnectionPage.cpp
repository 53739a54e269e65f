#include "ui/ConnectionPage.h"

#include "link/DevicePorts.h"
#include "ui/BrowseFolder.h"

namespace ui {

using namespace fmConnection;

namespace {

using K = TControlKind;

const TControlDef kSerialControls[] = {
    {K::Label, lblComNumber, 6, 13, 0, 0, L"COM порт:"},
    {K::Combo, cbComNumber, 94, 8, 137, 21, nullptr},
    {K::Label, lblBaudRate, 6, 35, 0, 0, L"Скорость:"},
    {K::Combo, cbBaudRate, 94, 32, 137, 21, nullptr},
    {K::Label, lblTimeout, 6, 59, 0, 0, L"Таймаут:"},
    {K::Edit, edtTimeout, 94, 56, 137, 21, L"0"},
};

}  // namespace

std::span<const TControlDef> TConnectionPage::SerialControls() { return kSerialControls; }

void TConnectionPage::OnCreate() {
  if (HWND ports = Item(cbComNumber)) {
    TDevicePortList list;
    TDevicePorts::GetPortNames(list);
    for (const TDevicePort& port : list)
      SendMessageW(ports, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(port.Name).c_str()));
  }
  if (HWND speeds = Item(cbBaudRate))
    for (const wchar_t* s : {L"2400", L"4800", L"9600", L"19200", L"38400", L"57600", L"115200"})
      SendMessageW(speeds, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  if (HWND buffering = Item(cbBufferingType))
    for (const wchar_t* item : {L"нет", L"команды в чеке"})
      SendMessageW(buffering, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  for (int id : options_.DigitFields) SetDigitFilter(Item(id));
  for (int id : options_.LimitedFields) SendDlgItemMessageW(Handle(), id, EM_LIMITTEXT, 10, 0);
}

bool TConnectionPage::OnCommand(int id, int code, HWND control) {
  if (id == btnComputerName && code == BN_CLICKED && options_.BrowseComputer) {
    std::wstring name = Text(edtComputerName);
    // The pages pass -1 as the help context.
    if (BrowseForComputer(Handle(), name, L"Укажите имя компьютера", DWORD(-1)))
      SetText(edtComputerName, name);
    return true;
  }
  return TParamPage::OnCommand(id, code, control);
}

void TConnectionPage::UpdateSerial() {
  const TDriver d = GetDriver();
  SetInt(edtTimeout, d.Get(&ITamok48::get_Timeout));
  SetComboIndex(cbBaudRate, d.Get(&ITamok48::get_BaudRate));
  SetComboIndex(cbComNumber, d.Get(&ITamok48::get_ComNumber) - 1);
}

void TConnectionPage::UpdateObjectSerial() {
  const TDriver d = GetDriver();
  d.Set(&ITamok48::put_BaudRate, ComboIndex(cbBaudRate));
  d.Set(&ITamok48::put_ComNumber, ComboIndex(cbComNumber) + 1);
  d.Set(&ITamok48::put_Timeout, IntField(edtTimeout, L"Таймаут"));
}

int32_t TConnectionPage::IntField(int id, const wchar_t* name) {
  const std::wstring text = Text(id);
  int32_t value = 0;
  if (TryStrToInt(text, value)) return value;
  if (HWND edit = Item(id)) {
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
  }
  return FieldToInt(name, text);  // raises
}

void TConnectionPage::SetInt(int id, int32_t value) { SetText(id, std::to_wstring(value)); }
void TConnectionPage::SetText(int id, const std::wstring& text) { SetDlgItemTextW(Handle(), id, text.c_str()); }
std::wstring TConnectionPage::Text(int id) const { return ItemText(Handle(), id); }
int TConnectionPage::ComboIndex(int id) const { return int(SendDlgItemMessageW(Handle(), id, CB_GETCURSEL, 0, 0)); }
void TConnectionPage::SetComboIndex(int id, int index) {
  SendDlgItemMessageW(Handle(), id, CB_SETCURSEL, WPARAM(index), 0);
}
bool TConnectionPage::Checked(int id) const {
  return SendDlgItemMessageW(Handle(), id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
void TConnectionPage::SetChecked(int id, bool checked) {
  SendDlgItemMessageW(Handle(), id, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace ui
