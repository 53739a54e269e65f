#pragma once
// The real driver object and property page object for the UI tests, made by Tamok.dll's own
// class factories (the module is loaded by path; nothing is registered).
#include <windows.h>

#include <string>

#include "TamokInterfaces.h"
#include "ui/UiUtil.h"

namespace uitest {

// Tamok.dll beside the build's automation folder (or TAMOK_UI_DLL).
HMODULE DriverModule();
// An object of the class, from the module's DllGetClassObject; the interface asked for.
HRESULT CreateFromModule(REFCLSID clsid, REFIID iid, void** out);
// A new driver object; fails the test (and returns null) when it cannot be made.
ui::TComPtr<tlb::ITamok48> NewDriver();

// A COM port of the prefix that the test script mapped to the fake register (TAMOK_UI_COM), or
// 0 when the script started none.
int FakeRegisterPort();
// The fake register's control port on the loopback (TAMOK_UI_CONTROL), or 0.
int FakeControlPort();

}  // namespace uitest
