// The settings page object as an OLE property frame drives it: through IPropertyPage with a
// stand-in page site, with the real driver object.
#include <gtest/gtest.h>

#include <map>

#include "tests/ui/UiFixtures.h"
#include "ui/ConnectionPage.h"
#include "ui/fmuPropertyPage.h"

using namespace uitest;
namespace pp = ui::fmPropertyPage;
namespace cn = ui::fmConnection;
using I = tlb::ITamok48;

namespace {

using PageObject = TPageTest;

// The frame passes in the structure with cb set and gets back the title, the design size and nulls
// for the help fields. The 430 by 391 checked here is the same size the other tests pass to
// Activate as the page's rectangle.
TEST_F(PageObject, PageInfoNamesThePageAndGivesItsDesignSize) {
  PROPPAGEINFO info{};
  info.cb = sizeof info;
  ASSERT_EQ(page_->GetPageInfo(&info), S_OK);
  // An ASSERT, because the next line builds a wstring from the pointer and a null would crash the
  // run instead of failing the test.
  ASSERT_TRUE(info.pszTitle);
  EXPECT_EQ(std::wstring(info.pszTitle), L"Тамок");
  EXPECT_EQ(info.size.cx, 430);
  EXPECT_EQ(info.size.cy, 391);
  EXPECT_EQ(info.pszDocString, nullptr);
  EXPECT_EQ(info.pszHelpFile, nullptr);
  EXPECT_EQ(info.dwHelpContext, 0u);
  // By the IPropertyPage contract the title is allocated by the page with the COM task allocator
  // and belongs to the caller, who must free it the same way.
  CoTaskMemFree(info.pszTitle);
  ui::TComPtr<IPropertyPage> first;
  EXPECT_EQ(page_->QueryInterface(IID_IPropertyPage, first.OutVoid()), S_OK);
  EXPECT_EQ(page_->Help(nullptr), E_NOTIMPL);
  EXPECT_EQ(page_->EditProperty(1), E_NOTIMPL);
}

TEST_F(PageObject, SetObjectsKeepsTheFirstObjectOnly) {
  // A count of one with no array is refused as a bad pointer. The call below differs: its array
  // pointer is valid and its count is zero, which is accepted.
  EXPECT_EQ(page_->SetObjects(1, nullptr), E_POINTER);

  // No object: the page is shown empty, nothing is read.
  IUnknown* none = nullptr;
  ASSERT_EQ(page_->SetObjects(0, &none), S_OK);
  RECT r{0, 0, 430, 391};
  ASSERT_EQ(page_->Activate(Host(), &r, TRUE), S_OK);
  EXPECT_EQ(ComboItems(Child(Host(), pp::cbDevices)).size(), 0u);
  EXPECT_EQ(Text(Child(Host(), pp::edtPassword)), L"");
  ASSERT_EQ(page_->Deactivate(), S_OK);

  // Two objects: the page edits the first.
  ui::TComPtr<tlb::ITamok48> second = NewDriver();
  ASSERT_TRUE(second);
  // The two drivers get different passwords, so the text in the field tells which object was read:
  // 77 comes from both[0], while 55 would mean the second one was taken.
  D().Set(&tlb::ITamok48::put_Password, 77);
  ui::TDriver(second.Get()).Set(&tlb::ITamok48::put_Password, 55);
  IUnknown* both[2] = {driver_.Get(), second.Get()};
  // The new objects are set while the page is inactive, and the Activate that follows is what
  // loads their values into the controls.
  ASSERT_EQ(page_->SetObjects(2, both), S_OK);
  ASSERT_EQ(page_->Activate(Host(), &r, TRUE), S_OK);
  EXPECT_EQ(Text(Child(Host(), pp::edtPassword)), L"77");
  EXPECT_GE(ComboItems(Child(Host(), pp::cbDevices)).size(), 1u);
}

TEST_F(PageObject, EveryEditMarksTheActivePageDirtyAndApplyCleansIt) {
  ASSERT_TRUE(ActivatePage());
  EXPECT_EQ(page_->IsPageDirty(), S_FALSE) << "clean right after Activate";
  // Activate fills the controls itself, and that must not look like a user's edit: the site has
  // received no status change yet.
  EXPECT_TRUE(site_.Flags.empty());

  SetText(Child(Host(), pp::edtPassword), L"31");
  EXPECT_EQ(page_->IsPageDirty(), S_OK);
  ASSERT_FALSE(site_.Flags.empty());
  EXPECT_EQ(site_.Flags.back(), DWORD(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE));
  EXPECT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
  EXPECT_EQ(D().Get(&tlb::ITamok48::get_Password), 31);

  // Not only the password: a frame that applies only dirty pages must not drop these.
  struct TEdit {
    const char* what;
    std::function<void()> edit;
  };
  // The lambdas look their control up when they run, not when the table is built. The first edit
  // switches to type 4, the print server, whose page also carries the port, speed and time-out
  // controls, so the three later edits work on that page.
  const TEdit edits[] = {
      {"connection type", [&] { SelectCombo(Control(pp::cbConnectionType), 4); }},
      {"COM port on the connection page", [&] { SelectCombo(Control(cn::cbComNumber), 5); }},
      {"speed on the connection page", [&] { SelectCombo(Control(cn::cbBaudRate), 2); }},
      {"time-out on the connection page", [&] { SetText(Control(cn::edtTimeout), L"300"); }},
  };
  for (const TEdit& e : edits) {
    // Apply first brings the page back to clean, so a dirty page after the edit can be put down to
    // this edit alone and not to the previous one.
    ASSERT_EQ(page_->Apply(), S_OK) << e.what;
    ASSERT_EQ(page_->IsPageDirty(), S_FALSE) << e.what;
    // The site's list keeps growing through the test, so the check compares sizes: the edit must
    // add at least one notification of its own.
    const size_t before = site_.Flags.size();
    e.edit();
    EXPECT_EQ(page_->IsPageDirty(), S_OK) << e.what;
    EXPECT_GT(site_.Flags.size(), before) << e.what;
  }
}

TEST_F(PageObject, AChangeWhileInactiveMarksNothing) {
  ASSERT_TRUE(ActivatePage());
  // The handle is taken while the page is still in the frame. After Deactivate it is no longer a
  // child of the host, yet the same handle must still name a living, hidden window.
  HWND password = Child(Host(), pp::edtPassword);
  ASSERT_EQ(page_->Deactivate(), S_OK);
  EXPECT_FALSE(IsChild(Host(), password)) << "the page's window left the frame";
  EXPECT_FALSE(IsWindowVisible(password));
  EXPECT_TRUE(IsWindow(password)) << "the page keeps its window for the next Activate";
  EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
  EXPECT_TRUE(site_.Flags.empty());
  // Activated again, the page reads the driver again.
  D().Set(&tlb::ITamok48::put_Password, 12);
  RECT r{0, 0, 430, 391};
  ASSERT_EQ(page_->Activate(Host(), &r, TRUE), S_OK);
  ASSERT_EQ(page_->Show(SW_SHOW), S_OK);
  // The driver's password was changed to 12 while the page was inactive, so showing 12 proves that
  // Activate reloads the kept window rather than just showing its old text.
  EXPECT_EQ(Text(Child(Host(), pp::edtPassword)), L"12");
  EXPECT_TRUE(Visible(Control(cn::cbComNumber))) << "the connection page shows again";
}

TEST_F(PageObject, ApplyWritesTheLogicalDeviceAndTheRegistry) {
  ASSERT_TRUE(ActivatePage());
  // The values are followed through three places: the logical device in the driver, the registry,
  // and a second driver object created after Apply.
  SelectCombo(Control(pp::cbConnectionType), 0);
  SelectCombo(Control(cn::cbComNumber), 6);  // COM 7
  SelectCombo(Control(cn::cbBaudRate), 4);   // 38400
  SetText(Control(cn::edtTimeout), L"500");
  ASSERT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
  EXPECT_EQ(D().Get(&tlb::ITamok48::get_LDComNumber), 7);
  // The speed is stored as its index in the list, so 38400 gives 4. The port is stored as its
  // number, one more than its index: entry 6 gives 7.
  EXPECT_EQ(D().Get(&tlb::ITamok48::get_LDBaudrate), 4);
  EXPECT_EQ(D().Get(&tlb::ITamok48::get_LDTimeout), 500);
  EXPECT_EQ(RegistryDeviceValues(L"ComNumber"), std::vector<DWORD>{7});
  EXPECT_EQ(RegistryDeviceValues(L"Timeout"), std::vector<DWORD>{500});
  EXPECT_EQ(RegistryDeviceValues(L"Baudrate"), std::vector<DWORD>{4});
  // A new driver object finds them.
  ui::TComPtr<tlb::ITamok48> next = NewDriver();
  ASSERT_TRUE(next);
  EXPECT_EQ(ui::TDriver(next.Get()).Get(&tlb::ITamok48::get_ComNumber), 7);
}

TEST_F(PageObject, AnInvalidFieldFailsApplySaysWhichAndKeepsThePageDirty) {
  ASSERT_TRUE(ActivatePage());
  D().Set(&tlb::ITamok48::put_Timeout, 150);
  struct TCase {
    int id;
    const wchar_t* text;
    const wchar_t* message;
  };
  // The message names the field by its caption and quotes the rejected text, so an empty field
  // shows as a pair of quotes with nothing between them.
  const TCase cases[] = {
      {pp::edtPassword, L"", L"Неверное значение поля 'Пароль'.\r\n'' не является целым числом."},
      {pp::edtPassword, L"12a", L"Неверное значение поля 'Пароль'.\r\n'12a' не является целым числом."},
      {cn::edtTimeout, L"", L"Неверное значение поля 'Таймаут'.\r\n'' не является целым числом."},
  };
  for (const TCase& c : cases) {
    // Both fields are made valid and applied before each case. The field broken next is then the
    // only bad one, and the message and the focus must point to it.
    SetText(Child(Host(), pp::edtPassword), L"30");
    SetText(Control(cn::edtTimeout), L"150");
    ASSERT_EQ(page_->Apply(), S_OK);
    SetText(Control(c.id), c.text);  // pasted: the key filter does not see it
    std::wstring shown;
    EXPECT_TRUE(FAILED(ApplyAnswering(&shown))) << U8(c.text);
    EXPECT_EQ(shown, c.message);
    EXPECT_EQ(page_->IsPageDirty(), S_OK) << "the page keeps the edit";
    EXPECT_EQ(GetFocus(), Control(c.id)) << "the field in question has the focus";
  }
  // Nothing of the failed applies reached the device.
  EXPECT_EQ(D().Get(&tlb::ITamok48::get_LDTimeout), 150);
}

TEST_F(PageObject, LettersCannotBeTypedIntoNumberFields) {
  ASSERT_TRUE(ActivatePage());
  HWND password = Child(Host(), pp::edtPassword);
  SetText(password, L"");
  // Type goes through the key filter, which SetText bypasses. Latin and Cyrillic letters are both
  // dropped and the digits stay in order: 1a2б3 leaves 123.
  Type(password, L"1a2б3");
  EXPECT_EQ(Text(password), L"123");
  EXPECT_EQ(SendMessageW(password, EM_GETLIMITTEXT, 0, 0), 10);
  EXPECT_EQ(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0) != 0, true) << "shown as stars";
  HWND timeout = Control(cn::edtTimeout);
  SetText(timeout, L"");
  Type(timeout, L"5x0");
  EXPECT_EQ(Text(timeout), L"50");
}

