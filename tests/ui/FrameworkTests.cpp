// The shared pieces of the settings interface: sub-page lists, the button switch of long
// actions, fonts on every control, the layout tables, the progress window, the about box and
// folder names.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/UiHarness.h"
#include "ui/BrowseFolder.h"
#include "ui/ParamPage.h"
#include "ui/fmuAbout.h"
#include "ui/fmuProgress.h"

using namespace uitest;

namespace {

// ---- sub-page lists -------------------------------------------------------------------------

const ui::TFormDef kEmptyPage{L"", 100, 50};

// Points at a vector on the running test's stack. The pages write to it even from their
// destructor, so each page must be gone before the pointer is set back to null or the vector ends.
std::vector<std::string>* gLog = nullptr;

// Records each call under the page's name instead of touching controls, which lets a test compare
// the whole order of calls, destruction included, as one list of strings.
class TLoggingPage : public ui::TParamPage {
 public:
  explicit TLoggingPage(std::string name) : TParamPage(kEmptyPage), name_(std::move(name)) {}
  ~TLoggingPage() override { gLog->push_back("destroy " + name_); }
  void UpdatePage() override { gLog->push_back("update " + name_); }
  void CheckObject() override { gLog->push_back("check " + name_); }
  void UpdateObject() override { gLog->push_back("write " + name_); }

 private:
  std::string name_;
};

TEST(ParamPages, PagesRunInListOrderAndDieWithTheList) {
  std::vector<std::string> log;
  gLog = &log;
  {
    // The inner scope ends the list while gLog still points at the log, so the three "destroy"
    // entries are in place before the comparison below.
    ui::TParamPages pages{ui::TDriver()};
    EXPECT_EQ(pages.ItemIndex, -1);
    // Nothing here deletes the pages: joining through SetPages hands each one to the list, which
    // destroys them when it goes out of scope.
    for (const char* name : {"a", "b", "c"}) (new TLoggingPage(name))->SetPages(&pages);
    ASSERT_EQ(pages.Count(), 3);
    pages.UpdatePages();
    // This one call yields both the "check" and the "write" entries. An exception from the check
    // of page c would therefore come before a or b had written anything to the driver.
    pages.UpdateObjects();
  }
  // Every page checks before any page writes.
  EXPECT_EQ(log, (std::vector<std::string>{"update a", "update b", "update c", "check a", "check b",
                                           "check c", "write a", "write b", "write c", "destroy a",
                                           "destroy b", "destroy c"}));
  gLog = nullptr;
}

TEST(ParamPages, APageLeavesItsListAndCanJoinAgain) {
  std::vector<std::string> log;
  gLog = &log;
  ui::TParamPages pages{ui::TDriver()};
  // Here the test owns the page although it also joins the list, so the page has to go first: if
  // it were still listed when the list ended, both would destroy it. Being declared after the list
  // gives that order too.
  auto page = std::make_unique<TLoggingPage>("a");
  page->SetPages(&pages);
  EXPECT_EQ(page->Pages(), &pages);
  page->SetPages(nullptr);
  EXPECT_EQ(pages.Count(), 0);
  EXPECT_EQ(page->Pages(), nullptr);
  // Outside a list a page has no driver.
  EXPECT_THROW(page->GetDriver(), std::exception);
  page->SetPages(&pages);
  EXPECT_EQ(pages.Count(), 1);
  page.reset();  // a destroyed page leaves the list
  EXPECT_EQ(pages.Count(), 0);
  gLog = nullptr;
}

// ---- the button switch ----------------------------------------------------------------------

namespace btn {
// The ids run on from 201, well clear of the standard ones such as IDOK (1) and IDCANCEL (2),
// which dialogs treat specially.
enum : int { First = 201, Second, WasDisabled, Edit, Panel };
}

// The third button starts with WS_DISABLED, so that a test can tell restoring the earlier state
// from simply enabling every button. The edit field is the control that a switch of buttons has to
// leave alone.
const ui::TControlDef kButtons[] = {
    {ui::TControlKind::Button, btn::First, 8, 8, 75, 25, L"Первая"},
    {ui::TControlKind::Button, btn::Second, 8, 40, 75, 25, L"Вторая"},
    {ui::TControlKind::Button, btn::WasDisabled, 8, 72, 75, 25, L"Третья", WS_DISABLED},
    {ui::TControlKind::Edit, btn::Edit, 100, 8, 75, 21, L""},
};
// 200 by 110 is the client area, not the outer window: the caption and the frame come on top of
// it, and the layout test reads it back with GetClientRect.
const ui::TFormDef kButtonForm{L"Кнопки", 200, 110, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                               WS_EX_DLGMODALFRAME, ui::TFormPosition::ScreenCenter, kButtons};

TEST(SizeableForm, EnableButtonsRestoresWhatWasThereAndTheFocus) {
  ui::TSizeableForm form(kButtonForm);
  HWND w = form.CreateModeless(nullptr);
  ASSERT_TRUE(w);
  // The focus has to be on a button before the switch, because the form notes the focused button
  // when it disables them and gives the focus back to that one when it enables them again.
  SetFocus(form.Item(btn::Second));
  form.EnableButtons(false);
  EXPECT_FALSE(Enabled(form.Item(btn::First)));
  EXPECT_FALSE(Enabled(form.Item(btn::Second)));
  EXPECT_TRUE(Enabled(form.Item(btn::Edit))) << "only buttons are switched";
  EXPECT_EQ(form.FocusedButton(), form.Item(btn::Second));
  form.EnableButtons(true);
  EXPECT_TRUE(Enabled(form.Item(btn::First)));
  EXPECT_TRUE(Enabled(form.Item(btn::Second)));
  EXPECT_FALSE(Enabled(form.Item(btn::WasDisabled))) << "disabled before, disabled after";
  EXPECT_EQ(GetFocus(), form.Item(btn::Second));
}

TEST(SizeableForm, ControlsStandWhereTheTableSaysAndTakeTheFormsFont) {
  ui::TSizeableForm form(kButtonForm);
  HWND w = form.CreateModeless(nullptr);
  ASSERT_TRUE(w);
  RECT client{};
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 110);
  // CheckLayout reports deviations as text, so comparing with an empty vector makes a failure
  // print which controls are out of place.
  EXPECT_EQ(CheckLayout(w, kButtons), std::vector<std::string>{});
  EXPECT_EQ(Text(w), L"Кнопки");

