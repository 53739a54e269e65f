// The 1C standard object's work (TDriver1Cst) against the fake register over its in-process
// line, on a virtual clock, with the registry in memory.
#include "onec/Driver1Cst.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cashlink/CashControl.h"
#include "engine/EngineAssembly.h"
#include "fakes/FakeCashServer.h"
#include "fakes/FakeControl.h"
#include "fakes/FakeRegisterQueries.h"
#include "fakes/FakeRegisterReceipts.h"
#include "fakes/FakeRegisterService.h"
#include "fakes/TempFolder.h"
#include "link/DriverError.h"
#include "platform/Platform.h"
#include "unit/cashlink/FakeCashDriver.h"
#include "unit/engine/FakeLineDriver.h"

namespace {

// 1C's settings array: element texts as 1C would hand them over; a missing element or one
// that does not convert raises, as the automation call would fail.
class TFakeValues : public T1CValuesSource {
 public:
  std::array<std::optional<std::string>, 14> Elements = {
      std::string("1"), std::string("115200"), std::string("30"), std::string("30"),
      std::string("100"), std::string(), std::string("18"), std::string("10"), std::string("0"),
      std::string("0"), std::string("0"), std::string("0"), std::string("ПЛАТ. КАРТОЙ"),
      std::string("КРЕДИТОМ")};
  bool RefuseSet = false;
  std::vector<std::string> Written;

  int32_t GetInteger(int i) override {
    const std::string& t = At(i);
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (t.empty() || *end) throw std::runtime_error("not a number");
    return int32_t(v);
  }
  std::string GetText(int i) override { return At(i); }
  float GetFloat(int i) override {
    const std::string& t = At(i);
    char* end = nullptr;
    const float v = std::strtof(t.c_str(), &end);
    if (t.empty() || *end) throw std::runtime_error("not a number");
    return v;
  }
  bool GetBoolean(int i) override { return GetInteger(i) != 0; }
  void SetText(int i, const std::string& text) override {
    if (RefuseSet) throw std::runtime_error("no method Set");
    Elements[size_t(i)] = text;
    Written.push_back(text);
  }

 private:
  const std::string& At(int i) {
    if (i < 0 || i >= 14 || !Elements[size_t(i)]) throw std::runtime_error("no element");
    return *Elements[size_t(i)];
  }
};

class TVirtualClock : public TEngineClock {
 public:
  int64_t Now = 0;
  int Sleeps = 0;
  std::function<void(int64_t now)> AfterSleep;  // the register's doing meanwhile
  int64_t NowMs() override { return Now; }
  void Sleep(int32_t ms) override {
    if (ms > 0) {
      Now += ms;
      ++Sleeps;
    }
    if (AfterSleep) AfterSleep(Now);
  }
};

class Driver1CstTest : public ::testing::Test {
 protected:
  Driver1CstTest() : line(reg), store(platform::CreateMemorySettingsStore()) {
    platform::SetCurrentUserSettingsForTesting(store.get());
    fakereg::Receipts(reg).SerialNumber = 123456;
    driver = MakeDriver();
  }
  ~Driver1CstTest() override {
    driver.reset();
    platform::SetCurrentUserSettingsForTesting(nullptr);
    SetLogEnabled(false);
  }

  std::unique_ptr<TDriver1Cst> MakeDriver() {
    auto d = std::make_unique<TDriver1Cst>();
    d->Engine().SetDriverFactory([this](TFiscalPrinter&, int32_t) {
      return std::make_unique<tamok_test::FakeLineDriver>(line);
    });
    d->Engine().SetClock(&clock);
    return d;
  }

