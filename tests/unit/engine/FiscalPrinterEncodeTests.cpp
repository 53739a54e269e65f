// Property validation and parameter encoding: ranges and their texts, byte forms, and -9
// before any byte reaches the line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/FiscalPrinter.h"
#include "fakes/ScriptedDriver.h"
#include "link/DriverError.h"
#include "unit/engine/EngineFixture.h"

namespace tamok_test {
namespace {

using EngineCodecTest = EngineTest;

// The -9 result of a body, or 0 when it passes.
int32_t ResultOf(TFiscalPrinter& e, const std::function<void()>& body) {
  e.ClearResult();
  return e.Checked([&] {
    body();
    return 0;
  });
}

struct RangeCase {
  const char* text;
  int32_t TFiscalPrinterProperties::*field;
  int32_t (TFiscalPrinter::*check)();
  int32_t minimum;
  int32_t maximum;
};

TEST_F(EngineCodecTest, RangeValidatorsAcceptTheirRangeAndNameThePropertyOtherwise) {
  using P = TFiscalPrinterProperties;
  using E = TFiscalPrinter;
  const RangeCase cases[] = {
      {"TableNumber", &P::TableNumber, &E::CheckTableNumber, 0, 255},
      {"RowNumber", &P::RowNumber, &E::CheckRowNumber, 0, 65535},
      {"FieldNumber", &P::FieldNumber, &E::CheckFieldNumber, 0, 255},
      {"RegisterNumber", &P::RegisterNumber, &E::CheckRegisterNumber, 0, 255},
      {"BaudRate", &P::BaudRate, &E::CheckBaudRate, 0, 9},
      {"DeviceCode", &P::DeviceCode, &E::CheckDeviceCode, 0, 255},
      {"RunningPeriod", &P::RunningPeriod, &E::CheckRunningPeriod, 0, 255},
      {"FontType", &P::FontType, &E::CheckFontType, 0, 255},
      {"PrintingAlignment", &P::PrintingAlignment, &E::CheckPrintingAlignment, 0, 255},
      {"SlipWidth", &P::SlipDocumentWidth, &E::CheckSlipWidth, 0, 65535},
      {"SlipLength", &P::SlipDocumentLength, &E::CheckSlipLength, 0, 65535},
      {"OperationBlockFirstString", &P::OperationBlockFirstString,
       &E::CheckOperationBlockFirstString, 0, 255},
      {"Tax1", &P::Tax1, &E::CheckTax1, 0, 255},
      {"Tax2", &P::Tax2, &E::CheckTax2, 0, 255},
      {"Tax3", &P::Tax3, &E::CheckTax3, 0, 255},
      {"Tax4", &P::Tax4, &E::CheckTax4, 0, 255},
      {"LineNumber", &P::LineNumber, &E::CheckLineNumber, 0, 65535},
      {"CheckType", &P::CheckType, &E::CheckCheckType, 0, 255},
      {"Department", &P::Department, &E::CheckDepartment, 0, 255},
      {"DrawerNumber", &P::DrawerNumber, &E::CheckDrawerNumber, 0, 255},
      {"FirstSessionNumber", &P::FirstSessionNumber, &E::CheckFirstSessionNumber, 0, 65535},
      {"LastSessionNumber", &P::LastSessionNumber, &E::CheckLastSessionNumber, 0, 65535},
  };
  TFiscalPrinter& e = *engine;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (int32_t good : {c.minimum, c.maximum}) {
      e.*c.field = good;
      EXPECT_EQ((e.*c.check)(), good);
    }
    for (int32_t bad : {c.minimum - 1, c.maximum + 1}) {
      e.*c.field = bad;
      EXPECT_EQ(ResultOf(e, [&] { (e.*c.check)(); }), E_INVALIDPARAM);
      EXPECT_EQ(e.ResultCodeDescription,
                std::string("Неверное значение свойства ") + c.text + ".");
    }
  }
  // The port number has no lower bound: its low byte is sent.
  e.PortNumber = -1;
  EXPECT_EQ(e.CheckPortNumber(), -1);
  EXPECT_EQ(TFiscalPrinter::IntToBin(e.CheckPortNumber(), 1), "\xFF");
  e.PortNumber = 33;
  EXPECT_EQ(ResultOf(e, [&] { e.CheckPortNumber(); }), E_INVALIDPARAM);
  EXPECT_EQ(e.ResultCodeDescription, "Неверное значение свойства PortNumber.");
  e.StringNumber = 255;
  EXPECT_EQ(e.CheckStringNumber(), 255);

