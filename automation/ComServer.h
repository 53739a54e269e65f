#pragma once
// The in-process COM server around the driver's classes: the list of class factories that the
// units of the classes fill while the module loads, the count of live objects and server
// locks, and the registry entries of each class. The module's four entry points
// (DllGetClassObject, DllCanUnloadNow, DllRegisterServer, DllUnregisterServer) answer from here.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

namespace comserver {

struct TFactoryInfo {
  CLSID Clsid{};
  std::wstring ServerName;   // first part of the ProgID
  std::wstring ClassName;    // the coclass name: second part of the ProgID; empty: no ProgID
  std::wstring Description;  // the coclass help string: the class key's default value
  // An ActiveX control: also the Control, MiscStatus and ToolboxBitmap32 entries.
  bool Control = false;
  DWORD MiscStatus = 0;
  int ToolboxBitmap = 0;     // bitmap resource id
  // InprocServer32's ThreadingModel; empty for the single-threaded model (no value).
  std::wstring ThreadingModel = L"Apartment";
  // A class described by the module's type library (TypeLib and Version keys).
  bool TypeLibrary = true;
  // Makes a new, initialised object holding one reference.
  IUnknown* (*Create)() = nullptr;

  std::wstring ProgId() const { return ServerName + L"." + ClassName; }
};

// Called by the unit of each class while the module loads.
void AddFactory(const TFactoryInfo& info);
const std::vector<TFactoryInfo>& Factories();

HMODULE Module();
std::wstring ModulePath();

// Live objects and IClassFactory::LockServer locks keep the module loaded.
void ObjectCreated();
void ObjectDestroyed();
LONG ActiveCount();

// The registry entries of one class; false when a key cannot be written.
HRESULT RegisterFactoryKeys(const TFactoryInfo& info);
// Removes every key RegisterClass writes; missing keys are no failure.
HRESULT UnregisterFactoryKeys(const TFactoryInfo& info);

std::wstring GuidText(const GUID& g);

}  // namespace comserver
