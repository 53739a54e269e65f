// The logical devices dialog, the progress window of the engine's picture load, and the
// design-time view, with the real driver object.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/ui/UiFixtures.h"
#include "ui/ActiveXView.h"
#include "ui/fmuLogicDevice.h"
#include "ui/fmuProgress.h"

using namespace uitest;
using I = tlb::ITamok48;
namespace ld = ui::fmLogicDevice;

namespace {

// Each test gets a new driver object and a modeless dialog on it. The tests work the dialog's
// controls and then read the driver's LD properties, so they check that both agree.
class LogicDevices : public testing::Test {
 protected:
  void SetUp() override {
    // The settings are cleared before the driver is created, so that it cannot pick up what an
    // earlier test left.
    ClearDriverSettings();
    driver_ = NewDriver();
    ASSERT_TRUE(driver_);
    form_ = std::make_unique<ui::TfmLogicDevice>(D());
    // The window belongs to the test's own thread, so a message sent to it is handled before
    // SendMessageW returns.
    ASSERT_TRUE(form_->CreateModeless(nullptr));
  }
  void TearDown() override {
    // The form goes first, since it was built on the driver that the next line releases.
    form_.reset();
    driver_.Reset();
  }
  // A new wrapper is made on each call. The current LDIndex lives in the driver object, so an
  // index set through one D() holds for the next.
  ui::TDriver D() const { return ui::TDriver(driver_.Get()); }
  HWND Item(int id) const { return form_->Item(id); }
  std::vector<std::wstring> Lines() const { return ListItems(Item(ld::lbDevice)); }
  int Count() const { return D().Get(&I::get_LDCount); }