TEST_F(PageObject, ControlsStandWhereTheLayoutSays) {
  HWND page = ActivatePage();
  ASSERT_TRUE(page);
  // CheckLayout returns its complaints as strings, so comparing with an empty list makes a failure
  // print what is out of place.
  EXPECT_EQ(CheckLayout(page, ui::TfmPropertyPage::Controls()), std::vector<std::string>{});
  RECT r{};
  GetClientRect(page, &r);
  EXPECT_EQ(r.right, 430);
  EXPECT_EQ(r.bottom, 391);
  EXPECT_EQ(ComboItems(Child(Host(), pp::cbConnectionType)),
            (std::vector<std::wstring>{L"Локально", L"TCP", L"DCOM", L"ESCAPE", L"Сервер печати"}));
  const auto ports = ComboItems(Control(cn::cbComNumber));
  ASSERT_EQ(ports.size(), 256u);
  EXPECT_EQ(ports.front(), L"COM 1");
  EXPECT_EQ(ports.back(), L"COM 256");
  EXPECT_EQ(ComboItems(Control(cn::cbBaudRate)),
            (std::vector<std::wstring>{L"2400", L"4800", L"9600", L"19200", L"38400", L"57600", L"115200"}));

  // Each connection page, in the order of the types.
  const std::span<const ui::TControlDef> pages[] = {
      ui::TfmSerialParams::Controls(), ui::TfmTCPParams::Controls(), ui::TfmDCOMParams::Controls(),
      ui::TfmEscapeParams::Controls(), ui::TfmPacketParams::Controls()};
  // The loop number is both the index in the type list and the index in pages, so the two orders
  // must agree.
  for (int type = 0; type < 5; ++type) {
    SelectCombo(Control(pp::cbConnectionType), type);
    // Type 3, ESCAPE, has no COM port list, so its address field is used to reach the page. On the
    // other types the port list serves, and the controls they share are checked as well.
    const bool serial = type != 3;
    HWND any = Control(serial ? cn::cbComNumber : cn::edtEscapeIP);
    ASSERT_TRUE(any) << type;
    HWND sub = GetParent(any);
    EXPECT_EQ(CheckLayout(sub, pages[type]), std::vector<std::string>{}) << type;
    if (serial) {
      EXPECT_EQ(CheckLayout(sub, ui::TConnectionPage::SerialControls()), std::vector<std::string>{}) << type;
    }
    RECT r = ClientRect(sub);
    EXPECT_EQ(r.right - r.left, 237) << "the page fills the panel";
    EXPECT_EQ(r.bottom - r.top, 217);
  }
}

