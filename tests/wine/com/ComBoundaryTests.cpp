// The COM boundary of the driver object: what a caller hands in (its result variable) and gets
// back (out values) when calls succeed and when they fail, and the workers that must answer
// with a result code whatever happens inside them.
#include "automation/oleMain.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ComTestKit.h"
#include "link/untLogger.h"
#include "onec/ole1C.h"
#include "tools/OneCHost.h"

namespace {

using comtest::FailAllocation;

struct TObject {
  IUnknown* unknown = nullptr;
  tlb::ITamok48* tamok = nullptr;
  TObject() {
    unknown = comtest::CreateObject(tamok::kClsidTamok);
    if (unknown) unknown->QueryInterface(tamok::kInterfaceIds[17], reinterpret_cast<void**>(&tamok));
  }
  ~TObject() {
    if (tamok) tamok->Release();
    if (unknown) unknown->Release();
  }
  DISPID Id(const wchar_t* name) const {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    tamok->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    return id;
  }
};

TEST(ComBoundary, TheCallersResultVariableIsReleasedBeforeItIsWritten) {
  TObject o;
  ASSERT_NE(o.tamok, nullptr);
  // 1C hands in its own variable, which may hold a text or an object.
  struct Case {
    const wchar_t* member;
    WORD flags;
    std::vector<VARIANT> args;
    VARTYPE result;
  };
  VARIANT size;
  VariantInit(&size);
  V_VT(&size) = VT_I4;
  V_I4(&size) = 7;
  const Case cases[] = {
      {L"ResultCode", DISPATCH_PROPERTYGET, {}, VT_I4},
      {L"ResultCodeDescription", DISPATCH_PROPERTYGET, {}, VT_BSTR},
      {L"Price", DISPATCH_PROPERTYGET, {}, VT_CY},
      {L"MethodSupported", DISPATCH_METHOD, {}, VT_BOOL},
      {L"SetFieldSize", DISPATCH_METHOD, {size}, VT_EMPTY},
  };
  for (const Case& c : cases) {
    onechost::TConnection held;
    VARIANT result;
    VariantInit(&result);
    V_VT(&result) = VT_DISPATCH;
    V_DISPATCH(&result) = &held;
    held.AddRef();
    std::vector<VARIANT> args = c.args;
    DISPPARAMS params = {args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    HRESULT hr = o.tamok->Invoke(o.Id(c.member), IID_NULL, 0, c.flags, &params, &result, nullptr, nullptr);
    EXPECT_EQ(hr, S_OK) << static_cast<const void*>(c.member);
    EXPECT_EQ(V_VT(&result), c.result);
    EXPECT_EQ(held.refs, 1) << "the object the variable held was not released";
    VariantClear(&result);
  }
}

// Runs call once for every allocation it makes, that allocation failing; check sees each
// outcome. Ends with a run in which no allocation failed.
void EveryAllocationFailing(const std::function<HRESULT()>& call,
                            const std::function<void(HRESULT, bool failed)>& check) {
  for (long n = 0; n < 5000; ++n) {
    FailAllocation(n);
    HRESULT hr = call();
    const bool failed = comtest::AllocationFailed();
    FailAllocation(-1);
    check(hr, failed);
    if (!failed) return;
  }
  ADD_FAILURE() << "the call never ran without a failed allocation";
}

TEST(ComBoundary, AFailedGetterLeavesTheOutValueUntouched) {
  TObject o;
  ASSERT_NE(o.tamok, nullptr);
  // With the call log on, the exit line is made after the value: the last step that can fail.
  SetLogEnabled(true);
  logging::MemorySink sink;
  BSTR const sentinel = reinterpret_cast<BSTR>(static_cast<uintptr_t>(0x1234));
  struct TextMember {
    const char* name;
    std::function<HRESULT(BSTR*)> get;
  };
  const TextMember texts[] = {
      {"ResultCodeDescription", [&](BSTR* v) { return o.tamok->get_ResultCodeDescription(v); }},
      {"ECRModeDescription", [&](BSTR* v) { return o.tamok->get_ECRModeDescription(v); }},
      {"BarcodeAlignments", [&](BSTR* v) { return o.tamok->get_BarcodeAlignments(v); }},
  };
  for (const TextMember& m : texts) {
    BSTR value = sentinel;
    EveryAllocationFailing([&] { value = sentinel; return m.get(&value); },
                           [&](HRESULT hr, bool) {
                             if (FAILED(hr)) {
                               EXPECT_EQ(hr, E_UNEXPECTED) << m.name;
                               EXPECT_EQ(value, sentinel) << m.name << ": written by a failed call";
                             } else {
                               EXPECT_NE(value, sentinel) << m.name;
                               SysFreeString(value);
                             }
                           });
  }
  long number = 0;
  EveryAllocationFailing([&] { number = -777; return o.tamok->get_Password(&number); },
                         [&](HRESULT hr, bool) {
                           if (FAILED(hr)) {
                             EXPECT_EQ(number, -777) << "Password written by a failed call";
                           }
                         });
  VARIANT_BOOL flag = 0;
  EveryAllocationFailing([&] { flag = 5; return o.tamok->MethodSupported(&flag); },
                         [&](HRESULT hr, bool) {
                           if (FAILED(hr)) {
                             EXPECT_EQ(flag, 5) << "MethodSupported written by a failed call";
                           }
                         });
  SetLogEnabled(false);
}

// The driver object with windowless stand-ins for the windows of the dialog members.
class TWindowlessDriver : public Tole1C {
 public:
  int frames = 0;
  int tables = 0;

 protected:
  void ShowPropertyFrame() override { ++frames; }
  int32_t ShowTableEditors(TFiscalPrinter& engine) override {
    ++tables;
    return engine.ClearResult();
  }
};

TEST(ComBoundary, DialogMembersAnswerWithACodeWhenTheEngineCannotBeMade) {
  using Member = HRESULT (STDMETHODCALLTYPE tlb::ITamok48::*)(long*);
  struct Case {
    const char* name;
    Member member;
    int TWindowlessDriver::*opened;
  };
  const Case cases[] = {{"ShowProperties", &tlb::ITamok48::ShowProperties, &TWindowlessDriver::frames},
                        {"ShowTablesDlg", &tlb::ITamok48::ShowTablesDlg, &TWindowlessDriver::tables}};
  for (const Case& c : cases) {
    bool madeEngine = false;
    for (long n = 0; n < 5000 && !madeEngine; ++n) {
      // A fresh object without its engine: the member has to make it.
      TWindowlessDriver* object = new TWindowlessDriver();
      long result = 12345;
      FailAllocation(n);
      HRESULT hr = (static_cast<tlb::ITamok48*>(object)->*c.member)(&result);
      madeEngine = !comtest::AllocationFailed();
      FailAllocation(-1);
      EXPECT_EQ(hr, S_OK) << c.name << ", failed allocation " << n;
      // A failure the engine could not get over answers -8 and opens nothing; one it got over
      // (a setting that could not be read) leaves an engine that opens the window.
      if (object->*c.opened) {
        EXPECT_EQ(result, E_NOERROR) << c.name << ", failed allocation " << n;
      } else {
        EXPECT_EQ(result, E_UNKNOWN) << c.name << ", failed allocation " << n;
      }
      if (madeEngine) EXPECT_EQ(object->*c.opened, 1) << c.name;
      static_cast<tlb::ITamok48*>(object)->Release();
    }
    EXPECT_TRUE(madeEngine) << c.name;
  }
}

}  // namespace