  TFontData font = form.Font();
  font.Name = "Tahoma";
  font.Size = 12;
  font.Bold = true;
  form.SetFont(font);
  HFONT set = HFONT(SendMessageW(form.Item(btn::First), WM_GETFONT, 0, 0));
  // The control must return the form's own font handle, not an equal copy. The edit field is held
  // to the same handle below, which shows that one font serves the controls.
  ASSERT_EQ(set, form.FontHandle());
  LOGFONTW lf{};
  GetObjectW(set, sizeof lf, &lf);
  // The expected height is computed, not written out, because pixels per point follow the screen:
  // 12 points are 16 pixels at 96 dpi and 20 at 120 dpi.
  EXPECT_EQ(lf.lfHeight, ui::FontPixelHeight(12));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(SendMessageW(form.Item(btn::Edit), WM_GETFONT, 0, 0), LRESULT(set));
}

// A label sized to its text in the table takes the size of its text in a new font, so that a
// larger font does not clip it; a label of a given width keeps that width.
TEST(SizeableForm, LabelsSizedToTheirTextFollowTheFont) {
  enum : int { Sized = 301, Fixed };
  // Width and height 0 are what mark the first label as sized to its text; the second has a size
  // of its own, 60 by 13.
  const ui::TControlDef labels[] = {
      {ui::TControlKind::Label, Sized, 8, 8, 0, 0, L"Название устройства:"},
      {ui::TControlKind::Label, Fixed, 8, 40, 60, 13, L"Список устройств:"},
  };
  const ui::TFormDef layout{L"Надписи", 300, 80, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                            WS_EX_DLGMODALFRAME, ui::TFormPosition::ScreenCenter, labels};
  ui::TSizeableForm form(layout);
  ASSERT_TRUE(form.CreateModeless(nullptr));
  // Measures with the font the form has at the moment of the call, hence one call before SetFont
  // and one after. A fresh device context holds the system font, so the form's font is selected
  // first, and the old one is put back before the context is released.
  auto textSize = [&](const wchar_t* text) {
    SIZE size{};
    HDC dc = GetDC(form.Handle());
    HGDIOBJ old = SelectObject(dc, form.FontHandle());
    GetTextExtentPoint32W(dc, text, int(wcslen(text)), &size);
    SelectObject(dc, old);
    ReleaseDC(form.Handle(), dc);
    return size;
  };
  const SIZE before = textSize(labels[0].Caption);
  TFontData font = form.Font();
  font.Size = 16;
  font.Bold = true;
  form.SetFont(font);
  const SIZE after = textSize(labels[0].Caption);
  // Without real growth the size checks below would also pass for a label that was never resized,
  // so the test stops here in that case.
  ASSERT_GT(after.cx, before.cx) << "a larger font";
  const RECT sized = ClientRect(form.Item(Sized));
  EXPECT_EQ(sized.right - sized.left, after.cx);
  EXPECT_EQ(sized.bottom - sized.top, after.cy);
  EXPECT_EQ(sized.left, 8) << "it stays where it stands";
  const RECT fixed = ClientRect(form.Item(Fixed));
  EXPECT_EQ(fixed.right - fixed.left, 60);
}