TEST_F(PageObject, WithoutAnObjectTheButtonsSayWhyAndThePageGoesOn) {
  IUnknown* none = nullptr;
  ASSERT_EQ(page_->SetObjects(0, &none), S_OK);
  RECT r{0, 0, 430, 391};
  ASSERT_EQ(page_->Activate(Host(), &r, TRUE), S_OK);
  std::wstring shown;
  // The click does not return while the message box is up, so the code that answers it must be in
  // place beforehand. The text is read only after Join, when the lambda has finished writing it.
  TModalDriver answer([&](DWORD ui) {
    if (HWND box = WaitForMessageBox(ui)) {
      shown = MessageBoxText(box);
      Answer(box, IDOK);
    }
  });
  Click(Child(Host(), pp::btnConnect));
  ASSERT_TRUE(answer.Join());
  EXPECT_FALSE(shown.empty());
  EXPECT_TRUE(Enabled(Child(Host(), pp::btnConnect))) << "the buttons are back";
  EXPECT_EQ(page_->Deactivate(), S_OK);
}

// Registers on USB adapters often sit above COM32: every port the page offers is saved.
TEST_F(PageObject, EveryPortThePageOffersIsSaved) {
  ASSERT_TRUE(ActivatePage());
  SelectCombo(Control(pp::cbConnectionType), 0);
  // Port n is entry n - 1 of the list, so 256 picks index 255, the last one. Ending with 1 shows
  // that a low port replaces a high one as well.
  for (const DWORD port : {33u, 256u, 1u}) {
    SelectCombo(Control(cn::cbComNumber), int(port) - 1);
    std::wstring shown;
    EXPECT_EQ(ApplyAnswering(&shown), S_OK) << port;
    EXPECT_EQ(shown, L"") << port << ": " << U8(shown);
    EXPECT_EQ(RegistryDeviceValues(L"ComNumber"), std::vector<DWORD>{port});
    EXPECT_EQ(D().Get(&tlb::ITamok48::get_LDComNumber), int32_t(port));
  }
  // A value the device cannot hold still fails Apply, and the stored one stays.
  SelectCombo(Control(pp::cbConnectionType), 1);
  // Zero is a whole number, so it passes the page's text check and is refused further on, when the
  // value is set on the device. That is why the message carries the property name LDTCPPort.
  SetText(Control(cn::edtTCPPort), L"0");
  std::wstring shown;
  EXPECT_TRUE(FAILED(ApplyAnswering(&shown)));
  EXPECT_NE(shown.find(L"LDTCPPort"), std::wstring::npos) << U8(shown);
  EXPECT_EQ(page_->IsPageDirty(), S_OK);
  EXPECT_EQ(RegistryDeviceValues(L"TCPPort").size(), 1u);
  EXPECT_NE(RegistryDeviceValues(L"TCPPort"), std::vector<DWORD>{0}) << "the stored port stays";
}

