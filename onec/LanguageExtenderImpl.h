#pragma once
// TLanguageExtenderImpl puts the 1C language extender on top of the automation object: 1C
// reaches every property and method of ITamok ... ITamok48 by its index in the object's member
// lists, under its English or its Russian name, and every access goes through the object's
// own Invoke, so that 1C sees what every other automation client sees.
#include "automation/oleMain.h"

#include "automation/ComServer.h"
#include "onec/AddinInterfaces.h"

class TLanguageExtenderImpl : public TTamok, public onec::ILanguageExtender {
 public:
  // IUnknown, shared by every interface of the object
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return TTamok::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return TTamok::Release(); }

  // ILanguageExtender
  HRESULT STDMETHODCALLTYPE RegisterExtensionAs(BSTR* extensionName) override;
  HRESULT STDMETHODCALLTYPE GetNProps(long* count) override;
  HRESULT STDMETHODCALLTYPE FindProp(BSTR name, long* number) override;
  HRESULT STDMETHODCALLTYPE GetPropName(long number, long alias, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE GetPropVal(long number, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE SetPropVal(long number, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE IsPropReadable(long number, BOOL* flag) override;
  HRESULT STDMETHODCALLTYPE IsPropWritable(long number, BOOL* flag) override;
  HRESULT STDMETHODCALLTYPE GetNMethods(long* count) override;
  HRESULT STDMETHODCALLTYPE FindMethod(BSTR name, long* number) override;
  HRESULT STDMETHODCALLTYPE GetMethodName(long number, long alias, BSTR* name) override;
  HRESULT STDMETHODCALLTYPE GetNParams(long number, long* count) override;
  HRESULT STDMETHODCALLTYPE GetParamDefValue(long method, long param, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE HasRetVal(long number, BOOL* flag) override;
  HRESULT STDMETHODCALLTYPE CallAsProc(long number, SAFEARRAY** params) override;
  HRESULT STDMETHODCALLTYPE CallAsFunc(long number, VARIANT* result, SAFEARRAY** params) override;

 protected:
  ~TLanguageExtenderImpl() override = default;
  const char* ClassName() const override { return "TLanguageExtenderImpl"; }

  bool ValidMethodNumber(long number) { return number >= 0 && number < MethodItems().Count(); }
  bool ValidPropNumber(long number) { return number >= 0 && number < PropertyItems().Count(); }
  // A body of a component entry point: no exception gets out.
  template <class F>
  HRESULT Guarded(F&& work) noexcept {
    return comserver::Guarded(onec::kIID_ILanguageExtender, L"Addin.Tamok", work);
  }
};
