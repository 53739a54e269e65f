#pragma once
// A stand-in property page site, as the OLE property frame gives one to each page: it records
// the status flags the page reports. Declared at namespace scope with STDMETHODCALLTYPE on
// every method (see the Wine notes on hand-declared COM interfaces).
#include <windows.h>
#include <ocidl.h>

#include <vector>

namespace uitest {

class TPageSite final : public IPropertyPageSite {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* locale) override;
  HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** container) override;
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override;

  std::vector<DWORD> Flags;
  LONG Refs = 1;
};

}  // namespace uitest
