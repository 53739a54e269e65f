// The document journal and its front end, against the fake register in this process: every
// query the journal makes is an ordinary engine command the register answers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "engine/PrinterJournal.h"
#include "fakes/DirectDriver.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterReceipts.h"
#include "fakes/FakeRegisterService.h"
#include "link/DriverError.h"
#include "link/PrinterDriver.h"

namespace tamok_test {
namespace {

using fakereg::DeviceTable;
using fakereg::FakeRegister;
using fakereg::Receipts;
using fakereg::Service;

// Joins two texts with blanks between them to fill width: "1" and "=10.00_А" in 40 columns get 31
// blanks. The texts together must not exceed width, or the unsigned subtraction wraps. Sizes are
// bytes, so the columns come out right only with one byte per letter.
std::string Right(const std::string& left, const std::string& right, size_t width) {
  return left + std::string(width - left.size() - right.size(), ' ') + right;
}

// Writes the value low byte first: Le(42, 4) gives 2A 00 00 00. At most 8 bytes make sense, since
// a longer shift of a 64-bit value is undefined.
std::string Le(uint64_t value, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += char((value >> (8 * i)) & 0xFF);
  return s;
}

// The constructor fills the fake register with the tables, serial number, time and EKLZ answers
// the journal asks for, and switches the journal on. A test then picks a model, runs receipt
// commands on the engine and compares Rows() with the expected lines. The expected texts below
// depend on the values set here, so change both together.
class JournalTest : public ::testing::Test {
 protected:
  JournalTest() {
    engine.SetDriverFactory(
        [this](TFiscalPrinter&, int32_t) { return std::make_unique<DirectDriver>(reg); });
    auto& tables = Service(reg).Tables;
    std::vector<fakereg::TableField> modeFields(40, {"Поле", false, 1, 0, 255});
    DeviceTable mode = DeviceTable::Make("Тип и режим кассы", 1, modeFields);
    mode.SetNumber(1, 40, 2);  // two advertisement lines for the 50-column layout
    tables[1] = mode;
    DeviceTable text = DeviceTable::Make("Текст в чеке", 26, {{"Строка", true, 40}});
    // Each row carries its own number, so the expected receipts show which rows a layout takes for
    // its header and its footer.
    for (uint16_t row = 1; row <= 26; ++row) text.SetText(row, 1, "Строка " + std::to_string(row));
    tables[4] = text;
    DeviceTable pays = DeviceTable::Make("Наименования типов оплаты", 4, {{"Имя", true, 20}});
    const char* names[] = {"НАЛИЧНЫМИ", "КРЕДИТОМ", "ТАРОЙ", "КАРТОЙ"};
    // Table rows count from 1, the array from 0. Summ1 is printed under the first name and Summ2
    // under the second, which is why the tests' card payment appears as КРЕДИТОМ.
    for (uint16_t row = 1; row <= 4; ++row) pays.SetText(row, 1, names[row - 1]);
    tables[5] = pays;
    // The receipts print hours and minutes, 13:45, and leave out the seconds.
    Service(reg).Time = {13, 45, 30};
    Receipts(reg).SerialNumber = 123456;
    fakereg::Fiscalization f;
    // The expected headers show this number, not the different ИНН in the 0xB5 answer below.
    f.INN = 770123456789;  // wider than 32 bits, as most are
    Receipts(reg).Fiscalizations.push_back(f);
    // EKLZ: its number, the last KPK record, one document of three blocks.
    reg.SetHandler(0xAB, [](FakeRegister&, std::string_view) {
      return FakeRegister::MakeAnswer(0xAB, 0, Le(987654321, 5));
    });
    reg.SetHandler(0xAD, [](FakeRegister&, std::string_view) {
      return FakeRegister::MakeAnswer(0xAD, 0,
                                      Le(0, 5) + "\x18\x06\x0F\x0D\x2D" + Le(42, 4) +
                                          Le(987654321, 5) + '\0');
    });
    reg.SetHandler(0xB5, [](FakeRegister&, std::string_view) {
      return FakeRegister::MakeAnswer(0xB5, 0, "ККМ 00123456 ИНН 000123456789");
    });
    // Hands out one block per request and then answers 0x34, which tells the reader that the
    // document has ended. The counter is not reset here, so a test that prints a second receipt
    // must set eklzBlock to 0 itself.
    reg.SetHandler(0xB3, [this](FakeRegister&, std::string_view) {
      const char* blocks[] = {"ПРОДАЖА", "00000042 #012345", "ИТОГ"};
      if (eklzBlock >= 3) return FakeRegister::MakeAnswer(0xB3, 0x34);
      return FakeRegister::MakeAnswer(0xB3, 0, blocks[eklzBlock++]);
    });
    // Counted so that a test can check that the engine ends its reading of the EKLZ document.
    reg.SetHandler(0xAC, [this](FakeRegister&, std::string_view) {
      ++eklzInterrupts;
      return FakeRegister::MakeAnswer(0xAC, 0);
    });
    // The journal's own queries can need this password while the operator works with another, so
    // tests set Password to 1 and check that it is unchanged afterwards.
    engine.SysAdminPassword = 30;
    engine.JournalEnabled = true;
  }

