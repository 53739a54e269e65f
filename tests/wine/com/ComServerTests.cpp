// The module's class objects and its registration, in process: the server lock count and what
// a registration that fails leaves in the registry (a private HKEY_CLASSES_ROOT).
#include "automation/oleMain.h"

#include <gtest/gtest.h>

#include <string>

#include "ComTestKit.h"
#include "automation/ComServer.h"

namespace {

using comtest::KeyExists;

IClassFactory* Factory() {
  IClassFactory* factory = nullptr;
  DllGetClassObject(tamok::kClsidTamok, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  return factory;
}

TEST(ComServer, AnUnlockWithoutALockLeavesTheCountAlone) {
  IClassFactory* f = Factory();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->LockServer(FALSE), S_OK);
  EXPECT_EQ(f->LockServer(FALSE), S_OK);
  EXPECT_EQ(f->LockServer(TRUE), S_OK);
  f->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "the lock keeps the module";
  IClassFactory* g = Factory();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->LockServer(FALSE), S_OK);
  g->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK) << "unlocks without locks drove the count below zero";
}

// A class whose keys cannot be written: its ProgID is longer than a key name may be.
comserver::TFactoryInfo Unwritable() {
  comserver::TFactoryInfo info;
  info.Clsid = {0x5D0A2C1E, 0x7B3F, 0x4E21, {0x9A, 0x40, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
  info.ServerName = L"Addin";
  info.ClassName = std::wstring(300, L'X');
  info.Description = L"unwritable";
  info.Create = [] { return static_cast<IUnknown*>(nullptr); };
  return info;
}

const std::wstring kTamokClass = L"CLSID\\" + comserver::GuidText(tamok::kClsidTamok);
const std::wstring kUnwritableClass = L"CLSID\\" + comserver::GuidText(Unwritable().Clsid);
const std::wstring kLibrary = std::wstring(L"TypeLib\\") + tamok::kLibIdText;

// Each test runs in a process of its own (ctest runs every test case alone), so the class
// added here stays in that process only.
TEST(ComServer, AFailedRegistrationTakesBackOnlyWhatItWrote) {
  comtest::TPrivateClassesRoot root;
  ASSERT_EQ(DllRegisterServer(), S_OK);
  ASSERT_TRUE(KeyExists(kTamokClass));
  // A value an earlier registration (or the user) left there.
  comtest::SetTextValue(L"Addin.Tamok", L"the earlier text");

  comserver::AddFactory(Unwritable());
  EXPECT_NE(DllRegisterServer(), S_OK);
  // The good registration of before is whole.
  EXPECT_TRUE(KeyExists(kTamokClass));
  EXPECT_TRUE(KeyExists(kTamokClass + L"\\InprocServer32"));
  EXPECT_TRUE(KeyExists(L"Addin.Tamok\\Clsid"));
  EXPECT_TRUE(KeyExists(kLibrary));
  EXPECT_EQ(comtest::TextValue(L"Addin.Tamok"), L"the earlier text") << "a replaced value came not back";
  // What the failed run made is gone.
  EXPECT_FALSE(KeyExists(kUnwritableClass));
}

// An earlier registration of the type library (another folder, another build): a run that
// fails leaves the library and its interfaces as that one registered them.
TEST(ComServer, AFailedRegistrationPutsTheTypeLibraryBackAsItWas) {
  comtest::TPrivateClassesRoot root;
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const std::wstring version = kLibrary + L"\\" + tamok::kLibVersionText;
  wchar_t lcid[16];
  swprintf(lcid, 16, L"%x", unsigned(tamok::kLibLcid));
  const std::wstring module = version + L"\\" + lcid + L"\\win32";
  const std::wstring firstInterface = L"Interface\\" + comserver::GuidText(tamok::kInterfaceIds[0]);
  ASSERT_TRUE(KeyExists(module));
  comtest::SetTextValue(module, L"C:\\Earlier\\Tamok.dll");
  comtest::SetTextValue(firstInterface, L"the earlier name");
  ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, (version + L"\\HELPDIR").c_str()), ERROR_SUCCESS);
  RegDeleteKeyW(HKEY_CLASSES_ROOT, (version + L"\\HELPDIR").c_str());

  comserver::AddFactory(Unwritable());
  EXPECT_NE(DllRegisterServer(), S_OK);
  EXPECT_EQ(comtest::TextValue(module), L"C:\\Earlier\\Tamok.dll") << "the library points at the failed module";
  EXPECT_EQ(comtest::TextValue(firstInterface), L"the earlier name");
  EXPECT_FALSE(KeyExists(version + L"\\HELPDIR")) << "a key the failed run added stays";
  EXPECT_TRUE(KeyExists(firstInterface + L"\\TypeLib"));
}

TEST(ComServer, AFailedFirstRegistrationLeavesNoKeys) {
  comtest::TPrivateClassesRoot root;
  comserver::AddFactory(Unwritable());
  EXPECT_NE(DllRegisterServer(), S_OK);
  for (const std::wstring& key : {kTamokClass, std::wstring(L"Addin.Tamok"), kLibrary, kUnwritableClass,
                                  L"Interface\\" + comserver::GuidText(tamok::kInterfaceIds[0])})
    EXPECT_FALSE(KeyExists(key)) << std::string(key.begin(), key.end());
}

}  // namespace
