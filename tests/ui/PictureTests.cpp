// The picture loading dialog against the fake register: generated pictures are opened, loaded
// and test-printed, and the graphics frames the register executed are compared with the
// pixels (lines 1..h, 320 dots at most, the dots past the width white).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/FakeControl.h"
#include "fakes/TestBitmaps.h"
#include "tests/ui/DriverFixture.h"
#include "tests/ui/HostCalls.h"
#include "tests/ui/PluginLog.h"
#include "tests/ui/UiHarness.h"
#include "ui/fmuPicture.h"

using namespace uitest;

namespace {

std::filesystem::path TempBmp(const std::string& bytes, const std::string& name) {
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  const std::filesystem::path path = std::filesystem::path(dir) / ("tamok-ui-" + name + ".bmp");
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Answers every message box "Тамок" of the UI thread while it lives, keeping their texts, so a
// failing device action shows up as a test failure instead of a wait.
class TBoxWatcher {
 public:
  TBoxWatcher() : driver_([this](DWORD ui) {
      while (!stop_) {
        if (HWND box = WaitForMessageBox(ui, L"Тамок", 100)) {
          {
            std::lock_guard<std::mutex> hold(lock_);
            texts_.push_back(MessageBoxText(box));
          }
          Answer(box, IDOK);
        }
      }
    }) {}
  ~TBoxWatcher() {
    stop_ = true;
    driver_.Join();
  }
  std::vector<std::wstring> Texts() {
    std::lock_guard<std::mutex> hold(lock_);
    return texts_;
  }

 private:
  std::mutex lock_;
  std::vector<std::wstring> texts_;
  std::atomic<bool> stop_{false};
  TModalDriver driver_;
};

struct TGraphicsFrames {
  std::vector<std::pair<int, std::string>> Loads;  // C4h: line number, 40 bytes
  std::vector<std::pair<int, int>> Draws;          // C1h: first, last
};

TGraphicsFrames ReadFrames(fakereg::ControlClient& control) {
  TGraphicsFrames f;
  for (const std::string& hex : control.Command("requests")) {
    std::string r;
    if (!fakereg::ParseHex(hex, r) || r.empty()) continue;
    const uint8_t code = uint8_t(r[0]);
    if (code == 0xC4 && r.size() == 1 + 4 + 2 + 40)
      f.Loads.emplace_back(uint8_t(r[5]) | uint8_t(r[6]) << 8, r.substr(7));
    else if (code == 0xC1 && r.size() == 1 + 4 + 2)
      f.Draws.emplace_back(uint8_t(r[5]), uint8_t(r[6]));
  }
  return f;
}

// The host program's main window on the test thread: it notes when a message posted to it is
// handled.
class THostWindow : public ui::TSizeableForm {
 public:
  THostWindow() : TSizeableForm(kLayout) {}
  static constexpr UINT kMark = WM_APP + 0x3A1;
  std::atomic<ULONGLONG> MarkHandledAt{0};

 protected:
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kMark) {
      MarkHandledAt = GetTickCount64();
      return TRUE;
    }
    return TSizeableForm::HandleMessage(message, wParam, lParam);
  }

 private:
  static constexpr ui::TFormDef kLayout{L"Касса", 300, 200};
};

struct TFileDialogFind {
  HWND except, found;
};

BOOL CALLBACK MatchFileDialog(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<TFileDialogFind*>(p);
  if (w != f->except && IsWindowVisible(w) && GetDlgItem(w, 0x47C)) f->found = w;
  return TRUE;
}

// The picture-opening file dialog of the thread, once it shows (not the window except).
HWND WaitForFileDialog(DWORD thread, HWND except) {
  TFileDialogFind find{except, nullptr};
  WaitUntil([&] {
    EnumThreadWindows(thread, MatchFileDialog, LPARAM(&find));
    return find.found != nullptr;
  });
  return find.found;
}

