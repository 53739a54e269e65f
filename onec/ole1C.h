#pragma once
// Tole1C: the class that the registered coclass Tamok creates. It is the automation object
// seen by every client, with the 1C external-component interfaces on top of it: the language
// extender (TLanguageExtenderImpl) and IInitDone.
#include "onec/LanguageExtenderImpl.h"

class Tole1C : public TLanguageExtenderImpl, public onec::IInitDone {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return TTamok::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return TTamok::Release(); }

  // IInitDone
  HRESULT STDMETHODCALLTYPE Init(IDispatch* connection) override;
  HRESULT STDMETHODCALLTYPE Done() override;
  HRESULT STDMETHODCALLTYPE GetInfo(SAFEARRAY** info) override;

 protected:
  const char* ClassName() const override { return "Tole1C"; }
};
