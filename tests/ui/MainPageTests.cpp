// The main settings page driven by window messages: the connection pages, the service
// buttons against the fake register, and the confirmations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "tests/ui/HostCalls.h"
#include "tests/ui/PluginLog.h"
#include "tests/ui/UiFixtures.h"
#include "ui/ConnectionPage.h"
#include "ui/fmuAbout.h"
#include "ui/fmuPropertyPage.h"
#include "ui/fmuTables.h"

using namespace uitest;
namespace pp = ui::fmPropertyPage;
namespace cn = ui::fmConnection;
using I = tlb::ITamok48;

namespace {

class MainPage : public TPageTest {
 protected:
  // The page on the serial connection of the fake register (4800 bit/s).
  bool OnFakeRegister() {
    if (!fake_.Present()) return false;
    EXPECT_TRUE(ActivatePage());
    SelectCombo(Control(pp::cbConnectionType), 0);
    SelectCombo(Control(cn::cbComNumber), fake_.Port() - 1);
    SelectCombo(Control(cn::cbBaudRate), 1);
    SetText(Control(cn::edtTimeout), L"100");
    SetText(Child(Host(), pp::edtPassword), L"30");
    EXPECT_EQ(page_->Apply(), S_OK);
    fake_.Control("reset");
    return true;
  }
  std::wstring Result() { return Text(Child(Host(), pp::edtResult)); }