int ProgressPos(HWND form) {
  DWORD_PTR pos = 0;
  SendMessageTimeoutW(GetDlgItem(form, ui::fmPicture::ProgressBar), PBM_GETPOS, 0, 0, SMTO_NORMAL, 5000, &pos);
  return int(pos);
}

TEST(Picture, GeneratedPicturesLoadAsTheirPixelsAndPrintTheSameLines) {
  const int port = FakeRegisterPort();
  if (!port || !FakeControlPort()) GTEST_SKIP() << "no fake register (run by tests/scripts/ui_forms.sh)";
  fakereg::ControlClient control;
  control.Connect("127.0.0.1", FakeControlPort());
  auto d = NewDriver();
  ASSERT_TRUE(d);
  ui::TDriver driver(d.Get());
  driver.Set(&tlb::ITamok48::put_ComNumber, port);
  driver.Set(&tlb::ITamok48::put_BaudRate, 6);  // the fake follows; 200 lines take a second

  ui::TfmPicture form(driver);
  HWND w = form.CreateModeless(nullptr);
  ASSERT_TRUE(w);
  EXPECT_FALSE(Enabled(GetDlgItem(w, ui::fmPicture::btnDownload))) << "nothing to load yet";
  EXPECT_FALSE(Enabled(GetDlgItem(w, ui::fmPicture::btnTestPrint)));
  EXPECT_EQ(CheckLayout(w, form.Layout().Controls), std::vector<std::string>{});

  using testbmp::Pattern;
  auto colour = [](int x, int y) { return (x / 3 + y) % 4 == 0; };
  struct Case {
    const char* name;
    int width, height, bits;
    testbmp::Pixel black;
    uint32_t dark, light;
  } cases[] = {
      {"1x1", 1, 1, 1, [](int, int) { return true; }, 0, 0xFFFFFF},
      {"100x10", 100, 10, 1, Pattern, 0, 0xFFFFFF},
      {"400x300", 400, 300, 1, Pattern, 0, 0xFFFFFF},
      // Dark blue on pale yellow: reduced to black on white when opened.
      {"colour", 64, 20, 24, colour, 0x000080, 0xFFFFC0},
      {"13x7", 13, 7, 1, Pattern, 0, 0xFFFFFF},
  };
  TBoxWatcher boxes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control.Command("reset");
    form.OpenPicture(TempBmp(testbmp::MakeBmp(c.width, c.height, c.bits, c.black, false, false, c.dark, c.light),
                             c.name));
    ASSERT_TRUE(Enabled(GetDlgItem(w, ui::fmPicture::btnDownload)));
    Click(GetDlgItem(w, ui::fmPicture::btnDownload));
    ASSERT_TRUE(WaitUntil([&] { return !form.Busy(); }, 120000));
    Click(GetDlgItem(w, ui::fmPicture::btnTestPrint));
    ASSERT_TRUE(WaitUntil([&] { return !form.Busy(); }, 60000));
    ASSERT_EQ(boxes.Texts(), std::vector<std::wstring>{});

    const int h = std::min(c.height, 200), width = std::min(c.width, 320);
    const TGraphicsFrames f = ReadFrames(control);
    ASSERT_EQ(f.Loads.size(), size_t(h));
    for (int y = 0; y < h; ++y) {
      EXPECT_EQ(f.Loads[size_t(y)].first, y + 1);
      EXPECT_EQ(f.Loads[size_t(y)].second, testbmp::ExpectedLine(width, y, 0, c.black)) << "line " << y + 1;
    }
    ASSERT_EQ(f.Draws.size(), 1u);
    EXPECT_EQ(f.Draws[0], (std::pair<int, int>{1, h})) << "what was loaded is printed";
    EXPECT_EQ(SendDlgItemMessageW(w, ui::fmPicture::ProgressBar, PBM_GETPOS, 0, 0), 0);
  }
  DestroyWindow(w);
}

