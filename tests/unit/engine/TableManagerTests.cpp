// The table manager over the engine and the fake register (frames on an in-process line), with
// a scripted user: discovery up to "Таблица не определена", column-by-column reading, writing
// past read-only fields, the questions on errors and on cancel, single fields, and whole
// tables through both file formats. A small double covers what no register would do.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "engine/TableManager.h"
#include "fakes/FakePorts.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterLink.h"
#include "fakes/FakeRegisterService.h"
#include "fakes/TempFolder.h"
#include "link/DriverError.h"
#include "link/PrinterDriver.h"
#include "link/PrinterProtocol.h"
#include "unit/engine/FakeLineDriver.h"

namespace tamok_test {
namespace {

using fakereg::DeviceTable;
using fakereg::FakeRegister;
using fakereg::FakeRegisterLink;
using fakereg::Service;

using FakeRegisterDriver = FakeLineDriver;

// The user: answers come from a queue (a question without an answer fails the test), the
// cancel button is pressed at a chosen progress step.
class ScriptedUser : public TTableManagerUI {
 public:
  struct Question {
    std::string Caption, Text;
    TOwner Owner;
  };

  std::deque<bool> Answers;
  std::vector<Question> Asked;
  std::vector<std::string> Events;  // "start <caption> <max> <wnd>", "hide"
  int Steps = 0;
  int CancelAtStep = 0;  // 0: never
  bool Cancel = false;

  void StartProgress(const std::string& caption, int32_t maximum, int32_t parentWnd) override {
    Cancel = false;
    Events.push_back("start " + caption + " " + std::to_string(maximum) + " " +
                     std::to_string(parentWnd));
  }
  void StepProgress() override {
    if (++Steps == CancelAtStep) Cancel = true;
  }
  void HideProgress() override { Events.push_back("hide"); }
  bool CancelRequested() override { return Cancel; }
  void ClearCancel() override { Cancel = false; }
  bool AskYesNo(const std::string& caption, const std::string& text, TOwner owner) override {
    Asked.push_back({caption, text, owner});
    if (Answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << text;
      return false;
    }
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
};

class TableManagerOnFakeRegister : public ::testing::Test {
 protected:
  TableManagerOnFakeRegister() : line(reg), driver(engine), manager(driver, &user) {
    engine.SetDriverFactory([this](TFiscalPrinter&, int32_t) {
      return std::make_unique<FakeRegisterDriver>(line);
    });
    // Table 1: three rows of a text and a read-only number. Table 2 is the register's password
    // table (field 1 is its operators' passwords), one row here.
    auto& tables = Service(reg).Tables;
    tables.clear();
    DeviceTable text = DeviceTable::Make(
        "ТЕКСТ В ЧЕКЕ", 3, {{"СТРОКА", true, 20}, {"ШРИФТ", false, 1, 1, 7, false}});
    for (uint16_t r = 1; r <= 3; ++r) {
      text.SetText(r, 1, "Строка " + std::to_string(r));
      text.SetNumber(r, 2, r);
    }
    DeviceTable passwords = DeviceTable::Make(
        "ПАРОЛИ", 1, {{"ПАРОЛЬ", false, 4, 0, 99999999}, {"ОБНУЛЕНИЕ", false, 1, 0, 1}});
    tables[1] = text;
    tables[2] = passwords;
    manager.ParentWnd = 0x1234;
  }

  // (table, row, field) of every 1Fh or 1Eh the register executed, in order.
  std::vector<std::vector<int>> Cells(uint8_t code) {
    std::vector<std::vector<int>> cells;
    for (const std::string& r : reg.Requests())
      if (uint8_t(r[0]) == code)
        cells.push_back({uint8_t(r[5]), uint8_t(r[6]) | (uint8_t(r[7]) << 8), uint8_t(r[8])});
    return cells;
  }

