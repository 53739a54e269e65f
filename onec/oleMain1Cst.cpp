#include "onec/oleMain1Cst.h"

#include <cstdio>
#include <stdexcept>

#include "automation/EngineParts.h"
#include "automation/FastDispatch.h"
#include "link/StringUtils.h"
#include "platform/win32/ComOwners.h"

namespace {

const char* BoolText(bool value) { return value ? "True" : "False"; }
VARIANT_BOOL ComBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// A text to hand out as a BSTR; freed unless it was handed out (Detach).
platform::TBstr OutText(const std::string& text1251) {
  return platform::TBstr::Adopt(conv::MakeBstr(text1251));
}

}  // namespace

// ---- the settings array over 1C's object ------------------------------------------------

DISPID TDispatchValues::Id(const wchar_t* name, DISPID& cached) {
  if (cached != DISPID_UNKNOWN) return cached;
  if (!array_) throw std::runtime_error("no settings array");
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(array_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &cached)))
    throw std::runtime_error("the settings array has no method of that name");
  return cached;
}

VARIANT TDispatchValues::Get(int index, VARTYPE vt) {
  VARIANT arg;
  VariantInit(&arg);
  V_VT(&arg) = VT_I4;
  V_I4(&arg) = index;
  DISPPARAMS params = {&arg, nullptr, 1, 0};
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = array_ ? array_->Invoke(Id(L"Get", get_), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                       &params, &value, nullptr, nullptr)
                      : E_POINTER;
  if (FAILED(hr)) {
    VariantClear(&value);
    throw std::runtime_error("Get failed");
  }
  VARIANT converted;
  VariantInit(&converted);
  hr = VariantChangeType(&converted, &value, 0, vt);
  VariantClear(&value);
  if (FAILED(hr)) throw std::runtime_error("the element has another type");
  return converted;
}

int32_t TDispatchValues::GetInteger(int index) {
  VARIANT v = Get(index, VT_I4);
  return V_I4(&v);
}

std::string TDispatchValues::GetText(int index) {
  VARIANT v = Get(index, VT_BSTR);
  std::string text;
  try {
    text = conv::FromBstr(V_BSTR(&v));
  } catch (...) {
    VariantClear(&v);
    throw;
  }
  VariantClear(&v);
  return text;
}

float TDispatchValues::GetFloat(int index) {
  VARIANT v = Get(index, VT_R4);
  return V_R4(&v);
}

bool TDispatchValues::GetBoolean(int index) {
  VARIANT v = Get(index, VT_BOOL);
  return V_BOOL(&v) != VARIANT_FALSE;
}

void TDispatchValues::SetText(int index, const std::string& text) {
  // The array may put another string in the place of the one it gets by reference; the owner
  // frees whichever is there at the end.
  platform::TBstr value;
  BSTR* slot = value.Out();
  *slot = conv::MakeBstr(text);
  VARIANT args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  // Arguments go in reverse order: the index last.
  V_VT(&args[0]) = VT_BSTR | VT_BYREF;
  V_BSTRREF(&args[0]) = slot;
  V_VT(&args[1]) = VT_I4;
  V_I4(&args[1]) = index;
  DISPPARAMS params = {args, nullptr, 2, 0};
  HRESULT hr = E_POINTER;
  if (array_)
    hr = array_->Invoke(Id(L"Set", set_), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                        nullptr, nullptr, nullptr);
  if (FAILED(hr)) throw std::runtime_error("Set failed");
}

// ---- lifetime -------------------------------------------------------------------------------

TTamok1C::TTamok1C() { comserver::ObjectCreated(); }

TTamok1C::~TTamok1C() {
  driver_.reset();
  logger_.reset();
  comserver::ObjectDestroyed();
}

TDriver1Cst& TTamok1C::GetDriver() {
  if (!driver_) driver_ = std::make_unique<TDriver1Cst>(tamok::EngineParts());
  return *driver_;
}

TLogger& TTamok1C::GetLogger() noexcept {
  if (!logger_) logger_.emplace(ClassName());
  return *logger_;
}

void TTamok1C::Log(const std::string& line) noexcept { GetLogger().Debug(line); }

// ---- IUnknown, IDispatch, ISupportErrorInfo -------------------------------------------------

HRESULT STDMETHODCALLTYPE TTamok1C::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
      IsEqualIID(riid, tamok::kIID_ITamok1C))
    *ppv = static_cast<tlb::ITamok1C*>(this);
  else if (IsEqualIID(riid, IID_ISupportErrorInfo))
    *ppv = static_cast<ISupportErrorInfo*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE TTamok1C::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE TTamok1C::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT STDMETHODCALLTYPE TTamok1C::GetTypeInfoCount(UINT* count) {
  return disp::TypeInfoCount(tamok::DispatchTypeInfo1C(), count);
}

HRESULT STDMETHODCALLTYPE TTamok1C::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  return disp::HandOutTypeInfo(tamok::DispatchTypeInfo1C(), index, info);
}

