// The table editors against the fake register's tables, driven by window messages: the list,
// the two editors writing and reading cells, saving and loading table files, initialising,
// and ShowTablesDlg of the driver object.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/ui/MemoryTables.h"
#include "tests/ui/UiFixtures.h"
#include "ui/ListViewUtil.h"
#include "ui/TableGrid.h"
#include "ui/fmuSelTbl.h"
#include "ui/fmuProgress.h"
#include "ui/fmuTable.h"
#include "ui/fmuTables.h"
#include "ui/fmuVTable.h"

using namespace uitest;
using tlb::ITamok48;
namespace tb = ui::fmTables;
namespace gr = ui::fmTable;
namespace st = ui::fmSelTbl;

namespace {

constexpr DWORD kRunMs = 60000;  // a run over the register: the whole of table 2 is 60 exchanges

std::wstring StatusPanel(HWND form, int panel) {
  HWND bar = GetDlgItem(form, gr::StatusBar);
  wchar_t text[256] = {};
  DWORD_PTR r = 0;
  if ((SendMessageTimeoutW(bar, SB_GETTEXTLENGTHW, WPARAM(panel), 0, SMTO_NORMAL, 5000, &r) == 0) ||
      LOWORD(r) >= 256)
    return L"?";
  SendMessageTimeoutW(bar, SB_GETTEXTW, WPARAM(panel), reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000, &r);
  return text;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Cp1251(const std::wstring& text) { return ui::Narrow(text); }

// For a script that did not find what it waited for: the windows that hold the test thread (a
// question of the manager, a dialog) are answered or cancelled, so that the test fails instead
// of hanging.
BOOL CALLBACK CancelWindow(HWND w, LPARAM) {
  if (IsWindowVisible(w)) PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
  return TRUE;
}

void Unblock(DWORD ui) {
  for (int i = 0; i < 50; ++i) {
    if (HWND box = WaitForMessageBox(ui, L"Тамок", 100))
      Answer(box, MessageBoxText(box).find(L"Прервать") != std::wstring::npos ? IDYES : IDNO);
    EnumThreadWindows(ui, CancelWindow, 0);
  }
}

class TablesDialog : public testing::Test {
 protected:
  void SetUp() override {
    reg_ = std::make_unique<TFakeRegister>();
    if (!reg_->Present()) GTEST_SKIP() << "no fake register";
    ClearDriverSettings();
    driver_ = NewDriver();
    ASSERT_TRUE(driver_);
    D().Set(&ITamok48::put_ComNumber, reg_->Port());
    // Long frames (string fields) take about 100 ms at the default speed.
    D().Set(&ITamok48::put_Timeout, 500);
    // The register's tables as they come from the factory, whatever a test before wrote.
    ASSERT_EQ(D().Call(&ITamok48::InitTable), 0) << U8(D().ResultText());
    tableDriver_ = std::make_unique<ui::TInterfaceTableDriver>(D());
    manager_ = std::make_unique<TTableManager>(*tableDriver_, &windows_);
    ASSERT_TRUE(manager_->ReadTableStructures());
    form_ = std::make_unique<ui::TfmTables>(*manager_);
    ASSERT_TRUE(form_->CreateModeless(nullptr));
    reg_->Control("reset");
    folder_ = std::filesystem::temp_directory_path() / ("tamok-tables-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    form_.reset();
    manager_.reset();
    if (driver_) D().Call(&ITamok48::Disconnect);
    driver_.Reset();
    Pump();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    ClearDriverSettings();
  }
  ui::TDriver D() const { return ui::TDriver(driver_.Get()); }
  HWND Button(int id) const { return form_->Item(id); }
  // The table writes the register executed since the last reset.
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    for (const std::string& r : reg_->Requests())
      if (r.rfind("1E ", 0) == 0) writes.push_back(r);
    return writes;
  }
  // Types text into the grid's edit box and presses the key that writes it, with the register
  // refusing the write; the error shown (answered), once the edit box has given the text up.
  std::wstring RefusedWrite(DWORD ui, HWND editor, const std::wstring& text, UINT key) {
    reg_->Control("error 1E 33");
    SetText(editor, text);
    PostKey(editor, key);
    std::wstring shown;
    if (HWND box = WaitForMessageBox(ui)) {
      shown = MessageBoxText(box);
      Answer(box, IDOK);
    }
    WaitUntil([&] { return Text(editor) != text; });
    return shown;
  }
  // What the register holds in a cell.
  std::wstring RegisterValue(int table, int row, int field) {
    D().Set(&ITamok48::put_TableNumber, table);
    D().Set(&ITamok48::put_RowNumber, row);
    D().Set(&ITamok48::put_FieldNumber, field);
    EXPECT_EQ(D().Call(&ITamok48::ReadTable), 0);
    return D().Get(&ITamok48::get_ValueOfFieldString);
  }

  std::unique_ptr<TFakeRegister> reg_;
  ui::TComPtr<ITamok48> driver_;
  std::unique_ptr<ui::TInterfaceTableDriver> tableDriver_;
  ui::TTableManagerWindows windows_;
  std::unique_ptr<TTableManager> manager_;
  std::unique_ptr<ui::TfmTables> form_;
  std::filesystem::path folder_;
};

TEST_F(TablesDialog, ListsTheRegistersTablesWithTheirSize) {
  HWND list = form_->Item(tb::ListView);
  ASSERT_EQ(ListViewCount(list), 2) << "the fake register's tables end at table 3";
  EXPECT_EQ(ListViewRow(list, 0), (std::vector<std::wstring>{L"1", L"Тип и режим кассы", L"1", L"7"}));
  EXPECT_EQ(ListViewRow(list, 1),
            (std::vector<std::wstring>{L"2", L"Пароли кассиров и администраторов", L"30", L"2"}));
  EXPECT_EQ(ui::SelectedListRow(list), 0);
  EXPECT_EQ(Text(form_->Handle()), L"Таблицы");
}

TEST_F(TablesDialog, OneRowTableWritesOnEnterAndARefusedWriteShowsTheRegistersValue) {
  struct {
    std::vector<std::wstring> firstRow;
    std::wstring status[3], editorAtStart, refusal, editorAfterRefusal, cellAfterRefusal;
    std::vector<std::string> writesAfterEnter;
  } seen;
  TModalDriver script([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"Тип и режим кассы", kRunMs);
    if (!w) return Unblock(ui);
    HWND grid = GetDlgItem(w, gr::Grid);
    HWND editor = Child(w, gr::Editor);
    seen.firstRow = ListViewRow(grid, 0);
    seen.editorAtStart = Text(editor);
    for (int i = 0; i < 3; ++i) seen.status[i] = StatusPanel(w, i);
    // Enter writes the cell.
    SetText(editor, L"2");
    PostKey(editor, VK_RETURN);
    WaitUntil([&] { return !Writes().empty(); });
    seen.writesAfterEnter = Writes();
    seen.refusal = RefusedWrite(ui, editor, L"9", VK_RETURN);
    seen.editorAfterRefusal = Text(editor);
    seen.cellAfterRefusal = ListViewRow(grid, 0).at(2);
    PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
  });
  Click(Button(tb::btnOpen));
  ASSERT_TRUE(script.Join(kRunMs));
  EXPECT_EQ(seen.firstRow, (std::vector<std::wstring>{L"1", L"Номер кассы в магазине", L"1"}));
  EXPECT_EQ(seen.editorAtStart, L"1");
  EXPECT_EQ(seen.status[0], L"Тип: число");
  EXPECT_EQ(seen.status[1], L"Диапазон: 1..99");
  EXPECT_EQ(seen.status[2], L"Размер, байт: 1");
  // Code 1Eh, password 30, table 1, row 1, field 1, the value.
  EXPECT_EQ(seen.writesAfterEnter, std::vector<std::string>{"1E 1E 00 00 00 01 01 00 01 02"});
  EXPECT_FALSE(seen.refusal.empty());
  EXPECT_EQ(seen.editorAfterRefusal, L"2") << "the register's value, not the refused text";
  EXPECT_EQ(seen.cellAfterRefusal, L"2");
  EXPECT_EQ(RegisterValue(1, 1, 1), L"2");
  EXPECT_TRUE(Enabled(Button(tb::btnOpen))) << "the buttons are back";
}

TEST_F(TablesDialog, GridWritesACellThatTheSelectionLeavesChanged) {
  struct {
    std::wstring header, status[3], editorOnRow3, refusal, afterRefusal, cellRow2;
    std::vector<std::string> writes;
  } seen;
  TModalDriver script([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"Пароли кассиров и администраторов", kRunMs);
    if (!w) return Unblock(ui);
    HWND grid = GetDlgItem(w, gr::Grid);
    HWND editor = Child(w, gr::Editor);
    seen.header = ListViewRow(grid, 1).at(0);
    PostKey(editor, VK_DOWN);  // row 2, field 1
    WaitUntil([&] { return StatusPanel(w, 0) == L"Тип: число"; });
    SendMessageTimeoutW(editor, EM_SETSEL, 1000, 1000, SMTO_NORMAL, 5000, nullptr);
    PostKey(editor, VK_RIGHT);  // the caret at the end: field 2
    WaitUntil([&] { return Text(editor) == L"Кассир 2"; });
    for (int i = 0; i < 3; ++i) seen.status[i] = StatusPanel(w, i);
    SetText(editor, L"Петров");
    PostKey(editor, VK_DOWN);  // leaves the changed cell: written
    WaitUntil([&] { return Text(editor) == L"Кассир 3"; });
    seen.writes = Writes();
    seen.editorOnRow3 = Text(editor);
    seen.cellRow2 = ListViewRow(grid, 1).at(2);
    seen.refusal = RefusedWrite(ui, editor, L"Сидоров", VK_UP);
    seen.afterRefusal = Text(editor);
    PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
  });
  ui::SelectListRow(form_->Item(tb::ListView), 1);
  Click(Button(tb::btnOpen));
  ASSERT_TRUE(script.Join(kRunMs));
  EXPECT_EQ(seen.header, L"2") << "the fixed column holds the row numbers";
  EXPECT_EQ(seen.status[0], L"Тип: строка");
  EXPECT_EQ(seen.status[1], L"");
  EXPECT_EQ(seen.status[2], L"Максимальная длина: 21");
  ASSERT_EQ(seen.writes.size(), 1u) << "only the changed cell";
  EXPECT_EQ(seen.writes[0].rfind("1E 1E 00 00 00 02 02 00 02 ", 0), 0u) << seen.writes[0];
  EXPECT_EQ(seen.cellRow2, L"Петров");
  EXPECT_EQ(seen.editorOnRow3, L"Кассир 3");
  EXPECT_FALSE(seen.refusal.empty());
  EXPECT_EQ(seen.afterRefusal, L"Кассир 3") << "the selection stays and shows the register's value";
  EXPECT_EQ(RegisterValue(2, 2, 2), L"Петров");
  EXPECT_EQ(RegisterValue(2, 3, 2), L"Кассир 3");
}

