// Receipt commands against a scripted link: the exact request of every operation, the print
// text rule, inputs refused before any byte goes out, the Ex line, cancelling with every
// operator's password, and the members without a command.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/FiscalPrinter.h"
#include "fakes/ScriptedDriver.h"
#include "link/ComError.h"
#include "link/DriverError.h"
#include "unit/engine/CommandCases.h"
#include "unit/engine/EngineFixture.h"
#include "unit/engine/TestBytes.h"

namespace tamok_test {
namespace {

using ReceiptCommands = EngineTest;
using P = TFiscalPrinter;

void ClearInputs(TFiscalPrinter& p) {
  p.Quantity = 0;
  p.Price = 0;
  p.Department = 0;
  p.Tax1 = p.Tax2 = p.Tax3 = p.Tax4 = 0;
  p.Summ1 = p.Summ2 = p.Summ3 = p.Summ4 = 0;
  p.DiscountOnCheck = 0;
  p.StringForPrinting.clear();
}

TEST_F(ReceiptCommands, EachOperationSendsItsRequest) {
  const std::string line = Hex("DC05000000 E803000000 03 01020304") + Text40("Хлеб");
  const auto goods = [](TFiscalPrinter& p) {
    p.Quantity = 1.5;
    p.Price = 100000;  // 10.00
    p.Department = 3;
    p.Tax1 = 1;
    p.Tax2 = 2;
    p.Tax3 = 3;
    p.Tax4 = 4;
    p.StringForPrinting = "Хлеб";
  };
  const auto amount = [](TFiscalPrinter& p) {
    p.Summ1 = 123400;  // 12.34
    p.Tax1 = 2;
    p.StringForPrinting = "Скидка";
  };
  const std::string amountFields = Hex("D204000000 02000000") + Text40("Скидка");
  const RequestCase cases[] = {
      {"Sale", goods, &P::Sale, Hex("80 1E000000") + line},
      {"Sale2", goods, &P::Sale2, Hex("80 1E000000") + line},
      {"Buy", goods, &P::Buy, Hex("81 1E000000") + line},
      {"ReturnSale", goods, &P::ReturnSale, Hex("82 1E000000") + line},
      {"ReturnBuy", goods, &P::ReturnBuy, Hex("83 1E000000") + line},
      {"Storno", goods, &P::Storno, Hex("84 1E000000") + line},
      {"Discount", amount, &P::Discount, Hex("86 1E000000") + amountFields},
      {"Charge", amount, &P::Charge, Hex("87 1E000000") + amountFields},
      {"StornoDiscount", amount, &P::StornoDiscount, Hex("8A 1E000000") + amountFields},
      {"StornoCharge", amount, &P::StornoCharge, Hex("8B 1E000000") + amountFields},
      {"CloseCheck",
       [](TFiscalPrinter& p) {
         p.Summ1 = 1000000;  // 100.00
         p.Summ2 = 10000;
         p.Summ3 = 100;  // 0.01
         p.Summ4 = 0;
         p.DiscountOnCheck = -5.5;
         p.Tax1 = 1;
         p.StringForPrinting = "Спасибо";
       },
       &P::CloseCheck,
       Hex("85 1E000000 1027000000 6400000000 0100000000 0000000000 DAFD 01000000") +
           Text40("Спасибо")},
      {"OpenCheck", [](TFiscalPrinter& p) { p.CheckType = 2; }, &P::OpenCheck, Hex("8D 1E000000 02")},
      {"CancelCheck", nullptr, &P::CancelCheck, Hex("88 1E000000")},
      {"CheckSubTotal", nullptr, &P::CheckSubTotal, Hex("89 1E000000")},
      {"RepeatDocument", nullptr, &P::RepeatDocument, Hex("8C 1E000000")},
      {"CashIncome", [](TFiscalPrinter& p) { p.Summ1 = 55000; }, &P::CashIncome,
       Hex("50 1E000000 2602000000")},
      {"CashOutcome", [](TFiscalPrinter& p) { p.Summ1 = 55000; }, &P::CashOutcome,
       Hex("51 1E000000 2602000000")},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    link->sent.clear();
    ClearInputs(*engine);
    KnowFactors();
    if (c.setup) c.setup(*engine);
    link->AnswerOk(uint8_t(c.data[0]), Hex("1E 0000000000"));
    EXPECT_EQ((engine.get()->*c.op)(), 0) << engine->ResultCodeDescription;
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(HexOf(DataOf(link->sent[0].frame)), HexOf(c.data));
  }
}

TEST_F(ReceiptCommands, ASaleOfOneAndAHalfAtTenIsSixtyBytes) {
  KnowFactors();
  engine->Quantity = 1.5;
  engine->Price = 100000;  // 10.00
  link->AnswerOk(0x80, "\x1E");
  ASSERT_EQ(engine->Sale(), 0);
  EXPECT_EQ(DataOf(link->sent.at(0).frame).size(), 60u);
}

TEST_F(ReceiptCommands, APriceReachesTheRegisterRoundedHalfAwayFromZero) {
  // The price as currency holds it, four decimals exact, in the register's unit rounded half
  // away from zero; the Ex forms' product first taken to four decimals as currency holds it.
  struct Case {
    const char* what;
    TMoney price;
    double quantity;
    bool ex, hundredths;
    int64_t sentPrice, sentQuantity;
  };
  const Case cases[] = {
      {"CCur(0.285)", 2850, 1, false, true, 29, 1000},
      {"CCur(1.005)", 10050, 1, false, true, 101, 1000},
      {"0.2849", 2849, 1, false, true, 28, 1000},
      {"0.005", 50, 1, false, true, 1, 1000},
      {"12.345 in hundredths", 123450, 1, false, true, 1235, 1000},
      {"12.345 in whole units", 123450, 1, false, false, 12, 1000},
      {"12.50 in whole units", 125000, 1, false, false, 13, 1000},
      {"quantity 1.0005", 10000, 1.0005, false, true, 100, 1001},
      {"SaleEx 1.5 x 0.19", 1900, 1.5, true, true, 29, 1000},
      {"SaleEx 2 x 3.50", 35000, 2, true, true, 700, 1000},
      {"SaleEx 3 x 0.335", 3350, 3, true, true, 102, 1000},  // 0.34 a piece
      {"SaleEx 0.333 x 1.50", 15000, 0.333, true, true, 50, 1000},
      {"SaleEx 1.5 x 0.19 in whole units", 1900, 1.5, true, false, 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    link->sent.clear();
    ClearInputs(*engine);
    KnowFactors(c.hundredths);
    engine->FModelCode = 2;
    engine->Quantity = c.quantity;
    engine->Price = c.price;
    link->AnswerOk(0x80, "\x1E");
    ASSERT_EQ(c.ex ? engine->SaleEx() : engine->Sale(), 0) << engine->ResultCodeDescription;
    const std::string data = DataOf(link->sent.at(0).frame);
    EXPECT_EQ(BinToInt(data, 6, 5), c.sentQuantity);  // after code and password
    EXPECT_EQ(BinToInt(data, 11, 5), c.sentPrice);
    EXPECT_EQ(engine->Price, c.price);
  }
}

TEST(Money, ADoubleIsTakenToFourDecimalsAsCurrencyHoldsIt) {
  // 1C hands amounts over as doubles; 0.285 is 0.28499999... there.
  struct Case {
    double amount;
    TMoney money;
  } cases[] = {{0.285, 2850}, {1.005, 10050}, {1.5 * 0.19, 2850},  {12.345, 123450},
               {20.01, 200100}, {-0.0001, -1}, {0, 0}, {9.2e13, 920000000000000000}};
  for (const Case& c : cases) {
    TMoney money = -7;
    EXPECT_TRUE(DoubleToMoney(c.amount, money)) << c.amount;
    EXPECT_EQ(money, c.money) << c.amount;
  }
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e15, -1e15}) {
    TMoney money = -7;
    EXPECT_FALSE(DoubleToMoney(bad, money)) << bad;
    EXPECT_EQ(money, -7);
  }
}

TEST_F(ReceiptCommands, ThePrintTextIsPaddedOrCutByTheModel) {
  struct Case {
    size_t length;
    int modelCode;
    Op op;
    size_t sent;
  } cases[] = {
      {39, 0, &P::Sale, 40},  {40, 0, &P::Sale, 40},  {41, 0, &P::Sale, 41},
      {300, 0, &P::Sale, 233}, {300, 1, &P::Sale, 40}, {300, 0, &P::Discount, 239},
      {300, 0, &P::CloseCheck, 222}, {0, 0, &P::CloseCheck, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " bytes, model " + std::to_string(c.modelCode));
    link->sent.clear();
    ClearInputs(*engine);
    KnowFactors();
    engine->FModelCode = c.modelCode;
    engine->StringForPrinting = std::string(c.length, 'x');
    const std::string data = [&] {
      link->AnswerOk(0x80, "\x1E");
      (engine.get()->*c.op)();
      return link->sent.empty() ? std::string() : DataOf(link->sent[0].frame);
    }();
    const size_t fixed = c.op == &P::Sale ? 20 : c.op == &P::Discount ? 14 : 31;
    ASSERT_GE(data.size(), fixed);
    EXPECT_EQ(data.size() - fixed, c.sent);
  }
}

TEST_F(ReceiptCommands, CharacterReferencesBecomeTheirBytes) {
  KnowFactors();
  engine->StringForPrinting = "1&#37;&#208;!";
  link->AnswerOk(0x80, "\x1E");
  ASSERT_EQ(engine->Sale(), 0);
  EXPECT_EQ(DataOf(link->sent.at(0).frame).substr(20), Text40("1%\xD0!"));
}

TEST_F(ReceiptCommands, ABadInputEndsTheOperationBeforeAnyExchange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const InvalidCase cases[] = {
      {"Quantity", [](TFiscalPrinter& p) { p.Quantity = -1; }, &P::Sale},
      {"Quantity", [=](TFiscalPrinter& p) { p.Quantity = nan; }, &P::Buy},
      // 2^40 thousandths do not fit the five bytes.
      {"Quantity", [](TFiscalPrinter& p) { p.Quantity = 1099511627.776; }, &P::Sale},
      {"Price", [](TFiscalPrinter& p) { p.Price = -100; }, &P::ReturnSale},  // -0.01
      {"Price", [](TFiscalPrinter& p) { p.Price = TMoney(2e14); }, &P::Sale},  // 2e12 hundredths
      {"Department", [](TFiscalPrinter& p) { p.Department = 256; }, &P::Sale},
      {"Department", [](TFiscalPrinter& p) { p.Department = -1; }, &P::Storno},
      {"Tax3", [](TFiscalPrinter& p) { p.Tax3 = 300; }, &P::ReturnBuy},
      {"Summ1", [](TFiscalPrinter& p) { p.Summ1 = -1; }, &P::Discount},
      {"Summ1", [](TFiscalPrinter& p) { p.Summ1 = -10000; }, &P::CashOutcome},
      {"Summ1", [](TFiscalPrinter& p) { p.Summ1 = TMoney(1) << 50; }, &P::CashIncome},
      {"Summ3", [](TFiscalPrinter& p) { p.Summ3 = -1; }, &P::CloseCheck},
      {"DiscountOnCheck", [](TFiscalPrinter& p) { p.DiscountOnCheck = 100.01; }, &P::CloseCheck},
      {"Tax1", [](TFiscalPrinter& p) { p.Tax1 = 256; }, &P::CloseCheck},
      {"Tax4", [](TFiscalPrinter& p) { p.Tax4 = -1; }, &P::Charge},
      {"CheckType", [](TFiscalPrinter& p) { p.CheckType = 256; }, &P::OpenCheck},
      {"Quantity", [](TFiscalPrinter& p) { p.Quantity = -2; }, &P::SaleEx},
      {"Price", [](TFiscalPrinter& p) { p.Price = -20000; }, &P::StornoEx},
  };
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(c.property);
    link->sent.clear();
    ClearInputs(*engine);
    KnowFactors();
    c.setup(*engine);
    EXPECT_EQ((engine.get()->*c.op)(), E_INVALIDPARAM);
    EXPECT_EQ(engine->ResultCode, E_INVALIDPARAM);
    EXPECT_EQ(engine->ResultCodeDescription,
              std::string("Неверное значение свойства ") + c.property + ".");
    EXPECT_TRUE(link->sent.empty());
  }
}

