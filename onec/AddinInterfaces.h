#pragma once
// The 1C platform's external-component interfaces, as the platform declares them: plain COM
// interfaces (not dispatch interfaces) whose operations return S_OK, or S_FALSE when there is
// no such member. Declared once, at namespace scope, for the driver and for every program that
// plays the platform in tests: a second declaration of one of them that no file implements
// (say, inside an unnamed namespace) lets the optimiser call the pure-virtual stub instead of
// the object's method.
#include <windows.h>
#include <oleauto.h>

namespace onec {

// {AB634001-F13D-11D0-A459-004095E1DAEA}
inline constexpr IID kIID_IInitDone = {0xAB634001, 0xF13D, 0x11D0,
                                       {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
// {AB634003-F13D-11D0-A459-004095E1DAEA}
inline constexpr IID kIID_ILanguageExtender = {0xAB634003, 0xF13D, 0x11D0,
                                               {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};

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

// Stores the text "1000" (the version of the component interfaces) as element 0 of the
// platform's array, bounds checked; whether that worked does not matter to the caller.
void StoreComponentVersion(SAFEARRAY** info) noexcept;

// IInitDone on top of an object of the driver, as each of its components answers it: the
// platform's connection object is not kept, Done releases nothing, GetInfo gives "1000".
template <class Base>
class TInitDoneOf : public Base, public IInitDone {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv && IsEqualIID(riid, kIID_IInitDone)) {
      *ppv = static_cast<IInitDone*>(this);
      Base::AddRef();
      return S_OK;
    }
    return Base::QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Base::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Base::Release(); }

  HRESULT STDMETHODCALLTYPE Init(IDispatch* connection) override {
    if (connection) {
      connection->AddRef();
      connection->Release();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Done() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetInfo(SAFEARRAY** info) override {
    StoreComponentVersion(info);
    return S_OK;
  }
};

}  // namespace onec
