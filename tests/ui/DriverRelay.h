#pragma once
// A stand-in driver object for the form tests: every member of ITamok48 goes on to a real
// driver object, except those a test class derived from it answers itself (another register's
// command defaults, say). Declared at namespace scope with STDMETHODCALLTYPE on every method
// (see the Wine notes on hand-declared COM interfaces). It lives on the test's stack: its
// reference count never frees it.
#include <windows.h>

#include "TamokGuids.h"
#include "TamokInterfaces.h"
#include "ui/UiUtil.h"

namespace uitest {

class TDriverRelay : public tlb::ITamok48 {
 public:
  explicit TDriverRelay(ui::TComPtr<tlb::ITamok48> inner) : inner_(std::move(inner)) {}
  virtual ~TDriverRelay() = default;

  // The interfaces of the chain and IDispatch are the stand-in's; any other (the cash
  // settings of the driver object) is the real object's.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    bool ours = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch);
    for (const GUID& iid : tamok::kInterfaceIds) ours = ours || IsEqualIID(riid, iid);
    if (!ours) return inner_->QueryInterface(riid, ppv);
    *ppv = static_cast<tlb::ITamok48*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&refs_)); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return inner_->GetTypeInfoCount(count); }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return inner_->GetTypeInfo(index, lcid, info);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override {
    return inner_->GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
    return inner_->Invoke(id, riid, lcid, flags, params, result, excep, argErr);
  }

#include "TamokRelay.inc"

 protected:
  tlb::ITamok48* Inner() const { return inner_.Get(); }

 private:
  ui::TComPtr<tlb::ITamok48> inner_;
  LONG refs_ = 1;
};

}  // namespace uitest
