#include "ui/ConnectionPage.h"

#include "link/DevicePorts.h"
#include "ui/BrowseFolder.h"

namespace ui {

using namespace fmConnection;

void TConnectionPage::PrepareControls(std::span<const int> digitFields) {
  if (HWND ports = Item(cbComNumber)) {
    TDevicePortList list;
    TDevicePorts::GetPortNames(list);
    for (const TDevicePort& port : list)
      SendMessageW(ports, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(port.Name).c_str()));
  }
  if (HWND speeds = Item(cbBaudRate))
    for (const wchar_t* s : {L"2400", L"4800", L"9600", L"19200", L"38400", L"57600", L"115200"})
      SendMessageW(speeds, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  for (int id : digitFields) SetDigitFilter(Item(id));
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

void TConnectionPage::BrowseComputer() {
  std::wstring name = Text(edtComputerName);
  // The pages pass -1 as the help context.
  if (BrowseForComputer(Handle(), name, L"Укажите имя компьютера", DWORD(-1)))
    SetText(edtComputerName, name);
}

}  // namespace ui
