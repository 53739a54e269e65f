// The Windows payment control through its dual interface IPaymentDrv: the members at their
// places with their values, the error mapping, and the creation by the class identifier,
// against a stand-in control that offers exactly that interface (and no late binding).
#if defined(_WIN32)
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "engine/PaymentComponent.h"
#include "fakes/ComStandIns.h"
#include "fakes/ScriptedDriver.h"
#include "link/DriverError.h"
#include "platform/win32/PaymentDrv.h"
#include "unit/engine/EngineFixture.h"

namespace tamok_test {

// Stands for the automation object that the control is given; counts its references.
using OwnerDispatch = CountingDispatch;

// The stand-in control: IPaymentDrv, and ISupportErrorInfo for the text of a failure. Its
// IDispatch side answers nothing, so a driver that looked members up by name would fail.
class StandInPaymentDrv : public IPaymentDrv, public ISupportErrorInfo {
 public:
  // Records the calls in order, late-bound lookups included, so an exact comparison also shows any
  // call that should not have happened.
  std::vector<std::string> calls;
  // Kept for comparison only; no reference is taken, so it must not be used to call the owner.
  IDispatch* payArgument = nullptr;
  LONG payResult = 0;
  HRESULT failure = S_OK;  // every member fails with it, leaving an error text
  // The starting count stands for the fixture's own hold, and the fixture expects to find exactly
  // 1 again at the end.
  LONG refs = 1;

  // The class has two IUnknown bases, so each answer needs an explicit cast. IUnknown and
  // IDispatch both come from the IPaymentDrv side, which keeps the object's COM identity the same
  // for every query.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kIID_IPaymentDrv) {
      *out = static_cast<IPaymentDrv*>(this);
    } else if (iid == IID_ISupportErrorInfo) {
      *out = static_cast<ISupportErrorInfo*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
  // Never deletes the object, since the control is a member of the fixture and not allocated on
  // the heap.
  ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
  // COM callers ask this before they use the thread's error object, so the text left by Call
  // counts only if IPaymentDrv is confirmed here.
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == kIID_IPaymentDrv ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    // Logged as well as refused, so a driver that tries late binding also breaks the exact call
    // lists in the tests.
    calls.push_back("GetIDsOfNames");
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    calls.push_back("Invoke");
    return DISP_E_MEMBERNOTFOUND;
  }

  HRESULT STDMETHODCALLTYPE Pay(VARIANT driver, LONG* result) override {
    // The call is logged before anything can fail, so even a failing Pay appears in the list; the
    // argument and the result stay untouched then.
    if (HRESULT hr = Call("Pay"); FAILED(hr)) return hr;
    if (driver.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    payArgument = driver.pdispVal;
    *result = payResult;
    return S_OK;
  }
  // Hands back 1, yet the tests expect ShowPayParams to return 0: this value must not surface as
  // an error code.
  HRESULT STDMETHODCALLTYPE ShowParams(LONG* result) override {
    *result = 1;
    return Call("ShowParams");
  }
  // Reads are logged with a "get_" prefix and writes as name=value, so an unexpected read of a
  // property cannot pass for a write.
  HRESULT STDMETHODCALLTYPE get_Department(LONG* v) override { return Get("get_Department", v); }
  HRESULT STDMETHODCALLTYPE put_Department(LONG v) override { return Put("Department", v); }
  HRESULT STDMETHODCALLTYPE get_TestMode(VARIANT_BOOL* v) override {
    *v = VARIANT_FALSE;
    return Call("get_TestMode");
  }
  HRESULT STDMETHODCALLTYPE get_ParentWnd(LONG* v) override { return Get("get_ParentWnd", v); }
  HRESULT STDMETHODCALLTYPE put_ParentWnd(LONG v) override { return Put("ParentWnd", v); }
  HRESULT STDMETHODCALLTYPE get_Password(LONG* v) override { return Get("get_Password", v); }
  HRESULT STDMETHODCALLTYPE put_Password(LONG v) override { return Put("Password", v); }
  HRESULT STDMETHODCALLTYPE put_TestMode(VARIANT_BOOL) override { return Call("put_TestMode"); }
  // The string is allocated for the caller, who has to release it with SysFreeString.
  HRESULT STDMETHODCALLTYPE get_ResultDescription(BSTR* v) override {
    *v = SysAllocString(L"Недостаточно средств");
    return Call("ResultDescription");
  }

 private:
  // On failure it leaves an error object for the thread before returning the code, as a real
  // control would. If that object cannot be made, the failure code is still returned, only without
  // a text.
  HRESULT Call(const std::string& what) {
    calls.push_back(what);
    if (SUCCEEDED(failure)) return S_OK;
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
      create->SetDescription(const_cast<LPOLESTR>(L"Нет связи с сервером оплаты"));
      IErrorInfo* info = nullptr;
      if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
        // SetErrorInfo takes its own reference, so both local pointers are released afterwards.
        SetErrorInfo(0, info);
        info->Release();
      }
      create->Release();
    }
    return failure;
  }
  HRESULT Get(const std::string& what, LONG* v) {
    *v = 0;
    return Call(what);
  }
  // Put("Department", 7) is logged as "Department=7".
  HRESULT Put(const std::string& what, LONG v) { return Call(what + "=" + std::to_string(v)); }
};