  // Declared before form_: members are destroyed in reverse order, which ends the form before the
  // driver here too.
  ui::TComPtr<tlb::ITamok48> driver_;
  std::unique_ptr<ui::TfmLogicDevice> form_;
};

TEST_F(LogicDevices, AddRenameAndDeleteGoThroughTheDriver) {
  // The list need not start empty, so every index below counts from first. With first = 0 the
  // three new devices are at 0 to 2, the newest at first + 2.
  const int first = Count();
  ASSERT_EQ(int(Lines().size()), first);
  for (int i = 0; i < 3; ++i) Click(Item(ld::btnAdd));
  ASSERT_EQ(Count(), first + 3);
  const auto lines = Lines();
  ASSERT_EQ(int(lines.size()), first + 3);
  // A new device has the defaults and a free number in its name.
  D().Set(&I::put_LDIndex, first + 2);
  // Setting LDIndex and then calling EnumLD comes before each read of a device's LD properties.
  // The same pair is repeated below whenever another device is examined.
  D().Call(&I::EnumLD);
  const int32_t number = D().Get(&I::get_LDNumber);
  EXPECT_EQ(D().Get(&I::get_LDName), L"Устройство №" + std::to_wstring(number));
  EXPECT_EQ(lines.back(), ui::LogicDeviceCaption(L"Устройство №" + std::to_wstring(number), number));
  EXPECT_EQ(D().Get(&I::get_LDTCPPort), 211);
  EXPECT_EQ(D().Get(&I::get_LDTimeout), 100);
  EXPECT_EQ(D().Get(&I::get_LDBaudrate), 1);
  EXPECT_EQ(D().Get(&I::get_LDComNumber), 1);
  EXPECT_EQ(D().Get(&I::get_LDConnectionType), 0);
  EXPECT_FALSE(D().Get(&I::get_LDUseIPAddress));
  EXPECT_EQ(D().Get(&I::get_LDEscapeIP), L"127.0.0.1");
  EXPECT_EQ(D().Get(&I::get_LDEscapePort), 1000);

  // Selecting a line makes it current; typing renames it at every keystroke.
  SelectList(Item(ld::lbDevice), first + 1);
  // Line numbers of the list and driver indexes are the same, which the checks on Lines() below
  // rely on.
  EXPECT_EQ(D().Get(&I::get_LDIndex), first + 1);
  HWND name = Item(ld::edtDeviceName);
  SetText(name, L"Касса");
  SetText(name, L"Касса 2");
  D().Set(&I::put_LDIndex, first + 1);
  D().Call(&I::EnumLD);
  EXPECT_EQ(D().Get(&I::get_LDName), L"Касса 2");
  // The number identifies the device after the delete, when an index no longer does: with first =
  // 0, deleting index 1 moves the device at 2 down to 1.
  const int32_t renamed = D().Get(&I::get_LDNumber);
  EXPECT_EQ(Lines()[size_t(first + 1)], ui::LogicDeviceCaption(L"Касса 2", renamed));
  EXPECT_EQ(SendMessageW(name, EM_GETLIMITTEXT, 0, 0), 20);

  // Deleting takes the selected line's device.
  SelectList(Item(ld::lbDevice), first + 1);
  Click(Item(ld::btnDelete));
  EXPECT_EQ(Count(), first + 2);
  for (int i = 0; i < Count(); ++i) {
    D().Set(&I::put_LDIndex, i);
    D().Call(&I::EnumLD);
    EXPECT_NE(D().Get(&I::get_LDNumber), renamed);
  }
}

TEST_F(LogicDevices, NineHasABlankTenDoesNot) {
  // A one-digit number is padded with a blank, so that the names line up in the list.
  EXPECT_EQ(ui::LogicDeviceCaption(L"Касса", 9), L"№ 9 Касса");
  EXPECT_EQ(ui::LogicDeviceCaption(L"Касса", 10), L"№10 Касса");
  while (Count() < 10) Click(Item(ld::btnAdd));
  const auto lines = Lines();
  bool nine = false, ten = false;
  // One pass looks for both prefixes, so the order of the lines does not matter. Searching
  // backwards from position 0 makes rfind a test for "starts with".
  for (const std::wstring& l : lines) {
    nine = nine || l.rfind(L"№ 9 ", 0) == 0;
    ten = ten || l.rfind(L"№10 ", 0) == 0;
  }
  EXPECT_TRUE(nine && ten);
}

TEST_F(LogicDevices, AddStopsAtNinetyNineLines) {
  while (int(Lines().size()) < 98 && Enabled(Item(ld::btnAdd))) Click(Item(ld::btnAdd));
  // Stopping at 98 tests the limit from both sides: one more add must still be possible, and the
  // 99th line must switch the button off.
  ASSERT_EQ(Lines().size(), 98u);
  EXPECT_TRUE(Enabled(Item(ld::btnAdd)));
  Click(Item(ld::btnAdd));
  EXPECT_EQ(Lines().size(), 99u);
  EXPECT_FALSE(Enabled(Item(ld::btnAdd)));
  // Ins in the list cannot get past it either.
  SendMessageW(Item(ld::lbDevice), WM_KEYDOWN, VK_INSERT, 0);
  Pump();
  EXPECT_EQ(Count(), 99);
}

TEST_F(LogicDevices, DeletingTheLastDeviceEmptiesTheNameAndDisablesDelete) {
  // The check of the button ends the loop if deleting is switched off too early. The count below
  // then fails instead of the test running forever.
  while (Count() > 0 && Enabled(Item(ld::btnDelete))) {
    SelectList(Item(ld::lbDevice), 0);
    SendMessageW(Item(ld::lbDevice), WM_KEYDOWN, VK_DELETE, 0);  // Del in the list
    Pump();
  }
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Text(Item(ld::edtDeviceName)), L"");
  EXPECT_FALSE(Enabled(Item(ld::btnDelete)));
  EXPECT_TRUE(Enabled(Item(ld::btnAdd)));
  // With no line selected a typed name goes nowhere.
  SetText(Item(ld::edtDeviceName), L"Никуда");
  EXPECT_EQ(Count(), 0);
}