// The number and port of every logical device.
std::map<int32_t, int32_t> DevicePorts(const ui::TDriver& d) {
  std::map<int32_t, int32_t> ports;
  // Setting LDIndex and calling EnumLD brings that device into the LD properties. The loop does
  // not restore them: afterwards they describe the last device, and the test below depends on this
  // side effect.
  for (int32_t i = 0; i < d.Get(&I::get_LDCount); ++i) {
    d.Set(&I::put_LDIndex, i);
    EXPECT_EQ(d.Call(&I::EnumLD), 0);
    ports[d.Get(&I::get_LDNumber)] = d.Get(&I::get_LDComNumber);
  }
  return ports;
}

// A host lists the devices (EnumLD) without making another one active, before the page loads
// and again before it saves: the page shows and saves the active device all the same.
TEST_F(PageObject, ThePageShowsAndSavesTheActiveDeviceWhateverTheHostEnumerated) {
  const ui::TDriver d = D();
  // AddLD makes the new device from the LD properties set just before it, so they have to be
  // filled first.
  d.Set(&I::put_LDName, L"Второй");
  d.Set(&I::put_LDComNumber, 2);
  ASSERT_EQ(d.Call(&I::AddLD), 0);
  const int32_t second = d.Get(&I::get_LDNumber);
  ASSERT_EQ(DevicePorts(d), (std::map<int32_t, int32_t>{{1, 1}, {second, 2}}));
  ASSERT_EQ(d.Get(&I::get_LDNumber), second) << "the host's loop ended on the second device";

  ASSERT_TRUE(ActivatePage());
  EXPECT_EQ(ComboIndex(Child(Host(), pp::cbDevices)), 0) << "the active device is shown";
  SelectCombo(Control(pp::cbConnectionType), 0);
  SelectCombo(Control(cn::cbComNumber), 4);  // COM 5
  // Called for its side effect, with the result dropped: the LD properties point to the second
  // device again just before Apply. Had Apply followed them, the second device would get port 5
  // and the first would keep 1.
  DevicePorts(d);
  ASSERT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(DevicePorts(d), (std::map<int32_t, int32_t>{{1, 5}, {second, 2}}));
  EXPECT_EQ(RegistryDeviceValues(L"ComNumber"), (std::vector<DWORD>{5, 2}));
}