HRESULT STDMETHODCALLTYPE TTamok1C::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                                  DISPID* ids) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  ITypeInfo* ti = tamok::InterfaceTypeInfo1C();
  if (!ti) return TYPE_E_CANTLOADLIBRARY;
  return DispGetIDsOfNames(ti, names, count, ids);
}

HRESULT STDMETHODCALLTYPE TTamok1C::Invoke(DISPID id, REFIID riid, LCID, WORD flags,
                                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                                           UINT* argErr) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  return disp::InvokeByTypeInfo(static_cast<tlb::ITamok1C*>(this), tamok::InterfaceTypeInfo1C(), id,
                                flags, params, result, excep, argErr);
}

HRESULT STDMETHODCALLTYPE TTamok1C::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsEqualIID(riid, tamok::kIID_ITamok1C) ? S_OK : S_FALSE;
}

// ---- ITamok1C -------------------------------------------------------------------------------

template <class A, class F>
HRESULT TTamok1C::DeviceCall(const char* name, VARIANT_BOOL* result, A&& arguments, F&& work) {
  if (!result) return E_POINTER;
  return Guard([&]() -> HRESULT {
    if (LogEnabled()) Log(FormatText("%s(%s)", name, std::string(arguments()).c_str()));
    const bool ok = work(GetDriver());
    if (LogEnabled()) Log(FormatText("%s: %s", name, BoolText(ok)));
    *result = ComBool(ok);
    return S_OK;
  });
}

namespace {
std::string Id(BSTR deviceId) { return conv::FromBstr(deviceId); }
std::string IdArgument(BSTR deviceId) { return "DeviceID: " + Id(deviceId); }
}  // namespace

