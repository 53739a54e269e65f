/*
 * Backs the form tests with registry helpers, a control connection to the fake register and a
 * fixture that runs the settings page inside a plain host window. TFakeRegister takes both ports
 * from the environment, and its queries all go through Control. TPageTest builds driver, page and
 * host in SetUp; a test then calls ActivatePage before it clicks or applies, since that call hands
 * the page its driver and creates the controls the other helpers look up.
 */
#include "tests/ui/UiFixtures.h"

#include <atomic>
#include <cstdlib>

#include "fakes/FakeControl.h"
#include "ui/fmuPropertyPage.h"

namespace uitest {

namespace {

const ui::TFormDef kHostLayout{L"Свойства Тамок", 446, 440};

// Depth first: the key's own value comes before those of its subkeys. A value of that name with
// another type is skipped.
void CollectValues(HKEY key, const std::wstring& name, std::vector<DWORD>& out) {
  DWORD value = 0, size = sizeof value, type = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD)
    out.push_back(value);
  for (DWORD i = 0;; ++i) {
    // Registry key names have at most 255 characters, so 256 leaves room for the terminator.
    wchar_t sub[256];
    DWORD len = 256;
    if (RegEnumKeyExW(key, i, sub, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, sub, 0, KEY_READ, &child) == ERROR_SUCCESS) {
      CollectValues(child, name, out);
      RegCloseKey(child);
    }
  }
}

}  // namespace

void ClearDriverSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Korvela\\Tamok"); }

std::vector<DWORD> RegistryDeviceValues(const std::wstring& name) {
  std::vector<DWORD> values;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Korvela\\Tamok\\Logical Devices", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    CollectValues(key, name, values);
    RegCloseKey(key);
  }
  return values;
}

std::optional<DWORD> RegistryParam(const wchar_t* name) {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Korvela\\Tamok\\Param", name, RRF_RT_REG_DWORD, nullptr,
                   &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

TFakeRegister::TFakeRegister() {
  const char* com = std::getenv("TAMOK_UI_FIXED_COM");
  const char* control = std::getenv("TAMOK_UI_FIXED_CONTROL");
  // Text that is not a number gives 0, which counts as no register, just like an unset variable.
  port_ = com ? std::atoi(com) : 0;
  if (!port_ || !control) {
    port_ = 0;
    return;
  }
  client_ = std::make_unique<fakereg::ControlClient>();
  try {
    client_->Connect("127.0.0.1", std::atoi(control));
    client_->Command("reset");
    // An accepted 14h moved it on; every test starts where the script put it.
    client_->Command("baud 4800");
  } catch (const std::exception& e) {
    ADD_FAILURE() << "fake register control: " << e.what();
    port_ = 0;
  }
}

// Defined here because the header only forward-declares ControlClient, and unique_ptr needs the
// complete type to delete it.
TFakeRegister::~TFakeRegister() = default;

std::vector<std::string> TFakeRegister::Control(const std::string& line) {
  try {
    return client_ ? client_->Command(line) : std::vector<std::string>{};
  } catch (const std::exception& e) {
    ADD_FAILURE() << "fake register control '" << line << "': " << e.what();
    return {};
  }
}

bool TFakeRegister::Executed(const std::string& codeHex) {
  // Matches the start of the request text, so "24" finds "24 1E 00" but not a 24 among the later
  // bytes.
  for (const std::string& r : Requests())
    if (r.rfind(codeHex, 0) == 0) return true;
  return false;
}

void TPageTest::SetUp() {
  ClearDriverSettings();
  driver_ = NewDriver();
  ASSERT_TRUE(driver_);
  ASSERT_EQ(CreateFromModule(ui::kClsidPropertyPage, IID_IPropertyPage2, page_.OutVoid()), S_OK);
  ASSERT_EQ(page_->SetPageSite(&site_), S_OK);
  host_ = std::make_unique<ui::TSizeableForm>(kHostLayout);
  ASSERT_TRUE(host_->CreateModeless(nullptr));
}

void TPageTest::TearDown() {
  // The page is null when SetUp stopped early. Otherwise it lets go of its window, site and driver
  // before the host and the driver go away.
  if (page_) {
    page_->Deactivate();
    page_->SetPageSite(nullptr);
    page_->SetObjects(0, nullptr);
    page_.Reset();
  }
  host_.reset();
  driver_.Reset();
  Pump();
}

HWND TPageTest::ActivatePage() {
  IUnknown* object = driver_.Get();
  EXPECT_EQ(page_->SetObjects(1, &object), S_OK);
  // 430 wide with 8 on either side makes the 446 of kHostLayout.
  RECT r{8, 8, 8 + 430, 8 + 391};
  EXPECT_EQ(page_->Activate(Host(), &r, TRUE), S_OK);
  EXPECT_EQ(page_->Show(SW_SHOW), S_OK);
  HWND button = Child(Host(), ui::fmPropertyPage::btnConnect);
  return button ? GetParent(button) : nullptr;
}

// Apply blocks this thread while a message box is open, so a second thread answers it.
HRESULT TPageTest::ApplyAnswering(std::wstring* shown) {
  std::wstring text;
  std::atomic<bool> applied{false};
  TModalDriver answer([&](DWORD ui) {
    // Until a box comes or Apply has returned without one.
    const ULONGLONG deadline = GetTickCount64() + kWaitMs;
    while (!applied && GetTickCount64() < deadline)
      if (HWND box = WaitForMessageBox(ui, L"Тамок", 20)) {
        text = MessageBoxText(box);
        Answer(box, IDOK);
        return;
      }
  });
  const HRESULT hr = page_->Apply();
  // Ends the helper's polling when no box came; text may be read only after the Join.
  applied = true;
  answer.Join();
  if (shown) *shown = text;
  return hr;
}

bool TPageTest::ClickAndWait(int id, DWORD timeoutMs) {
  HWND button = Child(Host(), id);
  if (!button) return false;
  Click(button);
  HWND page = GetParent(button);
  // The action is over when the page takes input again and its buttons are back.
  return WaitUntil([&] { return IsWindowEnabled(page) && IsWindowEnabled(Child(Host(), ui::fmPropertyPage::btnAbout)); },
                   timeoutMs);
}

}  // namespace uitest
