#pragma once
// TTamok: the automation object. It implements the eighteen dual interfaces ITamok ...
// ITamok48 with one method table (that of ITamok48), owns the engine and a logger, and turns
// every member into a logged call of the engine. Late binding goes through the type
// information of ITamok48, which the type library embedded in the module describes. It is
// also an ActiveX control (TActiveXControl) that containers place on a form, invisible at
// run time.
// The engine before windows.h, whose macros would rename engine members (SetComputerName,
// LoadImage) in the engine's class; every unit of the COM layer includes this header first.
#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"

#include <windows.h>
#include <oleauto.h>
#include <ocidl.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "TamokGuids.h"
#include "TamokInterfaces.h"
#include "automation/ActiveXControl.h"
#include "automation/ComConvert.h"
#include "link/untLogger.h"
#include "engine/DispItem.h"
#include "ui/CashSettings.h"

class TTamok : public tlb::ITamok48,
               public TActiveXControl,
               public IProvideClassInfo2,
               public ISupportErrorInfo,
               public ISpecifyPropertyPages,
               public ui::ICashSettings {
 public:
  TTamok();
  TTamok(const TTamok&) = delete;
  TTamok& operator=(const TTamok&) = delete;

  // Called by the class factory right after construction: creates the engine, loads its
  // saved parameters and fills the member lists. A failure is logged; the object stays usable.
  virtual void Initialize();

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
  // IProvideClassInfo2: the coclass Tamok
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override;
  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;
  // ISpecifyPropertyPages: the settings page (oleSettingsUI.cpp)
  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;
  // ui::ICashSettings: the cash page's copy of the link's settings (oleCashSettings.cpp)
  HRESULT STDMETHODCALLTYPE GetCashParams(TCashParams* params) override;
  HRESULT STDMETHODCALLTYPE SetCashParams(const TCashParams* params) override;

  // The members of ITamok ... ITamok48, in method-table order.
#include "TamokVtable.inc"

  // The engine, created on first use with this object as its owner.
  TFiscalPrinter& GetDriver();
  // The logger, created on first use; its category is the run-time class name. Neither it
  // nor the logger's members throw, so the call log needs no guard.
  TLogger& GetLogger() noexcept;
  const TDispItems& MethodItems();
  const TDispItems& PropertyItems();

  // Workers of ShowProperties and ShowTablesDlg; neither lets an exception through.
  int32_t ShowPropertiesDialog() noexcept;
  int32_t ShowTablesDialog() noexcept;

 protected:
  // The windows the two workers open once the engine is there; each returns when its window
  // is closed. Tests of the workers put windowless stand-ins in their place.
  // The OLE property frame over this object with its pages (also the control's properties
  // verb).
  void ShowPropertyFrame() override;
  // The table editors; their result code.
  virtual int32_t ShowTableEditors(TFiscalPrinter& engine);

  virtual ~TTamok();
  // The run-time class name: the logger's category.
  virtual const char* ClassName() const { return "TTamok"; }

 private:
  // Runs one member: every C++ exception ends here, as E_UNEXPECTED with its message in the
  // thread's error information.
  template <class F>
  HRESULT Guard(F&& work) noexcept {
    try {
      work();
      return S_OK;
    } catch (const std::exception& e) {
      return Fail(e.what());
    } catch (...) {
      return Fail("Unknown exception");
    }
  }
  HRESULT Fail(const char* message) noexcept;
  // The generated switch over the DISPIDs; disp::kFallback leaves the call to DispInvoke.
  HRESULT FastInvoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                     UINT* argErr);

  static bool MethodLogOn() noexcept { return LogEnabled() && DebugEnabled(); }
  void LogEnter(const char* name) noexcept;
  // The exit line "name: value"; the value's text is made here, where nothing escapes.
  template <class F>
  void LogResult(const char* name, F&& text, bool secret) noexcept {
    try {
      // Passwords never reach the log in the clear.
      GetLogger().LogValue(name, secret ? std::string(kMaskedValue) : std::string(text()));
    } catch (...) {
    }
  }
  // The code a worker of the object gives for an exception: the engine's, or -8 when there
  // is no engine to take it.
  int32_t HandleWorkerException() noexcept;

  std::atomic<ULONG> refs_{1};
  std::optional<TLogger> logger_;
  std::unique_ptr<TFiscalPrinter> driver_;
};

namespace tamok {
// The type information of ITamok48 from the module's own type library: the dispatch view
// (what GetTypeInfo hands out) and the interface view (what Invoke dispatches through).
// Cached for the process; nullptr when the library cannot be loaded.
ITypeInfo* DispatchTypeInfo();
ITypeInfo* InterfaceTypeInfo();
ITypeInfo* CoclassTypeInfo();
// The same two views of the 1C standard interface ITamok1C.
ITypeInfo* DispatchTypeInfo1C();
ITypeInfo* InterfaceTypeInfo1C();
void ReleaseTypeInfo();
}  // namespace tamok