  // The model decides the layout: 1 gives 40 columns, 0 gives 36 and 7 gives 50. Tests that change
  // it on a used engine also disconnect and drop the journal, so that the next command starts with
  // the new model.
  void Model(uint8_t model) { reg.State.Model = model; }

  // Money is in ten-thousandths: 100000 is 10.00 and 22500 is 2.25. The ASSERT leaves just this
  // helper, so the calling test goes on after a failed sale.
  void Sale(const std::string& text, double quantity, TMoney price) {
    engine.StringForPrinting = text;
    engine.Quantity = quantity;
    engine.Price = price;
    engine.Department = 1;
    engine.Tax1 = 1;
    ASSERT_EQ(engine.Sale(), 0) << engine.ResultCodeDescription;
  }

  // Clears the text and the two unused payments so that nothing is left over from earlier
  // commands. The result is returned unchecked because one test expects the close to fail.
  int32_t Close(TMoney cash, TMoney card) {
    engine.StringForPrinting = "";
    engine.Summ1 = cash;
    engine.Summ2 = card;
    engine.Summ3 = 0;
    engine.Summ4 = 0;
    return engine.CloseCheck();
  }

  std::vector<std::string> Rows() { return engine.JournalRows().Rows; }

  FakeRegister reg;
  TFiscalPrinter engine;
  int eklzBlock = 0;
  int eklzInterrupts = 0;
};

// One receipt in each layout: quantity 1 at 10.00, 1.5 at 2.25 (3.375 rounds to 3.38), paid
// 10.00 cash and 5.00 by card, 1.62 change.
struct LayoutCase {
  uint8_t model;
  size_t width;
  // A function rather than a list, because the padding of the lines depends on the width.
  std::vector<std::string> (*expected)(size_t width);
};

// A quantity of 1 prints just the sum; another quantity gets a line of its own with the unit
// price. The suffix _А stands for tax 1.
std::vector<std::string> SaleBody(size_t w) {
  return {"Товар", Right("1", "=10.00_А", w), "Товар 2", Right("", "1.500 X 2.25", w),
          Right("1", "=3.38_А", w)};
}

std::vector<std::string> PaymentsAndSeparator(size_t w) {
  // Two letters sit between equal runs of dashes: 19 + 2 + 19 for 40 columns. The widths used are
  // even, so the row is exactly full.
  const std::string dashes((w - 2) / 2, '-');
  return {Right(" НАЛИЧНЫМИ", "=10.00", w), Right(" КРЕДИТОМ", "=5.00", w),
          Right("СДАЧА", "=1.62", w), dashes + "ФП" + dashes};
}

std::vector<std::string> BaseReceipt(size_t w) {
  std::vector<std::string> rows = SaleBody(w);
  rows.push_back("");
  // 10.00 + 3.38 = 13.38, and the payments of 15.00 leave the 1.62 of change.
  rows.push_back(Right("ИТОГ", "=13.38", w));
  for (const std::string& r : PaymentsAndSeparator(w)) rows.push_back(r);
  return rows;
}

// Wraps the base receipt with text rows 4 to 6 and three header lines before it, and text rows 1
// to 3 after it.
std::vector<std::string> LundaReceipt(size_t w) {
  std::vector<std::string> rows = {"Строка 4", "Строка 5", "Строка 6",
                                   "ККМ 00123456 ИНН 770123456789  #0001",
                                   "15.06.24 13:45" + Right("", "Кассир 1", w - 14),
                                   Right("ПРОДАЖА", "№0001", w)};
  for (const std::string& r : BaseReceipt(w)) rows.push_back(r);
  for (const char* r : {"Строка 1", "Строка 2", "Строка 3"}) rows.push_back(r);
  return rows;
}

// Cannot build on BaseReceipt, because this layout has no blank row before the total. The EKLZ
// lines after the separator come from the 0xAB answer and the second block of the 0xB3 answers.
std::vector<std::string> PeltaReceipt(size_t w) {
  std::vector<std::string> rows = {"Строка 23", "Строка 24", "Строка 25", "Строка 26",
                                   "ККМ 00123456 ИНН 770123456789 15.06.24 13:45 №0001",
                                   Right("ПРОДАЖА", "Кассир 1 #0001", w)};
  for (const std::string& r : SaleBody(w)) rows.push_back(r);
  rows.push_back(Right("ИТОГ", "=13.38", w));
  for (const std::string& r : PaymentsAndSeparator(w)) rows.push_back(r);
  rows.push_back("          ЭКЛЗ 987654321");
  rows.push_back("          00000042 #012345");
  rows.push_back("Строка 1");
  rows.push_back("Строка 2");
  return rows;
}

TEST_F(JournalTest, OneReceiptInEachLayout) {
  const LayoutCase cases[] = {{1, 40, BaseReceipt}, {0, 36, LundaReceipt}, {7, 50, PeltaReceipt}};
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model));
    Model(c.model);
    // The engine is reused for all three models. Disconnecting and dropping the journal with its
    // bound flag makes the next call set both up again for the current model.
    engine.Disconnect();
    engine.FJournal.reset();
    engine.FJournalBound = false;
    // Each receipt must be number 1 again, since the expected headers contain 0001, and the EKLZ
    // blocks must be readable from the first one.
    Receipts(reg).DocumentNumber = 0;
    eklzBlock = 0;
    engine.SetPasswordValue(1);
    ASSERT_EQ(engine.JournalInit(), 0) << engine.ResultCodeDescription;
    // Initialising queries the register, and the operator's password must be the same afterwards.
    EXPECT_EQ(engine.Password, 1);
    Sale("Товар", 1, 100000);
    Sale("Товар 2", 1.5, 22500);
    ASSERT_EQ(Close(100000, 50000), 0) << engine.ResultCodeDescription;
    // The caller's payment stays what it set: the total came from the subtotal taken before.
    EXPECT_EQ(engine.Summ1, 100000);
    // Change is in the same units: 150000 paid less 133800 due is 16200, or 1.62.
    EXPECT_EQ(engine.Change, 16200);
    EXPECT_EQ(Rows(), c.expected(c.width));
    EXPECT_EQ(engine.GetJournalRowCount(), int32_t(c.expected(c.width).size()));
  }
}

