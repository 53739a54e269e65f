// The class factory of the coclass Tamok, registered while the module loads.
#include "onec/ole1C.h"

#include "TamokGuids.h"
#include "platform/CodePage.h"
#include "automation/ComServer.h"

namespace {

IUnknown* CreateTole1C() {
  Tole1C* object = new Tole1C();
  object->Initialize();
  return static_cast<tlb::ITamok48*>(object);
}

const bool registered = [] {
  comserver::TFactoryInfo info;
  info.Clsid = tamok::kClsidTamok;
  info.ServerName = L"Addin";
  info.ClassName = cp::Cp1251ToWide(tamok::kCoclassName);
  info.Description = cp::Cp1251ToWide(tamok::kCoclassHelp);
  info.Control = true;
  info.MiscStatus = TActiveXControl::kMiscStatus;
  info.ToolboxBitmap = 1;
  info.Create = CreateTole1C;
  comserver::AddFactory(info);
  return true;
}();

}  // namespace
