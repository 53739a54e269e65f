// The settings interface in the COM server: the class factory of the settings property page
// (registered while the module loads), the pages the driver object names to a container
// (ISpecifyPropertyPages) and ShowProperties through the OLE property frame. The engine's
// progress window and about box are among its parts (automation/EngineParts.h).
#include <olectl.h>

#include "automation/ComServer.h"
#include "automation/oleMain.h"
#include "ui/fmuPropertyPage.h"

namespace {

IUnknown* CreatePropertyPage() {
  return static_cast<IPropertyPage2*>(ui::TActiveXPropertyPage2::Create(ui::PropertyPageClass()));
}

const bool registered = [] {
  ui::TPropertyPageClass& page = ui::PropertyPageClass();
  page.ObjectCreated = comserver::ObjectCreated;
  page.ObjectDestroyed = comserver::ObjectDestroyed;
  comserver::TFactoryInfo info;
  info.Clsid = page.Clsid;
  info.Description = page.Description;  // no class name: no ProgID
  info.ThreadingModel.clear();          // the single-threaded model
  info.TypeLibrary = false;
  info.Create = CreatePropertyPage;
  comserver::AddFactory(info);
  return true;
}();

}  // namespace

// The one property page of the driver object.
HRESULT STDMETHODCALLTYPE TTamok::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  pages->pElems[0] = ui::kClsidPropertyPage;
  pages->cElems = 1;
  return S_OK;
}

void TTamok::ShowPropertyFrame() {
  CAUUID pages{};
  ui::OleCheck(GetPages(&pages));
  struct TFree {
    CAUUID& p;
    ~TFree() {
      if (p.pElems) CoTaskMemFree(p.pElems);
    }
  } free{pages};
  if (pages.cElems == 0) return;
  IUnknown* object = static_cast<tlb::ITamok48*>(this);
  ui::OleCheck(OleCreatePropertyFrame(GetActiveWindow(), 16, 16, nullptr, 1, &object, pages.cElems,
                                      pages.pElems, GetSystemDefaultLCID(), 0, nullptr));
}