TEST_F(JournalTest, FailedCommandsRecordNothingInAnyLayout) {
  for (uint8_t model : {1, 0, 14}) {
    SCOPED_TRACE("model " + std::to_string(model));
    Model(model);
    engine.Disconnect();
    engine.FJournal.reset();
    engine.FJournalBound = false;
    // A successful sale first, so that a receipt is open and the journal has its header; rows
    // added later can then come only from the failing commands.
    Sale("Товар", 1, 100000);
    const size_t before = Rows().size();
    // A sale the register refuses, then a close it refuses (payments short): the close
    // returns with the register's error and the 50-column layout does not wait for a
    // receipt that stays open.
    reg.ForceError(0x80, 0x4A);
    engine.StringForPrinting = "Отказ";
    EXPECT_EQ(engine.Sale(), 0x4A);
    // 1.00 is offered for a receipt of 10.00, which the register refuses with 0x45, and the
    // receipt stays open.
    EXPECT_EQ(Close(10000, 0), 0x45);
    EXPECT_EQ(Rows().size(), before);
    // Ends the open receipt so that the next model starts without one, and shows that the journal
    // still records after the failures. Just the first 15 characters are compared, the length of
    // the title.
    EXPECT_EQ(engine.CancelCheck(), 0);
    EXPECT_EQ(Rows().back().substr(0, 15), "ЧЕК АННУЛИРОВАН");
  }
}

