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
