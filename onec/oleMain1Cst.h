#pragma once
// TTamok1C: the 1C standard fiscal-register object, the automation object behind the dual
// interface ITamok1C. Each method logs its call, hands it to the object's TDriver1Cst and logs
// the result; late binding goes through the type information of ITamok1C in the module's own
// type library.
#include "automation/oleMain.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "automation/ComServer.h"
#include "onec/Driver1Cst.h"

class TTamok1C : public tlb::ITamok1C, public ISupportErrorInfo {
 public:
  TTamok1C();
  TTamok1C(const TTamok1C&) = delete;
  TTamok1C& operator=(const TTamok1C&) = delete;

  // Called by the class factory right after construction.
  virtual void Initialize() {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                                   UINT* argErr) override;
  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

  // ITamok1C
  HRESULT STDMETHODCALLTYPE GetVersion(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE GetLastError(BSTR* ErrorDescription, long* Result) override;
  HRESULT STDMETHODCALLTYPE Close(BSTR DeviceID, VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE PrintXReport(BSTR DeviceID, VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE PrintZReport(BSTR DeviceID, VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE CashInOutcome(BSTR DeviceID, double Amount, VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE OpenCheck(BSTR DeviceID, VARIANT_BOOL IsFiscalCheck, VARIANT_BOOL IsReturnCheck,
                                      VARIANT_BOOL CancelOpenedCheck, long* CheckNumber,
                                      long* SessionNumber, VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE PrintFiscalString(BSTR DeviceID, BSTR Name, double Quantity, double Price,
                                              double Amount, long Department, float Tax,
                                              VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE CloseCheck(BSTR DeviceID, double Cash, double PayByCard, double PayByCredit,
                                       VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE CancelCheck(BSTR DeviceID, VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE PrintNonFiscalString(BSTR DeviceID, BSTR TextString, VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE DeviceTest(IDispatch* ValuesArray, BSTR* AdditionalDescription,
                                       VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE Open(IDispatch* ValuesArray, BSTR* DeviceID, VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE CheckPrintingStatus(BSTR DeviceID, VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE ContinuePrinting(BSTR DeviceID, VARIANT_BOOL* Result) override;

  // The object's driver, created on first use.
  TDriver1Cst& GetDriver();
  // The logger, created on first use; its category is the run-time class name. Neither it
  // nor the logger's members throw, so the call log needs no guard.
  TLogger& GetLogger() noexcept;

 protected:
  virtual ~TTamok1C();
  virtual const char* ClassName() const { return "TTamok1C"; }

  // A body of a COM entry point: no exception gets out.
  template <class F>
  HRESULT Guard(F&& work) noexcept {
    return comserver::Guarded(tamok::kIID_ITamok1C, L"Addin.Tamok1C", work);
  }

 private:
  // A debug line of the call log, written while logging is on.
  void Log(const std::string& line) noexcept;
  // The methods that take a device and give a BOOL: the log lines around the driver's work.
  template <class A, class F>
  HRESULT DeviceCall(const char* name, VARIANT_BOOL* result, A&& arguments, F&& work);

  std::atomic<ULONG> refs_{1};
  std::unique_ptr<TDriver1Cst> driver_;
  std::optional<TLogger> logger_;
};

// 1C's settings array reached through its automation object: Get(i), and Set(5, text).
class TDispatchValues : public T1CValuesSource {
 public:
  explicit TDispatchValues(IDispatch* array) : array_(array) {}
  int32_t GetInteger(int index) override;
  std::string GetText(int index) override;
  float GetFloat(int index) override;
  bool GetBoolean(int index) override;
  void SetText(int index, const std::string& text) override;

 private:
  DISPID Id(const wchar_t* name, DISPID& cached);
  // Element index converted to vt; raises when there is none or it does not convert.
  VARIANT Get(int index, VARTYPE vt);

  IDispatch* array_;
  DISPID get_ = DISPID_UNKNOWN;
  DISPID set_ = DISPID_UNKNOWN;
};
