/*
 * Answers a page's site calls directly: it gives itself out under two interface ids, counts
 * references without freeing itself, and appends reported status flags to Flags, where a test
 * reads them in call order.
 */
#include "tests/ui/PageSite.h"

namespace uitest {

HRESULT STDMETHODCALLTYPE TPageSite::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPropertyPageSite)) return E_NOINTERFACE;
  *ppv = static_cast<IPropertyPageSite*>(this);
  AddRef();
  return S_OK;
}
ULONG STDMETHODCALLTYPE TPageSite::AddRef() { return ULONG(InterlockedIncrement(&Refs)); }
// The site lives on the test's stack: the count only shows that the page lets it go.
ULONG STDMETHODCALLTYPE TPageSite::Release() { return ULONG(InterlockedDecrement(&Refs)); }
HRESULT STDMETHODCALLTYPE TPageSite::OnStatusChange(DWORD flags) {
  Flags.push_back(flags);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE TPageSite::GetLocaleID(LCID* locale) {
  if (!locale) return E_POINTER;
  *locale = GetSystemDefaultLCID();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE TPageSite::GetPageContainer(IUnknown** container) {
  // Cleared before the failure is returned, so the caller finds null.
  if (container) *container = nullptr;
  return E_NOTIMPL;
}
// S_FALSE says the site did not take the keystroke.
HRESULT STDMETHODCALLTYPE TPageSite::TranslateAccelerator(MSG*) { return S_FALSE; }

}  // namespace uitest
