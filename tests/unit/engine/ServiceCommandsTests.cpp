// Service, table and clock commands over a scripted link: the exact command data of every
// wrapper, -9 with nothing on the line, the answers they decode, the field-structure cache,
// the cutter quirk and the composite operations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "fakes/ScriptedDriver.h"
#include "link/DriverError.h"
#include "unit/engine/EngineFixture.h"

namespace tamok_test {
namespace {

using ServiceTest = EngineTest;

// The answer payload of 2Eh: name in 40 bytes padded with blanks, type, size, limits.
std::string FieldStructPayload(const std::string& name, bool text, uint8_t size,
                               int64_t minimum = 0, int64_t maximum = 0) {
  std::string p = name;
  p.resize(40, ' ');
  p += char(text ? 1 : 0);
  p += char(size);
  if (!text) p += TFiscalPrinter::IntToBin(minimum, size) + TFiscalPrinter::IntToBin(maximum, size);
  return p;
}

// " 00" n times.
std::string ZerosHex(int n) {
  std::string hex;
  for (int i = 0; i < n; ++i) hex += " 00";
  return hex;
}

std::string Padded(const std::string& text, size_t size) {
  std::string p = text;
  p.resize(size, '\0');
  return p;
}

// Queues a zero payload long enough for any decoder, answering each expected command data.
void AnswerEach(ScriptedLink& l, const std::vector<std::string>& data) {
  for (const std::string& d : data) l.AnswerOk(uint8_t(d[0]), std::string(64, '\0'));
}

// The structure of table 1, field 5 as the engine keeps it after a 2Eh: a 5-byte number whose
// limits do not fit 32 bits.
TFieldStructCache WideNumberField() {
  return TFieldStructCache{true, 1, 5, "Сумма", false, 5, 0, 9999999999LL};
}

// Points the engine at that field with its structure cached.
void UseWideNumberField(TFiscalPrinter& e) {
  e.FFieldCache = WideNumberField();
  e.TableNumber = 1;
  e.FieldNumber = 5;
}

struct FrameCase {
  const char* name;
  std::function<void(TFiscalPrinter&)> setup;
  std::function<int32_t(TFiscalPrinter&)> action;
  std::vector<std::string> data;  // command data of each frame, in hexadecimal
};

TEST_F(ServiceTest, EachWrapperSendsItsExactCommandData) {
  using E = TFiscalPrinter;
  const auto none = [](E&) {};
  const std::vector<FrameCase> cases = {
      {"DampRequest", [](E& e) { e.DeviceCode = 6; }, &E::DampRequest, {"01 1E 00 00 00 06"}},
      {"GetData", none, &E::GetData, {"02 1E 00 00 00"}},
      {"InterruptDataStream", none, &E::InterruptDataStream, {"03 1E 00 00 00"}},
      {"FiscalizationWithLongRNM",
       [](E& e) {
         e.NewPasswordTI = 0x11223344;
         e.RNM = "12345678901234";
         e.INN = "7701234567";
       },
       &E::FiscalizationWithLongRNM,
       {"0D 1E 00 00 00 44 33 22 11 F2 2F CE 73 3A 0B 00 87 83 07 CB 01 00"}},
      {"SetLongSerialNumber", [](E& e) { e.SerialNumber = "123456789"; }, &E::SetLongSerialNumber,
       {"0E 1E 00 00 00 15 CD 5B 07 00 00 00"}},
      {"GetLongSerialNumberAndLongRNM", none, &E::GetLongSerialNumberAndLongRNM,
       {"0F 1E 00 00 00"}},
      {"PrintWideString", [](E& e) { e.StringForPrinting = "Привет&#33;"; }, &E::PrintWideString,
       {"12 1E 00 00 00 03 CF F0 E8 E2 E5 F2 21" + ZerosHex(13)}},
      {"Beep", none, &E::Beep, {"13 1E 00 00 00"}},
      {"SetExchangeParam",
       [](E& e) {
         e.PortNumber = 0;
         e.BaudRate = 1;
         e.Timeout = 1000;
       },
       &E::SetExchangeParam, {"14 1E 00 00 00 00 01 9C"}},
      {"SetExchangeParam with port -1", [](E& e) { e.PortNumber = -1; }, &E::SetExchangeParam,
       {"14 1E 00 00 00 FF 01 64"}},
      {"GetExchangeParam", [](E& e) { e.PortNumber = 2; }, &E::GetExchangeParam,
       {"15 1E 00 00 00 02"}},
      {"ResetSettings", none, &E::ResetSettings, {"16"}},
      {"PrintString",
       [](E& e) {
         e.StringForPrinting = "Hi";
         e.UseJournalRibbon = false;
         e.UseSlipDocument = true;
       },
       &E::PrintString,
       {"17 1E 00 00 00 06 48 69" + ZerosHex(38)}},
      {"PrintDocumentTitle",
       [](E& e) {
         e.DocumentName = "СЧЕТ";
         e.DocumentNumber = 0x12345;
       },
       &E::PrintDocumentTitle,
       {"18 1E 00 00 00 D1 D7 C5 D2" + ZerosHex(26) + " 45 23"}},
      {"Test", [](E& e) { e.RunningPeriod = 5; }, &E::Test, {"19 1E 00 00 00 05"}},
      {"GetCashReg", [](E& e) { e.RegisterNumber = 241; }, &E::GetCashReg,
       {"1A 1E 00 00 00 F1"}},
      {"GetOperationReg", [](E& e) { e.RegisterNumber = 3; }, &E::GetOperationReg,
       {"1B 1E 00 00 00 03"}},
      {"WriteTable from the cached structure",
       [](E& e) {
         UseWideNumberField(e);
         e.ValueOfFieldString = "4294967296";
       },
       &E::WriteTable, {"1E 1E 00 00 00 01 01 00 05 00 00 00 00 01"}},
      {"WriteTable2 by the current structure",
       [](E& e) {
         e.TableNumber = 4;
         e.RowNumber = 5;
         e.FieldType = true;
         e.FieldSize = 5;
         e.ValueOfFieldString = "ab";
       },
       &E::WriteTable2, {"1E 1E 00 00 00 04 05 00 01 61 62 00 00 00"}},
      {"ReadTable from the cached structure", [](E& e) { UseWideNumberField(e); },
       &E::ReadTable, {"1F 1E 00 00 00 01 01 00 05"}},
      {"ReadTable2 sends the low byte of the field",
       [](E& e) {
         e.TableNumber = 2;
         e.RowNumber = 258;
         e.FieldNumber = 0x1FF;
       },
       &E::ReadTable2, {"1F 1E 00 00 00 02 02 01 FF"}},
      {"SetTime", [](E& e) { e.Time = EncodeTime(13, 45, 30); }, &E::SetTime,
       {"21 1E 00 00 00 0D 2D 1E"}},
      {"SetDate", [](E& e) { e.Date = EncodeDate(2024, 6, 15); }, &E::SetDate,
       {"22 1E 00 00 00 0F 06 18"}},
      {"ConfirmDate", [](E& e) { e.Date = EncodeDateTime(2001, 12, 31, 23, 59, 0); },
       &E::ConfirmDate, {"23 1E 00 00 00 1F 0C 01"}},
      {"InitTable", none, &E::InitTable, {"24 1E 00 00 00"}},
      {"GetFieldStruct",
       [](E& e) {
         e.TableNumber = 1;
         e.FieldNumber = 5;
       },
       &E::GetFieldStruct, {"2E 1E 00 00 00 01 05"}},
      {"PresenterKeep", none, &E::PresenterKeep, {"F1 1E 00 00 00 01"}},
      {"PresenterPush", none, &E::PresenterPush, {"F1 1E 00 00 00 00"}},
      {"OpenScreen", none, &E::OpenScreen, {"F0 1E 00 00 00 01"}},
      {"CloseScreen", none, &E::CloseScreen, {"F0 1E 00 00 00 00"}},
      {"SetSCPassword",
       [](E& e) {
         e.SCPassword = 0x01020304;
         e.NewSCPassword = 0x0A0B0C0D;
       },
       &E::SetSCPassword, {"F3 04 03 02 01 0D 0C 0B 0A"}},
      {"GetEKLZCode1Status", none, &E::GetEKLZCode1Status, {"AD 1E 00 00 00"}},
      {"GetEKLZCode2Status", none, &E::GetEKLZCode2Status, {"AE 1E 00 00 00"}},
      {"another operator password", [](E& e) { e.SetPasswordValue(0x12345678); }, &E::Beep,
       {"13 78 56 34 12"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = std::make_shared<ScriptedLink>();
    TFiscalPrinter e;
    ScriptedDriver::Install(e, l);
    e.SetECRFlags(0x10);  // summ factor known
    c.setup(e);
    std::vector<std::string> data;
    for (const std::string& hex : c.data) data.push_back(Hex(hex));
    AnswerEach(*l, data);
    EXPECT_EQ(c.action(e), 0) << e.ResultCodeDescription;
    ASSERT_EQ(l->sent.size(), data.size());
    for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(l->sent[i].frame, FrameOf(data[i])) << i;
  }
}

TEST_F(ServiceTest, FramesOnTheLine) {
  // Frames known independently of the frame builder.
  engine->PortNumber = 0;
  engine->BaudRate = 1;
  engine->Timeout = 1000;
  link->AnswerOk(0x14);
  link->AnswerOk(0x16);
  EXPECT_EQ(engine->SetExchangeParam(), 0);
  EXPECT_EQ(engine->ResetSettings(), 0);
  ASSERT_EQ(link->sent.size(), 2u);
  EXPECT_EQ(link->sent[0].frame, Hex("02 08 14 1E 00 00 00 00 01 9C 9F"));
  EXPECT_EQ(link->sent[1].frame, Hex("02 01 16 17"));
}

struct InvalidCase {
  const char* name;
  std::function<void(TFiscalPrinter&)> setup;
  std::function<int32_t(TFiscalPrinter&)> action;
  std::string text;  // ResultCodeDescription
};

std::string InvalidProperty(const std::string& name) {
  return "Неверное значение свойства " + name + ".";
}

TEST_F(ServiceTest, InvalidInputEndsWithMinus9AndNothingOnTheLine) {
  using E = TFiscalPrinter;
  const std::vector<InvalidCase> cases = {
      {"DeviceCode", [](E& e) { e.DeviceCode = 256; }, &E::DampRequest,
       InvalidProperty("DeviceCode")},
      {"RNM too long", [](E& e) { e.RNM = "100000000000000"; }, &E::FiscalizationWithLongRNM,
       InvalidProperty("RNM")},
      {"RNM negative", [](E& e) { e.RNM = "-1"; }, &E::FiscalizationWithLongRNM,
       InvalidProperty("RNM")},
      {"RNM no number", [](E& e) { e.RNM = "12a"; }, &E::FiscalizationWithLongRNM,
       InvalidProperty("RNM")},
      {"INN too long",
       [](E& e) {
         e.RNM = "1";
         e.INN = "1000000000000";
       },
       &E::FiscalizationWithLongRNM, InvalidProperty("INN")},
      {"SerialNumber beyond 7 bytes", [](E& e) { e.SerialNumber = "72057594037927936"; },
       &E::SetLongSerialNumber, InvalidProperty("SerialNumber")},
      {"SerialNumber negative", [](E& e) { e.SerialNumber = "-5"; }, &E::SetLongSerialNumber,
       InvalidProperty("SerialNumber")},
      {"SerialNumber empty", [](E& e) { e.SerialNumber = ""; }, &E::SetLongSerialNumber,
       InvalidProperty("SerialNumber")},
      {"PortNumber of SetExchangeParam", [](E& e) { e.PortNumber = 33; }, &E::SetExchangeParam,
       InvalidProperty("PortNumber")},
      {"BaudRate", [](E& e) { e.BaudRate = 10; }, &E::SetExchangeParam,
       InvalidProperty("BaudRate")},
      {"Timeout beyond the last code", [](E& e) { e.Timeout = 105001; }, &E::SetExchangeParam,
       InvalidProperty("Timeout")},
      {"Timeout negative", [](E& e) { e.Timeout = -1; }, &E::SetExchangeParam,
       InvalidProperty("Timeout")},
      {"PortNumber of GetExchangeParam", [](E& e) { e.PortNumber = 33; }, &E::GetExchangeParam,
       InvalidProperty("PortNumber")},
      {"RunningPeriod", [](E& e) { e.RunningPeriod = 256; }, &E::Test,
       InvalidProperty("RunningPeriod")},
      // Checked before the status that the money unit needs is read.
      {"RegisterNumber of GetCashReg", [](E& e) { e.RegisterNumber = -1; }, &E::GetCashReg,
       InvalidProperty("RegisterNumber")},
      {"RegisterNumber of GetOperationReg", [](E& e) { e.RegisterNumber = 256; },
       &E::GetOperationReg, InvalidProperty("RegisterNumber")},
      // Checked before the field structure is read.
      {"TableNumber of ReadTable", [](E& e) { e.TableNumber = 256; }, &E::ReadTable,
       InvalidProperty("TableNumber")},
      {"RowNumber of ReadTable", [](E& e) { e.RowNumber = 65536; }, &E::ReadTable,
       InvalidProperty("RowNumber")},
      {"FieldNumber of ReadTable", [](E& e) { e.FieldNumber = -1; }, &E::ReadTable,
       InvalidProperty("FieldNumber")},
      {"RowNumber of WriteTable", [](E& e) { e.RowNumber = -1; }, &E::WriteTable,
       InvalidProperty("RowNumber")},
      {"FieldNumber of WriteTable", [](E& e) { e.FieldNumber = 256; }, &E::WriteTable,
       InvalidProperty("FieldNumber")},
      {"TableNumber of ReadTable2", [](E& e) { e.TableNumber = -1; }, &E::ReadTable2,
       InvalidProperty("TableNumber")},
      {"RowNumber of ReadTable2", [](E& e) { e.RowNumber = 70000; }, &E::ReadTable2,
       InvalidProperty("RowNumber")},
      {"FieldNumber of WriteTable2", [](E& e) { e.FieldNumber = 256; }, &E::WriteTable2,
       InvalidProperty("FieldNumber")},
      {"TableNumber of GetFieldStruct", [](E& e) { e.TableNumber = 256; }, &E::GetFieldStruct,
       InvalidProperty("TableNumber")},
      {"FieldNumber of GetFieldStruct", [](E& e) { e.FieldNumber = 256; }, &E::GetFieldStruct,
       InvalidProperty("FieldNumber")},
      {"value beyond the cached limits",
       [](E& e) {
         UseWideNumberField(e);
         e.ValueOfFieldString = "10000000000";
       },
       &E::WriteTable, "Неверное значение поля (10000000000). Допустимые значения: 0..9999999999"},
      {"value that is no number",
       [](E& e) {
         UseWideNumberField(e);
         e.ValueOfFieldString = "12x";
       },
       &E::WriteTable, InvalidProperty("ValueOfFieldString")},
      {"Time", [](E& e) { e.Time = std::nan(""); }, &E::SetTime, InvalidProperty("Time")},
      {"Date before the register's century", [](E& e) { e.Date = EncodeDate(1999, 12, 31); },
       &E::SetDate, InvalidProperty("Date")},
      {"Date of a new engine (30.12.1899)", [](E&) {}, &E::SetDate, InvalidProperty("Date")},
      {"Date after the register's century", [](E& e) { e.Date = EncodeDate(2100, 1, 1); },
       &E::ConfirmDate, InvalidProperty("Date")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = std::make_shared<ScriptedLink>();
    TFiscalPrinter e;
    ScriptedDriver::Install(e, l);
    c.setup(e);
    EXPECT_EQ(c.action(e), E_INVALIDPARAM);
    EXPECT_EQ(e.ResultCode, E_INVALIDPARAM);
    EXPECT_EQ(e.ResultCodeDescription, c.text);
    EXPECT_TRUE(l->sent.empty());
  }
}

TEST_F(ServiceTest, ExchangeTimeoutIsSentAsItsCodeAndShownAsTheCodesValue) {
  struct Case {
    int32_t timeout;
    uint8_t code;
    int32_t shown;
  } cases[] = {{0, 0, 0},          {100, 100, 100},     {150, 150, 150},     {151, 150, 150},
               {1000, 156, 1050},  {15000, 249, 15000}, {15001, 249, 15000}, {30000, 250, 30000},
               {105000, 255, 105000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout);
    link->sent.clear();
    engine->Timeout = c.timeout;
    link->AnswerOk(0x14);
    EXPECT_EQ(engine->SetExchangeParam(), 0);
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(uint8_t(link->sent[0].frame[9]), c.code);
    EXPECT_EQ(engine->Timeout, c.shown);
  }
  // A refused time-out is left as the caller set it.
  engine->Timeout = 200000;
  EXPECT_EQ(engine->SetExchangeParam(), E_INVALIDPARAM);
  EXPECT_EQ(engine->Timeout, 200000);
}

TEST_F(ServiceTest, PrintTextsFollowTheTextRule) {
  // Longer than the width: whole for most registers, cut to the width for model code 1.
  const std::string text(45, 'x');
  engine->StringForPrinting = text;
  engine->FDeviceTypeRead = true;
  engine->FModelCode = 2;
  link->AnswerOk(0x17);
  EXPECT_EQ(engine->PrintString(), 0);
  engine->FModelCode = 1;
  link->AnswerOk(0x17);
  link->AnswerOk(0x12);
  EXPECT_EQ(engine->PrintString(), 0);
  EXPECT_EQ(engine->PrintWideString(), 0);
  ASSERT_EQ(link->sent.size(), 3u);
  EXPECT_EQ(link->sent[0].frame, FrameOf(Hex("17 1E 00 00 00 03") + text));
  EXPECT_EQ(link->sent[1].frame, FrameOf(Hex("17 1E 00 00 00 03") + text.substr(0, 40)));
  EXPECT_EQ(link->sent[2].frame, FrameOf(Hex("12 1E 00 00 00 03") + text.substr(0, 20)));
}

TEST_F(ServiceTest, PrintFailuresBecomeTheResult) {
  // The device type cannot be read for the text rule: its failure is the result.
  engine->StringForPrinting = std::string(45, 'x');
  link->Silence();
  EXPECT_EQ(engine->PrintString(), E_NOHARDWARE);
  EXPECT_EQ(engine->ResultCodeDescription, "Нет связи");
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(link->sent[0].frame, Hex("02 01 FC FD"));

  // A character reference without digits: -8, nothing sent.
  link->sent.clear();
  engine->StringForPrinting = "a&#;b";
  EXPECT_EQ(engine->PrintWideString(), E_UNKNOWN);
  EXPECT_EQ(engine->PrintString(), E_UNKNOWN);
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(ServiceTest, CashRegisterReadsTheMoneyUnitFirst) {
  engine->RegisterNumber = 241;
  link->AnswerOk(0x11, FullStatusPayload(0x0010));
  link->AnswerOk(0x1A, Hex("1E 10 27 00 00 00 00"));
  EXPECT_EQ(engine->GetCashReg(), 0);
  ASSERT_EQ(link->sent.size(), 2u);
  EXPECT_EQ(link->sent[0].frame, FrameOf(Hex("11 1E 00 00 00")));
  EXPECT_EQ(link->sent[1].frame, FrameOf(Hex("1A 1E 00 00 00 F1")));

  // A failed status read ends the method before its own command.
  link->sent.clear();
  engine->Disconnect();
  link->AnswerError(0x11, 0x4F);
  EXPECT_EQ(engine->GetCashReg(), 0x4F);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверный пароль");
  EXPECT_EQ(link->sent.size(), 1u);
}

TEST_F(ServiceTest, DeviceErrorGivesTheRegistersText) {
  link->AnswerError(0x13, 0x4F);
  EXPECT_EQ(engine->Beep(), 0x4F);
  EXPECT_EQ(engine->ResultCode, 0x4F);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверный пароль");
  link->AnswerError(0x23, 0x7C);
  engine->Date = EncodeDate(2024, 6, 15);
  EXPECT_EQ(engine->ConfirmDate(), 0x7C);
  EXPECT_EQ(engine->ResultCodeDescription, "Не совпадает дата");
}

// ---- Table structure and values -------------------------------------------------------------

TEST_F(ServiceTest, FieldStructureAnswersDecode) {
  struct Case {
    const char* name;
    std::string payload;
    std::string fieldName;
    bool type;
    int32_t size;
    int32_t minimum;  // the properties keep the low 32 bits
    int32_t maximum;
    int64_t cachedMaximum;
  } cases[] = {
      {"wide number", FieldStructPayload("Сумма в кассе для сигнала", false, 5, 0, 9999999999LL),
       "Сумма в кассе для сигнала", false, 5, 0, 1410065407, 9999999999LL},
      {"byte", FieldStructPayload("Номер кассы в магазине", false, 1, 1, 99),
       "Номер кассы в магазине", false, 1, 1, 99, 99},
      {"text", FieldStructPayload("Строка", true, 40), "Строка", true, 40, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine->TableNumber = 3;
    engine->FieldNumber = 7;
    link->AnswerOk(0x2E, c.payload);
    EXPECT_EQ(engine->GetFieldStruct(), 0) << engine->ResultCodeDescription;
    EXPECT_EQ(engine->FieldName, c.fieldName);
    EXPECT_EQ(engine->FieldType, c.type);
    EXPECT_EQ(engine->FieldSize, c.size);
    if (!c.type) {
      EXPECT_EQ(engine->MINValueOfField, c.minimum);
      EXPECT_EQ(engine->MAXValueOfField, c.maximum);
    }
    EXPECT_TRUE(engine->FFieldCache.Valid);
    EXPECT_EQ(engine->FFieldCache.TableNumber, 3);
    EXPECT_EQ(engine->FFieldCache.FieldNumber, 7);
    if (!c.type) {
      EXPECT_EQ(engine->FFieldCache.MaxValue, c.cachedMaximum);
    }
  }
}

TEST_F(ServiceTest, TableValuesDecodeByTheFieldStructure) {
  struct Case {
    const char* name;
    std::string structure;
    std::string value;  // 1Fh payload
    std::string shown;
  } cases[] = {
      {"wide number", FieldStructPayload("Сумма", false, 5, 0, 9999999999LL),
       Hex("00 00 00 00 01"), "4294967296"},
      {"word", FieldStructPayload("Налоговая ставка", false, 2, 0, 9999), Hex("08 07"), "1800"},
      {"text up to its zero byte", FieldStructPayload("Строка", true, 40),
       Padded("  ООО \"РОМАШКА\"", 40), "  ООО \"РОМАШКА\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine->Disconnect();
    link->sent.clear();
    link->AnswerOk(0x2E, c.structure);
    link->AnswerOk(0x1F, c.value);
    EXPECT_EQ(engine->ReadTable(), 0) << engine->ResultCodeDescription;
    EXPECT_EQ(engine->ValueOfFieldString, c.shown);
    ASSERT_EQ(link->sent.size(), 2u);
    EXPECT_EQ(link->sent[0].frame, FrameOf(Hex("2E 1E 00 00 00 01 01")));
    EXPECT_EQ(link->sent[1].frame, FrameOf(Hex("1F 1E 00 00 00 01 01 00 01")));
  }
}

TEST_F(ServiceTest, FieldStructureIsReadOncePerField) {
  engine->TableNumber = 4;
  engine->FieldNumber = 1;
  link->AnswerOk(0x2E, FieldStructPayload("Строка", true, 40));
  for (int32_t row = 4; row <= 6; ++row) {
    engine->RowNumber = row;
    link->AnswerOk(0x1F, Padded("row " + std::to_string(row), 40));
    EXPECT_EQ(engine->ReadTable(), 0) << engine->ResultCodeDescription;
    EXPECT_EQ(engine->ValueOfFieldString, "row " + std::to_string(row));
  }
  // Another field is asked for afresh.
  engine->TableNumber = 6;
  link->AnswerOk(0x2E, FieldStructPayload("Налоговая ставка", false, 2, 0, 9999));
  link->AnswerOk(0x1F, Hex("E8 03"));
  EXPECT_EQ(engine->ReadTable(), 0);
  EXPECT_EQ(engine->ValueOfFieldString, "1000");

  std::vector<uint8_t> codes;
  for (const auto& s : link->sent) codes.push_back(uint8_t(s.frame[2]));
  EXPECT_EQ(codes, (std::vector<uint8_t>{0x2E, 0x1F, 0x1F, 0x1F, 0x2E, 0x1F}));
}

TEST_F(ServiceTest, CachedStructureOutlivesPropertiesOverwrittenByOthers) {
  engine->TableNumber = 4;
  engine->FieldNumber = 1;
  link->AnswerOk(0x2E, FieldStructPayload("Строка", true, 40));
  link->AnswerOk(0x1F, Padded("first", 40));
  ASSERT_EQ(engine->ReadTable(), 0);

  // The font-metrics path reads one-byte numbers this way; a restore brings older values.
  engine->FieldType = false;
  engine->FieldSize = 1;
  engine->FieldName = "other";
  link->AnswerOk(0x1F, Padded("second", 40));
  EXPECT_EQ(engine->ReadTable(), 0);
  EXPECT_EQ(engine->ValueOfFieldString, "second");
  EXPECT_TRUE(engine->FieldType);
  EXPECT_EQ(engine->FieldSize, 40);
  EXPECT_EQ(engine->FieldName, "Строка");

  // A write uses the cached size too: 40 bytes, not 1.
  engine->FieldType = false;
  engine->FieldSize = 1;
  engine->ValueOfFieldString = "third";
  link->AnswerOk(0x1E);
  EXPECT_EQ(engine->WriteTable(), 0);
  EXPECT_EQ(link->sent.back().frame, FrameOf(Hex("1E 1E 00 00 00 04 01 00 01") + Padded("third", 40)));
  std::vector<uint8_t> codes;
  for (const auto& s : link->sent) codes.push_back(uint8_t(s.frame[2]));
  EXPECT_EQ(codes, (std::vector<uint8_t>{0x2E, 0x1F, 0x1F, 0x1E}));  // the structure read once
}

TEST_F(ServiceTest, DisconnectForgetsTheCachedStructure) {
  UseWideNumberField(*engine);
  engine->Disconnect();
  link->AnswerOk(0x2E, FieldStructPayload("Сумма", false, 5, 0, 9999999999LL));
  link->AnswerOk(0x1F, Hex("01 00 00 00 00"));
  EXPECT_EQ(engine->ReadTable(), 0);
  ASSERT_EQ(link->sent.size(), 2u);
  EXPECT_EQ(uint8_t(link->sent[0].frame[2]), 0x2E);
}

TEST_F(ServiceTest, FailedStructureReadEndsTheTableMethod) {
  engine->TableNumber = 9;
  link->AnswerError(0x2E, 0x5D);
  EXPECT_EQ(engine->ReadTable(), 0x5D);
  EXPECT_EQ(engine->ResultCodeDescription, "Таблица не определена");
  link->AnswerError(0x2E, 0x5D);
  EXPECT_EQ(engine->WriteTable(), 0x5D);
  EXPECT_EQ(link->sent.size(), 2u);  // no 1Fh, no 1Eh
  EXPECT_FALSE(engine->FFieldCache.Valid && engine->FFieldCache.TableNumber == 9);
}

TEST_F(ServiceTest, ValueThatDoesNotFitItsFieldIsRefusedBeforeTheWrite) {
  // Structure not cached yet: it is read, then the value is refused before 1Eh.
  engine->TableNumber = 6;
  engine->FieldNumber = 1;
  engine->ValueOfFieldString = "10000";
  link->AnswerOk(0x2E, FieldStructPayload("Налоговая ставка", false, 2, 0, 9999));
  EXPECT_EQ(engine->WriteTable(), E_INVALIDPARAM);
  EXPECT_EQ(engine->ResultCodeDescription,
            "Неверное значение поля (10000). Допустимые значения: 0..9999");
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(uint8_t(link->sent[0].frame[2]), 0x2E);
}

TEST_F(ServiceTest, RawWriteChecksAgainstTheLimitsOfItsOwnField) {
  // The cache holds table 1, field 5 (limits up to 9999999999); the raw write goes to table 2,
  // field 1, whose structure the properties show.
  engine->FFieldCache = WideNumberField();
  engine->TableNumber = 2;
  engine->RowNumber = 1;
  engine->FieldNumber = 1;
  engine->FieldType = false;
  engine->FieldSize = 4;
  engine->MINValueOfField = 0;
  engine->MAXValueOfField = 99999999;
  engine->ValueOfFieldString = "100000000";
  EXPECT_EQ(engine->WriteTable2(), E_INVALIDPARAM);
  EXPECT_EQ(engine->ResultCodeDescription,
            "Неверное значение поля (100000000). Допустимые значения: 0..99999999");
  EXPECT_TRUE(link->sent.empty());
  EXPECT_TRUE(engine->FFieldCache.Valid);  // kept for its own field

  engine->ValueOfFieldString = "99999999";
  link->AnswerOk(0x1E);
  EXPECT_EQ(engine->WriteTable2(), 0);
  EXPECT_EQ(link->sent.back().frame, FrameOf(Hex("1E 1E 00 00 00 02 01 00 01 FF E0 F5 05")));
}

TEST_F(ServiceTest, FieldDescriptionSettersShapeTheRawWrite) {
  // The automation members SetIsString, SetFieldSize, SetFieldMinValue and SetFieldMaxValue
  // describe the field that the raw read and write work with, without any exchange.
  engine->TableNumber = 2;
  engine->RowNumber = 1;
  engine->FieldNumber = 3;
  engine->SetIsString(false);
  engine->SetFieldSize(2);
  engine->SetFieldMinValue(10);
  engine->SetFieldMaxValue(500);
  EXPECT_TRUE(link->sent.empty());

  engine->ValueOfFieldString = "501";
  EXPECT_EQ(engine->WriteTable2(), E_INVALIDPARAM);
  EXPECT_TRUE(link->sent.empty());

  engine->ValueOfFieldString = "500";
  link->AnswerOk(0x1E);
  EXPECT_EQ(engine->WriteTable2(), 0);
  EXPECT_EQ(link->sent.back().frame, FrameOf(Hex("1E 1E 00 00 00 02 01 00 03 F4 01")));

  engine->SetIsString(true);
  engine->SetFieldSize(4);
  engine->ValueOfFieldString = "AB";
  link->AnswerOk(0x1E);
  EXPECT_EQ(engine->WriteTable2(), 0);
  EXPECT_EQ(link->sent.back().frame, FrameOf(Hex("1E 1E 00 00 00 02 01 00 03 41 42 00 00")));
}

TEST_F(ServiceTest, WritingTheAdministratorPasswordChangesTheDriversPassword) {
  const TFieldStructCache passwordField{true, 2, 1, "Пароль", false, 4, 0, 99999999};
  struct Case {
    int32_t row;
    uint8_t error;
    int32_t password;  // afterwards
  } cases[] = {{30, 0, 1234}, {29, 0, 30}, {30, 0x4F, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    auto l = std::make_shared<ScriptedLink>();
    TFiscalPrinter e;
    ScriptedDriver::Install(e, l);
    e.FFieldCache = passwordField;
    e.TableNumber = 2;
    e.FieldNumber = 1;
    e.RowNumber = c.row;
    e.ValueOfFieldString = "1234";
    if (c.error) l->AnswerError(0x1E, c.error);
    else l->AnswerOk(0x1E);
    l->AnswerOk(0x13, Hex("1E"));
    EXPECT_EQ(e.WriteTable(), c.error);
    EXPECT_EQ(e.Password, c.password);
    EXPECT_EQ(e.Beep(), 0);
    EXPECT_EQ(l->sent.back().frame,
              FrameOf(Hex("13") + TFiscalPrinter::IntToBin(c.password, 4)));
  }
}

// ---- Cutter ---------------------------------------------------------------------------------

TEST_F(ServiceTest, CutTypeFollowsTheFirmware) {
  struct Case {
    const char* name;
    uint16_t build;
    uint8_t day;
    bool cutType;
    uint8_t sent;
  } cases[] = {
      {"full cut", 4800, 30, true, 1},
      {"partial cut", 4800, 30, false, 0},
      {"build 4766 of 30.01.2006 inverts", 4766, 30, true, 0},
      {"build 4766 of 30.01.2006 inverts partial", 4766, 30, false, 1},
      {"build 4766 of another date", 4766, 31, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = std::make_shared<ScriptedLink>();
    TFiscalPrinter e;
    ScriptedDriver::Install(e, l);
    std::string status = FullStatusPayload();
    status[3] = char(c.build & 0xFF);
    status[4] = char(c.build >> 8);
    status[5] = char(c.day);
    l->AnswerOk(0x11, status);
    l->AnswerOk(0x25, Hex("1E"));
    l->AnswerOk(0x25, Hex("1E"));
    e.CutType = c.cutType;
    EXPECT_EQ(e.CutCheck(), 0);
    EXPECT_EQ(e.CutCheck(), 0);
    // The full status is read once, before the first cut.
    ASSERT_EQ(l->sent.size(), 3u);
    EXPECT_EQ(l->sent[0].frame, FrameOf(Hex("11 1E 00 00 00")));
    EXPECT_EQ(l->sent[1].frame, FrameOf(Hex("25 1E 00 00 00") + char(c.sent)));
    EXPECT_EQ(l->sent[2].frame, l->sent[1].frame);
  }
}

// Another register after Disconnect: the cut follows its firmware, not the one before.
TEST_F(ServiceTest, AfterDisconnectTheCutFollowsTheNextRegistersFirmware) {
  std::string inverting = FullStatusPayload();  // build 4766 of 30.01.2006
  std::string plain = inverting;
  plain[3] = char(4800 & 0xFF);
  plain[4] = char(4800 >> 8);
  engine->CutType = true;
  link->AnswerOk(0x11, inverting);
  link->AnswerOk(0x25, Hex("1E"));
  ASSERT_EQ(engine->CutCheck(), 0);
  ASSERT_EQ(engine->Disconnect(), 0);
  link->AnswerOk(0x11, plain);
  link->AnswerOk(0x25, Hex("1E"));
  ASSERT_EQ(engine->CutCheck(), 0);
  EXPECT_EQ(link->Frames(), (std::vector<std::string>{
                                FrameOf(Hex("11 1E 00 00 00")), FrameOf(Hex("25 1E 00 00 00 00")),
                                FrameOf(Hex("11 1E 00 00 00")), FrameOf(Hex("25 1E 00 00 00 01"))}));
}

TEST_F(ServiceTest, CutEndsWhenTheFullStatusFails) {
  link->Silence();
  EXPECT_EQ(engine->CutCheck(), E_NOHARDWARE);
  EXPECT_EQ(link->sent.size(), 1u);
}

// ---- Composites and placeholders ------------------------------------------------------------

TEST_F(ServiceTest, PrintHeaderPrintsRowsFourToSixOfTableFour) {
  engine->TableNumber = 7;
  engine->FieldNumber = 8;
  engine->RowNumber = 9;
  engine->StringForPrinting = "caller's";
  link->AnswerOk(0x2E, FieldStructPayload("Строка", true, 40));
  const char* rows[] = {"  ООО \"РОМАШКА\"", "  г. Москва", "  ДОБРО ПОЖАЛОВАТЬ!"};
  for (const char* r : rows) link->AnswerOk(0x1F, Padded(r, 40));
  for (int i = 0; i < 3; ++i) link->AnswerOk(0x17, Hex("1E"));
  engine->FDeviceTypeRead = true;
  EXPECT_EQ(engine->PrintHeader(), 0);

  std::vector<std::string> expected = {"2E 1E 00 00 00 04 01", "1F 1E 00 00 00 04 04 00 01",
                                       "1F 1E 00 00 00 04 05 00 01", "1F 1E 00 00 00 04 06 00 01"};
  ASSERT_EQ(link->sent.size(), 7u);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(link->sent[i].frame, FrameOf(Hex(expected[i]))) << i;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(link->sent[4 + i].frame, FrameOf(Hex("17 1E 00 00 00 03") + Padded(rows[i], 40)));
  EXPECT_EQ(engine->TableNumber, 7);
  EXPECT_EQ(engine->FieldNumber, 8);
  EXPECT_EQ(engine->RowNumber, 9);
  EXPECT_EQ(engine->StringForPrinting, "caller's");
}

TEST_F(ServiceTest, PrintHeaderPrintsNothingUnlessAllRowsWereRead) {
  engine->StringForPrinting = "caller's";
  link->AnswerOk(0x2E, FieldStructPayload("Строка", true, 40));
  link->AnswerOk(0x1F, Padded("one", 40));
  link->AnswerError(0x1F, 0x33);
  EXPECT_EQ(engine->PrintHeader(), 0x33);
  EXPECT_EQ(engine->ResultCodeDescription, "Некорректные параметры в команде");
  EXPECT_EQ(link->sent.size(), 3u);
  EXPECT_EQ(engine->TableNumber, 1);
  EXPECT_EQ(engine->RowNumber, 1);
  EXPECT_EQ(engine->StringForPrinting, "caller's");
}

TEST_F(ServiceTest, PrintHeaderStopsAtTheFirstFailedLine) {
  link->AnswerOk(0x2E, FieldStructPayload("Строка", true, 40));
  for (int i = 0; i < 3; ++i) link->AnswerOk(0x1F, Padded("line", 40));
  link->AnswerError(0x17, 0x6B);
  engine->FDeviceTypeRead = true;
  EXPECT_EQ(engine->PrintHeader(), 0x6B);
  EXPECT_EQ(engine->ResultCodeDescription, "Нет чековой ленты");
  EXPECT_EQ(link->sent.size(), 5u);
}

TEST_F(ServiceTest, UnsupportedOperationsSendNothing) {
  for (auto op : {&TFiscalPrinter::ReadWriteFM, &TFiscalPrinter::CloseCheckWithResult}) {
    EXPECT_EQ((engine.get()->*op)(), E_NOTSUPPORTED);
    EXPECT_EQ(engine->ResultCodeDescription, "Не поддерживается в данной версии драйвера");
  }
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(ServiceTest, AboutBoxShowsBothVersions) {
  std::string title, text;
  engine->SetAboutBoxHandler([&](const std::string& t, const std::string& x) {
    title = t;
    text = x;
  });
  engine->ResultCode = 5;
  EXPECT_EQ(engine->AboutBox(), 0);
  engine->SetAboutBoxHandler(nullptr);
  EXPECT_EQ(title, "Тамок");
  EXPECT_EQ(text.rfind("Версия Тамок: ", 0), 0u);
  EXPECT_NE(text.find("\r\nВерсия Vardo: недоступна"), std::string::npos);
  EXPECT_EQ(engine->ResultCode, 0);
  EXPECT_TRUE(link->sent.empty());

  // The handler's failure becomes the result.
  engine->SetAboutBoxHandler(
      [](const std::string&, const std::string&) { throw std::runtime_error("нет окна"); });
  EXPECT_EQ(engine->AboutBox(), E_UNKNOWN);
  EXPECT_EQ(engine->ResultCodeDescription, "нет окна");
  engine->SetAboutBoxHandler(nullptr);
}

TEST_F(ServiceTest, LastKPKTexts) {
  engine->LastKPKDateTime = {5, 9, 7, 3, 24};  // day, hour, minute, month, year - 2000
  EXPECT_EQ(engine->GetLastKPKDateStr(), "05.03.2024");
  EXPECT_EQ(engine->GetLastKPKTimeStr(), "09:07:00");
}

}  // namespace
}  // namespace tamok_test