// Hands out the one stand-in, as a registered class would.
class StandInFactory : public StandInClassFactory {
 public:
  // The control is captured by reference and must outlive the factory.
  explicit StandInFactory(StandInPaymentDrv& control)
      : StandInClassFactory([&control]() -> IUnknown* {
          // The returned pointer carries a reference that the receiver gives back; without this
          // the count would end below 1.
          control.AddRef();
          return static_cast<IPaymentDrv*>(&control);
        }) {}
};

namespace {

class PaymentDrv : public EngineTest {
 protected:
  PaymentDrv() {
    // COM has to be initialised on this thread before the tests create or register anything; the
    // destructor holds the matching call.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    engine = std::make_unique<TFiscalPrinter>(static_cast<IDispatch*>(&owner));
    ScriptedDriver::Install(*engine, link);
    engine->MobilePayEnabled = true;
    // Matching the engine's own payment department, whatever its initial value, makes Sale a
    // hand-over.
    engine->Department = engine->PayDepartment;
    engine->RealPayDepartment = 7;
    engine->SetPasswordValue(1234);
  }
  ~PaymentDrv() override {
    // The engine belongs to the base class and would outlive the control and the owner. Destroying
    // it here lets it release both while they exist, before the counts are checked and before COM
    // is shut down.
    engine.reset();
    // Every reference taken on the control and on the owner was given back.
    EXPECT_EQ(control.refs, 1);
    EXPECT_EQ(owner.refs, 1);
    CoUninitialize();
  }
  void Wrap() {
    engine->SetPaymentFactory([this] { return WrapPaymentDrv(static_cast<IPaymentDrv*>(&control)); });
  }

  OwnerDispatch owner;
  StandInPaymentDrv control;
};

// A payment result of 3 leads to E_PAYMENTERROR and one more call for the description, while 0
// ends after Pay.
TEST_F(PaymentDrv, TheMembersAreCalledAtTheirPlacesWithTheirValues) {
  Wrap();
  struct Case {
    LONG payResult;
    int32_t code;
    std::string description;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {0, 0, "Ошибок нет", {"Password=1234", "Department=7", "Pay"}},
      {3, E_PAYMENTERROR, "Недостаточно средств",
       {"Password=1234", "Department=7", "Pay", "ResultDescription"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payResult);
    control.calls.clear();
    control.payResult = c.payResult;
    EXPECT_EQ(engine->Sale(), c.code);
    EXPECT_EQ(engine->ResultCodeDescription, c.description);
    EXPECT_EQ(control.calls, c.calls);
    // The control must receive the owner's IDispatch pointer itself, not a wrapper around it.
    EXPECT_EQ(control.payArgument, static_cast<IDispatch*>(&owner));
  }
  control.calls.clear();
  engine->ParentWnd = 77;
  EXPECT_EQ(engine->ShowPayParams(), 0);
  EXPECT_EQ(control.calls, (std::vector<std::string>{"ParentWnd=77", "ShowParams"}));
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(PaymentDrv, AFailedMemberIsAConnectionErrorWithTheControlsText) {
  Wrap();
  control.failure = E_FAIL;
  EXPECT_EQ(engine->Sale(), E_CONNECTIONERROR);
  // The message joins three parts checked here: the prefix with the name of the failed member, the
  // control's own text, and E_FAIL in hexadecimal. The control's text arrives through the thread's
  // error object.
  EXPECT_EQ(engine->ResultCodeDescription.rfind("Ошибка подключения Password", 0), 0u)
      << engine->ResultCodeDescription;
  EXPECT_NE(engine->ResultCodeDescription.find("Нет связи с сервером оплаты"), std::string::npos);
  EXPECT_NE(engine->ResultCodeDescription.find("80004005"), std::string::npos);
  EXPECT_EQ(control.calls, std::vector<std::string>{"Password=1234"});
}

// Nothing is registered for the first Sale, so creation fails. Registering the class afterwards is
// enough for the next Sale to succeed, since the failure is not remembered.
TEST_F(PaymentDrv, TheControlIsCreatedByItsClassIdentifier) {
  engine->UsePlatformPayment();
  // Not installed: a failed call, the register untouched.
  EXPECT_EQ(engine->Sale(), E_CONNECTIONERROR);
  EXPECT_TRUE(link->sent.empty());

  StandInFactory factory(control);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kCLSID_PaymentDrv, &factory, CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  EXPECT_EQ(engine->Sale(), 0) << engine->ResultCodeDescription;
  // The second payment repeats the whole sequence on the same control, so password and department
  // are set anew for each payment.
  EXPECT_EQ(engine->Sale(), 0) << engine->ResultCodeDescription;
  EXPECT_EQ(factory.created, 1);  // kept for the engine's life
  EXPECT_EQ(control.calls, (std::vector<std::string>{"Password=1234", "Department=7", "Pay",
                                                     "Password=1234", "Department=7", "Pay"}));
  // The engine lets go of the control first. The revoke must then come before the end of the
  // scope, because the factory lives on the stack and COM would otherwise keep a pointer to it.
  engine.reset();
  CoRevokeClassObject(cookie);
}

}  // namespace
}  // namespace tamok_test
#endif
