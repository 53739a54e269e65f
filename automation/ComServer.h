#pragma once
// The in-process COM server around the driver's classes: the list of class factories that the
// units of the classes fill while the module loads, the count of live objects and server
// locks, and the registry entries of each class. The module's four entry points
// (DllGetClassObject, DllCanUnloadNow, DllRegisterServer, DllUnregisterServer) answer from here.
#include <windows.h>
#include <objbase.h>

#include <exception>
#include <string>
#include <vector>

namespace comserver {

struct TFactoryInfo {
  CLSID Clsid{};
  std::wstring ServerName;   // first part of the ProgID
  std::wstring ClassName;    // the coclass name: second part of the ProgID (none when empty)
  std::wstring Description;  // the coclass help string: the class key's default value
  // The class is described by the module's type library (TypeLib and Version entries).
  bool TypeLibrary = true;
  // InprocServer32's ThreadingModel; empty for the single-threaded model (no value).
  std::wstring ThreadingModel = L"Apartment";
  // An ActiveX control: also the Control, MiscStatus and ToolboxBitmap32 entries.
  bool Control = false;
  DWORD MiscStatus = 0;
  int ToolboxBitmap = 0;     // bitmap resource id
  // Makes a new, initialised object holding one reference.
  IUnknown* (*Create)() = nullptr;

  std::wstring ProgId() const { return ClassName.empty() ? std::wstring() : ServerName + L"." + ClassName; }
};

// Called by the unit of each class while the module loads; the registration and the class
// objects of the module serve every class added here.
void AddFactory(const TFactoryInfo& info);
const std::vector<TFactoryInfo>& Factories();

HMODULE Module();
std::wstring ModulePath();

// Live objects and IClassFactory::LockServer locks keep the module loaded.
void ObjectCreated();
void ObjectDestroyed();
void ServerLocked();
// An unlock without a lock changes nothing.
void ServerUnlocked();
LONG ActiveCount();

// The registry entries that one registration run writes under HKEY_CLASSES_ROOT, kept so
// that a run that fails can take back exactly what it wrote: keys it created are deleted,
// values it replaced get their old contents back. Keys and values that were there before the
// run stay as they were.
class TRegistryChanges {
 public:
  TRegistryChanges() = default;
  TRegistryChanges(const TRegistryChanges&) = delete;
  TRegistryChanges& operator=(const TRegistryChanges&) = delete;

  // The key's default value when name is null.
  LSTATUS SetText(const std::wstring& path, const wchar_t* name, const std::wstring& value);
  LSTATUS CreateKey(const std::wstring& path);
  // Notes that the key did not exist before the run although the run did not create it
  // itself (the type library's keys, which RegisterTypeLib writes).
  void NoteForeignKey(const std::wstring& path);
  // Keeps the whole key as it is, with its values and subkeys, before something else rewrites
  // it (RegisterTypeLib, which replaces the values of an earlier registration): a rollback puts
  // it back as it was.
  LSTATUS KeepTree(const std::wstring& path);
  void Rollback() noexcept;

 private:
  struct TSavedValue {
    std::wstring Name;
    DWORD Type = 0;
    std::vector<BYTE> Data;
  };
  struct TSavedKey {
    std::wstring Path;  // parents before their subkeys
    std::vector<TSavedValue> Values;
  };
  struct TChange {
    bool KeyCreated = false;  // else a value written into a key that existed, or a kept tree
    std::wstring Path;
    std::wstring Name;
    bool NullName = false;
    bool HadValue = false;
    DWORD Type = 0;
    std::vector<BYTE> Old;
    std::vector<TSavedKey> Tree;  // KeepTree: the key and everything below it
  };
  LSTATUS SaveTree(const std::wstring& path, std::vector<TSavedKey>& tree);
  std::vector<TChange> changes_;
};

// The registry entries of one class.
HRESULT RegisterFactoryKeys(const TFactoryInfo& info, TRegistryChanges& changes);
// Removes every key RegisterFactoryKeys writes; missing keys are no failure.
HRESULT UnregisterFactoryKeys(const TFactoryInfo& info);

std::wstring GuidText(const GUID& g);

// A C++ exception that reached a COM entry point: E_UNEXPECTED, with the message (1251) in
// the thread's error information, naming the interface and the source (the ProgID).
HRESULT FailWithErrorInfo(const GUID& iid, const wchar_t* source, const char* message) noexcept;

// Runs the body of a COM entry point that returns its own HRESULT; no exception gets out.
template <class F>
HRESULT Guarded(const GUID& iid, const wchar_t* source, F&& work) noexcept {
  try {
    return work();
  } catch (const std::exception& e) {
    return FailWithErrorInfo(iid, source, e.what());
  } catch (...) {
    return FailWithErrorInfo(iid, source, "Unknown exception");
  }
}
bool KeyExists(const std::wstring& path);

}  // namespace comserver