HRESULT STDMETHODCALLTYPE TTamok1C::GetVersion(BSTR* Result) {
  if (!Result) return E_POINTER;
  return Guard([&]() -> HRESULT {
    Log("GetVersion");
    const std::string version = GetDriver().GetVersion();
    platform::TBstr out = OutText(version);
    if (LogEnabled()) Log(FormatText("%s: %s", "GetVersion", version.c_str()));
    *Result = out.Detach();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTamok1C::GetLastError(BSTR* ErrorDescription, long* Result) {
  if (!ErrorDescription || !Result) return E_POINTER;
  return Guard([&]() -> HRESULT {
    Log("GetLastError");
    std::string text;
    const int32_t code = GetDriver().GetLastError(text);
    platform::TBstr out = OutText(text);
    if (LogEnabled()) Log(FormatText("%s(ErrorDescription: %s): %d", "GetLastError", text.c_str(), int(code)));
    *ErrorDescription = out.Detach();
    *Result = code;
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTamok1C::Close(BSTR DeviceID, VARIANT_BOOL* Result) {
  return DeviceCall("Close", Result, [&] { return IdArgument(DeviceID); },
                    [&](TDriver1Cst& d) { return d.Close(Id(DeviceID)); });
}

HRESULT STDMETHODCALLTYPE TTamok1C::PrintXReport(BSTR DeviceID, VARIANT_BOOL* Result) {
  return DeviceCall("PrintXReport", Result, [&] { return IdArgument(DeviceID); },
                    [&](TDriver1Cst& d) { return d.PrintXReport(Id(DeviceID)); });
}

HRESULT STDMETHODCALLTYPE TTamok1C::PrintZReport(BSTR DeviceID, VARIANT_BOOL* Result) {
  return DeviceCall("PrintZReport", Result, [&] { return IdArgument(DeviceID); },
                    [&](TDriver1Cst& d) { return d.PrintZReport(Id(DeviceID)); });
}

HRESULT STDMETHODCALLTYPE TTamok1C::CashInOutcome(BSTR DeviceID, double Amount, VARIANT_BOOL* Result) {
  return DeviceCall(
      "CashInOutcome", Result, [&] { return FormatText("DeviceID: %s, Amount: %.2f", Id(DeviceID).c_str(), Amount); },
      [&](TDriver1Cst& d) { return d.CashInOutcome(Id(DeviceID), Amount); });
}

HRESULT STDMETHODCALLTYPE TTamok1C::OpenCheck(BSTR DeviceID, VARIANT_BOOL IsFiscalCheck,
                                              VARIANT_BOOL IsReturnCheck, VARIANT_BOOL CancelOpenedCheck,
                                              long* CheckNumber, long* SessionNumber, VARIANT_BOOL* Result) {
  if (!CheckNumber || !SessionNumber || !Result) return E_POINTER;
  return Guard([&]() -> HRESULT {
    const std::string id = conv::FromBstr(DeviceID);
    if (LogEnabled())
      Log(FormatText("%s(DeviceID: %s, IsFiscalCheck: %s, IsReturnCheck: %s,CancelOpenedCheck: %s)", "OpenCheck",
                 id.c_str(), BoolText(IsFiscalCheck), BoolText(IsReturnCheck), BoolText(CancelOpenedCheck)));
    int32_t check = 0, session = 0;
    const bool ok = GetDriver().OpenCheck(id, IsFiscalCheck != 0, IsReturnCheck != 0, CancelOpenedCheck != 0,
                                          check, session);
    if (LogEnabled())
      Log(FormatText("%s(CheckNumber: %d; SessionNumber: %d): %s", "OpenCheck", int(check), int(session),
                 BoolText(ok)));
    // The numbers are the receipt's only when it was opened: a failure leaves the caller's.
    if (ok) {
      *CheckNumber = check;
      *SessionNumber = session;
    }
    *Result = ComBool(ok);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTamok1C::PrintFiscalString(BSTR DeviceID, BSTR Name, double Quantity, double Price,
                                                      double Amount, long Department, float Tax,
                                                      VARIANT_BOOL* Result) {
  return DeviceCall(
      "PrintFiscalString", Result,
      [&] {
        return FormatText("DeviceID: %s, Name: %s, Quantity: %.3f, Price: %.2f,Amount: %.2f, Department: %d, Tax: %.2f",
                      Id(DeviceID).c_str(), conv::FromBstr(Name).c_str(), Quantity, Price, Amount, int(Department),
                      double(Tax));
      },
      [&](TDriver1Cst& d) {
        return d.PrintFiscalString(Id(DeviceID), conv::FromBstr(Name), Quantity, Price, Amount, Department, Tax);
      });
}

HRESULT STDMETHODCALLTYPE TTamok1C::CloseCheck(BSTR DeviceID, double Cash, double PayByCard, double PayByCredit,
                                               VARIANT_BOOL* Result) {
  return DeviceCall(
      "CloseCheck", Result,
      [&] {
        return FormatText("DeviceID: %s, Cash: %.2f, PayByCard: %.2f, PayByCredit: %.2f", Id(DeviceID).c_str(), Cash,
                      PayByCard, PayByCredit);
      },
      [&](TDriver1Cst& d) { return d.CloseCheck(Id(DeviceID), Cash, PayByCard, PayByCredit); });
}

HRESULT STDMETHODCALLTYPE TTamok1C::CancelCheck(BSTR DeviceID, VARIANT_BOOL* Result) {
  return DeviceCall("CancelCheck", Result, [&] { return IdArgument(DeviceID); },
                    [&](TDriver1Cst& d) { return d.CancelCheck(Id(DeviceID)); });
}

HRESULT STDMETHODCALLTYPE TTamok1C::PrintNonFiscalString(BSTR DeviceID, BSTR TextString, VARIANT_BOOL* Result) {
  return DeviceCall(
      "PrintNonFiscalString", Result, [&] { return IdArgument(DeviceID) + ", TextString: " + conv::FromBstr(TextString); },
      [&](TDriver1Cst& d) { return d.PrintNonFiscalString(Id(DeviceID), conv::FromBstr(TextString)); });
}

HRESULT STDMETHODCALLTYPE TTamok1C::DeviceTest(IDispatch* ValuesArray, BSTR* AdditionalDescription,
                                               VARIANT_BOOL* Result) {
  if (!AdditionalDescription || !Result) return E_POINTER;
  return Guard([&]() -> HRESULT {
    TDispatchValues values(ValuesArray);
    if (LogEnabled())
      Log(FormatText("%s(ValuesArray:(%s))", "DeviceTest", TDriver1Cst::SettingsText(values, false).c_str()));
    std::string description;
    const bool ok = GetDriver().DeviceTest(values, description);
    platform::TBstr out = OutText(description);
    if (LogEnabled())
      Log(FormatText("%s(ValuesArray: (%s); AdditionalDescription: %s): %s", "DeviceTest",
                 TDriver1Cst::SettingsText(values, true).c_str(), description.c_str(), BoolText(ok)));
    *AdditionalDescription = out.Detach();
    *Result = ComBool(ok);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTamok1C::Open(IDispatch* ValuesArray, BSTR* DeviceID, VARIANT_BOOL* Result) {
  if (!DeviceID || !Result) return E_POINTER;
  return Guard([&]() -> HRESULT {
    TDispatchValues values(ValuesArray);
    if (LogEnabled())
      Log(FormatText("%s(ValuesArray:(%s))", "Open", TDriver1Cst::SettingsText(values, false).c_str()));
    std::string id;
    const bool ok = GetDriver().Open(values, id);
    platform::TBstr out = OutText(id);
    if (LogEnabled())
      Log(FormatText("%s(ValuesArray: (%s); DeviceID: %s): %s", "Open", TDriver1Cst::SettingsText(values, true).c_str(),
                 id.c_str(), BoolText(ok)));
    *DeviceID = out.Detach();
    *Result = ComBool(ok);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TTamok1C::CheckPrintingStatus(BSTR DeviceID, VARIANT_BOOL* Result) {
  return DeviceCall("CheckPrintingStatus", Result, [&] { return IdArgument(DeviceID); },
                    [&](TDriver1Cst& d) { return d.CheckPrintingStatus(Id(DeviceID)); });
}

HRESULT STDMETHODCALLTYPE TTamok1C::ContinuePrinting(BSTR DeviceID, VARIANT_BOOL* Result) {
  return DeviceCall("ContinuePrinting", Result, [&] { return IdArgument(DeviceID); },
                    [&](TDriver1Cst& d) { return d.ContinuePrinting(Id(DeviceID)); });
}
