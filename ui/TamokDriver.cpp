#include "ui/TamokDriver.h"

#include "TamokGuids.h"
#include "link/DriverError.h"

namespace ui {

std::wstring TDriver::ResultText() const {
  const int32_t code = ResultCode();
  return Format(L"%d: %ls", int(code), ResultCodeDescription().c_str());
}

TParentWndScope::TParentWndScope(const TDriver& driver, HWND window)
    : driver_(driver), saved_(driver.Get(&ITamok48::get_ParentWnd)) {
  driver_.Set(&ITamok48::put_ParentWnd, static_cast<int32_t>(reinterpret_cast<INT_PTR>(window)));
}

TParentWndScope::~TParentWndScope() {
  try {
    driver_.Set(&ITamok48::put_ParentWnd, saved_);
  } catch (...) {
    // Only a driver object that refuses every call gets here; nothing is left to put back.
  }
}

void RaiseInterfaceError(const TDriver& driver, int32_t code) {
  if (code == 0) return;
  throw EDriverError(code, Narrow(driver.ResultCodeDescription()));
}

TComPtr<ITamok48> QueryDriver(IUnknown* object) {
  if (!object) throw EUiError(L"Нет объекта драйвера");
  const GUID& iid = tamok::kInterfaceIds[std::size(tamok::kInterfaceIds) - 1];
  TComPtr<ITamok48> driver;
  OleCheck(object->QueryInterface(iid, driver.OutVoid()));
  return driver;
}

}  // namespace ui
