#pragma once
// Helpers of the in-process COM tests: the server's entry points, an allocation that fails on
// request, a counted object to leave in a caller's variable, and a private registry root.
#include "automation/oleMain.h"

#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <string>

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow();
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer();
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer();

namespace comtest {

// The n-th allocation through operator new from now on (0: the next one) throws
// std::bad_alloc; -1 switches this off. Every allocation of the server's C++ code goes through
// the test program's operator new.
void FailAllocation(long n);
// Whether the armed failure has happened (and was switched off by it).
bool AllocationFailed();

// A new object of a registered class, made through the module's class object.
IUnknown* CreateObject(REFCLSID clsid);

// HKEY_CLASSES_ROOT of this process points at an empty private key while this lives.
class TPrivateClassesRoot {
 public:
  TPrivateClassesRoot();
  ~TPrivateClassesRoot();
  TPrivateClassesRoot(const TPrivateClassesRoot&) = delete;
  TPrivateClassesRoot& operator=(const TPrivateClassesRoot&) = delete;

 private:
  std::wstring path_;
  HKEY key_ = nullptr;
};

bool KeyExists(const std::wstring& path);
// The default value (name null) or a named text value under HKEY_CLASSES_ROOT; "" when missing.
std::wstring TextValue(const std::wstring& path, const wchar_t* name = nullptr);
void SetTextValue(const std::wstring& path, const std::wstring& value);

}  // namespace comtest