  TFakeRegister fake_;
};

TEST_F(MainPage, SwitchingTheConnectionTypeCarriesTheValuesAcrossPages) {
  ASSERT_TRUE(ActivatePage());
  SelectCombo(Control(pp::cbConnectionType), 0);
  SelectCombo(Control(cn::cbComNumber), 4);
  SelectCombo(Control(cn::cbBaudRate), 3);
  SetText(Control(cn::edtTimeout), L"250");
  HWND serialPort = Control(cn::cbComNumber);

  SelectCombo(Control(pp::cbConnectionType), 1);  // TCP
  HWND tcpPort = Control(cn::cbComNumber);
  ASSERT_TRUE(tcpPort);
  EXPECT_NE(tcpPort, serialPort) << "another page shows";
  EXPECT_FALSE(Visible(serialPort));
  EXPECT_EQ(ComboIndex(tcpPort), 4);
  EXPECT_EQ(ComboIndex(Control(cn::cbBaudRate)), 3);
  EXPECT_EQ(Text(Control(cn::edtTimeout)), L"250");
  EXPECT_EQ(Checked(Control(cn::rbComputer)) + Checked(Control(cn::rbIPAddress)), 1)
      << "exactly one of the two radio buttons";
  SetText(Control(cn::edtTCPPort), L"4000");
  Click(Control(cn::rbIPAddress));
  SetText(Control(cn::edtIPAddress), L"127.0.0.1");

  SelectCombo(Control(pp::cbConnectionType), 4);  // print server
  EXPECT_EQ(ComboIndex(Control(cn::cbComNumber)), 4);
  EXPECT_EQ(Text(Control(cn::edtTCPPort)), L"4000");
  EXPECT_EQ(ComboItems(Control(cn::cbBufferingType)), (std::vector<std::wstring>{L"нет", L"команды в чеке"}));
  SelectCombo(Control(cn::cbBufferingType), 1);

  SelectCombo(Control(pp::cbConnectionType), 3);  // ESCAPE: no shared controls
  EXPECT_FALSE(Control(cn::cbComNumber));
  SetText(Control(cn::edtEscapeIP), L"10.0.0.5");  // any text
  SetText(Control(cn::edtEscapePort), L"1000");
  SetText(Control(cn::edtEscapeTimeout), L"700");

  SelectCombo(Control(pp::cbConnectionType), 2);  // DCOM
  EXPECT_EQ(ComboIndex(Control(cn::cbComNumber)), 4);
  ASSERT_EQ(page_->Apply(), S_OK);
  EXPECT_EQ(D().Get(&I::get_ConnectionType), 2);
  EXPECT_EQ(D().Get(&I::get_ComNumber), 5);
  EXPECT_EQ(D().Get(&I::get_BaudRate), 3);
  EXPECT_EQ(D().Get(&I::get_Timeout), 250);
  EXPECT_EQ(D().Get(&I::get_TCPPort), 4000);
  EXPECT_TRUE(D().Get(&I::get_UseIPAddress));
  EXPECT_EQ(D().Get(&I::get_BufferingType), 1);
  EXPECT_EQ(D().Get(&I::get_EscapeIP), L"10.0.0.5");
  EXPECT_EQ(D().Get(&I::get_EscapeTimeout), 700);
  EXPECT_EQ(D().Get(&I::get_LDConnectionType), 2);
}

TEST_F(MainPage, APageThatCannotWriteKeepsItsTypeShown) {
  ASSERT_TRUE(ActivatePage());
  SelectCombo(Control(pp::cbConnectionType), 0);
  HWND timeout = Control(cn::edtTimeout);
  SetText(timeout, L"abc");
  std::wstring shown;
  TModalDriver answer([&](DWORD ui) {
    if (HWND box = WaitForMessageBox(ui)) {
      shown = MessageBoxText(box);
      Answer(box, IDOK);
    }
  });
  SelectCombo(Control(pp::cbConnectionType), 1);
  ASSERT_TRUE(answer.Join());
  EXPECT_EQ(shown, L"Неверное значение поля 'Таймаут'.\r\n'abc' не является целым числом.");
  EXPECT_EQ(ComboIndex(Child(Host(), pp::cbConnectionType)), 0) << "the list shows the page that stays";
  EXPECT_TRUE(Visible(timeout));
}

// ESCAPE stored in the driver or chosen in the list (and not applied yet): the search and the
// exchange parameters are off, also after another service action (the about box, which saves
// nothing) has turned the buttons off and on again; another type turns them on.
TEST_F(MainPage, EscapeKeepsSearchAndExchangeParametersOff) {
  for (const bool stored : {true, false}) {
    if (stored) {
      D().Set(&I::put_ConnectionType, 3);
      D().Set(&I::put_LDConnectionType, 3);
      D().Call(&I::SetParamLD);
    } else {
      D().Set(&I::put_ConnectionType, 0);
    }
    ASSERT_TRUE(ActivatePage());
    if (!stored) SelectCombo(Control(pp::cbConnectionType), 3);
    EXPECT_EQ(ComboIndex(Child(Host(), pp::cbConnectionType)), 3);
    EXPECT_FALSE(Enabled(Child(Host(), pp::btnFind))) << stored;
    EXPECT_FALSE(Enabled(Child(Host(), pp::btnSetBaudRate))) << stored;
    EXPECT_TRUE(Enabled(Child(Host(), pp::btnConnect)));
    TModalDriver close([&](DWORD ui) {
      if (HWND about = WaitForThreadWindow(ui, L"О программе")) PostCommand(about, IDOK);
    });
    Click(Child(Host(), pp::btnAbout));
    ASSERT_TRUE(close.Join());
    EXPECT_FALSE(Enabled(Child(Host(), pp::btnFind))) << stored;
    EXPECT_FALSE(Enabled(Child(Host(), pp::btnSetBaudRate))) << stored;
    EXPECT_TRUE(Enabled(Child(Host(), pp::btnAbout)));
    SelectCombo(Control(pp::cbConnectionType), 0);
    EXPECT_TRUE(Enabled(Child(Host(), pp::btnFind))) << stored;
    EXPECT_TRUE(Enabled(Child(Host(), pp::btnSetBaudRate))) << stored;
    ASSERT_EQ(page_->Deactivate(), S_OK);
  }
}

TEST_F(MainPage, OneDeviceListIsOffTwoAreOn) {
  ASSERT_TRUE(ActivatePage());
  EXPECT_EQ(ComboItems(Child(Host(), pp::cbDevices)).size(), size_t(D().Get(&I::get_LDCount)));
  EXPECT_EQ(Enabled(Child(Host(), pp::cbDevices)), D().Get(&I::get_LDCount) > 1);
  D().Set(&I::put_LDName, L"Второй");
  D().Set(&I::put_LDComNumber, 2);
  ASSERT_EQ(D().Call(&I::AddLD), 0);
  ASSERT_EQ(page_->Deactivate(), S_OK);
  ASSERT_TRUE(ActivatePage());
  const auto items = ComboItems(Child(Host(), pp::cbDevices));
  ASSERT_GE(items.size(), 2u);
  EXPECT_TRUE(Enabled(Child(Host(), pp::cbDevices)));
  EXPECT_EQ(items.back().rfind(L"№ ", 0), 0u) << U8(items.back());
  EXPECT_NE(items.back().find(L"Второй"), std::wstring::npos);
}

TEST_F(MainPage, TheAboutBoxNamesTheDriverVersion) {
  ASSERT_TRUE(ActivatePage());
  std::vector<std::wstring> lines;
  TModalDriver close([&](DWORD ui) {
    HWND about = WaitForThreadWindow(ui, L"О программе");
    if (!about) return;
    lines = ListItems(GetDlgItem(about, ui::fmAbout::lbVersion));
    PostCommand(about, IDOK);
  });
  Click(Child(Host(), pp::btnAbout));
  ASSERT_TRUE(close.Join());
  ASSERT_EQ(lines.size(), 2u);
  const uint32_t ms = D().Get(&I::get_FileVersionMS), ls = D().Get(&I::get_FileVersionLS);
  EXPECT_EQ(lines[0], ui::Format(L"Версия Тамок: %u.%u.%u.%u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF));
  EXPECT_NE(ms, 0u) << "the module has a version";
  EXPECT_EQ(lines[1], L"Версия Vardo: недоступна");
}

TEST_F(MainPage, TheConnectionCheckShowsTheRegistersDescriptionAndSerial) {
  if (!OnFakeRegister()) GTEST_SKIP() << "no fake register";
  ASSERT_TRUE(ClickAndWait(pp::btnConnect));
  const std::wstring shown = Result();
  // What the register itself says, asked the same way.
  ui::TDriver d = D();
  ASSERT_EQ(d.Call(&I::LockPort), 0);
  ASSERT_EQ(d.Call(&I::Connect), 0);
  const std::wstring expected =
      ui::TrimRight(d.Get(&I::get_UDescription)) + L" № " + d.Get(&I::get_SerialNumber);
  d.Call(&I::UnlockPort);
  d.Call(&I::Disconnect);
  EXPECT_EQ(shown, expected);
  EXPECT_NE(shown.find(L" № "), std::wstring::npos);

  fake_.Control("silence");
  ASSERT_TRUE(ClickAndWait(pp::btnConnect));
  EXPECT_EQ(Result().rfind(L"-1: ", 0), 0u) << U8(Result());
  fake_.Control("silence off");
}

// The host owns the driver object and calls it from a 10 ms timer of its own thread while the
// page's connection check runs against a register that answers late. The check runs on the
// host's thread with the buttons off, from its first exchange to its last; the host's calls
// come before and after it, never inside it; every command of the object is made on the host's
// thread, and no exchange on the line begins before the one before it has ended.
TEST_F(MainPage, TheHostsOwnCallsRunOnlyBeforeAndAfterTheConnectionCheck) {
  if (!OnFakeRegister()) GTEST_SKIP() << "no fake register";
  TPluginLog plugins;  // the driver's test plug-in notes the thread of every command
  // A byte time-out that a loaded machine does not reach: a late reply to an ENQ would make the
  // driver repeat it, and the repeated ENQ's own reply then falls into the next step of the
  // exchange, which the transcript cannot tell from an exchange begun inside another.
  SetText(Control(cn::edtTimeout), L"2000");
  ASSERT_EQ(page_->Apply(), S_OK);
  fake_.Control("slow 120 100000");
  const ui::TDriver d = D();
  std::vector<int32_t> hostResults;
  THostTimer timer(Host(), 10, [&] { hostResults.push_back(d.Call(&I::GetECRStatus)); });
  ASSERT_TRUE(WaitUntil([&] { return timer.Calls() >= 2; }, 30000));

  HWND button = Child(Host(), pp::btnConnect);
  // Another thread watches the buttons while the check runs (reading a window's state takes no
  // message of the page's thread).
  std::atomic<bool> watching{true};
  std::atomic<int> seenOff{0};
  std::thread watcher([&] {
    HWND reset = Child(Host(), pp::btnTechZero);
    while (watching) {
      if (!IsWindowEnabled(button) && !IsWindowEnabled(reset)) ++seenOff;
      Sleep(2);
    }
  });
  SetFocus(button);
  timer.Inside = true;
  Click(button);
  timer.Inside = false;
  const std::wstring shown = Result();
  const bool onAfter = Enabled(button);
  const int callsBefore = timer.Calls();
  watching = false;
  watcher.join();
  ASSERT_TRUE(WaitUntil([&] { return timer.Calls() >= callsBefore + 2; }, 30000));
  timer.Stop();
  const auto transcript = fake_.Control("transcript");

  EXPECT_NE(shown.find(L" № "), std::wstring::npos) << "the check was over when the click returned: " << U8(shown);
  EXPECT_TRUE(onAfter);
  EXPECT_EQ(GetFocus(), button) << "the focus comes back to the button";
  EXPECT_GT(seenOff.load(), 0) << "the buttons are off while the check runs";
  EXPECT_EQ(timer.CallsInside(), 0) << "a call of the host's came while the check was inside the engine";
  EXPECT_EQ(timer.Nested(), 0);
  EXPECT_EQ(timer.OtherThread(), 0);
  for (int32_t r : hostResults) EXPECT_EQ(r, 0);
  EXPECT_EQ(OverlappingExchanges(transcript), std::vector<std::string>{});
  EXPECT_TRUE(fake_.Executed("FC")) << "the check reached the register";
  if (HasTestPlugin(DriverPluginFolder())) {
    const auto notices = Notices(plugins.Lines());
    EXPECT_FALSE(notices.empty());
    for (const TNotice& n : notices)
      EXPECT_EQ(n.Thread, GetCurrentThreadId()) << "command " << n.Code << " was not made on the host's thread";
  }
}

TEST_F(MainPage, ExchangeParametersReachTheRegisterAtTheOldSpeed) {
  if (!OnFakeRegister()) GTEST_SKIP() << "no fake register";
  // The register is heard at 4800 only: the command must go at the stored speed.
  SelectCombo(Control(cn::cbBaudRate), 6);  // 115200 chosen
  ASSERT_TRUE(ClickAndWait(pp::btnSetBaudRate));
  EXPECT_EQ(Result(), L"0: Ошибок нет");
  bool sent = false;
  for (const std::string& r : fake_.Requests())
    if (r.rfind("14", 0) == 0) {
      sent = true;
      // port 0, speed index 6
      EXPECT_EQ(r.substr(0, 20), "14 1E 00 00 00 00 06") << r;
    }
  EXPECT_TRUE(sent) << "no 14h reached the register";
  // Accepted: the new speed is the device's now.
  EXPECT_EQ(D().Get(&I::get_BaudRate), 6);
  EXPECT_EQ(D().Get(&I::get_LDBaudrate), 6);
  EXPECT_EQ(RegistryDeviceValues(L"Baudrate"), std::vector<DWORD>{6});
}

TEST_F(MainPage, ARefusedSpeedIsNotStored) {
  if (!OnFakeRegister()) GTEST_SKIP() << "no fake register";
  fake_.Control("error 14 33 1");
  SelectCombo(Control(cn::cbBaudRate), 6);
  ASSERT_TRUE(ClickAndWait(pp::btnSetBaudRate));
  EXPECT_EQ(Result().rfind(L"51: ", 0), 0u) << U8(Result());
  EXPECT_TRUE(fake_.Executed("14"));
  // Register, driver and settings still agree on 4800.
  EXPECT_EQ(D().Get(&I::get_BaudRate), 1);
  EXPECT_EQ(D().Get(&I::get_LDBaudrate), 1);
  EXPECT_EQ(RegistryDeviceValues(L"Baudrate"), std::vector<DWORD>{1});
  EXPECT_EQ(ComboIndex(Control(cn::cbBaudRate)), 1) << "the page shows the speed in use";
  // And the check still reaches the register.
  ASSERT_TRUE(ClickAndWait(pp::btnConnect));
  EXPECT_NE(Result().find(L" № "), std::wstring::npos) << U8(Result());
}

TEST_F(MainPage, TheTechnologicalResetAsksFirstAndNoIsTheDefault) {
  if (!OnFakeRegister()) GTEST_SKIP() << "no fake register";
  struct TCase {
    int answer;
    bool sent;
  };
  for (const TCase c : {TCase{IDNO, false}, TCase{IDYES, true}}) {
    fake_.Control("reset");
    SetText(Child(Host(), pp::edtResult), L"");
    std::wstring question;
    LONG_PTR defaultButton = 0;
    TModalDriver answer([&](DWORD ui) {
      HWND box = WaitForMessageBox(ui);
      if (!box) return;
      question = MessageBoxText(box);
      GUITHREADINFO info{};
      info.cbSize = sizeof info;
      if (GetGUIThreadInfo(ui, &info) && info.hwndFocus) defaultButton = GetDlgCtrlID(info.hwndFocus);
      Answer(box, c.answer);
    });
    Click(Child(Host(), pp::btnTechZero));
    ASSERT_TRUE(answer.Join());
    EXPECT_FALSE(question.empty());
    EXPECT_EQ(defaultButton, IDNO) << "No has the focus";
    if (c.sent) {
      ASSERT_TRUE(WaitUntil([&] { return !Result().empty(); }, 30000));
      EXPECT_EQ(Result(), L"0: Ошибок нет");
    } else {
      Pump();
      EXPECT_EQ(Result(), L"");
    }
    EXPECT_EQ(fake_.Executed("16"), c.sent);
  }
}

// The editors are owned by the page's window, which the driver's ParentWnd names for that call
// only: afterwards the host's own ShowTablesDlg and ShowPayParams find its own window there.
TEST_F(MainPage, TheTablesButtonOpensTheTableEditorsAndGivesParentWndBack) {
  if (!OnFakeRegister()) GTEST_SKIP() << "no fake register";
  const ui::TFormDef hostsOwn{L"Окно программы", 100, 50};
  ui::TSizeableForm program(hostsOwn);
  ASSERT_TRUE(program.CreateModeless(nullptr, false));
  const int32_t programWnd = int32_t(reinterpret_cast<INT_PTR>(program.Handle()));
  D().Set(&I::put_ParentWnd, programWnd);
  int rows = -1;
  HWND owner = nullptr;
  TModalDriver closer([&](DWORD ui) {
    if (HWND w = WaitForThreadWindow(ui, L"Таблицы", 30000)) {
      rows = ListViewCount(GetDlgItem(w, ui::fmTables::ListView));
      owner = GetWindow(w, GW_OWNER);
      PostCommand(w, IDCANCEL);
    }
  });
  ASSERT_TRUE(ClickAndWait(pp::btnShowTable, 60000));
  ASSERT_TRUE(closer.Join(60000));
  EXPECT_EQ(rows, 2) << "the fake register's tables";
  EXPECT_EQ(GetAncestor(owner, GA_ROOT), Host()) << "owned by the page";
  EXPECT_EQ(Result(), L"0: Ошибок нет");
  EXPECT_EQ(D().Get(&I::get_ParentWnd), programWnd);
}

TEST_F(MainPage, TheServiceButtonsOpenTheirDialogsAndComeBack) {
  ASSERT_TRUE(ActivatePage());
  struct TCase {
    int button;
    const wchar_t* caption;
  };
  const TCase cases[] = {{pp::btnFind, L"Поиск оборудования"},
                         {pp::btnLoadPicture, L"Загрузка изображения"},
                         {pp::btnExtended, L"Дополнительные параметры"},
                         {pp::btnModules, L"Загруженные модули"}};
  for (const TCase& c : cases) {
    bool opened = false;
    TModalDriver close([&](DWORD ui) {
      if (HWND w = WaitForThreadWindow(ui, c.caption)) {
        opened = true;
        PostMessageW(w, WM_CLOSE, 0, 0);
      }
    });
    Click(Child(Host(), c.button));
    ASSERT_TRUE(close.Join()) << U8(c.caption);
    EXPECT_TRUE(opened) << U8(c.caption);
    EXPECT_TRUE(Enabled(Child(Host(), c.button))) << "the buttons are back";
  }
}

TEST_F(MainPage, TheComputerBrowserLeavesTheNameAloneWhenCancelled) {
  ASSERT_TRUE(ActivatePage());
  SelectCombo(Control(pp::cbConnectionType), 1);
  SetText(Control(cn::edtComputerName), L"SERVER");
  // Wine has no network neighbourhood: either the browser opens (and is cancelled) or the
  // page says that it cannot; the name stays in both cases.
  TModalDriver answer([&](DWORD ui) {
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (GetTickCount64() < deadline) {
      if (HWND box = WaitForMessageBox(ui, L"Тамок", 100)) return Answer(box, IDOK);
      for (const wchar_t* caption : {L"Обзор", L"Обзор папок", L"Browse for Folder"})
        if (HWND w = WaitForThreadWindow(ui, caption, 50, L"#32770")) return PostCommand(w, IDCANCEL);
    }
  });
  Click(Control(cn::btnComputerName));
  ASSERT_TRUE(answer.Join(20000));
  EXPECT_EQ(Text(Control(cn::edtComputerName)), L"SERVER");
}

// The font dialog opened on the settings font and confirmed unchanged: the size stays, at the
// screen's dpi whatever it is (tests/scripts/ui_dpi.sh runs this at 120 dpi, in a prefix of its
// own, with TAMOK_UI_DPI naming it).
class FontDialog : public TPageTest {
 protected:
  void SetUp() override {
    // A scalable face the prefix has, so that the dialog offers every size.
    TFontData font;
    font.Name = "DejaVu Sans";
    font.Size = 10;
    TRegistryUtils::SaveFont(font);
    TPageTest::SetUp();
  }
  void TearDown() override {
    TPageTest::TearDown();
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Korvela\\Font");
  }
};

TEST_F(FontDialog, OkWithoutAChangeKeepsTheSizeAtTheScreensDpi) {
  if (const char* dpi = std::getenv("TAMOK_UI_DPI")) {
    ASSERT_EQ(ui::ScreenDpi(), std::atoi(dpi)) << "the prefix's LogPixels";
  }
  ASSERT_TRUE(ActivatePage());
  // Twice: a size lost at each OK would show the second time too.
  for (int round = 0; round < 2; ++round) {
    std::wstring size;
    TModalDriver ok([&](DWORD ui) {
      const ULONGLONG deadline = GetTickCount64() + 10000;
      while (GetTickCount64() < deadline) {
        for (const wchar_t* caption : {L"Шрифт", L"Font"})
          if (HWND w = WaitForThreadWindow(ui, caption, 50, L"#32770")) {
            size = Text(GetDlgItem(w, 0x472));  // the size box (cmb3)
            return PostCommand(w, IDOK);
          }
      }
    });
    Click(Child(Host(), pp::btnFont));
    ASSERT_TRUE(ok.Join(20000));
    EXPECT_EQ(size, L"10") << "round " << round << ": the dialog shows the size in points";
    TFontData saved;
    TRegistryUtils::LoadFont(saved);
    EXPECT_EQ(saved.Size, 10) << "round " << round;
    EXPECT_EQ(saved.Name, "DejaVu Sans");
  }
}

TEST_F(MainPage, TheFontDialogCancelledChangesNothing) {
  ASSERT_TRUE(ActivatePage());
  HWND button = Child(Host(), pp::btnConnect);
  const LRESULT before = SendMessageW(button, WM_GETFONT, 0, 0);
  bool seen = false;
  TModalDriver answer([&](DWORD ui) {
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (GetTickCount64() < deadline) {
      for (const wchar_t* caption : {L"Шрифт", L"Font"})
        if (HWND w = WaitForThreadWindow(ui, caption, 50, L"#32770")) {
          seen = true;
          return PostCommand(w, IDCANCEL);
        }
    }
  });
  Click(Child(Host(), pp::btnFont));
  ASSERT_TRUE(answer.Join(20000));
  EXPECT_TRUE(seen);
  EXPECT_EQ(SendMessageW(button, WM_GETFONT, 0, 0), before);
}

}  // namespace
