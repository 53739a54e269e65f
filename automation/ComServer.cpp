#include "automation/oleMain.h"

#include "automation/ComServer.h"

#include <oleauto.h>

#include <atomic>
#include <new>

#include "TamokGuids.h"

namespace comserver {
namespace {

HMODULE g_module = nullptr;
std::atomic<LONG> g_objects{0};
std::atomic<LONG> g_locks{0};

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
    if (lock) ServerLocked();
    else ServerUnlocked();
    return S_OK;
  }

 private:
  ~TClassFactory() { ObjectDestroyed(); }
  const TFactoryInfo& info_;
  std::atomic<ULONG> refs_{1};
};

HRESULT HrFromStatus(LSTATUS rc) { return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc); }

// The type library's own keys: the library and its dual interfaces.
std::vector<std::wstring> TypeLibraryKeys() {
  std::vector<std::wstring> keys{std::wstring(L"TypeLib\\") + tamok::kLibIdText};
  for (const GUID& iid : tamok::kInterfaceIds) keys.push_back(L"Interface\\" + GuidText(iid));
  keys.push_back(L"Interface\\" + GuidText(tamok::kIID_ITamok1C));
  return keys;
}

HRESULT RegisterTypeLibrary(TRegistryChanges& changes) {
  std::wstring path = ModulePath();
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
  if (FAILED(hr)) return hr;
  // RegisterTypeLib writes these keys itself: those that are new are this run's, and those
  // of an earlier registration are kept whole, since it replaces their values.
  for (const std::wstring& key : TypeLibraryKeys()) {
    if (!KeyExists(key)) {
      changes.NoteForeignKey(key);
    } else if (LSTATUS rc = changes.KeepTree(key); rc != ERROR_SUCCESS) {
      lib->Release();
      return HrFromStatus(rc);
    }
  }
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
  for (const std::wstring& key : TypeLibraryKeys()) {
    LSTATUS rc = DeleteTree(key);
    if (rc != ERROR_SUCCESS && SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(rc);
  }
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

void ObjectCreated() { ++g_objects; }
void ObjectDestroyed() { --g_objects; }
void ServerLocked() { ++g_locks; }
void ServerUnlocked() {
  LONG n = g_locks.load();
  while (n > 0 && !g_locks.compare_exchange_weak(n, n - 1)) {
  }
}
LONG ActiveCount() { return g_objects.load() + g_locks.load(); }

HRESULT FailWithErrorInfo(const GUID& iid, const wchar_t* source, const char* message) noexcept {
  try {
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
      std::wstring text = cp::Cp1251ToWide(message ? message : "");
      create->SetGUID(iid);
      create->SetSource(const_cast<LPOLESTR>(source));
      create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
      IErrorInfo* info = nullptr;
      if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
        SetErrorInfo(0, info);
        info->Release();
      }
      create->Release();
    }
  } catch (...) {
  }
  return E_UNEXPECTED;
}

std::wstring GuidText(const GUID& g) {
  wchar_t buf[40] = {};
  StringFromGUID2(g, buf, 40);
  return buf;
}

bool KeyExists(const std::wstring& path) {
  TKey key;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
}

// ---- the changes of one registration run ------------------------------------------------

LSTATUS TRegistryChanges::CreateKey(const std::wstring& path) {
  // Level by level, so that every key this run brings into being is known.
  size_t pos = 0;
  for (;;) {
    pos = path.find(L'\\', pos + 1);
    const std::wstring part = path.substr(0, pos);
    TKey key;
    DWORD disposition = 0;
    LSTATUS rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, part.c_str(), 0, nullptr, 0, KEY_READ, nullptr,
                                 key.Out(), &disposition);
    if (rc != ERROR_SUCCESS) return rc;
    if (disposition == REG_CREATED_NEW_KEY) {
      TChange change;
      change.KeyCreated = true;
      change.Path = part;
      changes_.push_back(std::move(change));
    }
    if (pos == std::wstring::npos) return ERROR_SUCCESS;
  }
}

void TRegistryChanges::NoteForeignKey(const std::wstring& path) {
  TChange change;
  change.KeyCreated = true;
  change.Path = path;
  changes_.push_back(std::move(change));
}

