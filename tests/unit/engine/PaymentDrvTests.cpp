// The Windows payment component over a control's IDispatch: the names, the argument kinds and
// the error mapping, against an in-process dispatch object that records what it is called with.
#if defined(_WIN32)
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "engine/PaymentComponent.h"
#include "fakes/ScriptedDriver.h"
#include "link/DriverError.h"
#include "unit/engine/EngineFixture.h"

namespace tamok_test {
namespace {

// Answers the members by name; fails any other name or call kind.
class RecordingDispatch : public IDispatch {
 public:
  std::vector<std::string> calls;
  IDispatch* payArgument = nullptr;
  LONG payResult = 0;
  bool raise = false;  // every Invoke gives DISP_E_EXCEPTION with a description
  LONG refs = 1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return ULONG(--refs); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    static const wchar_t* const known[] = {L"Pay",       L"ShowParams", L"Department",
                                           L"ParentWnd", L"Password",   L"ResultDescription"};
    if (count != 1) return E_INVALIDARG;
    for (DISPID i = 0; i < DISPID(6); ++i)
      if (std::wstring(names[0]) == known[i]) {
        ids[0] = i + 1;
        return S_OK;
      }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT*) override {
    if (raise) {
      info->scode = E_FAIL;
      info->bstrDescription = SysAllocString(L"Нет связи с сервером оплаты");
      return DISP_E_EXCEPTION;
    }
    const bool put = flags == DISPATCH_PROPERTYPUT && params->cArgs == 1 &&
                     params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT &&
                     params->rgvarg[0].vt == VT_I4;
    switch (id) {
      case 1:
        if (flags != DISPATCH_METHOD || params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH)
          return DISP_E_TYPEMISMATCH;
        calls.push_back("Pay");
        payArgument = params->rgvarg[0].pdispVal;
        result->vt = VT_I4;
        result->lVal = payResult;
        return S_OK;
      case 2:
        if (flags != DISPATCH_METHOD || params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        calls.push_back("ShowParams");
        result->vt = VT_I4;
        result->lVal = 1;
        return S_OK;
      case 3:
      case 4:
      case 5: {
        if (!put) return DISP_E_MEMBERNOTFOUND;
        static const char* const names[] = {"Department", "ParentWnd", "Password"};
        calls.push_back(std::string(names[id - 3]) + "=" + std::to_string(params->rgvarg[0].lVal));
        return S_OK;
      }
      case 6:
        if ((flags & DISPATCH_PROPERTYGET) == 0 || result == nullptr) return DISP_E_MEMBERNOTFOUND;
        calls.push_back("ResultDescription");
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(L"Недостаточно средств");
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
};

class PaymentDispatch : public EngineTest {
 protected:
  PaymentDispatch() {
    engine = std::make_unique<TFiscalPrinter>(static_cast<IDispatch*>(&owner));
    ScriptedDriver::Install(*engine, link);
    engine->MobilePayEnabled = true;
    engine->Department = engine->PayDepartment;
    engine->RealPayDepartment = 7;
    engine->SetPasswordValue(1234);
    engine->SetPaymentFactory([this] { return WrapPaymentDispatch(&control); });
  }
  ~PaymentDispatch() override {
    engine.reset();
    // Every reference taken on the control and on the owner was given back.
    EXPECT_EQ(control.refs, 1);
    EXPECT_EQ(owner.refs, 1);
  }

  RecordingDispatch owner;
  RecordingDispatch control;
};

TEST_F(PaymentDispatch, TheMembersAreCalledByNameWithTheirValues) {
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
    EXPECT_EQ(control.payArgument, static_cast<IDispatch*>(&owner));
  }
  control.calls.clear();
  engine->ParentWnd = 77;
  EXPECT_EQ(engine->ShowPayParams(), 0);
  EXPECT_EQ(control.calls, (std::vector<std::string>{"ParentWnd=77", "ShowParams"}));
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(PaymentDispatch, AnExceptionOfTheControlIsAConnectionErrorWithItsText) {
  control.raise = true;
  EXPECT_EQ(engine->Sale(), E_CONNECTIONERROR);
  EXPECT_EQ(engine->ResultCodeDescription.rfind("Ошибка подключения", 0), 0u);
  EXPECT_NE(engine->ResultCodeDescription.find("Нет связи с сервером оплаты"), std::string::npos);
  EXPECT_NE(engine->ResultCodeDescription.find("80004005"), std::string::npos);
}

}  // namespace
}  // namespace tamok_test
#endif