  std::string OpenDevice() {
    std::string id;
    EXPECT_TRUE(driver->Open(values, id)) << LastError();
    return id;
  }
  std::string LastError() {
    std::string text;
    driver->GetLastError(text);
    return text;
  }
  int32_t LastCode() {
    std::string text;
    return driver->GetLastError(text);
  }
  int32_t DeviceCount() { return driver->Engine().GetLDCount(); }
  // Codes of the commands the register ran since the last call.
  std::vector<uint8_t> Executed() {
    std::vector<uint8_t> codes;
    for (const std::string& r : reg.Requests()) codes.push_back(uint8_t(r[0]));
    reg.ClearRequests();
    return codes;
  }
  // The number of the last document title (18h) the register printed.
  int32_t TitleNumber() {
    int32_t number = -1;
    for (const std::string& r : reg.Requests())
      if (uint8_t(r[0]) == 0x18 && r.size() > 36) number = uint8_t(r[35]) | (uint8_t(r[36]) << 8);
    return number;
  }
  // The plain lines (17h) the register printed from the given position on.
  std::vector<std::string> PrintedLines(size_t from) {
    std::vector<std::string> lines;
    const auto& printed = fakereg::Service(reg).Printed;
    for (size_t i = from; i < printed.size(); ++i) {
      if (printed[i].Code != 0x17) continue;
      std::string s = printed[i].Text;
      while (!s.empty() && s.back() == ' ') s.pop_back();
      lines.push_back(s);
    }
    return lines;
  }
  static bool Has(const std::vector<uint8_t>& codes, uint8_t code) {
    for (uint8_t c : codes)
      if (c == code) return true;
    return false;
  }