TEST(SizeableForm, AnExceptionOfAHandlerIsShownAndTheFormGoesOn) {
  // Only the first button throws; other commands go on to the base class, so the form otherwise
  // behaves as usual.
  class TThrowing : public ui::TSizeableForm {
   public:
    TThrowing() : TSizeableForm(kButtonForm) {}

   protected:
    bool OnCommand(int id, int code, HWND control) override {
      if (id == btn::First) throw ui::EUiError(L"Сбой обработчика");
      return TSizeableForm::OnCommand(id, code, control);
    }
  } form;
  HWND w = form.CreateModeless(nullptr);
  ASSERT_TRUE(w);
  std::wstring shown;
  // The message box holds the test's thread inside Click until it is answered, so the answer has
  // to come from the driver's callback, which runs beside it.
  TModalDriver driver([&](DWORD ui) {
    HWND box = WaitForMessageBox(ui);
    if (!box) return;
    shown = MessageBoxText(box);
    Answer(box, IDOK);
  });
  Click(form.Item(btn::First));
  // The callback fills shown by reference, so it must have finished before the text is compared.
  ASSERT_TRUE(driver.Join());
  EXPECT_EQ(shown, L"Сбой обработчика");
  EXPECT_TRUE(IsWindow(w));
}

TEST(Conversion, FieldsSayWhichFieldAndWhatWasTyped) {
  EXPECT_EQ(ui::FieldToInt(L"Таймаут", L"100"), 100);
  EXPECT_EQ(ui::FieldToInt(L"Таймаут", L"-5"), -5);
  // In turn: empty, no digits, digits followed by a letter, a leading space, and a number beyond
  // the 32-bit limit of 2147483647. Each must give the same message with the typed text quoted
  // unchanged.
  for (const wchar_t* bad : {L"", L"abc", L"12a", L" 1", L"99999999999"}) {
    try {
      ui::FieldToInt(L"Таймаут", bad);
      ADD_FAILURE() << "accepted " << U8(bad);
    } catch (const std::exception& e) {
      EXPECT_EQ(ui::ExceptionText(e), std::wstring(L"Неверное значение поля 'Таймаут'.\r\n'") + bad +
                                          L"' не является целым числом.");
    }
  }
}

// ---- the progress window --------------------------------------------------------------------

TEST(Progress, DisablesTheOtherWindowsOnceAndGivesThemBack) {
  ui::TSizeableForm other(kButtonForm);
  HWND w = other.CreateModeless(nullptr);
  ASSERT_TRUE(w);
  // The progress window saves the active window, takes it as its owner and activates it again at
  // the end, so the test settles first which window that is.
  SetActiveWindow(w);
  ui::TfmProgress progress;
  progress.ShowProgress(L"Загрузка картинки", 3);
  HWND p = progress.Handle();
  ASSERT_TRUE(p);
  EXPECT_EQ(progress.SavedActiveWindow(), w);
  EXPECT_TRUE(Visible(p));
  EXPECT_EQ(Text(p), L"Прогресс операции");
  EXPECT_EQ(Text(GetDlgItem(p, ui::fmProgress::Description)), L"Загрузка картинки");
  EXPECT_FALSE(Enabled(w));
  EXPECT_EQ(GetWindow(p, GW_OWNER), w);
  // A second start only resets the text and the bar.
  progress.UpdateProgress();
  progress.ShowProgress(L"Ещё раз", 5);
  // The list must still be w alone after the second start. By then w is already disabled, and if
  // it dropped out of the list nothing would enable it when the run ends.
  EXPECT_EQ(progress.DisabledWindows(), std::vector<HWND>{w});
  EXPECT_EQ(SendDlgItemMessageW(p, ui::fmProgress::ProgressBar, PBM_GETPOS, 0, 0), 0);
  // With FALSE, PBM_GETRANGE returns the upper limit of the range, here the 5 steps of the second
  // start and not the 3 of the first.
  EXPECT_EQ(SendDlgItemMessageW(p, ui::fmProgress::ProgressBar, PBM_GETRANGE, FALSE, 0), 5);
  progress.UpdateProgress();
  EXPECT_EQ(SendDlgItemMessageW(p, ui::fmProgress::ProgressBar, PBM_GETPOS, 0, 0), 1);
  progress.HideProgress();
  EXPECT_FALSE(Visible(p));
  EXPECT_TRUE(Enabled(w));
  EXPECT_EQ(GetActiveWindow(), w) << "the window active before the run is active again";
}