// ---- files ----------------------------------------------------------------------------------

struct TFormatCase {
  const char* name;
  int filterIndex;  // of the file dialog: 1 comma-separated, 2 INI-style
  const char* original;  // table 1, row 1, field 1 as saved
  const char* changed;
};

class TableFiles : public TablesDialog, public testing::WithParamInterface<TFormatCase> {};

TEST_P(TableFiles, SavedTablesLoadBackIntoTheRegister) {
  const TFormatCase& c = GetParam();
  const std::filesystem::path file = folder_ / c.name;
  int prompts = 0;
  form_->PromptFile = [&](HWND, bool, std::wstring& name, int& index) {
    ++prompts;
    EXPECT_EQ(name, L"Таблицы");
    name = file.wstring();
    index = c.filterIndex;
    return true;
  };
  // Save: table 1 only.
  TModalDriver choose([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"Выбор таблиц", kRunMs);
    if (!w) return Unblock(ui);
    HWND list = GetDlgItem(w, st::ListView);
    Click(GetDlgItem(w, st::btnClearAll));
    ui::SetListCheck(list, 0, true);
    PostClick(GetDlgItem(w, st::btnOK));
  });
  Click(Button(tb::btnSave));
  ASSERT_TRUE(choose.Join(kRunMs));
  EXPECT_EQ(prompts, 1);
  std::string bytes = ReadFile(file);
  ASSERT_FALSE(bytes.empty()) << "the file was written";
  EXPECT_EQ(bytes.find(Cp1251(L"Пароли")), std::string::npos) << "table 2 was not chosen";
  const size_t at = bytes.find(c.original);
  ASSERT_NE(at, std::string::npos) << bytes;
  bytes.replace(at, std::strlen(c.original), c.changed);
  WriteFile(file, bytes);

  // Load: the tables in the file come checked; OK writes them.
  bool firstChecked = false, secondChecked = true;
  TModalDriver confirm([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"Выбор таблиц", kRunMs);
    if (!w) return Unblock(ui);
    HWND list = GetDlgItem(w, st::ListView);
    firstChecked = ui::ListCheck(list, 0);
    secondChecked = ui::ListCheck(list, 1);
    PostClick(GetDlgItem(w, st::btnOK));
  });
  reg_->Control("reset");
  Click(Button(tb::btnLoad));
  ASSERT_TRUE(confirm.Join(kRunMs));
  EXPECT_TRUE(firstChecked);
  EXPECT_FALSE(secondChecked);
  const std::vector<std::string> writes = Writes();
  EXPECT_EQ(writes.size(), 7u) << "every field of table 1";
  for (const std::string& w : writes) EXPECT_EQ(w.rfind("1E 1E 00 00 00 01 01 00 ", 0), 0u) << w;
  EXPECT_EQ(RegisterValue(1, 1, 1), L"5");
}

