/*
 * Loads Tamok.dll directly from its file and creates driver objects through the library's class
 * factory, so the class need not be registered with COM. NewDriver goes through CreateFromModule
 * to DriverModule, which loads the library once and keeps the handle for the whole process. The
 * port numbers come from environment variables, where 0 means not set.
 */
#include "tests/ui/DriverFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "TamokGuids.h"

namespace uitest {

HMODULE DriverModule() {
  static HMODULE module = [] {
    std::wstring path;
    if (const wchar_t* env = _wgetenv(L"TAMOK_UI_DLL")) path = env;
    if (path.empty()) {
      wchar_t exe[MAX_PATH] = {};
      GetModuleFileNameW(nullptr, exe, MAX_PATH);
      path = exe;
      path = path.substr(0, path.find_last_of(L"\\/"));  // tests\ui
      path = path.substr(0, path.find_last_of(L"\\/"));  // tests
      path = path.substr(0, path.find_last_of(L"\\/"));  // the build folder
      path += L"\\automation\\Tamok.dll";
    }
    // With this flag and a full path, the library's own dependencies are looked for in its folder
    // instead of the test program's.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }();
  return module;
}

HRESULT CreateFromModule(REFCLSID clsid, REFIID iid, void** out) {
  *out = nullptr;
  HMODULE m = DriverModule();
  if (!m) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  using TGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto get = reinterpret_cast<TGetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(m, "DllGetClassObject")));
  if (!get) return E_NOINTERFACE;
  ui::TComPtr<IClassFactory> factory;
  HRESULT hr = get(clsid, IID_IClassFactory, factory.OutVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(nullptr, iid, out);
}

ui::TComPtr<tlb::ITamok48> NewDriver() {
  ui::TComPtr<tlb::ITamok48> driver;
  // The last id in the table has to be that of ITamok48, because the result is stored in a pointer
  // of that type.
  const GUID& iid = tamok::kInterfaceIds[std::size(tamok::kInterfaceIds) - 1];
  HRESULT hr = CreateFromModule(tamok::kClsidTamok, iid, driver.OutVoid());
  // An ASSERT cannot be used in a function that returns a value, so callers check the pointer
  // themselves.
  EXPECT_EQ(hr, S_OK) << "the driver object of Tamok.dll";
  return driver;
}

int FakeRegisterPort() {
  const char* env = std::getenv("TAMOK_UI_COM");
  return env ? std::atoi(env) : 0;
}

int FakeControlPort() {
  const char* env = std::getenv("TAMOK_UI_CONTROL");
  return env ? std::atoi(env) : 0;
}

}  // namespace uitest
