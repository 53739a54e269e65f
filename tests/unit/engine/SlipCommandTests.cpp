// Slip-document commands against a scripted link: the layout blocks byte by byte, the text
// rule of each request, inputs refused before any exchange, and the line-interval accessors.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "engine/FiscalPrinter.h"
#include "fakes/ScriptedDriver.h"
#include "link/DriverError.h"
#include "link/untUtil.h"
#include "unit/engine/CommandCases.h"
#include "unit/engine/EngineFixture.h"
#include "unit/engine/TestBytes.h"

namespace tamok_test {
namespace {

using SlipCommands = EngineTest;
using P = TFiscalPrinter;

// Expected text field for "ABC": three characters and 37 zero bytes. The operation requests below
// fill a text shorter than 40 bytes up to 40 this way, so their length does not shrink with it.
const std::string kText40 = std::string("ABC") + std::string(37, '\0');

// Every property gets its own value, rising in request order, so two swapped fields or a skipped
// one change the expected bytes. Command 70h sends all 21 of them, while 71h sends only the first
// eight, CheckType to CopyOffset5.
void CopiesAndHeader(P& p) {
  p.CheckType = 1;
  p.CopyType = 2;
  p.NumberOfCopies = 3;
  p.CopyOffset1 = 4;
  p.CopyOffset2 = 5;
  p.CopyOffset3 = 6;
  p.CopyOffset4 = 7;
  p.CopyOffset5 = 8;
  p.ClicheFont = 0x11;
  p.HeaderFont = 0x12;
  p.EKLZFont = 0x13;
  p.KPKFont = 0x14;
  p.ClicheStringNumber = 0x15;
  p.HeaderStringNumber = 0x16;
  p.EKLZStringNumber = 0x17;
  p.FMStringNumber = 0x18;
  p.ClicheOffset = 0x19;
  p.HeaderOffset = 0x1A;
  p.EKLZOffset = 0x1B;
  p.KPKOffset = 0x1C;
  p.FMOffset = 0x1D;
}

// The values 1 to 21 follow the order of the registration block, so its expected bytes simply
// count up. The three OperationName values, 31h to 33h, stand outside that run because only the
// discount and charge layout carries them.
void RegistrationLayout(P& p) {
  p.QuantityFormat = 0x101;  // only the low byte goes out
  p.StringQuantityInOperation = 2;
  p.TextStringNumber = 3;
  p.QuantityStringNumber = 4;
  p.SummStringNumber = 5;
  p.DepartmentStringNumber = 6;
  p.TextFont = 7;
  p.QuantityFont = 8;
  p.MultiplicationFont = 9;
  p.PriceFont = 10;
  p.SummFont = 11;
  p.DepartmentFont = 12;
  p.TextSymbolNumber = 13;
  p.QuantitySymbolNumber = 14;
  p.PriceSymbolNumber = 15;
  p.SummSymbolNumber = 16;
  p.DepartmentSymbolNumber = 17;
  p.TextOffset = 18;
  p.QuantityOffset = 19;
  p.SummOffset = 20;
  p.DepartmentOffset = 21;
  p.OperationNameStringNumber = 0x31;
  p.OperationNameFont = 0x32;
  p.OperationNameOffset = 0x33;
}

// Fills the layout and the operation's own values together. Each command takes only its part:
// registration uses quantity, price and department, discount and charge use Summ1, and closing
// uses the four sums and DiscountOnCheck.
void Operation(P& p) {
  RegistrationLayout(p);
  p.OperationBlockFirstString = 0x22;
  p.Quantity = 1.5;
  p.Price = 10 * MoneyScale;
  p.Department = 2;
  p.Tax1 = 1;
  p.Summ1 = 5 * MoneyScale;
  p.DiscountOnCheck = -5.5;
  p.StringForPrinting = "ABC";
}

// Width and length have different high and low bytes, so the requests show the byte order: 0x0102
// goes out as 02 01. SlipEqualStringIntervals is sent by 7Eh only; 78h sends the separate line
// intervals in its place.
void Geometry(P& p) {
  p.SlipDocumentWidth = 0x0102;
  p.SlipDocumentLength = 0x0304;
  p.PrintingAlignment = 5;
  p.SlipEqualStringIntervals = 30;
}

const std::string kRegistrationLayout =
    Hex("01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15");
// A selection from the same properties, not a slice of the registration block: 02 03 31 05 are
// line numbers, 07 32 0B fonts, 0D 10 symbol numbers and 12 33 14 offsets, with 31h, 32h and 33h
// coming from the OperationName properties.
const std::string kDiscountLayout = Hex("02 03 31 05 07 32 0B 0D 10 12 33 14");
const std::string kOperationTail = Hex("22 DC05000000 E803000000 02 01000000") + kText40;
// As above, but with a single amount, 5.00 as 500 (F4 01), and no quantity, price or department.
const std::string kAmountTail = Hex("22 F401000000 01000000") + kText40;
// Four 5-byte sums, of which only the first is set, then the discount as a signed 2-byte number of
// hundredths: -5.5 becomes -550, which is FDDAh and goes out as DA FD.
const std::string kCloseTail =
    Hex("22 F401000000 0000000000 0000000000 0000000000 DAFD 01000000") + kText40;

TEST_F(SlipCommands, EachOperationSendsItsRequest) {
  // Expected data starts with the command code and the 4-byte password 30 (1E000000). The
  // buffer-filling cases show a different text rule: "&#33;" is turned into "!", and the text is
  // not padded, so an empty one leaves the request ending at the line number.
  const RequestCase cases[] = {
      {"open", CopiesAndHeader, &P::OpenFiscalSlipDocument,
       Hex("70 1E000000 01 02030405060708 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D")},
      {"open standard", CopiesAndHeader, &P::OpenStandardFiscalSlipDocument,
       Hex("71 1E000000 01 02030405060708")},
      {"registration", Operation, &P::RegistrationOnSlipDocument,
       Hex("72 1E000000") + kRegistrationLayout + kOperationTail},
      {"standard registration", Operation, &P::StandardRegistrationOnSlipDocument,
       Hex("73 1E000000") + kOperationTail},
      {"discount", Operation, &P::DiscountOnSlipDocument,
       Hex("74 1E000000") + kDiscountLayout + Hex("00") + kAmountTail},
      {"charge", Operation, &P::ChargeOnSlipDocument,
       Hex("74 1E000000") + kDiscountLayout + Hex("01") + kAmountTail},
      {"standard discount", Operation, &P::StandardDiscountOnSlipDocument,
       Hex("75 1E000000 00") + kAmountTail},
      {"standard charge", Operation, &P::StandardChargeOnSlipDocument,
       Hex("75 1E000000 01") + kAmountTail},
      {"standard close", Operation, &P::StandardCloseCheckOnSlipDocument,
       Hex("77 1E000000") + kCloseTail},
      {"standard configuration", nullptr, &P::ConfigureStandardSlipDocument, Hex("79 1E000000")},
      {"general configuration", Geometry, &P::ConfigureGeneralSlipDocument,
       Hex("7E 1E000000 0201 0403 05 1E")},
      {"fill buffer", [](P& p) { p.StringNumber = 3; p.StringForPrinting = "Line&#33;"; },
       &P::FillSlipDocumentWithUnfiscalInfo, Hex("7A 1E000000 03") + "Line!"},
      {"fill buffer, empty text", [](P& p) { p.StringNumber = 4; },
       &P::FillSlipDocumentWithUnfiscalInfo, Hex("7A 1E000000 04")},
      {"clear line", [](P& p) { p.StringNumber = 3; }, &P::ClearSlipDocumentBufferString,
       Hex("7B 1E000000 03")},
      {"clear buffer", nullptr, &P::ClearSlipDocumentBuffer, Hex("7C 1E000000")},
      {"print", [](P& p) { p.IsClearUnfiscalInfo = true; p.InfoType = 2; }, &P::PrintSlipDocument,
       Hex("7D 1E000000 01 02")},
      {"eject", [](P& p) { p.EjectDirection = 1; }, &P::EjectSlipDocument, Hex("2A 1E000000 01")},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    link->sent.clear();
    engine->SetDefaults();
    // With the factors known the operation has no need to query the register's status first, which
    // would put a second frame in the list and break the count of one below.
    KnowFactors();
    // A null setup marks a command whose request depends on nothing but the password.
    if (c.setup) c.setup(*engine);
    // The scripted answer is keyed by the command code, which is the first byte of the expected
    // data.
    link->AnswerError(uint8_t(c.data[0]), 0x73);  // the answer is not what is tested here
    EXPECT_EQ((engine.get()->*c.op)(), 0x73);
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(HexOf(DataOf(link->sent[0].frame)), HexOf(c.data));
  }
}

TEST_F(SlipCommands, CloseCheckCarriesTheClosingLayout) {
  KnowFactors();
  // Supplies the tail that kCloseTail expects. Its layout values stay at or below 33h, so the
  // markers 41h to 4Ch set afterwards cannot be mistaken for them; TextFont, for one, goes from 7
  // to 44h.
  Operation(*engine);
  // The first and last item of each of the four runs, and one inside each.
  engine->StringQuantityInOperation = 0x41;
  engine->DiscountOnCheckStringNumber = 0x42;
  engine->Summ1StringNumber = 0x43;
  engine->TextFont = 0x44;
  engine->Summ1NameFont = 0x45;
  engine->DiscountOnCheckSumFont = 0x46;
  engine->TextSymbolNumber = 0x47;
  engine->Tax1NameSymbolNumber = 0x48;
  engine->DiscountOnCheckSumSymbolNumber = 0x49;
  engine->TextOffset = 0x4A;
  engine->Tax4SumOffset = 0x4B;
  engine->DiscountOnCheckSumOffset = 0x4C;
  link->AnswerError(0x76, 0x73);
  EXPECT_EQ(engine->CloseCheckOnSlipDocument(), 0x73);
  ASSERT_EQ(link->sent.size(), 1u);
  const std::string data = DataOf(link->sent[0].frame);
  // Code 1, password 4, layout 110 and the fixed part of the tail 27 (1 + 4 * 5 + 2 + 4) make 142
  // bytes; the text adds its minimum of 40.
  ASSERT_EQ(data.size(), 142u + 40u);
  EXPECT_EQ(HexOf(data.substr(0, 5)), "76 1E 00 00 00");
  // Item n of the block is request byte 4 + n.
  const struct {
    int item;
    uint8_t value;
  } items[] = {{1, 0x41},  {18, 0x42}, {4, 0x43},  {19, 0x44}, {22, 0x45},  {51, 0x46},
               {52, 0x47}, {59, 0x48}, {77, 0x49}, {78, 0x4A}, {106, 0x4B}, {110, 0x4C}};
  // The four runs are items 1-18 line numbers, 19-51 fonts, 52-77 symbol numbers and 78-110
  // offsets. Checking both ends of each run catches an item that is missing or extra anywhere
  // before them.
  for (const auto& i : items) EXPECT_EQ(uint8_t(data[size_t(4 + i.item)]), i.value) << i.item;
  // The layout's last item, 110, is byte 114, so the tail starts at 115.
  EXPECT_EQ(HexOf(data.substr(115)), HexOf(kCloseTail));
}

// Both commands stop at 253 bytes of data, so the room for text depends on what precedes it: 253 -
// 142 = 111 for closing, and 253 - 6 = 247 for filling a buffer line. Longer text is cut without
// an error of its own.
TEST_F(SlipCommands, TextsAreCutToWhatTheRequestHolds) {
  KnowFactors();
  Operation(*engine);
  engine->StringForPrinting = std::string(200, 'x');
  link->AnswerError(0x76, 0x73);
  engine->CloseCheckOnSlipDocument();
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(DataOf(link->sent[0].frame).size(), 142u + 111u);

  link->sent.clear();
  engine->StringForPrinting = std::string(300, 'y');
  link->AnswerError(0x7A, 0x73);
  engine->FillSlipDocumentWithUnfiscalInfo();
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(DataOf(link->sent[0].frame), Hex("7A 1E000000 00") + std::string(247, 'y'));
}

// All 199 intervals are sent, one byte each, whether or not they were set; the untouched ones keep
// the default of 24. Interval numbers count from 1, so number 5 lands at index 4 and number 199 at
// index 198, the last byte.
TEST_F(SlipCommands, ConfigurationCarriesEveryLineInterval) {
  KnowFactors();
  Geometry(*engine);
  engine->IntervalNumber = 5;
  engine->IntervalValue = 12;
  ASSERT_EQ(engine->SetInterval(), 0);
  engine->IntervalNumber = 199;
  engine->IntervalValue = 255;
  ASSERT_EQ(engine->SetInterval(), 0);
  link->AnswerError(0x78, 0x73);
  engine->ConfigureSlipDocument();
  ASSERT_EQ(link->sent.size(), 1u);
  std::string intervals(199, char(24));
  intervals[4] = 0x0C;
  intervals[198] = char(0xFF);
  EXPECT_EQ(HexOf(DataOf(link->sent[0].frame)),
            HexOf(Hex("78 1E000000 0201 0403 05") + intervals));
}

TEST_F(SlipCommands, IntervalAccessorsCheckTheirNumbers) {
  engine->IntervalNumber = 5;
  engine->IntervalValue = 12;
  EXPECT_EQ(engine->SetInterval(), 0);
  EXPECT_EQ(uint8_t(engine->GetSlipStringIntervals()[4]), 0x0C);
  // Cleared so that the 12 expected next can only come from GetInterval reading the stored
  // interval back.
  engine->IntervalValue = 0;
  EXPECT_EQ(engine->GetInterval(), 0);
  EXPECT_EQ(engine->IntervalValue, 12);
  engine->IntervalNumber = 6;
  EXPECT_EQ(engine->GetInterval(), 0);
  EXPECT_EQ(engine->IntervalValue, 24);

  // Numbers just outside 1..199 are refused by both accessors, and values just outside one byte by
  // SetInterval.
  const struct {
    int32_t number, value;
    Op op;
    const char* property;
  } bad[] = {
      {0, 1, &P::SetInterval, "IntervalNumber"},   {200, 1, &P::SetInterval, "IntervalNumber"},
      {0, 1, &P::GetInterval, "IntervalNumber"},   {200, 1, &P::GetInterval, "IntervalNumber"},
      {1, 256, &P::SetInterval, "IntervalValue"},  {1, -1, &P::SetInterval, "IntervalValue"},
  };
  const std::string before = engine->GetSlipStringIntervals();
  for (const auto& c : bad) {
    SCOPED_TRACE(c.property);
    engine->IntervalNumber = c.number;
    engine->IntervalValue = c.value;
    EXPECT_EQ((engine.get()->*c.op)(), E_INVALIDPARAM);
    EXPECT_EQ(engine->ResultCodeDescription,
              std::string("Неверное значение свойства ") + c.property + ".");
    // A refused read must not overwrite IntervalValue, and a refused write must not alter the
    // caller's input.
    EXPECT_EQ(engine->IntervalValue, c.value);
  }
  EXPECT_EQ(engine->GetSlipStringIntervals(), before);
  // The accessors work on the engine's own copy of the intervals; nothing goes to the register
  // until a configuration command is sent.
  EXPECT_TRUE(link->sent.empty());
}

// The factors are unknown here, so an operation that asked the register for them before its
// checks would put a status query on the line.
TEST_F(SlipCommands, ABadInputEndsTheOperationBeforeAnyExchange) {
  // The name is the one expected in the error text, which may differ from the member's:
  // SlipDocumentWidth is reported as "SlipWidth" and SlipDocumentLength as "SlipLength".
  const InvalidCase cases[] = {
      {"InfoType", [](P& p) { p.InfoType = 256; }, &P::PrintSlipDocument},
      {"InfoType", [](P& p) { p.InfoType = -1; }, &P::PrintSlipDocument},
      {"EjectDirection", [](P& p) { p.EjectDirection = 256; }, &P::EjectSlipDocument},
      {"SlipEqualStringIntervals", [](P& p) { p.SlipEqualStringIntervals = 256; },
       &P::ConfigureGeneralSlipDocument},
      {"SlipWidth", [](P& p) { p.SlipDocumentWidth = 65536; }, &P::ConfigureSlipDocument},
      {"SlipLength", [](P& p) { p.SlipDocumentLength = -1; }, &P::ConfigureGeneralSlipDocument},
      {"PrintingAlignment", [](P& p) { p.PrintingAlignment = 256; }, &P::ConfigureSlipDocument},
      {"CheckType", [](P& p) { p.CheckType = 256; }, &P::OpenFiscalSlipDocument},
      {"CheckType", [](P& p) { p.CheckType = -1; }, &P::OpenStandardFiscalSlipDocument},
      {"OperationBlockFirstString", [](P& p) { p.OperationBlockFirstString = 256; },
       &P::RegistrationOnSlipDocument},
      {"OperationBlockFirstString", [](P& p) { p.OperationBlockFirstString = -1; },
       &P::StandardCloseCheckOnSlipDocument},
      {"Quantity", [](P& p) { p.Quantity = -1; }, &P::RegistrationOnSlipDocument},
      {"Price", [](P& p) { p.Price = -100; }, &P::StandardRegistrationOnSlipDocument},
      {"Department", [](P& p) { p.Department = 256; }, &P::StandardRegistrationOnSlipDocument},
      {"Tax4", [](P& p) { p.Tax4 = 256; }, &P::RegistrationOnSlipDocument},
      {"Tax1", [](P& p) { p.Tax1 = -1; }, &P::DiscountOnSlipDocument},
      {"Summ1", [](P& p) { p.Summ1 = -1; }, &P::StandardChargeOnSlipDocument},
      {"Summ4", [](P& p) { p.Summ4 = -1; }, &P::CloseCheckOnSlipDocument},
      {"DiscountOnCheck", [](P& p) { p.DiscountOnCheck = 100.01; },
       &P::StandardCloseCheckOnSlipDocument},
  };
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(c.property);
    // Removes the previous case's bad value, which could otherwise be the one reported.
    engine->SetDefaults();
    c.setup(*engine);
    EXPECT_EQ((engine.get()->*c.op)(), E_INVALIDPARAM);
    EXPECT_EQ(engine->ResultCodeDescription,
              std::string("Неверное значение свойства ") + c.property + ".");
  }
  // The list is not cleared between cases, so this one check covers all of them.
  EXPECT_TRUE(link->sent.empty());
}

// The answers begin with the operator number. The document number follows it low byte first, so 34
// 12 reads as 1234h. The second answer names operator 29 rather than 30, so a value left over from
// the first would be noticed.
TEST_F(SlipCommands, AnswersFillOperatorDocumentAndChange) {
  KnowFactors();
  link->AnswerOk(0x70, Hex("1E 34 12"));
  EXPECT_EQ(engine->OpenFiscalSlipDocument(), 0);
  EXPECT_EQ(engine->OperatorNumber, 30);
  EXPECT_EQ(engine->DocumentNumber, 0x1234);

  link->AnswerOk(0x73, Hex("1D"));
  EXPECT_EQ(engine->StandardRegistrationOnSlipDocument(), 0);
  EXPECT_EQ(engine->OperatorNumber, 29);

  // Change 2.50 in hundredths.
  link->AnswerOk(0x77, Hex("1E FA 00 00 00 00"));
  EXPECT_EQ(engine->StandardCloseCheckOnSlipDocument(), 0);
  // The register's 250 hundredths are scaled by 100 to the engine's money unit of 1/10000, which
  // relies on the factors set by KnowFactors.
  EXPECT_EQ(engine->Change, 25000);
}

}  // namespace
}  // namespace tamok_test