INSTANTIATE_TEST_SUITE_P(Formats, TableFiles,
                         testing::Values(TFormatCase{"tables.csv", 1, ",\"1\"\r\n", ",\"5\"\r\n"},
                                         TFormatCase{"tables.txt", 2, "0001.0001=1\r\n", "0001.0001=5\r\n"}),
                         [](const auto& info) { return std::string(info.param.filterIndex == 1 ? "Csv" : "Ini"); });

struct TWindows {
  std::vector<std::pair<HWND, std::wstring>> list;
};
BOOL CALLBACK CollectThreadWindow(HWND w, LPARAM p) {
  if (IsWindowVisible(w)) reinterpret_cast<TWindows*>(p)->list.push_back({w, Text(w)});
  return TRUE;
}

TEST_F(TablesDialog, TheSaveDialogProposesTheFileAndItsFilters) {
  std::wstring proposed;
  std::vector<std::wstring> filters;
  const std::filesystem::path file = folder_ / "saved";
  TModalDriver script([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"Выбор таблиц");
    if (!w) return Unblock(ui);
    Click(GetDlgItem(w, st::btnClearAll));
    ui::SetListCheck(GetDlgItem(w, st::ListView), 0, true);
    PostClick(GetDlgItem(w, st::btnOK));
    HWND dialog = nullptr;
    WaitUntil([&] {
      TWindows all;
      EnumThreadWindows(ui, CollectThreadWindow, LPARAM(&all));
      for (auto& [h, text] : all.list)
        if (h != form_->Handle() && text != L"Выбор таблиц" && GetDlgItem(h, 0x47C)) dialog = h;
      return dialog != nullptr;
    });
    if (!dialog) return Unblock(ui);
    HWND name = GetDlgItem(dialog, 0x47C);
    proposed = Text(name);
    filters = ComboItems(GetDlgItem(dialog, 0x470));
    SetText(name, file.wstring());
    PostClick(GetDlgItem(dialog, IDOK));
  });
  Click(Button(tb::btnSave));
  ASSERT_TRUE(script.Join(kRunMs));
  EXPECT_EQ(proposed, L"Таблицы");
  EXPECT_EQ(filters, (std::vector<std::wstring>{L"Файлы таблиц (*.csv)", L"Файлы таблиц (*.txt)"}));
  std::filesystem::path written = file;
  written += ".csv";
  EXPECT_TRUE(std::filesystem::exists(written)) << "the first filter's format and extension";
  EXPECT_NE(ReadFile(written).find(Cp1251(L"// Таблица 1, Тип и режим кассы")), std::string::npos);
}