TEST_F(ReceiptCommands, ABadLineIsRefusedBeforeTheRegisterIsAskedAnything) {
  // The factors are unknown: reading them would be an exchange for nothing.
  const InvalidCase cases[] = {
      {"Quantity", [](TFiscalPrinter& p) { p.Quantity = -1; }, &P::Sale},
      {"Price", [](TFiscalPrinter& p) { p.Price = -10000; }, &P::Buy},
      {"Department", [](TFiscalPrinter& p) { p.Department = 256; }, &P::Sale},
      {"Tax2", [](TFiscalPrinter& p) { p.Tax2 = 256; }, &P::Storno},
      {"Summ1", [](TFiscalPrinter& p) { p.Summ1 = -1; }, &P::Discount},
      {"Summ1", [](TFiscalPrinter& p) { p.Summ1 = -1; }, &P::CashIncome},
  };
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(c.property);
    ClearInputs(*engine);
    c.setup(*engine);
    EXPECT_EQ((engine.get()->*c.op)(), E_INVALIDPARAM);
    EXPECT_EQ(engine->ResultCodeDescription,
              std::string("Неверное значение свойства ") + c.property + ".");
  }
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(ReceiptCommands, AReferenceWithoutDigitsSendsNothing) {
  KnowFactors();
  engine->StringForPrinting = "10&#;";
  EXPECT_EQ(engine->Sale(), E_UNKNOWN);
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(ReceiptCommands, TheFactorsAreLearnedFirstAndTheirFailureEndsTheOperation) {
  link->AnswerOk(0xFC, DeviceMetricsPayload());
  link->AnswerError(0x11, 0x4F);
  EXPECT_EQ(engine->Sale(), 0x4F);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверный пароль");
  ASSERT_EQ(link->sent.size(), 2u);
  EXPECT_EQ(uint8_t(link->sent[0].frame[2]), 0xFC);
  EXPECT_EQ(uint8_t(link->sent[1].frame[2]), 0x11);

  // Subtotal and close learn the unit before anything else, since their answers are amounts.
  for (Op op : {&P::CheckSubTotal, &P::CloseCheck}) {
    link->sent.clear();
    link->Silence(1);
    EXPECT_EQ((engine.get()->*op)(), E_NOHARDWARE);
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(uint8_t(link->sent[0].frame[2]), 0x11);
  }
}

TEST_F(ReceiptCommands, ADeviceErrorComesBackWithItsText) {
  KnowFactors();
  link->AnswerError(0x80, 0x4A);
  EXPECT_EQ(engine->Sale(), 0x4A);
  EXPECT_EQ(engine->ResultCodeDescription, "Открыт чек - операция невозможна");
}

// ---- Ex registrations -----------------------------------------------------------------------

class ReceiptExLine : public ReceiptCommands {
 protected:
  // Width 36 (model code 2), hundredths.
  void Prepare() {
    KnowFactors();
    engine->FModelCode = 2;
    engine->Quantity = 2;
    engine->Price = 35000;  // 3.50
    engine->StringForPrinting = "Абвгде";
  }
  std::string SentText() const { return DataOf(link->sent.at(0).frame).substr(20); }
};

TEST_F(ReceiptExLine, PrintsTheProductAndRegistersOneAtTheTotal) {
  Prepare();
  link->AnswerOk(0x80, "\x1E");
  ASSERT_EQ(engine->SaleEx(), 0);
  ASSERT_EQ(link->sent.size(), 1u);
  const std::string data = DataOf(link->sent[0].frame);
  EXPECT_EQ(HexOf(data.substr(0, 15)), HexOf(Hex("80 1E000000 E803000000 BC02000000")));
  // Six letters padded to 20 columns, a blank, the 15 characters of the product: 36.
  EXPECT_EQ(SentText(), Text40("Абвгде" + std::string(14, ' ') + " 2.000000 X 3.50"));
  EXPECT_EQ(engine->Quantity, 2);
  EXPECT_EQ(engine->Price, 35000);
  EXPECT_EQ(engine->StringForPrinting, "Абвгде");
}

TEST_F(ReceiptExLine, EveryFormUsesItsCommandAndRestoresAfterAFailure) {
  const std::pair<Op, uint8_t> forms[] = {{&P::SaleEx, 0x80}, {&P::BuyEx, 0x81},
                                          {&P::ReturnSaleEx, 0x82}, {&P::ReturnBuyEx, 0x83},
                                          {&P::StornoEx, 0x84}};
  for (const auto& [op, code] : forms) {
    SCOPED_TRACE(int(code));
    link->sent.clear();
    Prepare();
    link->AnswerError(code, 0x55);
    EXPECT_EQ((engine.get()->*op)(), 0x55);
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(uint8_t(link->sent[0].frame[2]), code);
    EXPECT_EQ(engine->Quantity, 2);
    EXPECT_EQ(engine->Price, 35000);
    EXPECT_EQ(engine->StringForPrinting, "Абвгде");
  }
}

TEST_F(ReceiptExLine, TheTextIsResolvedOnceAndAmpersandsSurvive) {
  Prepare();
  // "&#38;" gives "&", which with "#49;" forms the next reference; a lone "&" stays.
  engine->StringForPrinting = "A&B &#38;#49;";
  link->AnswerOk(0x80, "\x1E");
  ASSERT_EQ(engine->SaleEx(), 0);
  EXPECT_EQ(SentText(), Text40("A&B 1" + std::string(15, ' ') + " 2.000000 X 3.50"));
}

// Sees what the engine shows while the command goes out.
class TextWatcher : public TCommandHook {
 public:
  explicit TextWatcher(TFiscalPrinter& e, std::vector<std::string>& seen) : e_(e), seen_(seen) {}
  void BeforeCommand(uint8_t) override { seen_.push_back(e_.StringForPrinting); }
  void AfterCommand(uint8_t) override { seen_.push_back(e_.StringForPrinting); }

 private:
  TFiscalPrinter& e_;
  std::vector<std::string>& seen_;
};

TEST_F(ReceiptExLine, TheHooksSeeTheLineAsItIsPrinted) {
  Prepare();
  std::vector<std::string> journal, cash;
  engine->JournalEnabled = true;
  engine->SetJournalHook(std::make_unique<TextWatcher>(*engine, journal));
  engine->SetCashControlHook(std::make_unique<TextWatcher>(*engine, cash));
  engine->StringForPrinting = "A&B &#38;#49;";
  link->AnswerOk(0x80, "\x1E");
  ASSERT_EQ(engine->SaleEx(), 0);
  const std::string line = "A&B 1" + std::string(15, ' ') + " 2.000000 X 3.50";
  EXPECT_EQ(journal, (std::vector<std::string>{line, line}));
  EXPECT_EQ(cash, journal);
  EXPECT_EQ(SentText(), Text40(line));
}

TEST_F(ReceiptExLine, WithoutRoomTheProductIsPrintedWhole) {
  Prepare();
  engine->FModelCode = 4;  // 24 columns
  engine->Quantity = 123456.789;
  engine->Price = 999999900;  // 99999.99
  EXPECT_EQ(engine->FormatExLine(24), "123456.789000 X 99999.99");
  EXPECT_EQ(engine->FormatExLine(25), "123456.789000 X 99999.99");
  EXPECT_EQ(engine->FormatExLine(26), "А 123456.789000 X 99999.99");
  EXPECT_EQ(engine->FormatExLine(27), "Аб 123456.789000 X 99999.99");
}

TEST_F(ReceiptExLine, AWholeUnitRegisterShowsAndChargesWholeUnits) {
  Prepare();
  KnowFactors(false);
  engine->Price = 35000;  // 3.50: 4 units
  link->AnswerOk(0x80, "\x1E");
  ASSERT_EQ(engine->SaleEx(), 0);
  const std::string data = DataOf(link->sent.at(0).frame);
  EXPECT_EQ(HexOf(data.substr(10, 5)), HexOf(Hex("0800000000")));
  EXPECT_EQ(SentText(), Text40("Абвгде" + std::string(17, ' ') + " 2.000000 X 4"));
}

TEST_F(ReceiptExLine, AFailureToLearnTheModelIsTheResultAndChangesNothing) {
  engine->Quantity = 2;
  engine->Price = 35000;  // 3.50
  engine->StringForPrinting = "Абвгде";
  link->Silence(1);
  EXPECT_EQ(engine->SaleEx(), E_NOHARDWARE);
  EXPECT_EQ(engine->ResultCodeDescription, "Нет связи");
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(uint8_t(link->sent[0].frame[2]), 0xFC);
  EXPECT_EQ(engine->Quantity, 2);
  EXPECT_EQ(engine->StringForPrinting, "Абвгде");
}

// ---- Cancelling with every operator's password ------------------------------------------------

// The structure of table 2, field 1: a number of 4 bytes, 0..99999999.
std::string PasswordFieldStruct() {
  std::string p = std::string("Пароль") + std::string(34, ' ');
  p += '\x00';  // number
  p += '\x04';  // size
  p += Hex("00000000 FFE0F505");
  return p;
}

TEST_F(ReceiptCommands, SysAdminCancelCheckTriesEachPasswordAndKeepsTheCallers) {
  link->AnswerOk(0x2E, PasswordFieldStruct());
  for (int row = 1; row <= 30; ++row) {
    const uint32_t password = 1000 + row;
    std::string value(4, '\0');
    for (int i = 0; i < 4; ++i) value[i] = char((password >> (8 * i)) & 0xFF);
    link->AnswerOk(0x1F, value);
  }
  link->AnswerError(0x88, 0x59);  // another operator's receipt
  link->AnswerError(0x88, 0x59);
  link->AnswerOk(0x88, "\x03");
  engine->SetPasswordValue(30);

  EXPECT_EQ(engine->SysAdminCancelCheck(), 0);
  const std::vector<std::string> frames = link->Frames();
  ASSERT_EQ(frames.size(), 1u + 30u + 3u);
  EXPECT_EQ(HexOf(DataOf(frames[0])), HexOf(Hex("2E 1E000000 02 01")));
  EXPECT_EQ(HexOf(DataOf(frames[30])), HexOf(Hex("1F 1E000000 02 1E00 01")));
  EXPECT_EQ(HexOf(DataOf(frames[31])), HexOf(Hex("88 E9030000")));  // 1001
  EXPECT_EQ(HexOf(DataOf(frames[33])), HexOf(Hex("88 EB030000")));  // 1003
  // Later commands still run as the caller.
  EXPECT_EQ(engine->Password, 30);
  EXPECT_EQ(HexOf(engine->BinPassword), HexOf(Hex("1E000000")));
  EXPECT_EQ(engine->TableNumber, 2);
  EXPECT_EQ(engine->FieldNumber, 1);
  EXPECT_EQ(engine->RowNumber, 30);
}

TEST_F(ReceiptCommands, SysAdminCancelCheckStopsAtAFailedLinkOrARead) {
  link->AnswerOk(0x2E, PasswordFieldStruct());
  for (int row = 1; row <= 30; ++row) link->AnswerOk(0x1F, Hex("01000000"));
  link->Silence(1);
  EXPECT_EQ(engine->SysAdminCancelCheck(), E_NOHARDWARE);
  EXPECT_EQ(link->sent.size(), 32u);
  EXPECT_EQ(engine->Password, 30);

  link->sent.clear();
  link->AnswerError(0x2E, 0x4F);
  EXPECT_EQ(engine->SysAdminCancelCheck(), 0x4F);
  EXPECT_EQ(link->sent.size(), 1u);

  link->sent.clear();
  link->AnswerOk(0x2E, PasswordFieldStruct());
  link->AnswerOk(0x1F, Hex("01000000"));
  link->AnswerError(0x1F, 0x4F);
  EXPECT_EQ(engine->SysAdminCancelCheck(), 0x4F);
  EXPECT_EQ(link->sent.size(), 3u);
  EXPECT_EQ(engine->Password, 30);
}

// ---- Without an exchange --------------------------------------------------------------------

TEST_F(ReceiptCommands, FuelMembersAreNotSupportedAndSendNothing) {
  const Op ops[] = {&P::Correction, &P::OilSale, &P::DozeOilCheck, &P::SummOilCheck,
                    &P::SetDozeInMilliliters, &P::SetDozeInMoney, &P::SetRKParameters,
                    &P::LaunchRK, &P::StopRK, &P::ResetRK, &P::ResetAllTRK, &P::GetRKStatus,
                    &P::GetLiterSumCounter};
  for (Op op : ops) {
    EXPECT_EQ((engine.get()->*op)(), E_NOTSUPPORTED);
    EXPECT_EQ(engine->ResultCodeDescription, "Не поддерживается в данной версии драйвера");
  }
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(ReceiptCommands, ASaleInThePaymentDepartmentIsHandedOver) {
  KnowFactors();
  engine->MobilePayEnabled = true;
  engine->PayDepartment = 15;
  engine->Department = 15;
  // Without a payment component nothing may be registered in its place.
  EXPECT_EQ(engine->Sale(), E_NOTSUPPORTED);
  EXPECT_TRUE(link->sent.empty());

  int handed = 0;
  engine->FMobilePayment = [&](TFiscalPrinter& p) {
    ++handed;
    p.ResultCode = -33;
    return -33;
  };
  EXPECT_EQ(engine->Sale(), -33);
  EXPECT_EQ(handed, 1);
  EXPECT_TRUE(link->sent.empty());

  // Sale2 and other departments register as usual.
  link->AnswerOk(0x80, "\x1E");
  EXPECT_EQ(engine->Sale2(), 0);
  engine->Department = 14;
  link->AnswerOk(0x80, "\x1E");
  EXPECT_EQ(engine->Sale(), 0);
  EXPECT_EQ(link->sent.size(), 2u);
  EXPECT_EQ(handed, 1);
}

// A server driver whose receipt notices fail.
class FailingNoticeDriver : public ScriptedDriver {
 public:
  using ScriptedDriver::ScriptedDriver;
  void OpenCheck(int32_t, int32_t) override { ++opened; throw EComError(0x80004005u, "сбой"); }
  void CloseCheck(int32_t) override { ++closed; throw EComError(0x80004005u, "сбой"); }
  static inline int opened = 0;
  static inline int closed = 0;
};

TEST_F(ReceiptCommands, AFailedNoticeDoesNotUndoADoneRegistration) {
  engine->SetDriverFactory([this](TFiscalPrinter&, int32_t) {
    return std::make_unique<FailingNoticeDriver>(link);
  });
  KnowFactors();
  FailingNoticeDriver::opened = FailingNoticeDriver::closed = 0;
  link->AnswerOk(0x80, "\x1E");
  EXPECT_EQ(engine->Sale(), 0);
  link->AnswerOk(0x85, Hex("1E 0000000000"));
  EXPECT_EQ(engine->CloseCheck(), 0);
  EXPECT_EQ(FailingNoticeDriver::opened, 1);
  EXPECT_EQ(FailingNoticeDriver::closed, 1);
  // A failed registration sends no notice at all.
  link->AnswerError(0x80, 0x4A);
  EXPECT_EQ(engine->Sale(), 0x4A);
  EXPECT_EQ(FailingNoticeDriver::opened, 1);
  // The Ex forms notify twice; storno not at all.
  link->AnswerOk(0x80, "\x1E");
  EXPECT_EQ(engine->SaleEx(), 0);
  EXPECT_EQ(FailingNoticeDriver::opened, 3);
  link->AnswerOk(0x84, "\x1E");
  EXPECT_EQ(engine->StornoEx(), 0);
  EXPECT_EQ(FailingNoticeDriver::opened, 3);
}

}  // namespace
}  // namespace tamok_test