TEST_F(JournalTest, SaleLinesForQuantitiesAndTaxes) {
  Model(1);
  // Tax numbers become letters after the sum: 2 and 4 print as _БГ, and with no tax the suffix is
  // missing altogether. In the last case 1.5 * 0.19 = 0.285, which rounds to 0.29.
  struct Case {
    double quantity;
    TMoney price;
    int32_t tax1, tax2;
    std::vector<std::string> lines;
  } cases[] = {
      {1, 100000, 0, 0, {Right("1", "=10.00", 40)}},
      {1, 100000, 2, 4, {Right("1", "=10.00_БГ", 40)}},
      {2, 5000, 1, 0, {Right("", "2.000 X 0.50", 40), Right("1", "=1.00_А", 40)}},
      // Half a kopeck goes up, as on the register.
      {1.5, 1900, 1, 0, {Right("", "1.500 X 0.19", 40), Right("1", "=0.29_А", 40)}},
  };
  for (const Case& c : cases) {
    // The receipt stays open from case to case, so the rows of the earlier sales have to go before
    // this one is compared.
    engine.JournalClear();
    engine.StringForPrinting = "Очень длинное название товара, не умещается в строку";
    engine.Quantity = c.quantity;
    engine.Price = c.price;
    engine.Department = 1;
    engine.Tax1 = c.tax1;
    engine.Tax2 = c.tax2;
    ASSERT_EQ(engine.Sale(), 0);
    // The name is cut at 40 characters, the width of this layout, and not wrapped to a second row.
    std::vector<std::string> expected = {"Очень длинное название товара, не умещае"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    // The first sale of the receipt has no header lines in the base layout.
    EXPECT_EQ(Rows(), expected);
  }
}

TEST_F(JournalTest, InitWithoutEKLZStopsThereAndRestoresThePassword) {
  Model(1);
  // Replaces the fixture's answer with an error, as if the register had no EKLZ to report a number
  // for.
  reg.SetHandler(0xAB, [](FakeRegister&, std::string_view) {
    return FakeRegister::MakeAnswer(0xAB, 0x2F);
  });
  engine.SetPasswordValue(1);
  EXPECT_EQ(engine.JournalInit(), 0x2F);
  EXPECT_EQ(engine.ResultCode, 0x2F);
  EXPECT_EQ(engine.Password, 1);
  // The explicit length 4 is needed: without it the string would end at the first zero byte.
  EXPECT_EQ(engine.BinPassword, std::string("\x01\0\0\0", 4));
  TPrinterJournal& journal = engine.GetJournal();
  // What was read before the EKLZ query is kept, so payment names, operators and taxes are filled
  // while the EKLZ number stays empty.
  EXPECT_EQ(journal.PayNames[0], "НАЛИЧНЫМИ");
  EXPECT_EQ(journal.Operators[0].Name, "Кассир 1");
  EXPECT_EQ(journal.Taxes[0].Rate, 18.0);
  EXPECT_TRUE(journal.EKLZNumber.empty());
  EXPECT_FALSE(journal.QuantityLineAlways);
}

TEST_F(JournalTest, RowMembers) {
  engine.JournalRows().Rows = {"первая", "вторая"};
  // Each row ends with a line break, the last one included; an empty journal gives an empty text.
  EXPECT_EQ(engine.GetJournalText(), "первая\r\nвторая\r\n");
  struct Case {
    int32_t number, result;
    // Row numbers count from 1, so with two rows both 0 and 3 are refused. A refused call leaves
    // JournalRow with its previous text.
    std::string row;
  } cases[] = {{0, -9, "прежняя"}, {1, 0, "первая"}, {2, 0, "вторая"}, {3, -9, "прежняя"}};
  for (const Case& c : cases) {
    engine.JournalRow = "прежняя";
    engine.JournalRowNumber = c.number;
    EXPECT_EQ(engine.JournalGetRow(), c.result);
    EXPECT_EQ(engine.JournalRow, c.row);
    if (c.result != 0) {
      EXPECT_EQ(engine.ResultCodeDescription, "Неверное значение свойства JournalRowNumber.");
    }
  }
  EXPECT_EQ(engine.JournalClear(), 0);
  EXPECT_EQ(engine.GetJournalRowCount(), 0);
  EXPECT_EQ(engine.GetJournalText(), "");
  // None of this needed the register.
  EXPECT_TRUE(reg.Requests().empty());
}

TEST_F(JournalTest, RowMembersWorkWithoutALink) {
  TFiscalPrinter offline;
  offline.SetDriverFactory([](TFiscalPrinter&, int32_t) -> std::unique_ptr<TPrinterDriver> {
    // Any attempt to connect fails here, so the zero row count and empty text show that these
    // members work from memory. JournalInit does need the register and returns the exception's
    // code, -1.
    throw EDriverError(-1, "Нет связи");
  });
  offline.JournalEnabled = true;
  EXPECT_EQ(offline.GetJournalRowCount(), 0);
  EXPECT_EQ(offline.GetJournalText(), "");
  EXPECT_EQ(offline.JournalInit(), -1);
}

TEST_F(JournalTest, SwitchedOffTheJournalMakesNoQueries) {
  engine.JournalEnabled = false;
  Model(1);
  engine.StringForPrinting = "Товар";
  engine.Quantity = 1;
  engine.Price = MoneyScale;
  engine.Department = 1;
  ASSERT_EQ(engine.Sale(), 0);
  // Forgets the connection and the sale, so that what follows is the close alone.
  reg.ClearRequests();
  engine.Summ1 = 10000;
  ASSERT_EQ(engine.CloseCheck(), 0);
  std::vector<uint8_t> codes;
  // The first byte of a request is the command code. A journal that was on would add queries of
  // its own around 0x85.
  for (const std::string& r : reg.Requests()) codes.push_back(uint8_t(r[0]));
  EXPECT_EQ(codes, std::vector<uint8_t>({0x85}));
  // With the journal off, the object itself is not created, not just left unused.
  EXPECT_FALSE(engine.FJournal);
}

TEST_F(JournalTest, PeltaDiscountLines) {
  Model(7);
  Sale("Товар", 1, 1000000);
  engine.DiscountOnCheck = 5;
  ASSERT_EQ(Close(1000000, 0), 0) << engine.ResultCodeDescription;
  const std::vector<std::string> rows = Rows();
  // 5 percent of 100.00 is 5.00, leaving 95.00. The three rows start at index 4, after two header
  // lines and two sale lines; the text rows are absent because JournalInit was not called.
  const std::vector<std::string> expected = {Right("ВСЕГО", "=100.00", 50),
                                             Right("СКИДКА 5.00 %", "=5.00", 50),
                                             Right("ИТОГ", "=95.00", 50)};
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 4, rows.begin() + 7), expected);
  // One interrupt is sent for the receipt, so the EKLZ is not left in the middle of a document.
  EXPECT_EQ(eklzInterrupts, 1);
  EXPECT_EQ(engine.DiscountOnCheck, 5);
}