TEST_F(LogicDevices, ShownModallyItClosesWithEscOrDoubleClick) {
  // The fixture's own dialog is closed first, so that the wait for a window by its title cannot
  // find it instead of the modal one.
  form_.reset();
  for (bool doubleClick : {false, true}) {
    // The script has to be started before the dialog is shown, because ShowLogicDeviceDlg holds
    // this thread until the dialog closes.
    TModalDriver drive([&](DWORD ui) {
      HWND w = WaitForThreadWindow(ui, L"Логические устройства");
      if (!w) return;
      // The double click is imitated by the notification a list box sends to its parent, and Esc
      // by the IDCANCEL command that a dialog makes of that key.
      if (doubleClick)
        PostMessageW(w, WM_COMMAND, MAKEWPARAM(ld::lbDevice, LBN_DBLCLK), LPARAM(GetDlgItem(w, ld::lbDevice)));
      else
        PostCommand(w, IDCANCEL);
    });
    TFontData font;
    ui::ShowLogicDeviceDlg(nullptr, driver_.Get(), font);
    EXPECT_TRUE(drive.Join());
  }
}

TEST_F(LogicDevices, OpensWithCloseFocused) {
  form_.reset();
  HWND focus = nullptr, close = nullptr;
  TModalDriver drive([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"Логические устройства");
    if (!w) return;
    GUITHREADINFO info{};
    // GetGUIThreadInfo fails unless the size is filled in. It is used because GetFocus would only
    // report on the helper thread's own windows.
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(ui, &info)) focus = info.hwndFocus;
    close = GetDlgItem(w, ld::btnClose);
    PostCommand(w, IDCANCEL);
  });
  ui::ShowLogicDeviceDlg(nullptr, driver_.Get(), TFontData{});
  ASSERT_TRUE(drive.Join());
  // Without this check two null handles would compare equal below, and the test would pass without
  // having seen the dialog.
  ASSERT_TRUE(close);
  EXPECT_EQ(focus, close) << "\"Закрыть\" has the focus, not the name field";
}

// ---- the engine's picture load with its progress window ------------------------------------

// A 1-bit bitmap file of width x height, all white.
std::wstring WriteBitmap(int width, int height) {
  wchar_t dir[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  const std::wstring path = std::wstring(dir) + L"tamok-ui-picture.bmp";
  // Bitmap rows are padded to whole groups of 4 bytes: 320 pixels give (351 / 32) * 4 = 40 bytes,
  // 33 pixels give 8.
  const int stride = ((width + 31) / 32) * 4;
  const DWORD imageSize = DWORD(stride * height);
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  fh.bfType = 0x4D42;
  // The pixels follow the two headers and the palette: 14 + 40 + 8 = 62 bytes.
  fh.bfOffBits = sizeof fh + sizeof ih + sizeof palette;
  fh.bfSize = fh.bfOffBits + imageSize;
  ih.biSize = sizeof ih;
  ih.biWidth = width;
  ih.biHeight = height;
  ih.biPlanes = 1;
  ih.biBitCount = 1;
  ih.biSizeImage = imageSize;
  // Every bit is 1 and so picks palette entry 1, which is white.
  std::vector<unsigned char> pixels(imageSize, 0xFF);
  if (FILE* f = _wfopen(path.c_str(), L"wb")) {
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&ih, sizeof ih, 1, f);
    std::fwrite(palette, sizeof palette, 1, f);
    std::fwrite(pixels.data(), 1, pixels.size(), f);
    std::fclose(f);
  }
  return path;
}

const ui::TFormDef kOtherLayout{L"Другое окно", 200, 100};