// A connection that fails inside the frame is shown, and the port lock taken before it is
// given back.
TEST(Picture, AFailedConnectionIsShownAndThePortIsUnlocked) {
  auto d = NewDriver();
  ASSERT_TRUE(d);
  ui::TDriver driver(d.Get());
  driver.Set(&tlb::ITamok48::put_ComNumber, 231);  // no such port in the prefix
  ui::TfmPicture form(driver);
  HWND w = form.CreateModeless(nullptr);
  ASSERT_TRUE(w);
  form.OpenPicture(TempBmp(testbmp::MakeBmp(16, 3, 1, testbmp::Pattern), "small"));
  {
    TBoxWatcher boxes;
    Click(GetDlgItem(w, ui::fmPicture::btnDownload));
    ASSERT_TRUE(WaitUntil([&] { return !form.Busy() && !boxes.Texts().empty(); }, 60000));
    const auto texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(L"порт"), std::wstring::npos) << U8(texts[0]);
  }
  EXPECT_FALSE(driver.Get(&tlb::ITamok48::get_PortLocked)) << "UnlockPort ran after the failure";
  EXPECT_TRUE(Enabled(GetDlgItem(w, ui::fmPicture::btnDownload))) << "the buttons are back";
  DestroyWindow(w);
}

// A driver object of Tamok.dll on the fake register that follows the host's speed, at
// 115200 bit/s, and the register's control port.
class PictureOnRegister : public testing::Test {
 protected:
  void SetUp() override {
    const int port = FakeRegisterPort();
    if (!port || !FakeControlPort()) GTEST_SKIP() << "no fake register (run by tests/scripts/ui_forms.sh)";
    control_.Connect("127.0.0.1", FakeControlPort());
    object_ = NewDriver();
    ASSERT_TRUE(object_);
    d_ = ui::TDriver(object_.Get());
    d_.Set(&tlb::ITamok48::put_ComNumber, port);
    d_.Set(&tlb::ITamok48::put_BaudRate, 6);
  }
  void TearDown() override {
    if (object_) control_.Command("reset");
  }
  // The lines (C4h) the register has taken since its last reset.
  int LinesLoaded() {
    int loaded = 0;
    for (const std::string& hex : control_.Command("requests"))
      if (hex.rfind("C4", 0) == 0) ++loaded;
    return loaded;
  }

  fakereg::ControlClient control_;
  ui::TComPtr<tlb::ITamok48> object_;
  ui::TDriver d_;
};