TEST_F(JournalTest, SerialNumberInTheHeader) {
  Model(0);
  // 99999999 is the largest number that fits the eight columns; one more is printed as question
  // marks instead of being cut to a wrong number.
  for (uint32_t serial : {99999999u, 100000000u}) {
    engine.JournalClear();
    // Makes the engine read the new serial number on its next connection instead of keeping the
    // old one.
    engine.Disconnect();
    Receipts(reg).SerialNumber = serial;
    Sale("Товар", 1, 10000);
    // A header is written with the first sale of a receipt, so this one must end for the next
    // serial number to get its own header.
    ASSERT_EQ(engine.CancelCheck(), 0);
    EXPECT_EQ(Rows().at(0).substr(0, 12),
              serial == 99999999u ? "ККМ 99999999" : "ККМ ????????");
  }
}

TEST(JournalFormat, FixedPointTexts) {
  struct Case {
    int64_t units;
    int decimals;
    const char* text;
  } cases[] = {{1000, 2, "10.00"}, {5, 2, "0.05"}, {-162, 2, "-1.62"}, {1500, 3, "1.500"}};
  for (const Case& c : cases) EXPECT_EQ(TPrinterJournal::FormatFixed(c.units, c.decimals), c.text);
  // 33750 is 3.375: half a kopeck rounds away from zero, giving 338, and -338 for the negative
  // amount.
  EXPECT_EQ(TPrinterJournal::MoneyToKopecks(33750), 338);
  EXPECT_EQ(TPrinterJournal::MoneyToKopecks(-33750), -338);
  // The separator is shared by the whole process. It is put back below, or later tests would see
  // commas in their amounts.
  TPrinterJournal::SetDecimalSeparator(',');
  EXPECT_EQ(TPrinterJournal::FormatFixed(338, 2), "3,38");
  TPrinterJournal::SetDecimalSeparator('.');
}

