#include "automation/ComServer.h"

#include <oleauto.h>

#include <atomic>
#include <new>

#include "TamokGuids.h"
#include "automation/oleMain.h"

namespace comserver {
namespace {

HMODULE g_module = nullptr;
std::atomic<LONG> g_active{0};

std::vector<TFactoryInfo>& FactoryList() {
  static std::vector<TFactoryInfo> list;
  return list;
}

// ---- registry helpers -----------------------------------------------------------------------

class TKey {
 public:
  TKey() = default;
  TKey(const TKey&) = delete;
  TKey& operator=(const TKey&) = delete;
  ~TKey() {
    if (key_) RegCloseKey(key_);
  }
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Writes one text value under HKEY_CLASSES_ROOT (the key's default value when name is null).
LSTATUS SetText(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  TKey key;
  LSTATUS rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                               nullptr, key.Out(), nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  return RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LSTATUS CreateEmptyKey(const std::wstring& path) {
  TKey key;
  return RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                         key.Out(), nullptr);
}

LSTATUS DeleteTree(const std::wstring& path) {
  LSTATUS rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  if (rc == ERROR_SUCCESS) rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// ---- the class factory ----------------------------------------------------------------------

class TClassFactory final : public IClassFactory {
 public:
  explicit TClassFactory(const TFactoryInfo& info) : info_(info) { ObjectCreated(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
      return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* object = nullptr;
    try {
      object = info_.Create();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) ObjectCreated();
    else ObjectDestroyed();
    return S_OK;
  }

 private:
  ~TClassFactory() { ObjectDestroyed(); }
  const TFactoryInfo& info_;
  std::atomic<ULONG> refs_{1};
};

HRESULT HrFromStatus(LSTATUS rc) { return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc); }

HRESULT RegisterTypeLibrary() {
  std::wstring path = ModulePath();
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
  if (FAILED(hr)) return hr;
  std::wstring dir = path.substr(0, path.find_last_of(L"\\/") + 1);
  hr = RegisterTypeLib(lib, const_cast<LPOLESTR>(path.c_str()), const_cast<LPOLESTR>(dir.c_str()));
  lib->Release();
  return hr;
}

HRESULT UnregisterTypeLibrary() {
  // Not registered (any more) is what unregistering wants. Wine's UnRegisterTypeLib gives
  // E_INVALIDARG for a library that is not registered, so it is only asked when it is.
  wchar_t number[16];
  swprintf(number, 16, L"%x.%x", unsigned(tamok::kLibMajor), unsigned(tamok::kLibMinor));
  const std::wstring version = std::wstring(L"TypeLib\\") + tamok::kLibIdText + L"\\" + number;
  HKEY key = nullptr;
  const bool registered =
      RegOpenKeyExW(HKEY_CLASSES_ROOT, version.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
  if (key) RegCloseKey(key);
  HRESULT hr = registered ? UnRegisterTypeLib(tamok::kLibId, tamok::kLibMajor, tamok::kLibMinor,
                                              tamok::kLibLcid, SYS_WIN32)
                          : S_OK;
  if (hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED) hr = S_OK;
  // The dual interfaces are this library's own: their keys go with it.
  for (const GUID& iid : tamok::kInterfaceIds) {
    LSTATUS rc = DeleteTree(L"Interface\\" + GuidText(iid));
    if (rc != ERROR_SUCCESS && SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(rc);
  }
  std::wstring lib = std::wstring(L"TypeLib\\") + tamok::kLibIdText;
  LSTATUS rc = DeleteTree(lib);
  if (rc != ERROR_SUCCESS && SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(rc);
  return hr;
}

}  // namespace

void AddFactory(const TFactoryInfo& info) { FactoryList().push_back(info); }
const std::vector<TFactoryInfo>& Factories() { return FactoryList(); }

HMODULE Module() { return g_module; }

std::wstring ModulePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(g_module, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::wstring();
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

void ObjectCreated() { ++g_active; }
void ObjectDestroyed() { --g_active; }
LONG ActiveCount() { return g_active.load(); }

std::wstring GuidText(const GUID& g) {
  wchar_t buf[40] = {};
  StringFromGUID2(g, buf, 40);
  return buf;
}

HRESULT RegisterFactoryKeys(const TFactoryInfo& info) {
  const std::wstring clsid = GuidText(info.Clsid);
  const std::wstring key = L"CLSID\\" + clsid;
  const std::wstring progId = info.ProgId();
  const std::wstring path = ModulePath();
  LSTATUS rc = SetText(key, nullptr, info.Description);
  if (rc == ERROR_SUCCESS) rc = SetText(key + L"\\InprocServer32", nullptr, path);
  if (rc == ERROR_SUCCESS) rc = SetText(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  if (rc == ERROR_SUCCESS) rc = SetText(key + L"\\ProgID", nullptr, progId);
  if (rc == ERROR_SUCCESS) rc = SetText(key + L"\\TypeLib", nullptr, tamok::kLibIdText);
  if (rc == ERROR_SUCCESS) rc = SetText(key + L"\\Version", nullptr, tamok::kLibVersionText);
  if (rc == ERROR_SUCCESS && info.Control) {
    rc = CreateEmptyKey(key + L"\\Control");
    if (rc == ERROR_SUCCESS) rc = SetText(key + L"\\MiscStatus", nullptr, L"0");
    if (rc == ERROR_SUCCESS)
      rc = SetText(key + L"\\MiscStatus\\1", nullptr, std::to_wstring(info.MiscStatus));
    if (rc == ERROR_SUCCESS)
      rc = SetText(key + L"\\ToolboxBitmap32", nullptr, path + L"," + std::to_wstring(info.ToolboxBitmap));
  }
  if (rc == ERROR_SUCCESS) rc = SetText(progId, nullptr, info.Description);
  if (rc == ERROR_SUCCESS) rc = SetText(progId + L"\\Clsid", nullptr, clsid);
  return HrFromStatus(rc);
}

HRESULT UnregisterFactoryKeys(const TFactoryInfo& info) {
  LSTATUS a = DeleteTree(L"CLSID\\" + GuidText(info.Clsid));
  LSTATUS b = DeleteTree(info.ProgId());
  return HrFromStatus(a != ERROR_SUCCESS ? a : b);
}

}  // namespace comserver

// ---- the module's entry points --------------------------------------------------------------

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    comserver::g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const comserver::TFactoryInfo& info : comserver::Factories()) {
    if (!IsEqualCLSID(rclsid, info.Clsid)) continue;
    comserver::TClassFactory* factory = new (std::nothrow) comserver::TClassFactory(info);
    if (!factory) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  if (comserver::ActiveCount() != 0) return S_FALSE;
  try {
    tamok::ReleaseTypeInfo();
  } catch (...) {
    return S_FALSE;
  }
  return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer();

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  HRESULT hr = E_UNEXPECTED;
  try {
    hr = comserver::RegisterTypeLibrary();
    for (const comserver::TFactoryInfo& info : comserver::Factories()) {
      if (FAILED(hr)) break;
      hr = comserver::RegisterFactoryKeys(info);
    }
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  if (FAILED(hr)) DllUnregisterServer();  // leave nothing half written
  return FAILED(hr) ? hr : S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  try {
    HRESULT result = S_OK;
    for (const comserver::TFactoryInfo& info : comserver::Factories()) {
      HRESULT hr = comserver::UnregisterFactoryKeys(info);
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    HRESULT hr = comserver::UnregisterTypeLibrary();
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    return result;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}