  fakereg::FakeRegister reg;
  fakereg::FakeRegisterLink line;
  std::unique_ptr<platform::SettingsStore> store;
  TVirtualClock clock;
  TFakeValues values;
  std::unique_ptr<TDriver1Cst> driver;
};

// ---- connection ---------------------------------------------------------------------------

TEST_F(Driver1CstTest, OpenConnectsADeviceAndWritesTheSerialNumberBack) {
  const std::string first = OpenDevice();
  EXPECT_EQ(first, "1");
  EXPECT_EQ(values.Elements[5].value_or(""), "123456");
  EXPECT_EQ(driver->Engine().GetLDLineWidth(), 36) << "print width 432 / char width 12";
  const std::string second = OpenDevice();
  EXPECT_EQ(second, "2");
  EXPECT_EQ(DeviceCount(), 2);
  // The devices live in memory only.
  EXPECT_FALSE(store->KeyExists("\\SOFTWARE\\Korvela\\Tamok\\Logical Devices\\0"));

  EXPECT_TRUE(driver->Close(first)) << LastError();
  EXPECT_EQ(DeviceCount(), 1);
  EXPECT_TRUE(driver->PrintXReport(second)) << LastError();
  EXPECT_FALSE(driver->PrintXReport(first));
  EXPECT_EQ(LastError(), "FFFFFFF7h, Устройство с таким ИДУстройства не подключено");
  EXPECT_FALSE(driver->Close("x1"));
  EXPECT_EQ(LastError(), "FFFFFFF7h, Некорректное значение параметра ИДУстройства");
}

TEST_F(Driver1CstTest, ANewDeviceStartsWithoutTheReceiptOfTheDeviceBeforeIt) {
  const std::string first = OpenDevice();
  int32_t check = 0, session = 0;
  ASSERT_TRUE(driver->OpenCheck(first, false, false, false, check, session)) << LastError();
  ASSERT_TRUE(driver->Engine().GetLDReceiptOpen());
  // The engine's current record still holds the first device when the second is added.
  const std::string second = OpenDevice();
  EXPECT_FALSE(driver->Engine().GetLDReceiptOpen());
  EXPECT_FALSE(driver->Engine().GetLDFiscalReceipt());
  EXPECT_EQ(driver->Engine().GetLDNonFiscalNumber(), 1);
  EXPECT_FALSE(driver->CloseCheck(second, 0, 0, 0));
  EXPECT_EQ(LastCode(), 2000);
  EXPECT_TRUE(driver->CloseCheck(first, 0, 0, 0)) << LastError();
}

TEST_F(Driver1CstTest, AFailedOpenLeavesNoDevice) {
  struct Case {
    const char* what;
    int element;
    std::optional<std::string> value;
    bool refuseSet;
    bool silent;
    const char* error;
  };
  const Case cases[] = {
      {"a speed the register has no index for", 1, "14400", false, false,
       "FFFFFFF7h, Некорректное значение параметра \"Скорость\""},
      {"a user password that is no number", 2, "abc", false, false,
       "FFFFFFF7h, Некорректное значение в свойстве ПарольПользователя"},
      {"an administrator password that is no number", 3, "3 0", false, false,
       "FFFFFFF7h, Некорректное значение в свойстве ПарольАдминистратора"},
      {"an element that cannot be read", 9, std::nullopt, false, false,
       "FFFFFFF8h, Не удалось получить значения из \"МассивЗначений\""},
      {"an array that refuses the serial number", 5, "", true, false,
       "FFFFFFF8h, Не удалось записать значение \"SerialNumber\" в \"МассивЗначений\""},
      {"a wrong user password", 2, "1234", false, false, "4Fh, Неверный пароль пользователя"},
      {"a wrong administrator password", 3, "1234", false, false, "4Fh, Неверный пароль администратора"},
      {"a silent line", 5, "", false, true, "FFFFFFFFh, Нет связи"},
  };
  for (const Case& c : cases) {
    TFakeValues v;
    v.Elements[size_t(c.element)] = c.value;
    v.RefuseSet = c.refuseSet;
    line.SetSilent(c.silent);
    std::string id = "unchanged";
    EXPECT_FALSE(driver->Open(v, id)) << c.what;
    EXPECT_EQ(id, "unchanged") << c.what;
    EXPECT_EQ(LastError(), c.error) << c.what;
    EXPECT_EQ(DeviceCount(), 0) << c.what;
    line.SetSilent(false);
  }
}

TEST_F(Driver1CstTest, DeviceTestDescribesTheRegisterAndKeepsNoDevice) {
  std::string description;
  EXPECT_TRUE(driver->DeviceTest(values, description)) << LastError();
  EXPECT_EQ(description, "FAKE № 123456");
  EXPECT_EQ(values.Elements[5].value_or(""), "123456");
  EXPECT_EQ(DeviceCount(), 0);

  line.SetSilent(true);
  EXPECT_FALSE(driver->DeviceTest(values, description));
  EXPECT_EQ(description, "FFFFFFFFh, Нет связи");
  EXPECT_EQ(DeviceCount(), 0);
}

TEST_F(Driver1CstTest, WaitingForTheRegisterEndsAtTheDeadline) {
  reg.State.Submode = 5;  // printing, and it never ends
  std::string id;
  EXPECT_FALSE(driver->Open(values, id));
  EXPECT_EQ(LastCode(), E_UNKNOWN);
  EXPECT_NE(LastError().find("Истекло время ожидания готовности ФР"), std::string::npos) << LastError();
  EXPECT_GE(clock.Now, driver->Engine().WaitForPrintingTimeout);
  EXPECT_GT(clock.Sleeps, 0);
  EXPECT_EQ(DeviceCount(), 0);
}

// A register that prints a long report for longer than the time without progress is waited
// for; one that sits in a report mode without printing anything fails after that time.
TEST_F(Driver1CstTest, WaitingForTheRegisterEndsOnlyWhenNothingHappens) {
  struct Case {
    const char* what;
    uint8_t mode, submode;
    bool ready;
  } cases[] = {
      {"a fiscal-memory report printing for ten minutes", 11, 4, true},
      {"an EKLZ report printing for ten minutes", 12, 5, true},
      {"an EKLZ report mode where nothing moves", 12, 0, false},
  };
  constexpr int64_t kTenMinutes = 10 * 60 * 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clock.Now = 0;
    reg.State.Mode = c.mode;
    reg.State.Submode = c.submode;
    clock.AfterSleep = [&](int64_t now) {
      if (now < kTenMinutes) return;
      reg.State.Mode = 4;
      reg.State.Submode = 0;
    };
    std::string id;
    EXPECT_EQ(driver->Open(values, id), c.ready) << LastError();
    if (c.ready) {
      EXPECT_GE(clock.Now, kTenMinutes);
      EXPECT_TRUE(driver->Close(id)) << LastError();
    } else {
      EXPECT_EQ(LastCode(), E_UNKNOWN);
      EXPECT_NE(LastError().find("Истекло время ожидания готовности ФР"), std::string::npos) << LastError();
      EXPECT_GE(clock.Now, driver->Engine().WaitForPrintingTimeout);
      EXPECT_LT(clock.Now, kTenMinutes);
    }
    clock.AfterSleep = nullptr;
  }
}