// ---- Cash-monitoring link front end ---------------------------------------------------------

class RecordingLink : public TCashLink {
 public:
  std::vector<std::string>* log;
  // Keeps a pointer to the test's log, which therefore has to be declared before the engine that
  // owns the link.
  explicit RecordingLink(std::vector<std::string>* l) : log(l) {}
  void BeforeCommand(uint8_t code) override { log->push_back("before " + std::to_string(code)); }
  void AfterCommand(uint8_t code) override {
    log->push_back("after " + std::to_string(code));
    if (onAfter) onAfter();
  }
  // Lets a test look at the engine at the very moment the command's hook runs, and not after the
  // command has returned.
  std::function<void()> onAfter;
  bool GetEnabled() override { return enabled; }
  void SetEnabled(bool v) override { enabled = v; }
  std::string GetPort() override { return port; }
  void SetPort(const std::string& v) override { port = v; }
  std::string GetHost() override { return host; }
  void SetHost(const std::string& v) override { host = v; }
  bool GetUseTCP() override { return tcp; }
  void SetUseTCP(bool v) override { tcp = v; }
  int32_t GetProtocol() override { return protocol; }
  void SetProtocol(int32_t v) override { protocol = v; }
  int32_t GetHeaderLineCount() override { return headerLines; }
  void SetHeaderLineCount(int32_t v) override { headerLines = v; }
  bool GetUseTextAsWareName() override { return textAsWare; }
  void SetUseTextAsWareName(bool v) override { textAsWare = v; }
  int32_t GetWareNameLineNumber() override { return wareLine; }
  void SetWareNameLineNumber(int32_t v) override { wareLine = v; }
  // Throws so that the test can check that the engine turns the exception into its result code and
  // description.
  void Open() override { throw EDriverError(-8, "Порт занят"); }
  void Close() override { log->push_back("close"); }
  bool enabled = false, tcp = false, textAsWare = false;
  std::string port, host;
  int32_t protocol = 0, headerLines = 0, wareLine = 0;
};

