#pragma once
// The 1C external-component interfaces and TLanguageExtenderImpl, which puts the language
// extender on top of the automation object: 1C reaches every property and method of ITamok ...
// ITamok48 by its index in the object's member lists, under its English or its Russian name,
// and every access goes through the object's own Invoke.
#include <windows.h>
#include <oleauto.h>

#include "automation/oleMain.h"

// The host's interfaces, plain COM (not dispatch) interfaces. S_OK for success, S_FALSE when
// there is no such member.
namespace onec {

// {AB634001-F13D-11D0-A459-004095E1DAEA}
constexpr IID kIID_IInitDone = {0xAB634001, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
// {AB634003-F13D-11D0-A459-004095E1DAEA}
constexpr IID kIID_ILanguageExtender = {0xAB634003, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};

struct IInitDone : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Init(IDispatch* connection) = 0;
  virtual HRESULT STDMETHODCALLTYPE Done() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInfo(SAFEARRAY** info) = 0;
};

struct ILanguageExtender : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RegisterExtensionAs(BSTR* extensionName) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNProps(long* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindProp(BSTR name, long* number) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropName(long number, long alias, BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropVal(long number, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPropVal(long number, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPropReadable(long number, BOOL* flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPropWritable(long number, BOOL* flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNMethods(long* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindMethod(BSTR name, long* number) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMethodName(long number, long alias, BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNParams(long number, long* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetParamDefValue(long method, long param, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE HasRetVal(long number, BOOL* flag) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallAsProc(long number, SAFEARRAY** params) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallAsFunc(long number, VARIANT* result, SAFEARRAY** params) = 0;
};

// Stores the text "1000" as element 0 of the host's array (what GetInfo of every component
// answers); the result of storing is ignored.
void StoreComponentVersion(SAFEARRAY** info) noexcept;

}  // namespace onec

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
};