TEST_F(Driver1CstTest, GetLastErrorTellsTheCodeInHexadecimal) {
  struct Case {
    int32_t code;
    const char* text;
    const char* expected;
  } cases[] = {{0, "Ошибок нет", "00h, Ошибок нет"},
               {0x4F, "x", "4Fh, x"},
               {-9, "y", "FFFFFFF7h, y"},
               {2001, "z", "7D1h, z"}};
  for (const Case& c : cases) EXPECT_EQ(TDriver1Cst::ErrorText(c.code, c.text), c.expected);
  driver->Engine().ResultCode = -1;
  driver->Engine().ResultCodeDescription = "Нет связи";
  std::string text;
  EXPECT_EQ(driver->GetLastError(text), -1);
  EXPECT_EQ(text, "FFFFFFFFh, Нет связи");
  EXPECT_EQ(driver->Engine().ResultCode, -1) << "GetLastError clears nothing";
}

TEST_F(Driver1CstTest, TheSettingsTextMasksThePasswords) {
  values.Elements[2] = "7777";
  values.Elements[3] = "8888";
  values.Elements[5] = "123";
  const std::string text = TDriver1Cst::SettingsText(values, true);
  EXPECT_EQ(text,
            "Port: 1, Speed: 115200, UserPassword: ********, AdminPassword: ********, Timeout: 100, "
            "Tax1: 18.00, Tax2: 10.00, Tax3: 0.00, Tax4: 0.00, CloseSession: False, EnableLog: "
            "FalsePayName1: ПЛАТ. КАРТОЙ, PayName2: КРЕДИТОМ, SerialNumber: 123");
  values.Elements[0].reset();
  EXPECT_EQ(TDriver1Cst::SettingsText(values, false), "Не удалось получить параметры из ValuesArray");
}

// ---- receipts -----------------------------------------------------------------------------

TEST_F(Driver1CstTest, AReceiptSellsDiscountsChargesAndClosesWithThreePayments) {
  const std::string id = OpenDevice();
  int32_t check = 0, session = 0;
  ASSERT_TRUE(driver->OpenCheck(id, true, false, false, check, session)) << LastError();
  EXPECT_EQ(check, fakereg::Receipts(reg).DocumentNumber + 1);
  EXPECT_EQ(session, fakereg::Receipts(reg).SessionNumber + 1);
  Executed();
  struct Line {
    double amount;
    uint8_t adjustment;  // 86h discount, 87h charge, 0 none
  } lines[] = {{18, 0x86}, {21, 0x87}, {20, 0}};
  for (const Line& l : lines) {
    ASSERT_TRUE(driver->PrintFiscalString(id, "Товар", 2, 10, l.amount, 1, 18)) << LastError();
    const std::vector<uint8_t> codes = Executed();
    EXPECT_TRUE(Has(codes, 0x80)) << l.amount;
    EXPECT_EQ(Has(codes, 0x86), l.adjustment == 0x86) << l.amount;
    EXPECT_EQ(Has(codes, 0x87), l.adjustment == 0x87) << l.amount;
  }
  // A discount beyond the line fails before anything is printed.
  EXPECT_FALSE(driver->PrintFiscalString(id, "Товар", 2, 10, -5, 1, 18));
  EXPECT_EQ(LastError(), "5Fh, Величина скидки превышает сумму регистрации");
  EXPECT_TRUE(Executed().empty());

  // 59.00 in all (18 + 21 + 20): cash, card and credit.
  ASSERT_TRUE(driver->CloseCheck(id, 39, 15, 5)) << LastError();
  EXPECT_EQ(fakereg::Receipts(reg).LastTotal, 5900) << "in hundredths";
  EXPECT_EQ(fakereg::Receipts(reg).LastChange, 0);
  EXPECT_FALSE(driver->Engine().GetLDReceiptOpen());
  // The register's tables were brought in line with 1C's: tax rates, payment names.
  const auto& tables = fakereg::Service(reg).Tables;
  EXPECT_EQ(tables.at(5).Text(2, 1), "ПЛАТ. КАРТ") << "cut to the field's size";
  EXPECT_EQ(tables.at(5).Text(3, 1), "КРЕДИТОМ");
}