TEST_F(JournalTest, CashLinkHooksAndAccessors) {
  std::vector<std::string> log;
  TFiscalPrinter other;
  other.SetCashLinkFactory([&log](TFiscalPrinter&) { return std::make_unique<RecordingLink>(&log); });
  ASSERT_NE(other.GetCashControl(), nullptr);
  other.SetDriverFactory(
      [this](TFiscalPrinter&, int32_t) { return std::make_unique<DirectDriver>(reg); });
  EXPECT_EQ(other.Beep(), 0);
  // 19 is 0x13, the code of Beep. The two hooks enclose the command, and connecting for it adds no
  // entries.
  EXPECT_EQ(log, std::vector<std::string>({"before 19", "after 19"}));

  other.SetCashControlHost("10.0.0.1");
  other.SetCashControlPort("5555");
  other.SetCashControlUseTCP(true);
  other.SetCashControlEnabled(true);
  other.SetccProtocol(1);
  other.SetccHeaderLineCount(3);
  other.SetccUseTextAsWareName(true);
  other.SetccWareNameLineNumber(2);
  EXPECT_EQ(other.GetCashControlHost(), "10.0.0.1");
  EXPECT_EQ(other.GetCashControlPort(), "5555");
  EXPECT_TRUE(other.GetCashControlUseTCP());
  EXPECT_TRUE(other.GetCashControlEnabled());
  EXPECT_EQ(other.GetccProtocol(), 1);
  EXPECT_EQ(other.GetccHeaderLineCount(), 3);
  EXPECT_TRUE(other.GetccUseTextAsWareName());
  EXPECT_EQ(other.GetccWareNameLineNumber(), 2);
  EXPECT_EQ(other.CashControlOpen(), -8);
  EXPECT_EQ(other.ResultCodeDescription, "Порт занят");
  EXPECT_EQ(other.CashControlClose(), 0);

  // The link follows the journal in the same hook, and sees the command's own properties,
  // not those of the journal's queries (the header reads operation register 148).
  Model(0);
  other.JournalEnabled = true;
  // A marker value. The journal changes RegisterNumber for its own query and must restore it
  // before the link's after hook runs, or seen would be 148.
  other.RegisterNumber = 5;
  other.StringForPrinting = "Товар";
  other.Quantity = 1;
  other.Price = MoneyScale;
  other.Department = 1;
  int32_t seen = -1;
  // The cast is valid because the factory above makes a RecordingLink.
  auto* recording = static_cast<RecordingLink*>(other.GetCashControl());
  recording->onAfter = [&] { seen = other.RegisterNumber; };
  ASSERT_EQ(other.Sale(), 0);
  EXPECT_EQ(seen, 5);
  // Three header lines and two sale lines: the 36-column layout without its text rows, as
  // JournalInit was not called.
  EXPECT_EQ(other.GetJournalRowCount(), 5);

  // A link that cannot be made keeps no command from going out.
  TFiscalPrinter failing;
  failing.SetCashLinkFactory(
      [](TFiscalPrinter&) -> std::unique_ptr<TCashLink> { throw EDriverError(-8, "Нет файла"); });
  failing.SetDriverFactory(
      [this](TFiscalPrinter&, int32_t) { return std::make_unique<DirectDriver>(reg); });
  // The factory's exception does not reach the caller: the command succeeds and the link simply
  // remains null.
  EXPECT_EQ(failing.Beep(), 0);
  EXPECT_EQ(failing.GetCashControl(), nullptr);

  // Without a link in the process the members do nothing and say so.
  EXPECT_EQ(engine.GetCashControl(), nullptr);
  // No link factory was given to the fixture's engine. Opening reports -12, while reading a
  // property returns its neutral value.
  EXPECT_EQ(engine.CashControlOpen(), -12);
  EXPECT_FALSE(engine.GetCashControlEnabled());
}

}  // namespace
}  // namespace tamok_test