TEST(PictureProgress, TheLoadShowsProgressDisablesTheOtherWindowsAndCancelStopsIt) {
  TFakeRegister fake;
  if (!fake.Present()) GTEST_SKIP() << "no fake register";
  ClearDriverSettings();
  ui::TComPtr<tlb::ITamok48> driver = NewDriver();
  ASSERT_TRUE(driver);
  ui::TDriver d(driver.Get());
  d.Set(&I::put_ComNumber, fake.Port());
  d.Set(&I::put_BaudRate, 1);
  // At 4800 bit/s a graphics line takes about 100 ms on the wire: the byte time-out allows it.
  d.Set(&I::put_Timeout, 500);
  d.Set(&I::put_Password, 30);
  // Stands for any other window of the application; only its enabled state matters.
  ui::TSizeableForm other(kOtherLayout);
  HWND otherWindow = other.CreateModeless(nullptr);
  ASSERT_TRUE(otherWindow);
  d.Set(&I::put_FileName, WriteBitmap(320, 200));
  d.Set(&I::put_ShowProgress, true);

  bool otherDisabled = false, asked = false;
  std::wstring caption, question;
  // LoadImage keeps this thread busy, so the helper thread has to press the button and answer the
  // question.
  TModalDriver drive([&](DWORD ui) {
    HWND progress = WaitForThreadWindow(ui, L"Прогресс операции", 30000);
    if (!progress) return;
    caption = Text(GetDlgItem(progress, ui::fmProgress::Description));
    // Read before the cancel, while the load is certainly still running.
    otherDisabled = !IsWindowEnabled(otherWindow);
    // The command is posted because the question it raises is answered further down by this same
    // thread, which must not wait for the command to finish.
    PostCommand(progress, ui::fmProgress::btnBreak);
    HWND box = WaitForMessageBox(ui, L"Тамок", 30000);
    if (!box) return;
    asked = true;
    question = MessageBoxText(box);
    Answer(box, IDYES);
  });
  const int32_t result = d.Call(&I::LoadImage);
  ASSERT_TRUE(drive.Join(60000));
  EXPECT_EQ(caption, L"Загрузка картинки");
  EXPECT_TRUE(otherDisabled) << "the other windows are off while the load runs";
  EXPECT_TRUE(asked);
  EXPECT_EQ(question, L"Прервать выполнение ?");
  EXPECT_EQ(result, -30) << U8(d.ResultCodeDescription());
  EXPECT_EQ(d.ResultCodeDescription(), L"Прервано пользователем");
  EXPECT_TRUE(IsWindowEnabled(otherWindow)) << "and on again afterwards";
  EXPECT_FALSE(FindTopWindow(L"Прогресс операции"));
  // The load stopped early: far fewer than 200 lines reached the register.
  int lines = 0;
  // The comparison adds 1 for each request that starts with C4. A count above 0 shows that the
  // load had begun, one below the picture's 200 lines that it was cut short.
  for (const std::string& r : fake.Requests()) lines += r.rfind("C4", 0) == 0;
  EXPECT_GT(lines, 0);
  EXPECT_LT(lines, 200);
}

// ---- the design-time view -------------------------------------------------------------------

TEST(ActiveXView, IsAlwaysFortyByForty) {
  ui::TSizeableForm host(kOtherLayout);
  ASSERT_TRUE(host.CreateModeless(nullptr));
  ui::TActiveXView view(host.Handle(), 10, 10);
  ASSERT_TRUE(view.Handle());
  // The view is asked for 100 x 70 and has to hold on to its own size.
  SetWindowPos(view.Handle(), nullptr, 0, 0, 100, 70, SWP_NOMOVE | SWP_NOZORDER);
  RECT r = ClientRect(view.Handle());
  EXPECT_EQ(r.right - r.left, 40);
  EXPECT_EQ(r.bottom - r.top, 40);
  // Painting with or without a bitmap draws without failing.
  HDC dc = GetDC(view.Handle());
  RECT client{0, 0, 40, 40};
  view.Paint(dc, client);
  ReleaseDC(view.Handle(), dc);
}

// ---- the member AboutBox -------------------------------------------------------------------

TEST(AboutBoxMember, AMessageBoxTitledTamokWithBothVersions) {
  ui::TComPtr<tlb::ITamok48> driver = NewDriver();
  ASSERT_TRUE(driver);
  std::wstring text;
  // AboutBox returns only after its message box is closed, so the helper thread copies the text
  // and then presses OK.
  TModalDriver answer([&](DWORD ui) {
    if (HWND box = WaitForMessageBox(ui, L"Тамок")) {
      text = MessageBoxText(box);
      Answer(box, IDOK);
    }
  });
  EXPECT_EQ(ui::TDriver(driver.Get()).Call(&I::AboutBox), 0);
  ASSERT_TRUE(answer.Join());
  EXPECT_EQ(text.rfind(L"Версия Тамок: ", 0), 0u) << U8(text);
  EXPECT_NE(text.find(L"Версия Vardo: недоступна"), std::wstring::npos) << U8(text);
}

}  // namespace