TEST_F(Driver1CstTest, TheReceiptHoldsEveryKopeckThat1CBooked) {
  // The line's correction is the difference between what 1C booked and what the register
  // prints for the line, in whole kopecks: a single kopeck is applied whatever the line.
  const std::string id = OpenDevice();
  int32_t check = 0, session = 0;
  ASSERT_TRUE(driver->OpenCheck(id, true, false, false, check, session)) << LastError();
  struct Case {
    double price, quantity, amount;
    int64_t kopecks;     // what the receipt holds for the line afterwards
    uint8_t adjustment;  // 86h discount, 87h charge, 0 none
  } cases[] = {
      {10, 1, 10.01, 1001, 0x87},
      {20, 1, 20.01, 2001, 0x87},
      {10, 1, 9.99, 999, 0x86},
      {10, 2, 19.99, 1999, 0x86},
      {0.19, 1.5, 0.29, 29, 0},      // the register prints 0.285 as 0.29
      {0.19, 1.5, 0.28, 28, 0x86},
      {0.285, 1, 0.29, 29, 0},       // a half-kopeck price goes up, as every amount
      {10, 2, 20.005, 2001, 0x87},   // half a kopeck booked counts as one
      {10, 2, 20.004, 2000, 0},
      {1.1, 3, 3.3, 330, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    Executed();
    const int64_t before = fakereg::Receipts(reg).Subtotal;
    ASSERT_TRUE(driver->PrintFiscalString(id, "Товар", c.quantity, c.price, c.amount, 1, 18))
        << LastError();
    EXPECT_EQ(fakereg::Receipts(reg).Subtotal - before, c.kopecks);
    const std::vector<uint8_t> codes = Executed();
    EXPECT_EQ(Has(codes, 0x86), c.adjustment == 0x86);
    EXPECT_EQ(Has(codes, 0x87), c.adjustment == 0x87);
  }
  // A discount larger than the line, by a single kopeck, is refused before anything prints.
  EXPECT_FALSE(driver->PrintFiscalString(id, "Товар", 1, 10, -0.01, 1, 18));
  EXPECT_EQ(LastCode(), 0x5F);
  EXPECT_TRUE(Executed().empty());
  // A discount of the whole line is not.
  EXPECT_TRUE(driver->PrintFiscalString(id, "Товар", 1, 10, 0, 1, 18)) << LastError();
}

TEST_F(Driver1CstTest, TaxRatesMapToTheRegistersGroups) {
  values.Elements[8] = "20";
  const std::string id = OpenDevice();
  struct Case {
    float tax;
    int32_t group;
  } cases[] = {{0, 0}, {18, 1}, {10, 2}, {20, 3}, {18.004f, 1}};
  for (const Case& c : cases) EXPECT_EQ(driver->FindTaxNumber(c.tax), c.group) << c.tax;
  EXPECT_THROW(driver->FindTaxNumber(7.5f), EDriverError);
  int32_t check = 0, session = 0;
  ASSERT_TRUE(driver->OpenCheck(id, true, false, false, check, session)) << LastError();
  EXPECT_FALSE(driver->PrintFiscalString(id, "Товар", 1, 10, 10, 1, 7.5f));
  EXPECT_EQ(LastError(), "FFFFFFF7h, Неверная налоговая ставка (7" + platform::UserDecimalSeparator() + "50%)");
  // The register's table 6 now holds 1C's rates.
  EXPECT_EQ(fakereg::Service(reg).Tables.at(6).Number(3, 1), 2000);
}

TEST_F(Driver1CstTest, ATaxTableThatCannotChangeInAnOpenShiftGetsAZReportFirst) {
  values.Elements[6] = "20";   // differs from the register's 18 %
  values.Elements[10] = "1";   // CloseSession
  const std::string id = OpenDevice();
  reg.State.Mode = 2;  // shift open
  reg.ForceError(0x1E, 0xC7);  // "field not editable in this mode", once
  int32_t check = 0, session = 0;
  ASSERT_TRUE(driver->OpenCheck(id, true, false, false, check, session)) << LastError();
  EXPECT_TRUE(Has(Executed(), 0x41)) << "Z report";
  EXPECT_EQ(fakereg::Service(reg).Tables.at(6).Number(1, 1), 2000);
}

// Without leave to close the shift the refused write is the failure, with its own text.
TEST_F(Driver1CstTest, ARefusedTaxTableWriteReportsTheRegistersError) {
  values.Elements[6] = "20";  // differs from the register's 18 %
  const std::string id = OpenDevice();
  reg.State.Mode = 2;  // shift open
  reg.ForceError(0x1E, 0xC7);
  int32_t check = 0, session = 0;
  EXPECT_FALSE(driver->OpenCheck(id, true, false, false, check, session));
  EXPECT_EQ(LastCode(), 0xC7);
  const std::string expected = "C7h, " + TPrinterError::GetErrorText(0xC7) + " (";
  EXPECT_EQ(LastError().substr(0, expected.size()), expected) << LastError();
  EXPECT_EQ(LastError().find("Ошибок нет"), std::string::npos) << LastError();
  EXPECT_FALSE(Has(Executed(), 0x41)) << "no Z report without leave";
}

// A line of a return receipt is a return of a sale at the register: its totals say so.
TEST_F(Driver1CstTest, AReturnReceiptReturnsTheLineAtTheRegister) {
  const std::string id = OpenDevice();
  ASSERT_TRUE(driver->CashInOutcome(id, 100)) << LastError();  // cash for the refund
  int32_t check = 0, session = 0;
  ASSERT_TRUE(driver->OpenCheck(id, true, true, false, check, session)) << LastError();
  ASSERT_TRUE(driver->PrintFiscalString(id, "Товар", 2, 10, 20, 3, 0)) << LastError();
  ASSERT_TRUE(driver->CloseCheck(id, 20, 0, 0)) << LastError();
  // Department 3: register 121 + 4 * 2 + type, type 2 a return of a sale, 0 a sale; hundredths.
  auto& totals = fakereg::Service(reg).CashRegisters;
  EXPECT_EQ(totals[121 + 8 + 2], 2000);
  EXPECT_EQ(totals[121 + 8 + 0], 0);
  EXPECT_EQ(totals[241], 10000 - 2000) << "the refund left the drawer";
}

// The 1C object's engine is assembled as the automation object's is: with nothing else in
// the process, its receipt reaches the cash-monitoring link, and the plug-ins hear of each
// command (with no owner to hand them).
TEST_F(Driver1CstTest, ItsEngineReportsToTheCashLinkAndNotifiesThePlugins) {
  tamok_test::TempFolder dir;
  platform::SetModuleFileNameForTesting(dir.path() / "Tamok.dll");
  FakeUdpCashServer server;
  std::vector<std::string> notices;
  TEngineParts parts;
  parts.CashLink = EngineCashLinkFactory();
  parts.Plugins = [&notices](const std::string& record) { notices.push_back(record); };
  driver = std::make_unique<TDriver1Cst>(parts);
  driver->Engine().SetDriverFactory([this](TFiscalPrinter&, int32_t) {
    return std::make_unique<tamok_test::FakeLineDriver>(line);
  });
  driver->Engine().SetClock(&clock);
  TFiscalPrinter& e = driver->Engine();
  e.SetCashControlEnabled(true);
  e.SetCashControlUseTCP(false);
  e.SetCashControlHost("127.0.0.1");
  e.SetCashControlPort(std::to_string(server.Port()));

  const std::string id = OpenDevice();
  int32_t check = 0, session = 0;
  ASSERT_TRUE(driver->OpenCheck(id, true, false, false, check, session)) << LastError();
  ASSERT_TRUE(driver->PrintFiscalString(id, "Товар", 2, 10, 20, 1, 0)) << LastError();
  ASSERT_TRUE(driver->CloseCheck(id, 20, 0, 0)) << LastError();

  std::vector<std::string> sale;
  while (sale.empty()) {
    const auto frame = server.Next();
    if (!frame) break;
    const std::vector<std::string> fields = FrameFields(*frame);
    if (fields.size() > 17 && fields[1] == "2002") sale = fields;
  }
  ASSERT_FALSE(sale.empty()) << "no sale frame";
  EXPECT_EQ(sale[5], "123456") << "the register's serial number";
  EXPECT_EQ(sale[16], "10.00") << "price";
  EXPECT_EQ(sale[17], "2.000") << "quantity";

  std::vector<uint8_t> noticed;
  for (const std::string& record : notices) {
    ASSERT_EQ(record.size(), 8u);
    noticed.push_back(uint8_t(record[0]));
    EXPECT_EQ(record.substr(4), std::string(4, '\0')) << "no owner";
  }
  EXPECT_EQ(noticed, Executed());
  platform::SetModuleFileNameForTesting({});
}

TEST_F(Driver1CstTest, ReceiptStatesRefuseWhatTheyDoNotAllow) {
  const std::string id = OpenDevice();
  int32_t check = 0, session = 0;
  EXPECT_FALSE(driver->PrintFiscalString(id, "Товар", 1, 10, 10, 1, 0));
  EXPECT_EQ(LastError(), "7D0h, Чек закрыт - операция невозможна");
  EXPECT_FALSE(driver->CloseCheck(id, 10, 0, 0));
  EXPECT_EQ(LastCode(), 2000);

  ASSERT_TRUE(driver->OpenCheck(id, false, false, false, check, session)) << LastError();
  EXPECT_FALSE(driver->PrintFiscalString(id, "Товар", 1, 10, 10, 1, 0));
  EXPECT_EQ(LastError(), "7D1h, Открыт нефискальный чек - операция невозможна");
  EXPECT_FALSE(driver->OpenCheck(id, true, false, false, check, session));
  EXPECT_EQ(LastError(), "7D1h, Чек открыт - операция невозможна");
  EXPECT_FALSE(driver->CashInOutcome(id, 100));
  EXPECT_EQ(LastCode(), 2001);
  EXPECT_FALSE(driver->PrintXReport(id));
  EXPECT_EQ(LastCode(), 2001);
  // Free text is printed whatever the state.
  EXPECT_TRUE(driver->PrintNonFiscalString(id, "текст")) << LastError();
  EXPECT_TRUE(driver->CancelCheck(id)) << LastError();
  EXPECT_TRUE(driver->CashInOutcome(id, 100)) << LastError();
  EXPECT_TRUE(driver->CashInOutcome(id, -40)) << LastError();
  const std::vector<uint8_t> codes = Executed();
  EXPECT_TRUE(Has(codes, 0x50) && Has(codes, 0x51));
}

TEST_F(Driver1CstTest, AFiscalReceiptLeftOpenAtTheRegisterIsCancelledWithTheAdministrator) {
  const std::string id = OpenDevice();
  int32_t check = 0, session = 0;
  ASSERT_TRUE(driver->OpenCheck(id, true, false, false, check, session)) << LastError();
  ASSERT_TRUE(driver->PrintFiscalString(id, "Товар", 1, 10, 10, 1, 0)) << LastError();
  Executed();
  ASSERT_TRUE(driver->OpenCheck(id, true, true, true, check, session)) << LastError();
  const std::vector<uint8_t> codes = Executed();
  EXPECT_TRUE(Has(codes, 0x88)) << "cancelled";
  EXPECT_TRUE(Has(codes, 0x8D)) << "a return receipt opened";
  EXPECT_TRUE(driver->Engine().GetLDReturnReceipt());
}

TEST_F(Driver1CstTest, NonFiscalDocumentsAreNumberedAndTheNumberSurvives) {
  const std::string id = OpenDevice();
  auto key = store->OpenKey(TDriver1Cst::Params1CKey, true);
  int32_t check = 0, session = 0;
  struct Case {
    int32_t stored;
    int32_t printed;
    int32_t next;
  } cases[] = {{9999, 9999, 1}, {41, 41, 42}, {0, 1, 2}, {10000, 1, 2}};
  for (const Case& c : cases) {
    key->WriteInteger("123456", c.stored);
    // A new object reads the number at Open.
    driver = MakeDriver();
    const std::string dev = OpenDevice();
    ASSERT_TRUE(driver->OpenCheck(dev, false, false, false, check, session)) << LastError();
    EXPECT_EQ(TitleNumber(), c.printed) << c.stored;
    ASSERT_TRUE(driver->CloseCheck(dev, 0, 0, 0)) << LastError();
    EXPECT_EQ(key->ReadInteger("123456").value_or(-1), c.next) << c.stored;
  }
  // A cancelled document keeps its number.
  ASSERT_TRUE(driver->OpenCheck("1", false, false, false, check, session)) << LastError();
  ASSERT_TRUE(driver->CancelCheck("1")) << LastError();
  EXPECT_EQ(key->ReadInteger("123456").value_or(-1), 2);
  (void)id;
}

TEST_F(Driver1CstTest, TextIsPrintedInLinesOfTheLineWidth) {
  struct Case {
    const char* what;
    uint16_t printWidth;
    uint8_t charWidth;
    std::string text;
    std::vector<std::string> printed;
  } cases[] = {
      {"two lines of ten", 100, 10, "0123456789abcdefghijXY", {"0123456789", "abcdefghij", "XY"}},
      {"line breaks", 100, 10, "a\r\nb\nc\r\n", {"a", "b", "c"}},
      {"an empty text", 100, 10, "", {""}},
      {"a print width below one character keeps 40", 5, 12, std::string(41, 'x'),
       {std::string(40, 'x'), "x"}},
  };
  for (const Case& c : cases) {
    fakereg::Queries(reg).Fonts[0] = {c.printWidth, c.charWidth, 25};
    driver = MakeDriver();
    const std::string id = OpenDevice();
    const size_t before = fakereg::Service(reg).Printed.size();
    ASSERT_TRUE(driver->PrintNonFiscalString(id, c.text)) << LastError();
    EXPECT_EQ(PrintedLines(before), c.printed) << c.what;
  }
}

TEST_F(Driver1CstTest, ErrorTextsTellWhichPasswordWasWrong) {
  const std::string id = OpenDevice();
  reg.ForceError(0x40, 0x4F);
  EXPECT_FALSE(driver->PrintXReport(id));
  EXPECT_EQ(LastError(), "4Fh, Неверный пароль администратора");
  int32_t check = 0, session = 0;
  ASSERT_TRUE(driver->OpenCheck(id, true, false, false, check, session)) << LastError();
  reg.ForceError(0x80, 0x4F);
  EXPECT_FALSE(driver->PrintFiscalString(id, "Товар", 1, 10, 10, 1, 0));
  EXPECT_EQ(LastError(), "4Fh, Неверный пароль пользователя");
  // Mode errors tell the register's mode.
  reg.ForceError(0x80, 0x73);
  EXPECT_FALSE(driver->PrintFiscalString(id, "Товар", 1, 10, 10, 1, 0));
  EXPECT_NE(LastError().find(" ("), std::string::npos) << LastError();
  EXPECT_NE(LastError().find(driver->Engine().GetECRModeDescription()), std::string::npos) << LastError();
}

TEST_F(Driver1CstTest, PrintingStatusTellsWhyTheRegisterDoesNotPrint) {
  const std::string id = OpenDevice();
  struct Case {
    uint8_t submode;
    bool ok;
    const char* error;
  } cases[] = {{0, true, ""},
               {1, false, "6Bh, Нет бумаги"},
               {2, false, "6Bh, Нет бумаги"},
               {3, false, "6Bh, Печать предыдущего документа не завершена"}};
  for (const Case& c : cases) {
    reg.State.Submode = c.submode;
    EXPECT_EQ(driver->CheckPrintingStatus(id), c.ok) << int(c.submode);
    if (!c.ok) {
      EXPECT_EQ(LastError(), c.error);
    }
  }
  reg.State.Submode = 3;
  Executed();
  EXPECT_TRUE(driver->ContinuePrinting(id)) << LastError();
  EXPECT_TRUE(Has(Executed(), 0xB0));
}

}  // namespace
