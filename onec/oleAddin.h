#pragma once
// ToleAddin makes the 1C standard object usable as a 1C external component too. Its methods
// take parameters, out parameters among them, and give results, so the language extender here
// has tables of its own, built from the type information of ITamok1C when the object is
// initialised, and each CallAsFunc bridges 1C's array of values to the object's own Invoke:
// the out values land in 1C's variables.
#include "onec/oleMain1Cst.h"

#include <string>

#include "onec/AddinInterfaces.h"
#include "onec/untAddin.h"

class ToleAddin : public TTamok1C, public onec::ILanguageExtender {
 public:
  // The process-wide LogOn switch from the driver's registry parameters, then the tables.
  void Initialize() override;
  // Rebuilds the tables from the object's own type information.
  void LoadTables();

  const TAddinProps& Props() const { return props_; }
  const TAddinFuncs& Funcs() const { return funcs_; }

  // IUnknown, shared by every interface of the object
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return TTamok1C::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return TTamok1C::Release(); }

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
  ~ToleAddin() override = default;
  const char* ClassName() const override { return "ToleAddin"; }

  template <class F>
  HRESULT Guarded(F&& work) noexcept {
    return comserver::Guarded(onec::kIID_ILanguageExtender, L"Addin.Tamok1C", work);
  }

 private:
  void Debug(const std::string& line) noexcept;

  TAddinProps props_;
  TAddinFuncs funcs_;
};