TEST_F(TablesDialog, NothingChosenOrCancelWritesNothing) {
  int prompts = 0;
  const std::filesystem::path file = folder_ / "one.csv";
  form_->PromptFile = [&](HWND, bool, std::wstring& name, int& index) {
    ++prompts;
    name = file.wstring();
    index = 1;
    return true;
  };
  // Saving with every table unchecked asks for no file.
  TModalDriver none([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"Выбор таблиц");
    if (!w) return Unblock(ui);
    Click(GetDlgItem(w, st::btnClearAll));
    PostClick(GetDlgItem(w, st::btnOK));
  });
  Click(Button(tb::btnSave));
  ASSERT_TRUE(none.Join());
  EXPECT_EQ(prompts, 0);

  // A file for table 1; its load cancelled in the selection dialog.
  WriteFile(file, Cp1251(L"1,1,1,1,0,1,99,Номер кассы в магазине,\"9\"\r\n"));
  TModalDriver cancel([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"Выбор таблиц");
    if (!w) return Unblock(ui);
    PostClick(GetDlgItem(w, st::btnCancel));
  });
  Click(Button(tb::btnLoad));
  ASSERT_TRUE(cancel.Join());
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(Writes(), std::vector<std::string>{}) << "nothing reached the register";
  // The model keeps what the file said.
  EXPECT_TRUE(manager_->Tables().FindByNumber(1)->Selected);
  EXPECT_FALSE(manager_->Tables().FindByNumber(2)->Selected);
  EXPECT_EQ(manager_->Tables().FindByNumber(1)->Fields.Items(0).Value, "9");
  EXPECT_EQ(RegisterValue(1, 1, 1), L"1");
}