LSTATUS TRegistryChanges::SetText(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  LSTATUS rc = CreateKey(path);
  if (rc != ERROR_SUCCESS) return rc;
  TKey key;
  rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.Out());
  if (rc != ERROR_SUCCESS) return rc;
  // What the value held before, unless this run made the key (then it goes as a whole).
  bool keyIsNew = false;
  for (const TChange& c : changes_) keyIsNew = keyIsNew || (c.KeyCreated && c.Path == path);
  if (!keyIsNew) {
    TChange change;
    change.Path = path;
    change.NullName = name == nullptr;
    if (name) change.Name = name;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), name, nullptr, &change.Type, nullptr, &size) == ERROR_SUCCESS) {
      change.Old.resize(size);
      if (RegQueryValueExW(key.Get(), name, nullptr, &change.Type, change.Old.data(), &size) == ERROR_SUCCESS) {
        change.Old.resize(size);
        change.HadValue = true;
      }
    }
    changes_.push_back(std::move(change));
  }
  return RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LSTATUS TRegistryChanges::SaveTree(const std::wstring& path, std::vector<TSavedKey>& tree) {
  TKey key;
  LSTATUS rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Out());
  if (rc != ERROR_SUCCESS) return rc;
  TSavedKey saved;
  saved.Path = path;
  DWORD longestName = 0, longestData = 0, longestSubkey = 0;
  rc = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, &longestSubkey, nullptr, nullptr,
                        &longestName, &longestData, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  for (DWORD i = 0;; ++i) {
    std::vector<wchar_t> name(longestName + 2);
    DWORD nameSize = static_cast<DWORD>(name.size());
    TSavedValue value;
    value.Data.resize(longestData + 2);
    DWORD dataSize = static_cast<DWORD>(value.Data.size());
    rc = RegEnumValueW(key.Get(), i, name.data(), &nameSize, nullptr, &value.Type, value.Data.data(), &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    value.Name.assign(name.data(), nameSize);
    value.Data.resize(dataSize);
    saved.Values.push_back(std::move(value));
  }
  std::vector<std::wstring> subkeys;
  for (DWORD i = 0;; ++i) {
    std::vector<wchar_t> name(longestSubkey + 2);
    DWORD nameSize = static_cast<DWORD>(name.size());
    rc = RegEnumKeyExW(key.Get(), i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    subkeys.emplace_back(name.data(), nameSize);
  }
  tree.push_back(std::move(saved));
  for (const std::wstring& subkey : subkeys) {
    rc = SaveTree(path + L"\\" + subkey, tree);
    if (rc != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

LSTATUS TRegistryChanges::KeepTree(const std::wstring& path) {
  TChange change;
  change.Path = path;
  const LSTATUS rc = SaveTree(path, change.Tree);
  if (rc == ERROR_SUCCESS) changes_.push_back(std::move(change));
  return rc;
}

void TRegistryChanges::Rollback() noexcept {
  for (size_t i = changes_.size(); i-- > 0;) {
    const TChange& c = changes_[i];
    if (c.KeyCreated) {
      DeleteTree(c.Path);
      continue;
    }
    if (!c.Tree.empty()) {
      // The key as it was: what the run added below it goes, what it replaced comes back.
      DeleteTree(c.Path);
      for (const TSavedKey& k : c.Tree) {
        TKey key;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, k.Path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Out(),
                            nullptr) != ERROR_SUCCESS)
          continue;
        for (const TSavedValue& v : k.Values)
          RegSetValueExW(key.Get(), v.Name.empty() ? nullptr : v.Name.c_str(), 0, v.Type, v.Data.data(),
                         static_cast<DWORD>(v.Data.size()));
      }
      continue;
    }
    TKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, c.Path.c_str(), 0, KEY_SET_VALUE, key.Out()) != ERROR_SUCCESS)
      continue;
    const wchar_t* name = c.NullName ? nullptr : c.Name.c_str();
    if (c.HadValue)
      RegSetValueExW(key.Get(), name, 0, c.Type, c.Old.data(), static_cast<DWORD>(c.Old.size()));
    else
      RegDeleteValueW(key.Get(), name);
  }
  changes_.clear();
}

HRESULT RegisterFactoryKeys(const TFactoryInfo& info, TRegistryChanges& changes) {
  const std::wstring clsid = GuidText(info.Clsid);
  const std::wstring key = L"CLSID\\" + clsid;
  const std::wstring progId = info.ProgId();
  const std::wstring path = ModulePath();
  LSTATUS rc = changes.SetText(key, nullptr, info.Description);
  if (rc == ERROR_SUCCESS) rc = changes.SetText(key + L"\\InprocServer32", nullptr, path);
  if (rc == ERROR_SUCCESS && !info.ThreadingModel.empty())
    rc = changes.SetText(key + L"\\InprocServer32", L"ThreadingModel", info.ThreadingModel);
  if (rc == ERROR_SUCCESS && !progId.empty()) rc = changes.SetText(key + L"\\ProgID", nullptr, progId);
  if (rc == ERROR_SUCCESS && info.TypeLibrary) {
    rc = changes.SetText(key + L"\\TypeLib", nullptr, tamok::kLibIdText);
    if (rc == ERROR_SUCCESS) rc = changes.SetText(key + L"\\Version", nullptr, tamok::kLibVersionText);
  }
  if (rc == ERROR_SUCCESS && info.Control) {
    rc = changes.CreateKey(key + L"\\Control");
    if (rc == ERROR_SUCCESS) rc = changes.SetText(key + L"\\MiscStatus", nullptr, L"0");
    if (rc == ERROR_SUCCESS)
      rc = changes.SetText(key + L"\\MiscStatus\\1", nullptr, std::to_wstring(info.MiscStatus));
    if (rc == ERROR_SUCCESS)
      rc = changes.SetText(key + L"\\ToolboxBitmap32", nullptr, path + L"," + std::to_wstring(info.ToolboxBitmap));
  }
  if (rc == ERROR_SUCCESS && !progId.empty()) {
    rc = changes.SetText(progId, nullptr, info.Description);
    if (rc == ERROR_SUCCESS) rc = changes.SetText(progId + L"\\Clsid", nullptr, clsid);
  }
  return HrFromStatus(rc);
}

HRESULT UnregisterFactoryKeys(const TFactoryInfo& info) {
  LSTATUS a = DeleteTree(L"CLSID\\" + GuidText(info.Clsid));
  LSTATUS b = info.ProgId().empty() ? ERROR_SUCCESS : DeleteTree(info.ProgId());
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

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  HRESULT hr = E_UNEXPECTED;
  comserver::TRegistryChanges changes;
  try {
    hr = comserver::RegisterTypeLibrary(changes);
    for (const comserver::TFactoryInfo& info : comserver::Factories()) {
      if (FAILED(hr)) break;
      hr = comserver::RegisterFactoryKeys(info, changes);
    }
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  // A failed run leaves nothing half written, and an earlier registration as it was.
  if (FAILED(hr)) changes.Rollback();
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
