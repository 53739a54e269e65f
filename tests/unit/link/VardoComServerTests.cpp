// The server object through COM: a failed step of the platform's COM client becomes the same
// failed call (EComError) with the same code and text the DCOM driver has always reported.
#include <gtest/gtest.h>

#include <string>

#include "link/ComError.h"
#include "link/TCPDriver.h"

#ifdef _WIN32
#include <objbase.h>

#include "fakes/ComStandIns.h"
#include "platform/CodePage.h"
#endif

namespace {

// The failed call of the first step of OpenPort (the connection to the server).
EComError FailedOpen(TDCOMDriver& driver) {
  try {
    driver.OpenPort();
  } catch (const EComError& e) {
    return e;
  }
  ADD_FAILURE() << "OpenPort did not fail";
  return EComError(0, "");
}

#ifndef _WIN32
TEST(VardoComServer, WithoutComTheClassIsNotRegistered) {
  TDCOMDriver driver;
  const EComError e = FailedOpen(driver);
  EXPECT_EQ(e.ErrorCode, kHrClassNotRegistered);
  EXPECT_STREQ(e.what(), "DCOM недоступен на этой системе");
}
#else
bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

TEST(VardoComServer, AClassNobodyRegisteredIsAServerNotCreated) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  {
    TDCOMDriver driver;
    const EComError e = FailedOpen(driver);
    EXPECT_EQ(e.ErrorCode, kHrClassNotRegistered);
    EXPECT_TRUE(StartsWith(e.what(), "Сервер Vardo не создан: ")) << e.what();
  }
  CoUninitialize();
}

// A server object that knows the name Connect only and answers it with a text.
class TextAnsweringServer : public tamok_test::CountingDispatch {
 public:
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (count != 1 || lstrcmpiW(names[0], L"Connect") != 0) return DISP_E_UNKNOWNNAME;
    ids[0] = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = SysAllocString(L"ноль");
    return S_OK;
  }
};

class VardoComServerSteps : public ::testing::Test {
 protected:
  VardoComServerSteps()
      : factory([this]() -> IUnknown* {
          IDispatch* object = knowsConnect ? &textServer : &namelessServer;
          object->AddRef();
          return object;
        }) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CLSID clsid;
    const std::wstring guid = cp::Cp1251ToWide(VardoClassGuid);
    CLSIDFromString(const_cast<LPOLESTR>(guid.c_str()), &clsid);
    registered = SUCCEEDED(
        CoRegisterClassObject(clsid, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  }
  ~VardoComServerSteps() override {
    if (registered) CoRevokeClassObject(cookie);
    CoUninitialize();
  }

  tamok_test::CountingDispatch namelessServer;
  TextAnsweringServer textServer;
  bool knowsConnect = false;
  tamok_test::StandInClassFactory factory;
  bool registered = false;
  DWORD cookie = 0;
};

TEST_F(VardoComServerSteps, AnUnknownMethodNameIsNamedInTheFailedCall) {
  ASSERT_TRUE(registered);
  TDCOMDriver driver;
  const EComError e = FailedOpen(driver);
  EXPECT_EQ(e.ErrorCode, 0x80004001u);  // E_NOTIMPL, as the object answered
  EXPECT_TRUE(StartsWith(e.what(), "Метод Connect сервера: ")) << e.what();
}

TEST_F(VardoComServerSteps, AResultOfTheWrongKindIsAFailedCall) {
  ASSERT_TRUE(registered);
  knowsConnect = true;
  TDCOMDriver driver;
  const EComError e = FailedOpen(driver);
  EXPECT_EQ(e.ErrorCode, 0x80020005u);  // DISP_E_TYPEMISMATCH
  EXPECT_TRUE(StartsWith(e.what(), "Неверный результат сервера: ")) << e.what();
}
#endif

}  // namespace