// With every logical device deleted the page still saves the driver's own parameters, and says
// once that no device holds them.
TEST_F(PageObject, WithNoDeviceLeftTheDriversParametersAreSavedAndThatIsSaidOnce) {
  const ui::TDriver d = D();
  while (d.Get(&I::get_LDCount) > 0) {
    // Index 0 is taken on each pass because the count shrinks with every deletion. EnumLD has to
    // come first, as it selects the device that DeleteLD removes.
    d.Set(&I::put_LDIndex, 0);
    ASSERT_EQ(d.Call(&I::EnumLD), 0);
    ASSERT_EQ(d.Call(&I::DeleteLD), 0);
  }
  ASSERT_TRUE(ActivatePage());
  SelectCombo(Control(pp::cbConnectionType), 0);
  const wchar_t* notice =
      L"Нет активного логического устройства: настройки сохранены только в параметрах драйвера.";
  struct TCase {
    DWORD port;
    const wchar_t* shown;
  };
  // Two different ports make each Apply save a real change: 41 brings the notice, 42 is saved just
  // the same but without a message.
  for (const TCase c : {TCase{41, notice}, TCase{42, L""}}) {
    SelectCombo(Control(cn::cbComNumber), int(c.port) - 1);
    std::wstring shown;
    EXPECT_EQ(ApplyAnswering(&shown), S_OK) << c.port;
    EXPECT_EQ(shown, c.shown) << c.port;
    EXPECT_EQ(RegistryParam(L"ComNumber"), std::optional<DWORD>(c.port));
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);
  }
  EXPECT_EQ(d.Get(&I::get_LDCount), 0);
}

// The extended parameters dialog, kept by the page, opens again after Deactivate, and owned by
// the frame that shows the page now, also after a frame that went without deactivating it.
TEST_F(PageObject, TheKeptExtendedParametersOpenOwnedByTheFrameShownNow) {
  const ui::TFormDef otherFrame{L"Свойства Тамок", 446, 440};
  ui::TSizeableForm other(otherFrame);
  // Round 0 deactivates the page after the dialog closes, and round 1 activates it again in the
  // same host. Round 1 leaves it active, so that round 2 can destroy the host under it and move
  // the page to another frame.
  for (int round = 0; round < 3; ++round) {
    if (round == 2) {
      // This frame goes with the page still active in it; the next one activates the page.
      host_.reset();
      ASSERT_TRUE(other.CreateModeless(nullptr));
      RECT r{8, 8, 8 + 430, 8 + 391};
      ASSERT_EQ(page_->Activate(other.Handle(), &r, TRUE), S_OK);
      ASSERT_EQ(page_->Show(SW_SHOW), S_OK);
    } else {
      ASSERT_TRUE(ActivatePage());
    }
    // In round 2 the first host no longer exists, so the button must be looked for in the other
    // frame.
    HWND frame = round == 2 ? other.Handle() : Host();
    HWND owner = nullptr;
    TModalDriver close([&](DWORD ui) {
      if (HWND w = WaitForThreadWindow(ui, L"Дополнительные параметры")) {
        owner = GetWindow(w, GW_OWNER);
        PostCommand(w, IDCANCEL);
      }
    });
    Click(Child(frame, pp::btnExtended));
    ASSERT_TRUE(close.Join());
    EXPECT_TRUE(owner) << "round " << round << ": the dialog opened";
    // The owner may be a window inside the frame, so its root is compared. An owner left over from
    // an earlier round would give a different root or none.
    EXPECT_EQ(GetAncestor(owner, GA_ROOT), frame) << "round " << round;
    if (round == 0) {
      ASSERT_EQ(page_->Deactivate(), S_OK);
    }
  }
}

}  // namespace