  e.KPKNumber = 16777215;
  EXPECT_TRUE(e.IsKPKNumberValid());
  e.KPKNumber = 16777216;
  EXPECT_FALSE(e.IsKPKNumberValid());
  e.KPKNumber = -1;
  EXPECT_FALSE(e.IsKPKNumberValid());
}

TEST_F(EngineCodecTest, InvalidPropertyValueSetsTheResultWithoutRaising) {
  EXPECT_EQ(engine->InvalidPropertyValue("CommandIndex"), E_INVALIDPARAM);
  EXPECT_EQ(engine->ResultCode, E_INVALIDPARAM);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверное значение свойства CommandIndex.");
}

TEST_F(EngineCodecTest, PropertyOutOfRangeSendsNoByte) {
  // Wrappers of the usual form: password, then the checked field. The engine does not know
  // its register yet, so not even a status may be asked for before the refusal.
  struct Case {
    const char* name;
    std::function<void(TFiscalPrinter&)> set;
    std::function<std::string(TFiscalPrinter&)> encode;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const auto price = [](TFiscalPrinter& e) { return e.EncodePrice(); };
  const auto quantity = [](TFiscalPrinter& e) { return e.EncodeQuantity(); };
  const auto summ1 = [](TFiscalPrinter& e) { return e.EncodeSumm1(); };
  const Case cases[] = {
      {"Department", [](TFiscalPrinter& e) { e.Department = 256; },
       [](TFiscalPrinter& e) { return std::string(1, char(e.CheckDepartment())); }},
      {"Price", [](TFiscalPrinter& e) { e.Price = -100; }, price},  // -0.01
      {"Price", [](TFiscalPrinter& e) { e.Price = INT64_MAX; }, price},
      {"Price", [](TFiscalPrinter& e) { e.Price = TMoney(2e16); }, price},  // 2e12 units
      {"Quantity", [](TFiscalPrinter& e) { e.Quantity = -1; }, quantity},
      {"Quantity", [](TFiscalPrinter& e) { e.Quantity = 2e9; }, quantity},
      {"Quantity", [inf](TFiscalPrinter& e) { e.Quantity = -inf; }, quantity},
      {"Summ1", [](TFiscalPrinter& e) { e.Summ1 = -1; }, summ1},
      {"Summ1", [](TFiscalPrinter& e) { e.Summ1 = (TMoney(1) << 40) * 10000; }, summ1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = std::make_shared<ScriptedLink>();
    TFiscalPrinter e;
    ScriptedDriver::Install(e, l);
    c.set(e);
    const int32_t result = e.Checked([&] {
      std::string data = e.PasswordCommand(0x80);
      data += c.encode(e);
      return e.ExecuteCommand(data);
    });
    EXPECT_EQ(result, E_INVALIDPARAM);
    EXPECT_EQ(e.ResultCodeDescription, std::string("Неверное значение свойства ") + c.name + ".");
    EXPECT_TRUE(l->sent.empty());
    EXPECT_EQ(e.DriverOrNull(), nullptr);
  }
}

TEST_F(EngineCodecTest, AmountsFollowTheMoneyUnit) {
  struct Case {
    bool pointPosition;
    TMoney summ;
    TMoney price;
    const char* summBytes;
    const char* priceBytes;
  };
  const Case cases[] = {
      {true, 123400, 123450, "D2 04 00 00 00", "D3 04 00 00 00"},  // hundredths, half up
      {false, 123400, 123450, "0C 00 00 00 00", "0C 00 00 00 00"}, // whole units
      {true, 50, 50, "01 00 00 00 00", "01 00 00 00 00"},          // half away from zero
      {true, 0, 0, "00 00 00 00 00", "00 00 00 00 00"},
      {true, (TMoney(1) << 40) * 100 - 100, 0, "FF FF FF FF FF", "00 00 00 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summ);
    KnowFactors(c.pointPosition);
    engine->Summ1 = c.summ;
    engine->Price = c.price;
    EXPECT_EQ(engine->EncodeSumm1(), Hex(c.summBytes));
    EXPECT_EQ(engine->EncodePrice(), Hex(c.priceBytes));
  }
  KnowFactors(true);
  EXPECT_EQ(link->sent.size(), 0u);

  // Values beyond the five bytes, or below zero, are refused with the property's name.
  struct Bad {
    const char* name;
    std::function<void(TFiscalPrinter&)> encode;
  };
  const Bad bad[] = {
      {"Summ1", [](TFiscalPrinter& e) { e.Summ1 = -1; e.EncodeSumm1(); }},
      {"Summ2", [](TFiscalPrinter& e) { e.Summ2 = (TMoney(1) << 40) * 100; e.EncodeSumm2(); }},
      {"Summ3", [](TFiscalPrinter& e) { e.Summ3 = -10000; e.EncodeSumm3(); }},
      {"Summ4", [](TFiscalPrinter& e) { e.Summ4 = INT64_MAX; e.EncodeSumm4(); }},
      {"Change", [](TFiscalPrinter& e) { e.EncodeAmount(-5, "Change"); }},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(ResultOf(*engine, [&] { b.encode(*engine); }), E_INVALIDPARAM);
    EXPECT_EQ(engine->ResultCodeDescription,
              std::string("Неверное значение свойства ") + b.name + ".");
  }
}

TEST_F(EngineCodecTest, SummFactorIsAskedForWhenUnknown) {
  link->AnswerOk(0x11, FullStatusPayload(0x0010));
  engine->Summ1 = 123400;
  EXPECT_EQ(engine->EncodeSumm1(), Hex("D2 04 00 00 00"));
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(link->sent[0].frame, Hex("02 05 11 1E 00 00 00 0A"));
}

TEST_F(EngineCodecTest, QuantityDiscountAndFlags) {
  KnowFactors();
  struct Q {
    double quantity;
    const char* bytes;
  };
  for (const Q& q : {Q{1.0005, "E9 03 00 00 00"}, Q{1, "E8 03 00 00 00"}, Q{0.0004, "00 00 00 00 00"}}) {
    engine->Quantity = q.quantity;
    EXPECT_EQ(engine->EncodeQuantity(), Hex(q.bytes)) << q.quantity;
  }
  struct D {
    double discount;
    const char* bytes;
  };
  for (const D& d : {D{-100, "F0 D8"}, D{100, "10 27"}, D{12.345, "D3 04"}, D{0, "00 00"}}) {
    engine->DiscountOnCheck = d.discount;
    EXPECT_EQ(engine->EncodeDiscountOnCheck(), Hex(d.bytes)) << d.discount;
  }
  for (double bad : {100.01, -100.01, std::nan("")}) {
    engine->DiscountOnCheck = bad;
    EXPECT_EQ(ResultOf(*engine, [&] { engine->EncodeDiscountOnCheck(); }), E_INVALIDPARAM);
    EXPECT_EQ(engine->ResultCodeDescription, "Неверное значение свойства DiscountOnCheck.");
  }

  engine->ReportType = true;
  EXPECT_EQ(engine->EncodeReportType(), "\x01");
  engine->ReportType = false;
  EXPECT_EQ(engine->EncodeReportType(), std::string(1, '\0'));
  struct F {
    bool journal, receipt, slip;
    uint8_t byte;
  };
  for (const F& f : {F{true, false, false, 1}, F{false, true, false, 2}, F{false, false, true, 4},
                     F{true, true, true, 7}, F{false, false, false, 0}}) {
    engine->UseJournalRibbon = f.journal;
    engine->UseReceiptRibbon = f.receipt;
    engine->UseSlipDocument = f.slip;
    EXPECT_EQ(engine->EncodePrintFlags(), std::string(1, char(f.byte)));
  }

  engine->SetPasswordValue(-2);
  EXPECT_EQ(engine->Password, -2);
  EXPECT_EQ(engine->BinPassword, Hex("FE FF FF FF"));
  EXPECT_EQ(TFiscalPrinter::IntToBin(-1, 2), Hex("FF FF"));
  EXPECT_EQ(TFiscalPrinter::IntToBin(0x0102030405060708LL, 8), Hex("08 07 06 05 04 03 02 01"));
  EXPECT_EQ(TFiscalPrinter::IntToBin(1, 9), "");
}

TEST_F(EngineCodecTest, TextsArePaddedOrCutByModel) {
  const std::string text45(45, 'a');
  struct Case {
    int32_t modelCode;
    std::string text;
    int width;
    int fixed;
    size_t length;
  };
  const Case cases[] = {
      {0, text45, 40, 6, 45},
      {1, text45, 40, 6, 40},
      {2, std::string(300, 'b'), 40, 6, 247},
      {2, std::string(40, 'c'), 40, 6, 40},
      {0, "12345", 40, 6, 40},
      {1, "12345", 20, 6, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    engine->FModelCode = c.modelCode;
    engine->FDeviceTypeRead = true;
    const std::string bytes = engine->EncodeText(c.text, c.width, c.fixed);
    EXPECT_EQ(bytes.size(), c.length);
    EXPECT_EQ(bytes.substr(0, std::min(c.text.size(), bytes.size())),
              c.text.substr(0, std::min(c.text.size(), bytes.size())));
  }
  EXPECT_EQ(engine->EncodeText("12345", 8, 6), std::string("12345\0\0\0", 8));
  engine->StringForPrinting = "A&#66;C";
  EXPECT_EQ(engine->EncodeStringForPrinting(6), std::string("ABC") + std::string(37, '\0'));

  // The text rule asks for the device type when it is not known yet.
  TFiscalPrinter fresh;
  auto l = std::make_shared<ScriptedLink>();
  ScriptedDriver::Install(fresh, l);
  l->AnswerOk(0xFC, DeviceMetricsPayload(3));  // model code 1
  EXPECT_EQ(fresh.EncodeText(text45, 40, 6).size(), 40u);
  EXPECT_EQ(l->Frames(), std::vector<std::string>{Hex("02 01 FC FD")});
}

TEST_F(EngineCodecTest, NumbersFromText) {
  engine->INN = "999999999999";
  EXPECT_EQ(engine->EncodeINN(), Hex("FF 0F A5 D4 E8 00"));
  for (const char* bad : {"1000000000000", "-1", "12a", "", "9223372036854775808"}) {
    engine->INN = bad;
    EXPECT_EQ(ResultOf(*engine, [&] { engine->EncodeINN(); }), E_INVALIDPARAM) << bad;
    EXPECT_EQ(engine->ResultCodeDescription, "Неверное значение свойства INN.");
  }
  engine->SerialNumber = "12345678901234";
  EXPECT_EQ(engine->ParseSerialNumber(), 12345678901234LL);
  engine->SerialNumber = "1 2";
  EXPECT_EQ(ResultOf(*engine, [&] { engine->ParseSerialNumber(); }), E_INVALIDPARAM);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверное значение свойства SerialNumber.");
  engine->RNM = " 42 ";
  EXPECT_EQ(engine->ParseRNM(), 42);
  engine->RNM = "x";
  EXPECT_EQ(ResultOf(*engine, [&] { engine->ParseRNM(); }), E_INVALIDPARAM);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверное значение свойства RNM.");

  EXPECT_EQ(ResultOf(*engine, [&] { engine->CheckInt64Range("LDNumber", 5, 1, 6); }),
            E_INVALIDPARAM);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверное значение свойства LDNumber.");
  EXPECT_EQ(ResultOf(*engine, [&] { engine->CheckInt64Range("LDNumber", 5, 1, 5); }), 0);
}

TEST_F(EngineCodecTest, TableFieldValues) {
  // Text field: cut or padded to its size.
  engine->FieldType = true;
  engine->FieldSize = 5;
  engine->ValueOfFieldString = "ab";
  EXPECT_EQ(engine->EncodeFieldValue(), std::string("ab\0\0\0", 5));
  engine->ValueOfFieldString = "abcdefg";
  EXPECT_EQ(engine->EncodeFieldValue(), "abcde");

  // Number field within the limits of its structure.
  engine->FieldType = false;
  engine->FieldSize = 2;
  engine->FFieldCache = TFieldStructCache{true, 1, 1, "", false, 2, 0, 65535};
  engine->ValueOfFieldString = "513";
  EXPECT_EQ(engine->EncodeFieldValue(), Hex("01 02"));
  engine->ValueOfFieldString = "";
  EXPECT_EQ(engine->EncodeFieldValue(), Hex("00 00"));
  engine->ValueOfFieldString = "70000";
  EXPECT_EQ(ResultOf(*engine, [&] { engine->EncodeFieldValue(); }), E_INVALIDPARAM);
  EXPECT_EQ(engine->ResultCodeDescription,
            "Неверное значение поля (70000). Допустимые значения: 0..65535");
  engine->ValueOfFieldString = "5x";
  EXPECT_EQ(ResultOf(*engine, [&] { engine->EncodeFieldValue(); }), E_INVALIDPARAM);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверное значение свойства ValueOfFieldString.");

  // Wide fields keep limits beyond 32 bits.
  engine->FieldSize = 6;
  engine->FFieldCache = TFieldStructCache{true, 1, 1, "", false, 6, 0, 999999999999LL};
  engine->ValueOfFieldString = "999999999999";
  EXPECT_EQ(engine->EncodeFieldValue(), Hex("FF 0F A5 D4 E8 00"));
  // A field size the command cannot carry gives no bytes.
  engine->FieldSize = 9;
  engine->ValueOfFieldString = "1";
  EXPECT_EQ(engine->EncodeFieldValue(), "");

  engine->SetValueOfFieldInteger(-12);
  EXPECT_EQ(engine->ValueOfFieldString, "-12");
  EXPECT_EQ(engine->GetValueOfFieldInteger(), -12);
  engine->ValueOfFieldString = "abc";
  EXPECT_EQ(engine->GetValueOfFieldInteger(), 0);
}

TEST_F(EngineCodecTest, FieldStructureCacheKeepsItsOwnCopy) {
  engine->TableNumber = 2;
  engine->FieldNumber = 3;
  engine->FieldName = "Поле";
  engine->FieldType = false;
  engine->FieldSize = 8;
  engine->CacheFieldStruct(-5, 0x1FFFFFFFFLL);

  // Other commands and restores overwrite the properties that show the structure.
  engine->FieldType = true;
  engine->FieldSize = 1;
  engine->MINValueOfField = 0;
  engine->MAXValueOfField = 0;
  engine->FieldNumber = 4;
  EXPECT_FALSE(engine->RestoreCachedFieldStruct());
  EXPECT_TRUE(engine->FieldType);
  engine->FieldNumber = 3;
  ASSERT_TRUE(engine->RestoreCachedFieldStruct());
  EXPECT_EQ(engine->FieldName, "Поле");
  EXPECT_FALSE(engine->FieldType);
  EXPECT_EQ(engine->FieldSize, 8);
  EXPECT_EQ(engine->MINValueOfField, -5);
  EXPECT_EQ(engine->MAXValueOfField, -1);  // the low 32 bits of 1FFFFFFFFh
  engine->ValueOfFieldString = "8589934591";
  EXPECT_EQ(engine->EncodeFieldValue(), Hex("FF FF FF FF 01 00 00 00"));
  engine->ValueOfFieldString = "-6";
  EXPECT_EQ(ResultOf(*engine, [&] { engine->EncodeFieldValue(); }), E_INVALIDPARAM);
}

TEST_F(EngineCodecTest, PointPositionChangeMakesTheMoneyUnitReadAgain) {
  KnowFactors(true);
  engine->PointPosition = false;
  link->AnswerOk(0x20);
  ASSERT_EQ(engine->SetPointPosition(), 0);
  EXPECT_EQ(link->sent[0].frame, FrameOf(Hex("20 1E 00 00 00 00")));
  link->AnswerOk(0x11, FullStatusPayload(0x0000));
  engine->Summ1 = 123400;
  EXPECT_EQ(engine->EncodeSumm1(), Hex("0C 00 00 00 00"));
  ASSERT_EQ(link->sent.size(), 2u);
  EXPECT_EQ(link->sent[1].frame, Hex("02 05 11 1E 00 00 00 0A"));

  // A refused change keeps the unit.
  link->AnswerError(0x20, 0x37);
  engine->PointPosition = true;
  EXPECT_EQ(engine->SetPointPosition(), 55);
  EXPECT_EQ(engine->FSummFactor, 10000);
}

TEST_F(EngineCodecTest, DatesAndTimes) {
  EXPECT_EQ(engine->EncodeDate(EncodeDate(2024, 6, 15), "Date"), Hex("0F 06 18"));
  EXPECT_EQ(engine->EncodeTime(EncodeTime(13, 45, 30), "Time"), Hex("0D 2D 1E"));
  EXPECT_EQ(ResultOf(*engine, [&] { engine->EncodeDate(std::nan(""), "Date"); }),
            E_INVALIDPARAM);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверное значение свойства Date.");
}

}  // namespace
}  // namespace tamok_test