TEST_F(TablesDialog, InitialiseAsksFirstWithNoAsTheDefault) {
  bool noIsDefault = false;
  std::wstring question;
  TModalDriver no([&](DWORD ui) {
    if (HWND box = WaitForMessageBox(ui)) {
      question = MessageBoxText(box);
      noIsDefault = (GetWindowLongPtrW(GetDlgItem(box, IDNO), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
      Answer(box, IDNO);
    }
  });
  Click(Button(tb::btnInit));
  ASSERT_TRUE(no.Join());
  EXPECT_FALSE(question.empty());
  EXPECT_TRUE(noIsDefault);
  EXPECT_FALSE(reg_->Executed("24")) << "No initialises nothing";

  TModalDriver yes([&](DWORD ui) {
    if (HWND box = WaitForMessageBox(ui)) Answer(box, IDYES);
  });
  Click(Button(tb::btnInit));
  ASSERT_TRUE(yes.Join());
  EXPECT_TRUE(reg_->Executed("24"));
}

TEST_F(TablesDialog, ShowTablesDlgOfTheDriverOpensTheListAndGivesZero) {
  form_.reset();  // the only "Таблицы" is the one the driver opens
  int rows = -1;
  TModalDriver closer([&](DWORD ui) {
    HWND w = WaitForThreadWindow(ui, L"Таблицы", kRunMs);
    if (!w) return Unblock(ui);
    rows = ListViewCount(GetDlgItem(w, tb::ListView));
    PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(D().Call(&ITamok48::ShowTablesDlg), 0);
  ASSERT_TRUE(closer.Join());
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(D().ResultCode(), 0);
}

// Stopping a read opens no editor, whichever way the progress window is told: its "Отмена",
// Esc, Alt+F4 (SC_CLOSE) and WM_CLOSE all act as the cancel (the question comes and the window
// stays for its run). A close of the busy tables dialog meanwhile does nothing.
// A window that is gone cannot own the editors: ShowTablesDlg says so, before it reads a
// single table, instead of reading them all and giving 0 for a dialog that never showed.
TEST_F(TablesDialog, ShowTablesDlgWithAWindowThatIsGoneFailsBeforeReading) {
  form_.reset();
  const ui::TFormDef layout{L"Окно программы", 100, 50};
  HWND gone = nullptr;
  {
    ui::TSizeableForm program(layout);
    gone = program.CreateModeless(nullptr, false);
  }
  ASSERT_TRUE(gone);
  ASSERT_FALSE(IsWindow(gone));
  D().Set(&ITamok48::put_ParentWnd, int32_t(reinterpret_cast<INT_PTR>(gone)));
  // Should the dialog show after all, it is closed, so that the test fails instead of hanging.
  TModalDriver closer([&](DWORD ui) {
    if (HWND w = WaitForThreadWindow(ui, L"Таблицы", 3000)) PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(D().Call(&ITamok48::ShowTablesDlg), -9);
  closer.Join(kRunMs);
  EXPECT_EQ(D().ResultCodeDescription(), L"Неверное значение свойства ParentWnd.");
  EXPECT_EQ(reg_->Requests(), std::vector<std::string>{}) << "no table was read";
}

TEST_F(TablesDialog, StoppingTheReadOpensNoEditor) {
  struct TCase {
    const char* name;
    int child;  // the message goes to this control of the progress window (0: to the window)
    UINT message;
    WPARAM wParam;
  } cases[] = {
      {"Отмена", ui::fmProgress::btnBreak, BM_CLICK, 0},
      {"Esc", 0, WM_COMMAND, IDCANCEL},
      {"Alt+F4", 0, WM_SYSCOMMAND, SC_CLOSE},
      {"WM_CLOSE", 0, WM_CLOSE, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    reg_->Control("reset");
    reg_->Control("slow 30 1000");
    std::wstring question;
    bool progressStayed = false, editorSeen = true;
    TModalDriver script([&](DWORD ui) {
      HWND progress = WaitForThreadWindow(ui, L"Прогресс операции", kRunMs);
      if (!progress) return Unblock(ui);
      PostMessageW(form_->Handle(), WM_CLOSE, 0, 0);  // the busy dialog: nothing
      PostMessageW(c.child ? GetDlgItem(progress, c.child) : progress, c.message, c.wParam, 0);
      HWND box = WaitForMessageBox(ui);
      if (!box) return Unblock(ui);
      question = MessageBoxText(box);
      progressStayed = IsWindow(progress);
      Answer(box, IDYES);
      editorSeen = WaitForThreadWindow(ui, L"Пароли кассиров и администраторов", 1000) != nullptr;
      if (editorSeen) Unblock(ui);
    });
    ui::SelectListRow(form_->Item(tb::ListView), 1);
    Click(Button(tb::btnOpen));
    ASSERT_TRUE(script.Join(kRunMs));
    reg_->Control("slow 0 0");
    EXPECT_EQ(question, L"Прервать выполнение ?");
    EXPECT_TRUE(progressStayed) << "the progress window went while its run still needed it";
    EXPECT_FALSE(editorSeen);
    ASSERT_TRUE(IsWindow(form_->Handle())) << "the tables dialog was closed underneath its run";
    EXPECT_TRUE(Enabled(Button(tb::btnOpen)));
    EXPECT_TRUE(IsWindowEnabled(form_->Handle())) << "the progress window gave the form back";
  }
}

// ---- the grid over tables held here (no register) -------------------------------------------

// Picks the item at position (from 0) of the popup menu that the UI thread shows, by its keys.
void PickMenuItem(DWORD ui, int position) {
  HWND menu = WaitForThreadWindow(ui, L"", kWaitMs, L"#32768");
  if (!menu) return;
  for (int i = 0; i <= position; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}

enum TMenuItem { kWriteField, kReadField };

class TableGrid : public testing::Test {
 protected:
  // Table 2: five rows of a number and a text; table 1: one row of four numbers. The register
  // holds other values than the model, so that a read shows where it went.
  void SetUp() override {
    TPrinterTable& many = manager_.Tables().Add({"Пароли кассиров и администраторов", 2, 5, 2});
    for (int32_t f = 1; f <= 2; ++f)
      for (int32_t r = 1; r <= 5; ++r) {
        ::TField& item =
            many.Fields.Add({2, r, f, f == 1 ? "Пароль" : "Имя", f == 1 ? 4 : 21, f - 1, 0, 99999999});
        item.Value = (f == 1 ? "" : "Кассир ") + std::to_string(r);
        register_.Cells[{2, r, f}] = "в ФР " + std::to_string(r) + "." + std::to_string(f);
      }
    TPrinterTable& one = manager_.Tables().Add({"Тип и режим кассы", 1, 1, 4});
    for (int32_t f = 1; f <= 4; ++f) {
      ::TField& item = one.Fields.Add({1, 1, f, "Поле " + std::to_string(f), 1, 0, 0, 99});
      item.Value = std::to_string(f);
      register_.Cells[{1, 1, f}] = "в ФР 1." + std::to_string(f);
    }
  }
  // The middle of a cell of the grid, in its client coordinates.
  static LPARAM CellPoint(HWND grid, int col, int row) {
    RECT cell{};
    cell.top = col;
    cell.left = LVIR_BOUNDS;
    SendMessageW(grid, LVM_GETSUBITEMRECT, WPARAM(row - 1), reinterpret_cast<LPARAM>(&cell));
    if (col == 0) cell.right = cell.left + int(SendMessageW(grid, LVM_GETCOLUMNWIDTH, 0, 0));
    return MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  }
  // A press of a mouse button on a cell as the system delivers it: the release is queued by the
  // time the press is handled (a list view may wait for it), and comes next.
  static void Press(HWND grid, UINT down, UINT up, int col, int row) {
    PostMessageW(grid, up, 0, CellPoint(grid, col, row));
    SendMessageW(grid, down, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, CellPoint(grid, col, row));
    Pump();
  }
  static void RightClick(HWND grid, int col, int row, TMenuItem item) {
    TModalDriver pick([&](DWORD ui) { PickMenuItem(ui, item); });
    Press(grid, WM_RBUTTONDOWN, WM_RBUTTONUP, col, row);
    pick.Join();
  }
  // The popup menu from the keyboard, on the current cell.
  static void MenuKey(HWND editor, TMenuItem item) {
    TModalDriver pick([&](DWORD ui) { PickMenuItem(ui, item); });
    SendMessageW(editor, WM_CONTEXTMENU, WPARAM(editor), LPARAM(-1));
    pick.Join();
  }

  TMemoryTables register_;
  TTableManager manager_{register_};
};

// A right click, or a click on a fixed cell, makes that cell (or that row's cell in the current
// column) the current one with the highlight on its row: the popup menu's "Прочитать поле" and
// "Записать поле" act on the cell shown.
TEST_F(TableGrid, TheCellThePopupMenuActsOnIsTheOneShown) {
  ui::TfmTable form(manager_, *manager_.Tables().FindByNumber(2));
  ASSERT_TRUE(form.CreateModeless(nullptr));
  HWND grid = form.Item(gr::Grid);
  ASSERT_EQ(form.Col(), 1);
  ASSERT_EQ(form.Row(), 1);

  RightClick(grid, 2, 3, kReadField);
  EXPECT_EQ(register_.Calls, std::vector<std::string>{"read 2.3.2"});
  EXPECT_EQ(form.Col(), 2);
  EXPECT_EQ(form.Row(), 3);
  EXPECT_EQ(ui::SelectedListRow(grid), 2) << "the highlight is on the current cell's row";
  EXPECT_EQ(Text(form.Editor()), L"в ФР 3.2");
  EXPECT_EQ(form.CellText(2, 3), L"в ФР 3.2");

  // The fixed column: its row, in the current column.
  Press(grid, WM_LBUTTONDOWN, WM_LBUTTONUP, 0, 5);
  EXPECT_EQ(form.Col(), 2);
  EXPECT_EQ(form.Row(), 5);
  EXPECT_EQ(ui::SelectedListRow(grid), 4);
  SetText(form.Editor(), L"Петров");
  MenuKey(form.Editor(), kWriteField);
  EXPECT_EQ(register_.Calls, (std::vector<std::string>{"read 2.3.2", "write 2.5.2=" + Cp1251(L"Петров")}));
  EXPECT_EQ(form.CellText(2, 5), L"Петров");

  // A right click on a fixed cell: that row, in the current column.
  RightClick(grid, 0, 1, kReadField);
  EXPECT_EQ(register_.Calls.back(), "read 2.1.2");
  EXPECT_EQ(form.Row(), 1);
  EXPECT_EQ(ui::SelectedListRow(grid), 0);
}

// In the one-row editor the field's number and name are fixed: a click on them makes that
// field's value current.
TEST_F(TableGrid, TheOneRowEditorTakesTheFieldOfAClickedName) {
  ui::TfmVTable form(manager_, *manager_.Tables().FindByNumber(1));
  ASSERT_TRUE(form.CreateModeless(nullptr));
  HWND grid = form.Item(gr::Grid);
  ASSERT_EQ(form.Row(), 1);
  for (const int fixed : {0, 1}) {
    const int field = 3 + fixed;
    RightClick(grid, fixed, field, kReadField);
    EXPECT_EQ(register_.Calls.back(), "read 1.1." + std::to_string(field)) << fixed;
    EXPECT_EQ(form.Col(), 2);
    EXPECT_EQ(form.Row(), field);
    EXPECT_EQ(ui::SelectedListRow(grid), field - 1);
    EXPECT_EQ(Text(form.Editor()), L"в ФР 1." + std::to_wstring(field));
  }
}

}  // namespace
