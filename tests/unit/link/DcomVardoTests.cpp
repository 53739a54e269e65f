// TDCOMDriver through real COM (Windows build, under Wine): a fake server object with a
// hand-written IDispatch over a FakeVardo session, registered in this process with
// CoRegisterClassObject, and activated by the driver as a local server would be.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "fakes/ComStandIns.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeVardo.h"
#include "fakes/ScriptedDriver.h"
#include "link/ComError.h"
#include "link/DriverError.h"
#include "link/TCPDriver.h"

namespace {

using tamok_test::Hex;

const wchar_t* const kMethods[] = {
    L"Connect",         L"OpenPort",        L"ClosePort",        L"SendData",  L"LockPort",
    L"UnlockPort",      L"AdminUnlockPort", L"AdminUnlockPorts", L"OpenCheck", L"CloseCheck",
    L"GetComputerName", L"ServerVersion",   L"ResultDescription"};

// What the test sees of the calls: the kinds of the arguments, as they came.
std::vector<std::wstring> g_kinds;
// The fake is a server on a Windows-1251 system: its strings of bytes meet BSTRs through the
// ANSI code page, so a byte crosses as its 1251 character (C0h as U+0410) both ways.
// The frame as it arrived, unit by unit.
std::wstring g_frameUnits;
// A server that answers with one unit of the same value per byte instead.
bool g_sameValueAnswer = false;

BSTR MakeBstr(const std::wstring& s) { return SysAllocStringLen(s.data(), UINT(s.size())); }

class FakeDispatch : public IDispatch {
 public:
  explicit FakeDispatch(std::unique_ptr<TVardoServer> session) : session_(std::move(session)) {}
  virtual ~FakeDispatch() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (count != 1) return E_INVALIDARG;
    for (DISPID i = 0; i < DISPID(std::size(kMethods)); ++i) {
      if (lstrcmpiW(names[0], kMethods[i]) == 0) {
        ids[0] = i + 1;
        return S_OK;
      }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    if (!(flags & DISPATCH_METHOD) || id < 1 || id > DISPID(std::size(kMethods)))
      return DISP_E_MEMBERNOTFOUND;
    // Arguments in the server's order.
    std::vector<VARIANT*> a;
    for (UINT i = params->cArgs; i > 0; --i) a.push_back(&params->rgvarg[i - 1]);
    std::wstring kinds = kMethods[id - 1];
    for (VARIANT* v : a) kinds += L" " + std::to_wstring(v->vt);
    g_kinds.push_back(kinds);
    auto i4 = [&](size_t i) { return a[i]->vt == (VT_BYREF | VT_I4) ? *a[i]->plVal : a[i]->lVal; };
    auto text = [&](size_t i) {
      return cp::WideToCp1251(std::wstring_view(a[i]->bstrVal, SysStringLen(a[i]->bstrVal)));
    };
    auto setCode = [&](int32_t code) {
      if (!result) return;
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = code;
    };
    auto setText = [&](const std::string& s) {
      VariantInit(result);
      result->vt = VT_BSTR;
      result->bstrVal = MakeBstr(cp::Cp1251ToWide(s));
    };
    TVardoServer& s = *session_;
    switch (id) {
      case 1:
        setCode(s.Connect(i4(0), text(1), text(2)));
        break;
      case 2:
        setCode(s.OpenPort(i4(0), i4(1), i4(2)));
        break;
      case 3:
        setCode(s.ClosePort());
        break;
      case 4: {
        if (a.size() != 3 || a[0]->vt != (VT_BYREF | VT_I4) || a[1]->vt != VT_BSTR ||
            a[2]->vt != (VT_BYREF | VT_I4))
          return DISP_E_TYPEMISMATCH;
        g_frameUnits.assign(a[1]->bstrVal, SysStringLen(a[1]->bstrVal));
        const std::string frame = cp::WideToCp1251(g_frameUnits);
        int32_t timeout = *a[0]->plVal;
        int32_t error = *a[2]->plVal;
        const std::string answer = s.SendData(timeout, frame, error);
        *a[0]->plVal = timeout;
        *a[2]->plVal = error;
        std::wstring units;
        if (g_sameValueAnswer) {
          for (char c : answer) units += wchar_t(uint8_t(c));
        } else {
          units = cp::Cp1251ToWide(answer);
        }
        VariantInit(result);
        result->vt = VT_BSTR;
        result->bstrVal = MakeBstr(units);
        break;
      }
      case 5:
        setCode(s.LockPort(i4(0)));
        break;
      case 6:
        setCode(s.UnlockPort());
        break;
      case 7: {
        int32_t com = i4(0);
        setCode(s.AdminUnlockPort(com));
        break;
      }
      case 8:
        setCode(s.AdminUnlockPorts());
        break;
      case 9: {
        int32_t com = i4(0), pass = i4(1);
        setCode(s.OpenCheck(com, pass));
        break;
      }
      case 10: {
        int32_t com = i4(0);
        setCode(s.CloseCheck(com));
        break;
      }
      case 11:
        setText(s.GetComputerName());
        break;
      case 12:
        setText(s.ServerVersion());
        break;
      case 13:
        setText(s.ResultDescription());
        break;
    }
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::unique_ptr<TVardoServer> session_;
};

// A new server object over a new session of the model for every activation.
class FakeFactory : public tamok_test::StandInClassFactory {
 public:
  explicit FakeFactory(fakevardo::FakeVardo& model)
      : StandInClassFactory(
            [&model]() -> IUnknown* { return new FakeDispatch(model.NewSession()); }) {}
};

class DcomVardoTest : public ::testing::Test {
 protected:
  DcomVardoTest() : model(&reg), factory(model) {
    initialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    CLSID clsid;
    const std::wstring guid = cp::Cp1251ToWide(VardoClassGuid);
    CLSIDFromString(const_cast<LPOLESTR>(guid.c_str()), &clsid);
    registered = SUCCEEDED(
        CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    g_kinds.clear();
    g_sameValueAnswer = false;
    g_frameUnits.clear();
    driver.ComNumber = 1;
    driver.BaudRate = 4800;
    driver.ByteTimeout = 100;
  }
  ~DcomVardoTest() override {
    driver.Disconnect();
    if (registered) CoRevokeClassObject(cookie);
    if (initialized) CoUninitialize();
  }

  fakereg::FakeRegister reg;
  fakevardo::FakeVardo model;
  FakeFactory factory;
  TDCOMDriver driver;
  bool initialized = false;
  bool registered = false;
  DWORD cookie = 0;
};

TEST_F(DcomVardoTest, CallsGoByNameWithTheServersArgumentKinds) {
  ASSERT_TRUE(registered);
  driver.OpenPort();
  driver.SendCommand(10000, Hex("02 05 10 1E 00 00 00 0B"));
  driver.LockPort();
  driver.OpenCheck(1, 30);
  const std::wstring i4 = std::to_wstring(VT_I4), bstr = std::to_wstring(VT_BSTR),
                     ref = std::to_wstring(VT_BYREF | VT_I4);
  EXPECT_EQ(g_kinds, (std::vector<std::wstring>{
                         L"Connect " + i4 + L" " + bstr + L" " + bstr,
                         L"OpenPort " + i4 + L" " + i4 + L" " + i4,
                         L"SendData " + ref + L" " + bstr + L" " + ref,
                         L"LockPort " + i4,
                         L"OpenCheck " + ref + L" " + ref,
                     }));
  EXPECT_TRUE(driver.PortLocked);
  EXPECT_EQ(driver.Answer.substr(2, 2), Hex("10 00"));
  EXPECT_EQ(driver.GetServerVersion(), "1.2.3.4");
}

TEST_F(DcomVardoTest, EveryByteValueCrossesAsItsWindows1251Character) {
  ASSERT_TRUE(registered);
  // STX, length FFh, the data 00h..FEh and the check byte: every value 00h..FFh is in it.
  std::string frame = "\x02\xFF";
  for (int b = 0; b <= 0xFE; ++b) frame += char(b);
  uint8_t lrc = 0;
  for (size_t i = 1; i < frame.size(); ++i) lrc ^= uint8_t(frame[i]);
  frame += char(lrc);
  ASSERT_EQ(frame.size(), 258u);
  model.ScriptAnswer(frame);
  driver.SendCommand(1000, frame);
  // What the server saw: each byte as its 1251 character, so its own conversion gives the
  // bytes back.
  EXPECT_EQ(g_frameUnits, cp::Cp1251ToWide(frame));
  EXPECT_EQ(g_frameUnits[2 + 0xC0], L'\x0410');
  EXPECT_EQ(g_frameUnits[2 + 0x98], L'\x0098');
  EXPECT_EQ(g_frameUnits[2 + 0x88], L'\x20AC');
  const std::vector<std::string> calls = model.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "1 SendData 1000 " + vardo::EncodeHex(frame) + " 0");
  // And the answer came back byte for byte.
  EXPECT_EQ(driver.Answer, frame);

  // A server that sent the bytes as units of the same value: U+00C0 and the like are no
  // 1251 characters, so the answer is refused.
  g_sameValueAnswer = true;
  model.ScriptAnswer(frame);
  try {
    driver.SendCommand(1000, frame);
    ADD_FAILURE() << "no error";
  } catch (const EDriverError& e) {
    EXPECT_EQ(e.Code, E_NOHARDWARE);
  }
}

TEST_F(DcomVardoTest, ServerErrorCodeAndTextCrossCom) {
  ASSERT_TRUE(registered);
  model.ScriptResult("LockPort", E_PORTLOCKED, "Порт заблокирован другим приложением");
  try {
    driver.LockPort();
    ADD_FAILURE() << "no error";
  } catch (const EDriverError& e) {
    EXPECT_EQ(e.Code, E_PORTLOCKED);
    EXPECT_STREQ(e.what(), "Порт заблокирован другим приложением");
  }
  EXPECT_FALSE(driver.PortLocked);
}

}  // namespace
#endif
