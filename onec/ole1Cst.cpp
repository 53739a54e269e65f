// The class factory of the coclass Tamok1C, registered while the module loads: an automation
// object, a new one for every request.
#include "onec/ole1Cst.h"

#include "TamokGuids.h"
#include "platform/CodePage.h"
#include "automation/ComServer.h"

namespace {

IUnknown* CreateTole1Cst() {
  Tole1Cst* object = new Tole1Cst();
  object->Initialize();
  return static_cast<tlb::ITamok1C*>(object);
}

const bool registered = [] {
  comserver::TFactoryInfo info;
  info.Clsid = tamok::kClsidTamok1C;
  info.ServerName = L"Addin";
  info.ClassName = cp::Cp1251ToWide(tamok::kCoclassTamok1CName);
  info.Description = cp::Cp1251ToWide(tamok::kCoclassTamok1CHelp);
  info.Create = CreateTole1Cst;
  comserver::AddFactory(info);
  return true;
}();

}  // namespace
