#pragma once
// What the form tests share: a clean settings key, a host window standing for the property
// frame, the settings page object made by Tamok.dll, and the fake register's control port.
#include <windows.h>
#include <ocidl.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TamokInterfaces.h"
#include "tests/ui/DriverFixture.h"
#include "tests/ui/PageSite.h"
#include "tests/ui/UiHarness.h"
#include "ui/SizeableForm.h"
#include "ui/TamokDriver.h"

namespace fakereg {
class ControlClient;
}

namespace uitest {

// Removes the driver's settings of the current user (HKCU\Software\Korvela\Tamok).
void ClearDriverSettings();
// Every REG_DWORD value of that name below the logical devices' key.
std::vector<DWORD> RegistryDeviceValues(const std::wstring& name);
// A REG_DWORD of the driver's parameters (HKCU\Software\Korvela\Tamok\Param), or none.
std::optional<DWORD> RegistryParam(const wchar_t* name);

// The fake register of the test script that answers at 4800 bit/s only (TAMOK_UI_FIXED_COM,
// TAMOK_UI_FIXED_CONTROL): its COM port and control port; skip the test when there is none.
class TFakeRegister {
 public:
  TFakeRegister();
  ~TFakeRegister();
  bool Present() const { return port_ != 0; }
  int Port() const { return port_; }
  // One control line; the reply lines. A failure fails the test.
  std::vector<std::string> Control(const std::string& line);
  // The commands the register executed since the last reset, as hex texts.
  std::vector<std::string> Requests() { return Control("requests"); }
  bool Executed(const std::string& codeHex);

 private:
  int port_ = 0;
  std::unique_ptr<fakereg::ControlClient> client_;
};

// A driver object, a top-level window standing for the property frame, and the settings page
// object of Tamok.dll with a recording site.
class TPageTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // SetObjects with the driver, Activate into the host; the page's window.
  HWND ActivatePage();
  HWND Host() const { return host_->Handle(); }
  HWND Control(int id) const { return VisibleChild(Host(), id); }
  ui::TDriver D() const { return ui::TDriver(driver_.Get()); }
  // Apply, answering (and returning) a message box when the page shows one.
  HRESULT ApplyAnswering(std::wstring* shown = nullptr);
  // Clicks a button of the page and waits for its device action to end (the buttons come
  // back on); false at the deadline.
  bool ClickAndWait(int id, DWORD timeoutMs = 30000);

  ui::TComPtr<tlb::ITamok48> driver_;
  ui::TComPtr<IPropertyPage2> page_;
  TPageSite site_;
  std::unique_ptr<ui::TSizeableForm> host_;
};

}  // namespace uitest