// The host owns the driver object and calls it from a 10 ms timer of its own thread while the
// dialog loads a picture into a register that answers late: the load runs on the host's
// thread and lets the host's calls in between two lines only, with the host's window off
// meanwhile; no exchange on the line begins before the one before it has ended.
TEST_F(PictureOnRegister, TheHostsOwnCallsRunOnlyBetweenTwoLinesOfTheLoad) {
  const ui::TDriver& d = d_;
  fakereg::ControlClient& control = control_;
  TPluginLog plugins;
  control.Command("reset");
  control.Command("slow 15 100000");
  // A byte time-out that a loaded machine does not reach: a late reply to an ENQ would make the
  // driver repeat it, and the repeated ENQ's own reply then falls into the next step of the
  // exchange, which the transcript cannot tell from an exchange begun inside another.
  d.Set(&tlb::ITamok48::put_Timeout, 2000);

  THostWindow host;
  ASSERT_TRUE(host.CreateModeless(nullptr));
  ui::TfmPicture form(d);
  HWND w = form.CreateModeless(host.Handle());
  ASSERT_TRUE(w);
  constexpr int kLines = 40;
  form.OpenPicture(TempBmp(testbmp::MakeBmp(64, kLines, 1, testbmp::Pattern), "lines40"));
  std::vector<int32_t> hostResults;
  int duringLoad = 0, hostOffDuringLoad = 0;
  THostTimer timer(host.Handle(), 10, [&] {
    if (form.Busy()) {
      ++duringLoad;
      if (!IsWindowEnabled(host.Handle())) ++hostOffDuringLoad;
    }
    hostResults.push_back(d.Call(&tlb::ITamok48::GetECRStatus));
  });
  ASSERT_TRUE(WaitUntil([&] { return timer.Calls() >= 1; }, 30000));
  TBoxWatcher boxes;
  Click(GetDlgItem(w, ui::fmPicture::btnDownload));
  ASSERT_TRUE(WaitUntil([&] { return !form.Busy(); }, 120000));
  timer.Stop();
  const bool hostOnAfter = IsWindowEnabled(host.Handle());
  const auto requests = control.Command("requests");
  const auto transcript = control.Command("transcript");
  DestroyWindow(w);

  EXPECT_EQ(boxes.Texts(), std::vector<std::wstring>{});
  // The commands in the order the register ran them: the lines, with the host's status
  // queries in between.
  std::vector<int> lines;
  int statusBetween = 0;
  for (const std::string& hex : requests) {
    std::string r;
    if (!fakereg::ParseHex(hex, r) || r.empty()) continue;
    if (uint8_t(r[0]) == 0xC4 && r.size() >= 7) lines.push_back(uint8_t(r[5]) | uint8_t(r[6]) << 8);
    else if (uint8_t(r[0]) == 0x11 && !lines.empty() && int(lines.size()) < kLines) ++statusBetween;
  }
  std::vector<int> expected;
  for (int i = 1; i <= kLines; ++i) expected.push_back(i);
  EXPECT_EQ(lines, expected);
  EXPECT_GT(statusBetween, 0) << "the host's calls came in between two lines";
  EXPECT_GT(duringLoad, 0);
  EXPECT_EQ(hostOffDuringLoad, duringLoad) << "the other windows of the thread are off during the load";
  EXPECT_TRUE(hostOnAfter);
  EXPECT_EQ(timer.Nested(), 0);
  EXPECT_EQ(timer.OtherThread(), 0);
  for (int32_t r : hostResults) EXPECT_EQ(r, 0);
  EXPECT_EQ(OverlappingExchanges(transcript), std::vector<std::string>{});
  if (HasTestPlugin(DriverPluginFolder())) {
    const auto notices = Notices(plugins.Lines());
    EXPECT_GE(notices.size(), size_t(kLines));
    for (const TNotice& n : notices)
      EXPECT_EQ(n.Thread, GetCurrentThreadId()) << "command " << n.Code << " was not made on the host's thread";
  }
}

// Closing the dialog while it loads (as its title-bar button does) stops the load after the
// line in progress, gives the port back and closes the dialog: the host's thread handles a
// message posted to it at once, instead of waiting for the rest of the picture.
TEST_F(PictureOnRegister, ClosingTheDialogDuringALoadStopsItAndGivesTheHostItsThreadBack) {
  const ui::TDriver& d = d_;
  fakereg::ControlClient& control = control_;
  control.Command("reset");
  control.Command("slow 20 100000");  // 200 lines take some seconds
  const std::filesystem::path file = TempBmp(testbmp::MakeBmp(100, 200, 1, testbmp::Pattern), "lines200");

  THostWindow host;
  ASSERT_TRUE(host.CreateModeless(nullptr));
  HWND dialog = nullptr;
  bool loading = false;
  ULONGLONG closedAt = 0;
  TModalDriver script([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"Загрузка изображения");
    if (!w) return;
    dialog = w;
    PostClick(GetDlgItem(w, ui::fmPicture::btnOpen));
    HWND files = WaitForFileDialog(ui, w);
    if (files) {
      SetText(GetDlgItem(files, 0x47C), file.wstring());
      PostClick(GetDlgItem(files, IDOK));
    }
    if (!files || !WaitUntil([&] { return Enabled(GetDlgItem(w, ui::fmPicture::btnDownload)); })) {
      if (files) PostCommand(files, IDCANCEL);
      PostMessageW(w, WM_CLOSE, 0, 0);
      return;
    }
    PostClick(GetDlgItem(w, ui::fmPicture::btnDownload));
    loading = WaitUntil([&] { return ProgressPos(w) >= 5; }, 60000);
    closedAt = GetTickCount64();
    PostMessageW(w, WM_CLOSE, 0, 0);
    PostMessageW(host.Handle(), THostWindow::kMark, 0, 0);
  });
  {
    ui::TfmPicture form(d);
    form.ShowModal(host.Handle());
  }
  const bool finished = script.Join(60000);
  WaitUntil([&] { return host.MarkHandledAt != 0; });
  const ULONGLONG handledAt = host.MarkHandledAt;
  const int loaded = LinesLoaded();

  ASSERT_TRUE(finished);
  ASSERT_TRUE(loading) << "the load did not start";
  ASSERT_NE(handledAt, 0u) << "the host's posted message was never handled";
  EXPECT_LE(handledAt - closedAt, 1000u) << "the host's thread was held after the dialog closed";
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, 200) << "the load went on after the dialog was closed";
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_FALSE(d.Get(&tlb::ITamok48::get_PortLocked)) << "the port is given back";
}

