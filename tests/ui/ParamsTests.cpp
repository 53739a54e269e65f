// The extended parameters dialog and its pages, driven by window messages with the real driver
// object: what OK writes into the driver and its files, what a bad value does, and the cash
// page working on the settings of the driver's own cash-monitoring link.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "cashlink/CashParams.h"
#include "link/PrinterCommand.h"
#include "tests/ui/DriverRelay.h"
#include "tests/ui/UiFixtures.h"
#include "ui/ListViewUtil.h"
#include "ui/fmuCashParams.h"
#include "ui/fmuLockParams.h"
#include "ui/fmuLogParams.h"
#include "ui/fmuParams.h"
#include "ui/fmuPayMobile.h"
#include "ui/fmuCommandRetry.h"
#include "ui/fmuPropertyPage.h"
#include "ui/fmuTimeouts.h"

using namespace uitest;
using tlb::ITamok48;
namespace pr = ui::fmParams;
namespace to = ui::fmTimeouts;
namespace cs = ui::fmCashParams;

namespace {

// The values are positions in the dialog's page list, from 0 (the log) to 5 (command retry). The
// tests use them for Pages().Items(), for the list box line and for the driver's ParamsPageIndex,
// so the order must follow the dialog's own.
enum TPageIndex { kLog, kCash, kLock, kTimeouts, kPayMobile, kRetry };

// Takes the path of the driver's module, not of the test program: the configuration files the
// tests look for stand beside the module.
std::filesystem::path ModuleFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(DriverModule(), path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

// A file beside the module: gone while the test runs, put back as it was afterwards.
class TKeptFile {
 public:
  // Reads the file whole, in binary, so that it goes back byte for byte. A missing file leaves
  // saved_ unset, while an existing empty file gives a set but empty string and is created again
  // afterwards.
  explicit TKeptFile(std::filesystem::path path) : path_(std::move(path)) {
    if (std::ifstream in{path_, std::ios::binary}) {
      std::ostringstream s;
      s << in.rdbuf();
      saved_ = s.str();
    }
    // The input stream ended with the if statement, so the file is closed here; Windows would
    // refuse to delete it while the stream held it open.
    Remove();
  }
  // The test's own version goes first; if there was no file before the test, none is left after
  // it.
  ~TKeptFile() {
    Remove();
    if (saved_) std::ofstream(path_, std::ios::binary) << *saved_;
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  // The error_code overload does not throw on a file system error, which matters because the
  // destructor calls this too. A file that is not there is no error either.
  void Remove() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  std::filesystem::path path_;
  // Unset means there was no file, which is different from an empty one.
  std::optional<std::string> saved_;
};

// Gives a test a new driver with cleared settings and no Timeouts.cfg or CashControl.cfg, plus
// helpers to open the dialog, reach controls on its pages and press OK. The dialog is created on
// the first Open, so a test can set driver properties before it.
class ParamsDialog : public testing::Test {
 protected:
  void SetUp() override {
    ClearDriverSettings();
    timeouts_ = std::make_unique<TKeptFile>(ModuleFolder() / "Timeouts.cfg");
    // Both files are put aside before the driver is created, so neither the driver nor the dialog
    // can pick up values left by an earlier run.
    cash_ = std::make_unique<TKeptFile>(ModuleFolder() / "CashControl.cfg");
    driver_ = NewDriver();
    ASSERT_TRUE(driver_);
  }
  // The order follows who uses whom: the dialog works through the relay or the driver, and the
  // relay stands over the driver, so they go in that order. Pump then handles messages still
  // queued, and the settings are cleared last, after the driver can no longer save into them.
  void TearDown() override {
    dialog_.reset();
    relay_.reset();
    driver_.Reset();
    Pump();
    ClearDriverSettings();
  }
  // Makes a new wrapper on each call, yet the state lives in the driver, so what one D() sets the
  // next one reads. It wraps driver_ itself even when the dialog runs over relay_.
  ui::TDriver D() const { return ui::TDriver(driver_.Get()); }
  // The dialog opened modelessly on the page index.
  HWND Open(int pageIndex) {
    // The page to show travels through the driver: the dialog takes its start page from
    // ParamsPageIndex, so this must be set before the window is created.
    D().Set(&ITamok48::put_ParamsPageIndex, pageIndex);
    // The form object is kept between openings and only its window is made anew. Window handles
    // fetched before a close are dead after the next Open and must be fetched again.
    if (!dialog_) dialog_ = std::make_unique<ui::TfmParams>(D());
    return dialog_->CreateModeless(nullptr);
  }
  HWND Dialog() const { return dialog_->Handle(); }
  ui::TParamPage& Page(int index) { return *dialog_->Pages().Items(index); }
  HWND PageItem(int index, int id) { return Page(index).Item(id); }
  // OK, answering the message box it may show; the box's text, empty when none came.
  std::wstring ClickOk() {
    std::wstring shown;
    // Taken before the click, because the script below has to watch this window even after OK has
    // destroyed it.
    HWND dialog = Dialog();
    TModalDriver answer([&](DWORD ui) {
      const ULONGLONG deadline = GetTickCount64() + kWaitMs;
      // The script ends in one of three ways: the dialog is gone (OK was accepted), a box was
      // answered, or the deadline passed. The short 20 ms wait for a box lets it notice a closed
      // dialog soon, so a successful OK does not cost the full kWaitMs.
      while (IsWindow(dialog) && GetTickCount64() < deadline) {
        if (HWND box = WaitForMessageBox(ui, L"Тамок", 20)) {
          shown = MessageBoxText(box);
          Answer(box, IDOK);
          return;
        }
      }
    });
    // The script has to be running before the click, since a message box opened by OK holds this
    // thread until it is answered.
    Click(GetDlgItem(Dialog(), pr::btnOK));
    // shown is written by the script, so it may be read only after Join.
    answer.Join();
    return shown;
  }

  std::unique_ptr<TKeptFile> timeouts_, cash_;
  ui::TComPtr<ITamok48> driver_;
  std::unique_ptr<TDriverRelay> relay_;  // a stand-in over driver_, when a test needs one
  std::unique_ptr<ui::TfmParams> dialog_;
};

std::vector<std::wstring> ListBoxLines(HWND list) { return ListItems(list); }

// The row of a command code on the time-out page, and a command's time-out in the driver.
int RowOf(HWND list, const std::wstring& code) {
  // Column 0 holds the code as hexadecimal text without a prefix: command 0x16 is found as "16".
  // The result is -1 when no row has it.
  for (int i = 0; i < ListViewCount(list); ++i)
    if (ListViewRow(list, i).at(0) == code) return i;
  return -1;
}

// The driver shows its command table through a cursor: set CommandIndex, call GetCommandParams,
// then read the properties of that entry. CommandIndex stays on the entry found; -1 means the code
// is not in the table.
int32_t DriverTimeout(const ui::TDriver& d, uint8_t code) {
  for (int32_t i = 0; i < d.Get(&ITamok48::get_CommandCount); ++i) {
    d.Set(&ITamok48::put_CommandIndex, i);
    d.Call(&ITamok48::GetCommandParams);
    if (d.Get(&ITamok48::get_CommandCode) == code) return d.Get(&ITamok48::get_CommandTimeout);
  }
  return -1;
}

// ---- the dialog -----------------------------------------------------------------------------

TEST_F(ParamsDialog, ListsThePagesGrowsToTheLargestAndRemembersThePageShown) {
  // The last page has index 5, so 7 is out of range; the dialog must still open, with no page
  // shown.
  HWND w = Open(7);  // no such page
  ASSERT_TRUE(w);
  EXPECT_EQ(Text(w), L"Дополнительные параметры");
  EXPECT_EQ(ListBoxLines(GetDlgItem(w, pr::ListBox)),
            (std::vector<std::wstring>{L"Лог", L"Cash Control", L"Блокировка", L"Таймауты", L"Оплата связи",
                                       L"Повтор команд"}));
  EXPECT_EQ(ListIndex(GetDlgItem(w, pr::ListBox)), -1) << "no line for a page that does not exist";
  for (int i = 0; i < dialog_->Pages().Count(); ++i) EXPECT_FALSE(Visible(Page(i).Handle())) << i;

  // The largest page (the cash page, 398 x 349) fits the panel; the buttons stay at the bottom.
  RECT panel{};
  GetClientRect(GetDlgItem(w, pr::pnlData), &panel);
  EXPECT_EQ(panel.right, 398);
  EXPECT_EQ(panel.bottom, 349);
  const RECT ok = ClientRect(GetDlgItem(w, pr::btnOK));
  EXPECT_EQ(ok.left, 310 + 30);
  EXPECT_EQ(ok.top, 320 + 38);

  SelectList(GetDlgItem(w, pr::ListBox), kPayMobile);
  EXPECT_TRUE(Visible(Page(kPayMobile).Handle()));
  // Choosing a line stores the page index in the driver at once, without OK. That is why the page
  // chosen next is still remembered after Cancel.
  EXPECT_EQ(D().Get(&ITamok48::get_ParamsPageIndex), kPayMobile);
  SelectList(GetDlgItem(w, pr::ListBox), kLock);
  EXPECT_FALSE(Visible(Page(kPayMobile).Handle()));
  EXPECT_TRUE(Visible(Page(kLock).Handle()));
  Click(GetDlgItem(w, pr::btnCancel));
  EXPECT_FALSE(IsWindow(w));

  // Opened again, the dialog shows the page it showed last.
  w = dialog_->CreateModeless(nullptr);
  ASSERT_TRUE(w);
  EXPECT_EQ(ListIndex(GetDlgItem(w, pr::ListBox)), kLock);
  EXPECT_TRUE(Visible(Page(kLock).Handle()));
}

TEST_F(ParamsDialog, OkWritesEveryPageIntoTheDriverAndSavesTheParameters) {
  HWND w = Open(kLog);
  ASSERT_TRUE(w);
  // The pages' controls exist from the opening on, shown or not: this test fills four pages while
  // only the log page has been asked for.
  Check(PageItem(kLog, ui::fmLogParams::chbComLog), true);
  SetText(PageItem(kLock, ui::fmLockParams::edtLockTimeout), L"1234");
  Check(PageItem(kPayMobile, ui::fmPayMobile::chbPayMobile), true);
  SetText(PageItem(kPayMobile, ui::fmPayMobile::edtPayDepartment), L"7");
  SetText(PageItem(kPayMobile, ui::fmPayMobile::edtRealPayDepartment), L"8");
  Check(PageItem(kPayMobile, ui::fmPayMobile::chbSaleError), true);
  SetText(PageItem(kRetry, ui::fmCommandRetry::edtCommandRetryCount), L"3");
  EXPECT_EQ(ClickOk(), L"");
  EXPECT_FALSE(IsWindow(w)) << "OK closes the dialog";
  EXPECT_TRUE(D().Get(&ITamok48::get_LogOn));
  EXPECT_EQ(D().Get(&ITamok48::get_LockTimeout), 1234);
  EXPECT_TRUE(D().Get(&ITamok48::get_MobilePayEnabled));
  EXPECT_EQ(D().Get(&ITamok48::get_PayDepartment), 7);
  EXPECT_EQ(D().Get(&ITamok48::get_RealPayDepartment), 8);
  EXPECT_TRUE(D().Get(&ITamok48::get_SaleError));
  EXPECT_EQ(D().Get(&ITamok48::get_CommandRetryCount), 3);
  // The driver's properties alone would not show a save; the registry values prove that OK stored
  // the parameters as well.
  EXPECT_EQ(RegistryParam(L"LockTimeout"), std::optional<DWORD>(1234)) << "the parameters were saved";
  EXPECT_EQ(RegistryParam(L"CommandRetryCount"), std::optional<DWORD>(3));
  // OK has switched the log on above, so it is switched off again before the driver goes.
  D().Set(&ITamok48::put_LogOn, false);
}

TEST_F(ParamsDialog, ABadValueIsShownItsPageComesUpAndNothingIsSaved) {
  HWND w = Open(kLog);
  ASSERT_TRUE(w);
  SetText(PageItem(kLock, ui::fmLockParams::edtLockTimeout), L"abc");
  // A good value on a page after the bad one. It must not reach the driver on the refused OK, so
  // the driver still reports 1 further down.
  SetText(PageItem(kRetry, ui::fmCommandRetry::edtCommandRetryCount), L"4");
  EXPECT_EQ(ClickOk(), L"'abc' не является целым числом.");
  ASSERT_TRUE(IsWindow(w)) << "the dialog stays open";
  EXPECT_EQ(dialog_->PageIndex(), kLock);
  EXPECT_EQ(ListIndex(GetDlgItem(w, pr::ListBox)), kLock);
  EXPECT_TRUE(Visible(Page(kLock).Handle()));
  EXPECT_EQ(D().Get(&ITamok48::get_ParamsPageIndex), kLock);
  // The focus goes to the refused field itself, not just to its page, so the user can correct it
  // at once.
  EXPECT_EQ(GetFocus(), PageItem(kLock, ui::fmLockParams::edtLockTimeout));
  EXPECT_EQ(D().Get(&ITamok48::get_CommandRetryCount), 1) << "the pages after it did not write";
  EXPECT_EQ(RegistryParam(L"LockTimeout"), std::nullopt) << "nothing was saved";

  // Only the refused field is corrected. The 4 typed on the retry page outlives the refusal and is
  // written by this second OK.
  SetText(PageItem(kLock, ui::fmLockParams::edtLockTimeout), L"250");
  EXPECT_EQ(ClickOk(), L"");
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(D().Get(&ITamok48::get_LockTimeout), 250);
  EXPECT_EQ(D().Get(&ITamok48::get_CommandRetryCount), 4);
  EXPECT_EQ(RegistryParam(L"LockTimeout"), std::optional<DWORD>(250));
}

// A value refused on a later page: the pages before it have written nothing either, so that
// Cancel keeps the driver, its log switch and both files as they were.
TEST_F(ParamsDialog, ARefusedValueStopsOkBeforeAnyPageWrites) {
  // Read before the dialog opens, so the comparison at the end does not depend on what the default
  // is.
  const int32_t lockTimeout = D().Get(&ITamok48::get_LockTimeout);
  HWND w = Open(kLog);
  ASSERT_TRUE(w);
  // Pages 0 to 3 get valid changes and page 5 the bad one. Were each page checked and written in
  // turn, the first four would have reached the driver before the refusal, and Cancel could not
  // take them back.
  Check(PageItem(kLog, ui::fmLogParams::chbComLog), true);
  SetText(PageItem(kCash, cs::edtHost), L"192.168.0.9");
  SetText(PageItem(kLock, ui::fmLockParams::edtLockTimeout), L"1234");
  SetText(PageItem(kTimeouts, to::edtTimeout), L"4000");
  Click(PageItem(kTimeouts, to::btnSetAll));
  SetText(PageItem(kRetry, ui::fmCommandRetry::edtCommandRetryCount), L"abc");
  EXPECT_EQ(ClickOk(), L"'abc' не является целым числом.");
  ASSERT_TRUE(IsWindow(w)) << "the dialog stays open";
  EXPECT_EQ(dialog_->PageIndex(), kRetry);
  EXPECT_EQ(GetFocus(), PageItem(kRetry, ui::fmCommandRetry::edtCommandRetryCount));
  Click(GetDlgItem(w, pr::btnCancel));
  ASSERT_FALSE(IsWindow(w));
  EXPECT_FALSE(D().Get(&ITamok48::get_LogOn));
  EXPECT_NE(D().Get(&ITamok48::get_CashControlHost), L"192.168.0.9");
  EXPECT_EQ(D().Get(&ITamok48::get_LockTimeout), lockTimeout);
  // Still the default of 60000, although the page's rows were set to 4000.
  EXPECT_EQ(DriverTimeout(D(), 0x16), 60000);
  // The fixture removed both files before the test, so a file found here could only have been
  // written during it.
  EXPECT_FALSE(std::filesystem::exists(timeouts_->Path())) << "Timeouts.cfg was written";
  EXPECT_FALSE(std::filesystem::exists(cash_->Path())) << "CashControl.cfg was written";
}

// The dialog opens with OK focused (Enter accepts), shown modally as the main page shows it.
TEST_F(ParamsDialog, OpensWithOkFocused) {
  D().Set(&ITamok48::put_ParamsPageIndex, kLock);
  // A form of the test's own, because Execute runs it modally and returns only when it closes; the
  // script has to look at the focus and close it meanwhile.
  ui::TfmParams dialog(D());
  HWND focus = nullptr, ok = nullptr;
  TModalDriver close([&](DWORD ui) {
    if (HWND w = WaitForThreadWindow(ui, L"Дополнительные параметры")) {
      GUITHREADINFO info{};
      // GetGUIThreadInfo fails unless cbSize is filled in. It is used because GetFocus reports
      // only the calling thread's focus, and the script does not run on the dialog's thread.
      info.cbSize = sizeof info;
      if (GetGUIThreadInfo(ui, &info)) focus = info.hwndFocus;
      ok = GetDlgItem(w, pr::btnOK);
      // Posted, so the script does not wait for the dialog to handle it.
      PostCommand(w, IDCANCEL);
    }
  });
  EXPECT_FALSE(dialog.Execute(nullptr));
  ASSERT_TRUE(close.Join());
  // A null handle here means the script never found the dialog; without this check two null
  // handles would compare equal and the test would pass.
  ASSERT_TRUE(ok);
  EXPECT_EQ(focus, ok);
}

// "Параметы оплаты" lends the page's window to the driver's ParentWnd for its call only.
TEST_F(ParamsDialog, ThePaymentSettingsGiveParentWndBack) {
  HWND w = Open(kPayMobile);
  ASSERT_TRUE(w);
  const ui::TFormDef hostsOwn{L"Окно программы", 100, 50};
  // A second window plays the host program, so its handle differs from the page's and a ParentWnd
  // that was not restored shows up.
  ui::TSizeableForm program(hostsOwn);
  ASSERT_TRUE(program.CreateModeless(nullptr, false));
  // The property is 32 bits wide. Window handles have only 32 significant bits even in a 64-bit
  // process, so the value survives the narrowing.
  const int32_t programWnd = int32_t(reinterpret_cast<INT_PTR>(program.Handle()));
  D().Set(&ITamok48::put_ParentWnd, programWnd);
  // Without a payment component the driver says so in a message box.
  TModalDriver answer([&](DWORD ui) {
    // The box is optional: if none comes within 3 seconds the script ends and the checks below
    // decide.
    if (HWND box = WaitForMessageBox(ui, L"Тамок", 3000)) Answer(box, IDOK);
  });
  Click(PageItem(kPayMobile, ui::fmPayMobile::btnPaymentDlg));
  answer.Join();
  EXPECT_EQ(D().Get(&ITamok48::get_ParentWnd), programWnd);
  // The button must be usable again once the call is over.
  EXPECT_TRUE(Enabled(PageItem(kPayMobile, ui::fmPayMobile::btnPaymentDlg)));
}

TEST_F(ParamsDialog, PaymentControlsFollowTheirSwitchAndTheRetryCountStaysAtLeastOne) {
  HWND w = Open(kPayMobile);
  ASSERT_TRUE(w);
  HWND pay = PageItem(kPayMobile, ui::fmPayMobile::chbPayMobile);
  HWND department = PageItem(kPayMobile, ui::fmPayMobile::edtPayDepartment);
  EXPECT_FALSE(Checked(pay));
  EXPECT_FALSE(Enabled(department));
  EXPECT_FALSE(Enabled(PageItem(kPayMobile, ui::fmPayMobile::chbSaleError)));
  // The settings button does not depend on the switch: payment can be set up while it is off.
  EXPECT_TRUE(Enabled(PageItem(kPayMobile, ui::fmPayMobile::btnPaymentDlg)));
  Click(pay);
  EXPECT_TRUE(Enabled(department));
  Click(pay);
  EXPECT_FALSE(Enabled(department));
  // Disabled, its value is still written.
  SetText(department, L"5");
  // Zero is a valid integer, so OK raises no message; the count is lifted to 1 instead. Text that
  // is not a number is refused, as the tests above show.
  SetText(PageItem(kRetry, ui::fmCommandRetry::edtCommandRetryCount), L"0");
  EXPECT_EQ(ClickOk(), L"");
  EXPECT_EQ(D().Get(&ITamok48::get_PayDepartment), 5);
  EXPECT_FALSE(D().Get(&ITamok48::get_MobilePayEnabled));
  EXPECT_EQ(D().Get(&ITamok48::get_CommandRetryCount), 1);
}

TEST_F(ParamsDialog, TextsStandAsTheyAlwaysHave) {
  // Users and their instructions know these texts, odd spellings included.
  ASSERT_TRUE(Open(kLog));
  namespace pm = ui::fmPayMobile;
  namespace rt = ui::fmCommandRetry;
  EXPECT_EQ(Text(PageItem(kRetry, rt::lblCommandRetryCount)), L"Масимальное количество повторов:");
  EXPECT_EQ(Text(PageItem(kRetry, rt::lblNote)),
            L"Повтор команд работает для комад, не изменяющих состояние ФР.\r\n"
            L"Это запросы состояния, запрос параметров устройства и т.д.");
  // The two spaces before the last word belong to the expected text.
  EXPECT_EQ(Text(PageItem(kPayMobile, pm::lblPayDepartment)), L"Секция для вызова диалога  оплаты:");
  EXPECT_EQ(Text(PageItem(kPayMobile, pm::lblCloseCheckInSale)),
            L"Чек будет зыкрыт после оплаты мобильной связи и метод Sale вернет ошибку.");
  EXPECT_EQ(Text(PageItem(kPayMobile, pm::btnPaymentDlg)), L"Параметы оплаты");
  EXPECT_EQ(Text(PageItem(kLog, ui::fmLogParams::lblInfo)),
            L"Настройка параметров лога осуществляется с помощью файла Tamok.log4d");
}

// ---- the time-out page ----------------------------------------------------------------------

TEST_F(ParamsDialog, TimeoutPageSetsOneCommandAndAllAndOkWritesTheFile) {
  HWND w = Open(kTimeouts);
  ASSERT_TRUE(w);
  HWND list = PageItem(kTimeouts, to::ListView);
  HWND edit = PageItem(kTimeouts, to::edtTimeout);
  // A row has three columns: the code, the default time-out and the current one. There is one row
  // for each command in the driver's table.
  const int count = ListViewCount(list);
  ASSERT_EQ(count, D().Get(&ITamok48::get_CommandCount));
  // The first row is selected and its time-out is in the edit.
  EXPECT_EQ(ui::SelectedListRow(list), 0);
  EXPECT_EQ(Text(edit), ListViewRow(list, 0).at(2));
  EXPECT_TRUE(Checked(PageItem(kTimeouts, to::rbUseForUnknown)));

  const int row16 = RowOf(list, L"16");
  ASSERT_GE(row16, 0);
  EXPECT_EQ(ListViewRow(list, row16).at(1), L"60000") << "the default of 16h";
  // Selecting a row loads its current time-out into the edit, and the button below writes the edit
  // back into that row alone.
  ui::SelectListRow(list, row16);
  EXPECT_EQ(Text(edit), L"60000");
  SetText(edit, L"5000");
  Click(PageItem(kTimeouts, to::btnSetTimeout));
  for (int i = 0; i < count; ++i) {
    const auto row = ListViewRow(list, i);
    // Row 16 shows 5000; the others must still show their default, so their column 2 equals their
    // column 1.
    EXPECT_EQ(row.at(2), i == row16 ? L"5000" : row.at(1)) << "row " << i;
  }
  EXPECT_EQ(DriverTimeout(D(), 0x16), 60000) << "the driver's table waits for OK";
  // The choice of when the time-outs apply is stored as a number: this button gives 1,
  // rbUseForUnknown gives 0 in the second half.
  Click(PageItem(kTimeouts, to::rbUseForAll));
  EXPECT_EQ(ClickOk(), L"");
  ASSERT_FALSE(IsWindow(w));
  EXPECT_EQ(DriverTimeout(D(), 0x16), 5000);
  EXPECT_EQ(D().Get(&ITamok48::get_TimeoutsUsing), 1);
  {
    // Reads the file with the engine's own class, apart from the dialog and the driver, so the
    // check covers what is really on disk.
    TPrinterCommands file;
    ASSERT_TRUE(file.LoadFromFile(timeouts_->Path())) << "Timeouts.cfg beside the module";
    EXPECT_EQ(file.ItemByCode(0x16)->Timeout(), 5000);
    // A command nobody touched is in the file too, with its default.
    EXPECT_EQ(file.ItemByCode(0x10)->Timeout(), file.ItemByCode(0x10)->DefaultTimeout());
    EXPECT_EQ(file.Usage, 1);
  }

  // Set for all, back to the defaults, set for all again: the selected row stays selected.
  w = Open(kTimeouts);
  ASSERT_TRUE(w);
  // The window was created anew, so the list and edit handles are fetched again; row16 stays valid
  // because the rows come in the same order.
  ui::SelectListRow(list = PageItem(kTimeouts, to::ListView), row16);
  edit = PageItem(kTimeouts, to::edtTimeout);
  SetText(edit, L"7000");
  Click(PageItem(kTimeouts, to::btnSetAll));
  for (int i = 0; i < count; ++i) EXPECT_EQ(ListViewRow(list, i).at(2), L"7000") << "row " << i;
  EXPECT_EQ(ui::SelectedListRow(list), row16);
  Click(PageItem(kTimeouts, to::btnSetDefaults));
  for (int i = 0; i < count; ++i) EXPECT_EQ(ListViewRow(list, i).at(2), ListViewRow(list, i).at(1)) << "row " << i;
  EXPECT_EQ(ui::SelectedListRow(list), row16);
  // Sets the rows apart from their defaults again, so that the refused input below has something
  // it could spoil.
  SetText(edit, L"7000");
  Click(PageItem(kTimeouts, to::btnSetAll));
  // Not a number: nothing changes.
  SetText(edit, L"7 s");
  std::wstring shown;
  {
    // ClickOk cannot serve here, since the box comes from a button on the page and not from OK.
    TModalDriver answer([&](DWORD ui) {
      if (HWND box = WaitForMessageBox(ui)) {
        shown = MessageBoxText(box);
        Answer(box, IDOK);
      }
    });
    // The rows are checked through the file below: 7000 in each of them shows that the refused
    // click changed none. The edit is not corrected before OK.
    Click(PageItem(kTimeouts, to::btnSetAll));
    answer.Join();
  }
  EXPECT_EQ(shown, L"'7 s' не является целым числом.");
  Click(PageItem(kTimeouts, to::rbUseForUnknown));
  EXPECT_EQ(ClickOk(), L"");
  TPrinterCommands file;
  ASSERT_TRUE(file.LoadFromFile(timeouts_->Path()));
  for (int i = 0; i < file.Count(); ++i) EXPECT_EQ(file.Items(i).Timeout(), 7000) << i;
  EXPECT_EQ(file.Usage, 0);
}

TEST_F(ParamsDialog, CancelLeavesTheDriversTimeoutsAlone) {
  HWND w = Open(kTimeouts);
  ASSERT_TRUE(w);
  SetText(PageItem(kTimeouts, to::edtTimeout), L"3000");
  Click(PageItem(kTimeouts, to::btnSetAll));
  Click(GetDlgItem(w, pr::btnCancel));
  // The 3000 set for all rows lived only in the page's list, so the driver still has 60000.
  EXPECT_EQ(DriverTimeout(D(), 0x16), 60000);
  EXPECT_FALSE(std::filesystem::exists(timeouts_->Path()));
  // The next opening reads the driver's table again.
  w = Open(kTimeouts);
  EXPECT_EQ(ListViewRow(PageItem(kTimeouts, to::ListView), RowOf(PageItem(kTimeouts, to::ListView), L"16")).at(2),
            L"60000");
}

// A driver whose commands have defaults of their own (another register's): the page shows and
// restores those, not the built-in ones.
class TOwnDefaults final : public TDriverRelay {
 public:
  using TDriverRelay::TDriverRelay;
  // Shifts a default by 111, so 60000 becomes 60111, a value that cannot come from the built-in
  // table. A failed call leaves the output as the inner driver left it.
  HRESULT STDMETHODCALLTYPE get_CommandDefTimeout(long* value) override {
    const HRESULT hr = Inner()->get_CommandDefTimeout(value);
    if (SUCCEEDED(hr)) *value += 111;
    return hr;
  }
};

TEST_F(ParamsDialog, TimeoutPageTakesTheDriversDefaults) {
  // relay_ is a member because the dialog works through it until TearDown; a local relay would be
  // gone before the dialog.
  relay_ = std::make_unique<TOwnDefaults>(driver_);
  D().Set(&ITamok48::put_ParamsPageIndex, kTimeouts);
  // Built here and not by Open, which would put the form straight over driver_. PageItem and
  // ClickOk work through dialog_ and so serve this form as well.
  dialog_ = std::make_unique<ui::TfmParams>(ui::TDriver(relay_.get()));
  HWND w = dialog_->CreateModeless(nullptr);
  ASSERT_TRUE(w);
  HWND list = PageItem(kTimeouts, to::ListView);
  const int row16 = RowOf(list, L"16");
  ASSERT_GE(row16, 0);
  // Code, default, current: the default comes shifted through the relay, while the current
  // time-out is still the driver's 60000.
  EXPECT_EQ(ListViewRow(list, row16), (std::vector<std::wstring>{L"16", L"60111", L"60000"}));
  Click(PageItem(kTimeouts, to::btnSetDefaults));
  for (int i = 0; i < ListViewCount(list); ++i)
    EXPECT_EQ(ListViewRow(list, i).at(2), ListViewRow(list, i).at(1)) << "row " << i;
  EXPECT_EQ(ListViewRow(list, row16).at(2), L"60111");
  EXPECT_EQ(ClickOk(), L"");
  ASSERT_FALSE(IsWindow(w));
  // D() goes past the relay, so this proves that the restored default reached the real driver.
  EXPECT_EQ(DriverTimeout(D(), 0x16), 60111);
}

// ---- the cash page --------------------------------------------------------------------------

// A UDP socket on 127.0.0.1 that takes the cash link's lines.
class TUdpListener {
 public:
  // The port in the zeroed address is 0, so bind picks a free one and getsockname tells which.
  // Tests therefore need no fixed port and must read Port() to aim the link.
  TUdpListener() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    s_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int len = sizeof a;
    getsockname(s_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  // WSACleanup pairs with the constructor's WSAStartup and comes after the socket is closed.
  ~TUdpListener() {
    closesocket(s_);
    WSACleanup();
  }
  int Port() const { return port_; }
  // The next datagram, or empty after timeoutMs.
  std::string Receive(int timeoutMs) {
    WSAPOLLFD p{s_, POLLRDNORM, 0};
    // Zero is a time-out and a negative result an error; both come back as an empty string, so
    // callers can simply read until empty.
    if (WSAPoll(&p, 1, timeoutMs) <= 0) return {};
    char buffer[4096];
    const int n = recv(s_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
  }

 private:
  SOCKET s_ = INVALID_SOCKET;
  int port_ = 0;
};

// Reads the file afresh on each call, so a test can compare its state before and after a save. A
// load error marks the test as failed but does not stop it.
TCashParams CashFile(const std::filesystem::path& path) {
  TCashParams p;
  p.SetFileName(path);
  p.Load();
  EXPECT_EQ(p.LoadError(), "");
  return p;
}

TEST_F(ParamsDialog, CashPageHostReachesTheLinkTheFileAndTheNextCommand) {
  TUdpListener listener;
  // The link starts out somewhere else: what the page shows is the engine's own set.
  D().Set(&ITamok48::put_CashControlHost, L"10.255.255.1");
  HWND w = Open(kCash);
  ASSERT_TRUE(w);
  EXPECT_EQ(Text(PageItem(kCash, cs::edtHost)), L"10.255.255.1");
  // Entry 0 holds the common values; the other 256 belong to the ports, with entry 3 standing for
  // COM3.
  EXPECT_EQ(ListItems(PageItem(kCash, cs::ListBox)).size(), 257u);
  EXPECT_EQ(ListIndex(PageItem(kCash, cs::ListBox)), 0);
  Check(PageItem(kCash, cs::chbCashControl), true);
  Click(PageItem(kCash, cs::rbCommonParams));
  SelectCombo(PageItem(kCash, cs::cbNetProtocol), 0);  // UDP
  SetText(PageItem(kCash, cs::edtHost), L"127.0.0.1");
  // Known only at run time, so it is typed in like the host.
  SetText(PageItem(kCash, cs::edtPort), std::to_wstring(listener.Port()));
  EXPECT_EQ(ClickOk(), L"");
  ASSERT_FALSE(IsWindow(w));

  EXPECT_TRUE(D().Get(&ITamok48::get_CashControlEnabled));
  EXPECT_EQ(D().Get(&ITamok48::get_CashControlHost), L"127.0.0.1");
  EXPECT_EQ(D().Get(&ITamok48::get_CashControlPort), std::to_wstring(listener.Port()));
  EXPECT_FALSE(D().Get(&ITamok48::get_CashControlUseTCP));
  EXPECT_EQ(CashFile(cash_->Path()).Items(0).Host, "127.0.0.1");
  // A later save of the driver's parameters keeps what the page wrote.
  ASSERT_EQ(D().Call(&ITamok48::SaveParams), 0);
  const TCashParams after = CashFile(cash_->Path());
  EXPECT_TRUE(after.Enabled);
  EXPECT_EQ(after.Items(0).Host, "127.0.0.1");
  EXPECT_EQ(after.Items(0).Port, std::to_string(listener.Port()));

  TFakeRegister reg;
  // The skip returns at once, so the lines below do not run; the page, driver and file checks
  // above have already been made.
  if (!reg.Present()) GTEST_SKIP() << "no fake register: the command part is skipped";
  D().Set(&ITamok48::put_ComNumber, reg.Port());
  // A print frame takes about 100 ms at the default speed: the byte time-out must allow that.
  D().Set(&ITamok48::put_Timeout, 500);
  D().Set(&ITamok48::put_StringForPrinting, L"Проверка");
  EXPECT_EQ(D().Call(&ITamok48::PrintString), 0) << U8(D().ResultText());
  std::string lines;
  // Waits up to 10 seconds for the first datagram, then until 500 ms pass with no more. The pieces
  // are joined so that the search does not depend on how the link splits its lines.
  for (std::string d = listener.Receive(10000); !d.empty(); d = listener.Receive(500)) lines += d;
  // The operator's arrival, then the print frame.
  EXPECT_NE(lines.find("\r\n#CREP;9001;"), std::string::npos) << "the next command went to the typed host";
  // The listener dies at the end of this function, before TearDown releases the driver, so the
  // link is switched off and the connection closed first.
  D().Set(&ITamok48::put_CashControlEnabled, false);
  D().Call(&ITamok48::Disconnect);
}

TEST_F(ParamsDialog, CashPageKeepsEachItemsValuesAndRefusesABadPassword) {
  HWND w = Open(kCash);
  ASSERT_TRUE(w);
  HWND password = PageItem(kCash, cs::edtPassword);
  // The register's password is never shown, and only digits go in.
  EXPECT_TRUE(GetWindowLongPtrW(password, GWL_STYLE) & ES_PASSWORD);
  EXPECT_EQ(Text(password), L"30");
  SetText(password, L"");
  // Typed key by key, because the digits-only rule acts on typing: "4a2" leaves "42".
  Type(password, L"4a2");
  EXPECT_EQ(Text(password), L"42");

  HWND list = PageItem(kCash, cs::ListBox);
  HWND host = PageItem(kCash, cs::edtHost);
  SetText(host, L"192.168.0.1");
  SelectList(list, 3);  // COM3
  EXPECT_EQ(Text(host), L"127.0.0.1");
  EXPECT_EQ(Text(password), L"30");
  SetText(host, L"192.168.0.3");
  SelectList(list, 0);
  EXPECT_EQ(Text(host), L"192.168.0.1");
  EXPECT_EQ(Text(password), L"42");
  SelectList(list, 3);
  EXPECT_EQ(Text(host), L"192.168.0.3");
  Click(PageItem(kCash, cs::rbPortParams));

  // An empty password is said once and the item keeps its password; the dialog stays open.
  SetText(password, L"");
  EXPECT_EQ(ClickOk(), L"Неверное значение пароля");
  ASSERT_TRUE(IsWindow(w));
  EXPECT_EQ(dialog_->PageIndex(), kCash);
  // Looks at the page's own copy, since nothing has been written yet. The cast is unchecked and
  // relies on kCash being the position of the cash page.
  EXPECT_EQ(static_cast<ui::TfmCashParams&>(Page(kCash)).Params().Items(3).Password, 30);
  SetText(password, L"77");
  EXPECT_EQ(ClickOk(), L"");
  ASSERT_FALSE(IsWindow(w));
  const TCashParams file = CashFile(cash_->Path());
  EXPECT_EQ(file.Mode, cmPortParams);
  // The line selected when OK was pressed is saved with the items, and the next opening starts on
  // it.
  EXPECT_EQ(file.ItemIndex, 3);
  EXPECT_EQ(file.Items(0).Host, "192.168.0.1");
  EXPECT_EQ(file.Items(0).Password, 42);
  EXPECT_EQ(file.Items(3).Host, "192.168.0.3");
  EXPECT_EQ(file.Items(3).Password, 77);

  // "По умолчанию" resets the page's copy only; Cancel drops it.
  w = Open(kCash);
  EXPECT_EQ(ListIndex(PageItem(kCash, cs::ListBox)), 3) << "the item shown last";
  Click(GetDlgItem(w, pr::btnSetDefault));
  EXPECT_EQ(Text(PageItem(kCash, cs::edtHost)), L"127.0.0.1");
  EXPECT_TRUE(Checked(PageItem(kCash, cs::rbCommonParams)));
  Click(GetDlgItem(w, pr::btnCancel));
  EXPECT_EQ(CashFile(cash_->Path()).Items(3).Host, "192.168.0.3");
}

// ---- from the main settings page ------------------------------------------------------------

using ParamsFromMainPage = TPageTest;

TEST_F(ParamsFromMainPage, ExtendedParametersButtonOpensTheDialogOnTheRememberedPage) {
  ASSERT_TRUE(ActivatePage());
  D().Set(&ITamok48::put_ParamsPageIndex, kRetry);
  int shownPage = -1;
  std::wstring retry;
  // The click on the button further down does not return until the dialog closes, so the script
  // does the work inside it. If the dialog never appears, shownPage stays -1 and the checks fail.
  TModalDriver script([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"Дополнительные параметры");
    if (!w) return;
    shownPage = ListIndex(GetDlgItem(w, pr::ListBox));
    // There is no form object to ask here, so the field is looked up among the dialog's visible
    // children; finding it also shows that the retry page is the one on view.
    retry = Text(VisibleChild(w, ui::fmCommandRetry::edtCommandRetryCount));
    SetText(VisibleChild(w, ui::fmCommandRetry::edtCommandRetryCount), L"2");
    // Posted, not sent, so the script can finish while the dialog closes on its own thread.
    PostClick(GetDlgItem(w, pr::btnOK));
  });
  Click(Child(Host(), ui::fmPropertyPage::btnExtended));
  ASSERT_TRUE(script.Join());
  EXPECT_EQ(shownPage, kRetry);
  EXPECT_EQ(retry, L"1");
  // The dialog's OK writes straight into the driver; the main page itself is not applied here.
  EXPECT_EQ(D().Get(&ITamok48::get_CommandRetryCount), 2);
}

}  // namespace