  FakeRegister reg;
  FakeRegisterLink line;
  TFiscalPrinter engine;
  TEngineTableDriver driver;
  ScriptedUser user;
  TTableManager manager;
};

TEST_F(TableManagerOnFakeRegister, DiscoveryEndsWhereTheRegisterHasNoMoreTables) {
  ASSERT_TRUE(manager.ReadTableStructures());
  const TPrinterTables& t = manager.Tables();
  ASSERT_EQ(t.Count(), 2);
  EXPECT_EQ(t.Items(0).Data.Name, "Текст в чеке");
  EXPECT_EQ(t.Items(0).Data.Number, 1);
  EXPECT_EQ(t.Items(0).Data.RowCount, 3);
  EXPECT_EQ(t.Items(0).Data.FieldCount, 2);
  EXPECT_EQ(t.Items(1).Data.Name, "Пароли");
  EXPECT_EQ(t.Items(1).Data.Number, 2);
  EXPECT_EQ(t.Items(1).Data.RowCount, 1);
  EXPECT_TRUE(user.Asked.empty());
  EXPECT_TRUE(user.Events.empty());

  // A register without tables gives an empty list, and that is a finished run too.
  Service(reg).Tables.clear();
  EXPECT_TRUE(manager.ReadTableStructures());
  EXPECT_EQ(manager.Tables().Count(), 0);
}

TEST_F(TableManagerOnFakeRegister, DiscoveryAsksOnOtherErrors) {
  reg.ForceError(0x2D, 0x33, 2);
  user.Answers = {true, false};
  EXPECT_FALSE(manager.ReadTableStructures());
  ASSERT_EQ(user.Asked.size(), 2u);
  EXPECT_EQ(user.Asked[0].Caption, "Тамок");
  EXPECT_EQ(user.Asked[0].Owner, TTableManagerUI::TOwner::ActiveWindow);
  EXPECT_EQ(user.Asked[0].Text,
            "Ошибка: (51) " + engine.ResultCodeDescription + "\r\nПродолжить выполнение ?");
  EXPECT_EQ(manager.Tables().Count(), 0);

  reg.ForceError(0x2D, 0x33, 1);
  user.Answers = {true};
  EXPECT_TRUE(manager.ReadTableStructures());
  EXPECT_EQ(manager.Tables().Count(), 2);
}

TEST_F(TableManagerOnFakeRegister, ReadsColumnByColumnUnderProgress) {
  ASSERT_TRUE(manager.ReadTableStructures());
  reg.ClearRequests();
  TPrinterTable& table = manager.Tables().Items(0);
  ASSERT_TRUE(manager.ReadOneTable(table));
  const std::vector<std::vector<int>> order = {{1, 1, 1}, {1, 2, 1}, {1, 3, 1},
                                               {1, 1, 2}, {1, 2, 2}, {1, 3, 2}};
  EXPECT_EQ(Cells(0x1F), order);
  ASSERT_EQ(table.Fields.Count(), 6);
  for (int32_t i = 0; i < 6; ++i) {
    const TField& f = table.Fields.Items(i);
    EXPECT_EQ(std::vector<int>({f.Data.Table, f.Data.Row, f.Data.Field}), order[size_t(i)]);
  }
  const TField& text = table.Fields.Items(1);
  EXPECT_EQ(text.Data.Name, "Строка");
  EXPECT_EQ(text.Data.FieldType, 1);
  EXPECT_EQ(text.Data.Size, 20);
  EXPECT_EQ(text.Value, "Строка 2");
  const TField& font = table.Fields.Items(5);
  EXPECT_EQ(font.Data.Name, "Шрифт");
  EXPECT_EQ(font.Data.FieldType, 0);
  EXPECT_EQ(font.Data.MinValue, 1);
  EXPECT_EQ(font.Data.MaxValue, 7);
  EXPECT_EQ(font.Value, "3");
  EXPECT_EQ(user.Events, (std::vector<std::string>{"start Чтение таблицы 6 4660", "hide"}));
  EXPECT_EQ(user.Steps, 6);
}

TEST_F(TableManagerOnFakeRegister, ReadErrorRepeatsTheCellOnYesAndStopsOnNo) {
  ASSERT_TRUE(manager.ReadTableStructures());
  TPrinterTable& table = manager.Tables().Items(0);
  reg.ClearRequests();
  reg.ForceError(0x1F, 0x33, 1);
  user.Answers = {true};
  ASSERT_TRUE(manager.ReadOneTable(table));
  EXPECT_EQ(Cells(0x1F).front(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Cells(0x1F)[1], (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(table.Fields.Count(), 6);
  EXPECT_EQ(user.Steps, 7);  // the repeated attempt moves the bar too

  // No: the run stops; what was read stays, and the window goes. The register has three
  // rows, so a fourth one is refused.
  reg.ClearRequests();
  user.Events.clear();
  user.Steps = 0;
  table.Data.RowCount = 4;
  user.Answers = {false};
  EXPECT_FALSE(manager.ReadOneTable(table));
  EXPECT_EQ(Cells(0x1F).size(), 4u);
  EXPECT_EQ(table.Fields.Count(), 3);
  EXPECT_EQ(user.Events, (std::vector<std::string>{"start Чтение таблицы 8 4660", "hide"}));
  EXPECT_EQ(user.Steps, 3);
}

TEST_F(TableManagerOnFakeRegister, CancelAsksWhetherToStop) {
  ASSERT_TRUE(manager.ReadTableStructures());
  TPrinterTable& table = manager.Tables().Items(0);
  // No: the request is forgotten and the run goes on.
  user.CancelAtStep = 2;
  user.Answers = {false};
  EXPECT_TRUE(manager.ReadOneTable(table));
  ASSERT_EQ(user.Asked.size(), 1u);
  EXPECT_EQ(user.Asked[0].Caption, "Тамок");
  EXPECT_EQ(user.Asked[0].Text, "Прервать выполнение ?");
  EXPECT_EQ(user.Asked[0].Owner, TTableManagerUI::TOwner::Progress);
  EXPECT_FALSE(user.Cancel);
  EXPECT_EQ(table.Fields.Count(), 6);

  // Yes: the run stops before the next register call.
  reg.ClearRequests();
  user.Steps = 0;
  user.Answers = {true};
  EXPECT_FALSE(manager.ReadOneTable(table));
  EXPECT_EQ(Cells(0x1F).size(), 2u);
  EXPECT_EQ(table.Fields.Count(), 2);
  EXPECT_EQ(user.Events.back(), "hide");
}

TEST_F(TableManagerOnFakeRegister, WritesSelectedTablesPastReadOnlyFields) {
  ASSERT_TRUE(manager.ReadTableStructures());
  ASSERT_TRUE(manager.ReadSelectedTables());
  EXPECT_EQ(user.Events, (std::vector<std::string>{"start Чтение таблиц 8 4660", "hide"}));
  TPrinterTables& t = manager.Tables();
  for (int32_t row = 1; row <= 3; ++row) {
    t.Items(0).Fields.Find(1, row)->Value = "Итог " + std::to_string(row);
    t.Items(0).Fields.Find(2, row)->Value = "5";  // the register keeps this field as it is
  }
  t.Items(1).Fields.Find(1, 1)->Value = "42";
  user.Events.clear();
  user.Steps = 0;
  reg.ClearRequests();
  EXPECT_TRUE(manager.WriteSelectedTables());
  EXPECT_TRUE(user.Asked.empty());
  EXPECT_EQ(user.Events, (std::vector<std::string>{"start Запись таблиц 8 4660", "hide"}));
  EXPECT_EQ(user.Steps, 8);
  EXPECT_EQ(Cells(0x1E).size(), 8u);
  const DeviceTable& text = Service(reg).Tables[1];
  EXPECT_EQ(reg.State.Passwords[1], 42u);
  for (uint16_t row = 1; row <= 3; ++row) {
    EXPECT_EQ(text.Text(row, 1), "Итог " + std::to_string(row));
    EXPECT_EQ(text.Number(row, 2), row);
  }
}

TEST_F(TableManagerOnFakeRegister, WriteErrorRepeatsTheFieldOnYesAndStopsOnNo) {
  ASSERT_TRUE(manager.ReadTableStructures());
  ASSERT_TRUE(manager.ReadSelectedTables());
  TPrinterTables& t = manager.Tables();
  t.Items(0).Fields.Find(1, 1)->Value = "Дошла";
  t.Items(1).Fields.Find(1, 1)->Value = "42";
  t.Items(1).Fields.Find(2, 1)->Value = "5";  // beyond 0..1
  user.Steps = 0;
  user.Answers = {true, false};
  EXPECT_FALSE(manager.WriteSelectedTables());
  ASSERT_EQ(user.Asked.size(), 2u);
  EXPECT_EQ(user.Asked[0].Text, user.Asked[1].Text);
  EXPECT_EQ(user.Steps, 7);  // a failed write moves nothing
  EXPECT_EQ(Service(reg).Tables[1].Text(1, 1), "Дошла");
  EXPECT_EQ(reg.State.Passwords[1], 42u);
  EXPECT_EQ(Service(reg).Tables[2].Number(1, 2), 0);
  EXPECT_EQ(user.Events.back(), "hide");
}

TEST_F(TableManagerOnFakeRegister, NothingSelectedRunsNothing) {
  ASSERT_TRUE(manager.ReadTableStructures());
  for (int32_t i = 0; i < manager.Tables().Count(); ++i) manager.Tables().Items(i).Selected = false;
  reg.ClearRequests();
  EXPECT_TRUE(manager.ReadSelectedTables());
  EXPECT_TRUE(manager.WriteSelectedTables());
  EXPECT_TRUE(reg.Requests().empty());
  EXPECT_TRUE(user.Events.empty());
}

TEST_F(TableManagerOnFakeRegister, SingleFieldsAndInitialisationRaiseTheRegistersError) {
  ASSERT_TRUE(manager.ReadTableStructures());
  TPrinterTable& table = manager.Tables().Items(1);
  ASSERT_TRUE(manager.ReadOneTable(table));
  TField& number = *table.Fields.Find(2, 1);
  EXPECT_EQ(number.Value, "0");

  manager.WriteField(number, "1");
  EXPECT_EQ(number.Value, "1");
  EXPECT_EQ(Service(reg).Tables[2].Number(1, 2), 1);

  try {
    manager.WriteField(number, "5");
    ADD_FAILURE() << "no error";
  } catch (const EDriverError& e) {
    EXPECT_NE(e.Code, 0);
    EXPECT_EQ(e.Code, engine.ResultCode);
    EXPECT_EQ(e.what(), engine.ResultCodeDescription);
  }
  EXPECT_EQ(number.Value, "1");
  EXPECT_EQ(Service(reg).Tables[2].Number(1, 2), 1);

  Service(reg).Tables[2].SetNumber(1, 2, 0);
  manager.ReadField(number);
  EXPECT_EQ(number.Value, "0");
  reg.ForceError(0x1F, 0x33);
  try {
    manager.ReadField(number);
    ADD_FAILURE() << "no error";
  } catch (const EDriverError& e) {
    EXPECT_EQ(e.Code, 0x33);
  }
  EXPECT_EQ(number.Value, "0");

  manager.InitTables();
  EXPECT_EQ(Service(reg).TableInits, 1);
  reg.ForceError(0x24, 0x33);
  EXPECT_THROW(manager.InitTables(), EDriverError);
  EXPECT_TRUE(user.Asked.empty());
}

TEST_F(TableManagerOnFakeRegister, TablesGoToAFileAndBackToTheRegister) {
  EXPECT_EQ(manager.GetFilter(), "Файлы таблиц (*.csv)|*.csv|Файлы таблиц (*.txt)|*.txt|");
  TempFolder dir;
  EXPECT_THROW(manager.SaveToFile(dir / "t.csv", 2), ETableFileError);
  EXPECT_THROW(manager.LoadFromFile(dir / "t.csv", -1), ETableFileError);
  for (int32_t format : {0, 1}) {
    SCOPED_TRACE(format);
    const auto file = dir / (format == 0 ? "t.csv" : "t.txt");
    ASSERT_TRUE(manager.ReadTableStructures());
    ASSERT_TRUE(manager.ReadSelectedTables());
    manager.SaveToFile(file, format);

    DeviceTable& text = Service(reg).Tables[1];
    reg.State.Passwords[1] = 99;
    text.SetText(2, 1, "Чужое");
    // A fresh manager, as a later showing of the tables dialog would have.
    TTableManager later(driver, &user);
    ASSERT_TRUE(later.ReadTableStructures());
    later.Tables().Items(0).Selected = false;
    later.LoadFromFile(file, format);
    EXPECT_TRUE(later.Tables().Items(0).Selected);
    EXPECT_TRUE(later.Tables().Items(1).Selected);
    EXPECT_EQ(later.Tables().Items(0).Fields.Count(), 6);
    ASSERT_TRUE(later.WriteSelectedTables());
    EXPECT_EQ(reg.State.Passwords[1], 1u);
    EXPECT_EQ(text.Text(2, 1), "Строка 2");
    EXPECT_TRUE(user.Asked.empty());
  }
}

TEST_F(TableManagerOnFakeRegister, WithoutAUserTheFirstErrorEndsTheRun) {
  TTableManager silent(driver);
  ASSERT_TRUE(silent.ReadTableStructures());
  reg.ForceError(0x1F, 0x33);
  EXPECT_FALSE(silent.ReadOneTable(silent.Tables().Items(0)));
  EXPECT_TRUE(silent.ReadOneTable(silent.Tables().Items(0)));
  EXPECT_EQ(silent.Tables().Items(0).Fields.Count(), 6);
}

// A driver that has every table number and counts its calls.
class EndlessDriver : public TTableDriver {
 public:
  int32_t Table = 0, Row = 0, Field = 0;
  int StructCalls = 0, ReadCalls = 0;
  int32_t Rows = 1, Fields = 1;

  void SetTableNumber(int32_t v) override { Table = v; }
  void SetRowNumber(int32_t v) override { Row = v; }
  void SetFieldNumber(int32_t v) override { Field = v; }
  void SetValueOfFieldString(const std::string&) override {}
  int32_t GetTableStruct() override {
    ++StructCalls;
    // Past one byte the engine would refuse the number with -9.
    return Table >= 1 && Table <= 255 ? 0 : -9;
  }
  int32_t GetFieldStruct() override { return 0; }
  int32_t ReadTable() override {
    ++ReadCalls;
    return 0;
  }
  int32_t WriteTable() override { return 0; }
  int32_t InitTable() override { return 0; }
  int32_t GetResultCode() override { return 0; }
  std::string GetResultCodeDescription() override { return "Ошибок нет"; }
  std::string GetTableName() override { return "T"; }
  int32_t GetRowNumber() override { return Rows; }
  int32_t GetFieldNumber() override { return Fields; }
  std::string GetFieldName() override { return "F"; }
  bool GetFieldType() override { return false; }
  int32_t GetFieldSize() override { return 1; }
  int32_t GetMINValueOfField() override { return 0; }
  int32_t GetMAXValueOfField() override { return 9; }
  std::string GetValueOfFieldString() override { return "1"; }
};

TEST(TableManager, DiscoveryStopsAtTheLastOneByteTableNumber) {
  EndlessDriver d;
  ScriptedUser user;  // any question would fail the test
  TTableManager manager(d, &user);
  EXPECT_TRUE(manager.ReadTableStructures());
  EXPECT_EQ(manager.Tables().Count(), 255);
  EXPECT_EQ(d.StructCalls, 255);
}

TEST(TableManager, EmptyTablesReadNothing) {
  EndlessDriver d;
  ScriptedUser user;
  TTableManager manager(d, &user);
  for (auto [rows, fields] : {std::pair{0, 3}, std::pair{3, 0}}) {
    TPrinterTableRec rec;
    rec.Number = 1;
    rec.RowCount = rows;
    rec.FieldCount = fields;
    TPrinterTable& t = manager.Tables().Add(rec);
    t.Fields.Add(TFieldRec{}).Value = "old";
    EXPECT_TRUE(manager.ReadOneTable(t));
    EXPECT_EQ(t.Fields.Count(), 0);
  }
  EXPECT_EQ(d.ReadCalls, 0);
  EXPECT_TRUE(manager.ReadSelectedTables());
  EXPECT_EQ(d.ReadCalls, 0);
}

}  // namespace
}  // namespace tamok_test