// The title-bar button, Esc and Alt+F4 come to a busy picture dialog as WM_CLOSE, IDCANCEL
// and SC_CLOSE: none of them takes the window from the load; each stops it after its line,
// and the dialog closes once the port is given back.
TEST_F(PictureOnRegister, EveryWayOfClosingABusyDialogStopsTheLoadFirst) {
  const ui::TDriver& d = d_;
  fakereg::ControlClient& control = control_;
  const std::filesystem::path file = TempBmp(testbmp::MakeBmp(100, 200, 1, testbmp::Pattern), "close200");
  struct TCase {
    const char* name;
    UINT message;
    WPARAM wParam;
  } cases[] = {
      {"title-bar button, Alt+F4", WM_SYSCOMMAND, SC_CLOSE},
      {"Esc", WM_COMMAND, IDCANCEL},
      {"WM_CLOSE", WM_CLOSE, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    control.Command("reset");
    control.Command("slow 20 100000");
    ui::TfmPicture form(d);
    HWND w = form.CreateModeless(nullptr);
    ASSERT_TRUE(w);
    form.OpenPicture(file);
    bool stillThereWhileBusy = false;
    int closesWhileBusy = 0;
    // The close comes from a message the load lets run between two lines.
    THostTimer timer(w, 10, [&] {
      if (!form.Busy() || ProgressPos(w) < 5 || closesWhileBusy > 0) return;
      ++closesWhileBusy;
      SendMessageW(w, c.message, c.wParam, 0);
      stillThereWhileBusy = IsWindow(w) && form.Busy();
    });
    Click(GetDlgItem(w, ui::fmPicture::btnDownload));
    timer.Stop();
    const int loaded = LinesLoaded();
    EXPECT_EQ(closesWhileBusy, 1);
    EXPECT_TRUE(stillThereWhileBusy) << "the window went while the load still ran";
    EXPECT_LT(loaded, 200);
    EXPECT_FALSE(IsWindow(w)) << "closed when the load had stopped";
    EXPECT_FALSE(d.Get(&tlb::ITamok48::get_PortLocked));
  }
}

TEST(Picture, AFileThatIsNoPictureIsRefusedAndTheOldOneStays) {
  ui::TfmPicture form{ui::TDriver()};
  HWND w = form.CreateModeless(nullptr);
  ASSERT_TRUE(w);
  form.OpenPicture(TempBmp(testbmp::MakeBmp(8, 2, 1, testbmp::Pattern), "good"));
  EXPECT_THROW(form.OpenPicture(TempBmp("BM not a picture", "bad")), std::exception);
  ASSERT_TRUE(form.Picture());
  EXPECT_EQ(form.Picture()->Width, 8);
  EXPECT_TRUE(Enabled(GetDlgItem(w, ui::fmPicture::btnDownload)));
  DestroyWindow(w);
}

}  // namespace