TEST(Progress, CancelSetsTheFlagThatTheOperationReads) {
  ui::TfmProgress progress;
  progress.ShowProgress(L"Загрузка картинки", 10);
  EXPECT_FALSE(progress.Cancelled);
  EXPECT_EQ(CheckLayout(progress.Handle(), std::span<const ui::TControlDef>(progress.Layout().Controls)),
            std::vector<std::string>{});
  PostCommand(progress.Handle(), ui::fmProgress::btnBreak);
  progress.UpdateProgress();  // the click is handled while the operation lets messages run
  EXPECT_TRUE(progress.Cancelled);
  EXPECT_TRUE(Visible(progress.Handle())) << "cancel only asks; the operation decides";
  progress.ShowProgress(L"Загрузка картинки", 10);
  EXPECT_FALSE(progress.Cancelled) << "a new run starts uncancelled";
}

// ---- about box ------------------------------------------------------------------------------

TEST(About, ShowsTheNameAndTheVersionLinesAndClosesWithOk) {
  std::wstring caption, name;
  std::vector<std::wstring> lines;
  std::vector<std::string> layout;
  TModalDriver driver([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"О программе");
    if (!w) return;
    // The texts are copied while the box is open, before OK is posted, because its controls cannot
    // be counted on once ShowAboutBox has returned.
    caption = Text(w);
    name = Text(GetDlgItem(w, ui::fmAbout::NameLabel));
    lines = ListItems(GetDlgItem(w, ui::fmAbout::lbVersion));
    PostCommand(w, ui::fmAbout::btnOK);
  });
  ui::ShowAboutBox(nullptr, L"Тамок", {L"Версия Тамок: 1.3.0.0", L"Версия Vardo: недоступна"});
  ASSERT_TRUE(driver.Join());
  EXPECT_EQ(caption, L"О программе");
  EXPECT_EQ(name, L"Тамок");
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"Версия Тамок: 1.3.0.0", L"Версия Vardo: недоступна"}));
}

// ---- folder names ---------------------------------------------------------------------------

// A help button that opens nothing is not shown: a help topic without a help file (the pages
// name one, the driver has no help file) adds none.
TEST(BrowseFolder, NoHelpButtonWithoutAHelpFile) {
  ui::TBrowseFolderDlg dlg;
  dlg.HelpContext = DWORD(-1);
  bool initialized = false;
  std::vector<std::wstring> buttons;
  // The callback runs inside Execute, once the browser's window exists, so this test can close the
  // dialog without a second thread.
  dlg.OnInitialized = [&](ui::TBrowseFolderDlg& d) {
    initialized = true;
    for (HWND c = GetWindow(d.Window(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (ui::TSizeableForm::IsPushButton(c)) buttons.push_back(Text(c));
    // Posted, not sent, so that the browser finishes its initialization before it handles the
    // cancel.
    PostMessageW(d.Window(), WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_FALSE(dlg.Execute());
  ASSERT_TRUE(initialized) << "the browser opened";
  // With no buttons collected, the loop below would pass without checking anything.
  EXPECT_FALSE(buttons.empty()) << "its own buttons";
  for (const std::wstring& b : buttons) EXPECT_EQ(b.find(L"Справка"), std::wstring::npos) << U8(b);
}

TEST(BrowseFolder, ADriveRootKeepsItsSeparatorOtherFoldersLoseIt) {
  // A bare "C:" means the current folder of that drive, not its root, so the root keeps its
  // separator and gains one where it is absent. A network share loses the trailing one like an
  // ordinary folder.
  EXPECT_EQ(ui::NormalizeFolderName(L"C:\\"), L"C:\\");
  EXPECT_EQ(ui::NormalizeFolderName(L"C:"), L"C:\\");
  EXPECT_EQ(ui::NormalizeFolderName(L"C:\\Tamok\\"), L"C:\\Tamok");
  EXPECT_EQ(ui::NormalizeFolderName(L"C:\\Tamok"), L"C:\\Tamok");
  EXPECT_EQ(ui::NormalizeFolderName(L"\\\\server\\share\\"), L"\\\\server\\share");
}

}  // namespace
