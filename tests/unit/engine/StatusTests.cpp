// Status queries and answer decoding: the exact frames of the status commands, every field of
// the status answers, the flag words bit by bit, the other answers the engine decodes, short
// answers that must change nothing, the font metrics of every model, and the status queries
// end to end against the fake register.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "fakes/FakePorts.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterLink.h"
#include "fakes/FakeRegisterQueries.h"
#include "fakes/FakeRegisterReceipts.h"
#include "fakes/FakeRegisterService.h"
#include "fakes/ScriptedDriver.h"
#include "link/DriverError.h"
#include "link/PrinterDriver.h"
#include "link/PrinterProtocol.h"
#include "link/untUtil.h"
#include "unit/engine/EngineFixture.h"
#include "unit/engine/FakeLineDriver.h"

namespace tamok_test {
namespace {

using StatusTest = EngineTest;

// Everything a decoder may write, as one text: two engines that print the same have the same
// decoded state. The result and the dumps are left out, since every exchange changes them.
std::string Fingerprint(const TFiscalPrinter& e) {
  // All values go into one stream, so that a test needs a single string comparison to show that a
  // refused or failed answer wrote nothing. Adding a decoded property to the engine without adding
  // it here leaves that property outside those checks.
  std::ostringstream s;
  // Seventeen significant digits are enough to tell any two different doubles apart, so even the
  // smallest change of a voltage shows in the text. The default of six digits could hide it.
  s.precision(17);
  const auto bytes = [&s](const auto& array) {
    // The cast to int prints a byte as a number instead of a character, and the dot keeps
    // neighbours apart: without it 1, 23 and 12, 3 would both read 123.
    for (auto b : array) s << int(b) << '.';
    s << ' ';
  };
  // Values of varying length are separated by blanks so that digits cannot move from one field to
  // the next unnoticed. Flags may stand side by side, since a bool prints as one digit. FModeByte
  // is cast so that it prints as a number.
  s << e.OperatorNumber << ' ' << e.ECRFlags << ' ' << e.FSummFactor << ' ' << e.PointPosition
    << ' ' << e.JournalRibbonIsPresent << e.QuantityPointPosition << ' ' << int(e.FModeByte)
    << ' ' << e.ECRMode << ' ' << e.ECRModeStatus << ' ' << e.ECRMode8Status << ' '
    << e.ECRAdvancedMode << ' ' << e.QuantityOfOperations << ' ' << e.BatteryVoltage << ' '
    << e.PowerSourceVoltage << ' ' << e.FMResultCode << ' ' << e.EKLZResultCode << '|';
  s << e.ECRSoftVersion << ' ' << e.ECRBuild << ' ' << e.ECRSoftDate << ' ';
  bytes(e.FFirmwareDate);
  s << e.LogicalNumber << ' ' << e.DocumentNumber << ' ' << e.PortNumber << ' '
    << e.FMSoftVersion << ' ' << e.FMBuild << ' ' << e.FMSoftDate << ' ' << e.Date << ' '
    << e.Time << ' ' << e.FMFlags << ' ' << e.FM1IsPresent << e.IsFMSessionOpen << ' '
    << e.FSerialNumberValue << ' ' << e.SerialNumber << ' ' << e.SessionNumber << ' '
    << e.FreeRecordInFM << ' ' << e.RegistrationNumber << ' ' << e.FreeRegistration << ' '
    << e.FINNValue << ' ' << e.INN << ' ' << e.FStatusRead << e.FFullStatusRead
    << e.FDeviceTypeRead << '|';
  s << e.UMajorType << ' ' << e.UMinorType << ' ' << e.UMajorProtocolVersion << ' '
    << e.UMinorProtocolVersion << ' ' << e.UModel << ' ' << e.UCodePage << ' ' << e.UDescription
    << ' ' << e.FModelCode << ' ' << e.FQuantityFactor << '|';
  s << e.PrinterStatus << ' ' << e.IBMFlags << ' ' << e.IBMStatusByte1 << ' ' << e.IBMStatusByte8
    << ' ' << e.IBMDocumentNumber << ' ' << e.IBMLastSaleReceiptNumber << ' '
    << e.IBMLastReturnBuyReceiptNumber << ' ' << e.IBMSessionDay << ' ' << e.IBMSessionSec << '|';
  s << e.PrintWidth << ' ' << e.CharWidth << ' ' << e.CharHeight << ' ' << e.FontCount << '|';
  s << e.DataBlockNumber << ' ' << e.DataBlock.size() << ' ' << e.DeviceCode << ' ' << e.RNM
    << ' ' << e.BaudRate << ' ' << e.Timeout << ' ' << e.ContentsOfCashRegister << ' '
    << e.ContentsOfOperationRegister << ' ' << e.ValueOfFieldString << ' ' << e.TableName << ' '
    << e.RowNumber << ' ' << e.FieldNumber << ' ' << e.FieldName << ' ' << e.FieldType << ' '
    << e.FieldSize << ' ' << e.MINValueOfField << ' ' << e.MAXValueOfField << ' '
    << e.FFieldCache.Valid << '|';
  s << e.Summ1 << ' ' << e.Summ2 << ' ' << e.Summ3 << ' ' << e.Summ4 << ' ' << e.Change << ' '
    << e.TypeOfLastEntryFM << ' ';
  bytes(e.FirstSessionDate);
  bytes(e.LastSessionDate);
  // BinPassword holds the raw bytes that go into commands, hence the hex form. Because it is part
  // of the text, a test that changes the password must set it back before it compares
  // fingerprints.
  s << e.FirstSessionNumber << ' ' << e.LastSessionNumber << ' ' << e.Password << ' '
    << HexString(e.BinPassword) << '|';
  s << e.EKLZNumber << ' ' << e.LastKPKDocumentResult << ' ';
  bytes(e.LastKPKDateTime);
  s << e.LastKPKNumber << ' ' << e.EKLZFlags << ' ' << e.EKLZVersion << ' ' << e.EKLZData.size();
  return s.str();
}

// ---- Frames of the status commands -----------------------------------------------------------

TEST_F(StatusTest, StatusWrappersSendTheirCommandFrames) {
  // Numbers travel least significant byte first, so the password 0x12345678 appears in the frames
  // as 78 56 34 12. The device type query carries no password at all, and the font query adds the
  // font number, 3 here, as one byte after the password.
  struct Case {
    const char* name;
    int32_t (TFiscalPrinter::*wrapper)();
    std::string data;  // the command data the wrapper must send
  } cases[] = {
      {"short status", &TFiscalPrinter::GetShortECRStatus, "10 78 56 34 12"},
      {"full status", &TFiscalPrinter::GetECRStatus, "11 78 56 34 12"},
      {"device type, no password", &TFiscalPrinter::GetDeviceMetrics, "FC"},
      {"printer status", &TFiscalPrinter::GetECRPrinterStatus, "F9 78 56 34 12"},
      {"IBM status", &TFiscalPrinter::GetIBMStatus, "D0 78 56 34 12"},
      {"short IBM status", &TFiscalPrinter::GetShortIBMStatus, "D1 78 56 34 12"},
      {"font metrics", &TFiscalPrinter::GetFontMetrics, "26 78 56 34 12 03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own link and engine. The recorded frames therefore start empty, and the
    // check for exactly one sent frame also proves that the wrapper asked for nothing beforehand.
    auto l = std::make_shared<ScriptedLink>();
    TFiscalPrinter e;
    ScriptedDriver::Install(e, l);
    e.SetPasswordValue(0x12345678);
    e.FontType = 3;
    // The device type of protocol 1.6 is known, so the metrics are the register's own.
    e.DecodeAnswer(0xFC, DeviceMetricsPayload(6));
    const std::string data = Hex(c.data);
    // The scripted answer takes its code from the first byte of the expected command. Its 64 zero
    // bytes are more than the longest minimum among these answers, the 46 bytes of the full
    // status, so no case fails on length.
    l->AnswerOk(uint8_t(data[0]), std::string(64, '\0'));
    // The wrapper is called through its member pointer, which lets one loop cover wrappers that
    // differ only in name. On failure the engine's own description is printed along with the case
    // name.
    EXPECT_EQ((e.*c.wrapper)(), 0) << e.ResultCodeDescription;
    ASSERT_EQ(l->sent.size(), 1u);
    EXPECT_EQ(l->sent[0].frame, FrameOf(data));
  }
}

// Three ways for a query to fail are run on one engine: an error byte, an answer with a foreign
// code, and silence. The fingerprint taken at the start must survive all of them, so the steps
// build on each other and their order matters.
TEST_F(StatusTest, StatusQueryFailuresComeBackAsTheResult) {
  // The register's error byte: its text, nothing decoded.
  engine->DecodeAnswer(0x11, FullStatusPayload());
  // Taken after a full status was decoded, so the properties hold real values. Compared with an
  // empty engine, a failure that reset the properties would go unnoticed.
  const std::string before = Fingerprint(*engine);
  link->AnswerError(0x11, 0x4F);
  EXPECT_EQ(engine->GetECRStatus(), 0x4F);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверный пароль");
  EXPECT_EQ(Fingerprint(*engine), before);

  // Another command's answer is never taken for this one's.
  link->AnswerOk(0x10, ShortStatusPayload(0x0000));
  // The query sends 11h but the link holds an answer to 10h. The engine reports E_NOHARDWARE, as
  // it does for a silent line, and leaves the short status undecoded although its payload is well
  // formed.
  EXPECT_EQ(engine->GetECRStatus(), E_NOHARDWARE);
  EXPECT_EQ(Fingerprint(*engine), before);

  // A silent line: the status command is tried CommandRetryCount times.
  link->sent.clear();
  // The retry count and the number of silences match, so each try meets one silence. The count of
  // sent frames below then equals the number of tries. The frames of the two earlier queries were
  // cleared for that reason.
  engine->SetCommandRetryCount(3);
  link->Silence(3);
  EXPECT_EQ(engine->GetShortECRStatus(), E_NOHARDWARE);
  EXPECT_EQ(link->sent.size(), 3u);
  EXPECT_EQ(Fingerprint(*engine), before);
}

// ---- Full status (11h) ------------------------------------------------------------------------

// A full status whose every field holds a value of its own.
std::string DistinctFullStatus() {
  // The 46 bytes in order: operator at 0, software version 1, build 3, its date 5, logical number
  // 8, document 9, flags 11, mode 13, submode 14, port 15, fiscal memory version 16, build 18,
  // date 20, clock date 23, time 26, fiscal memory flags 29, serial number 30, shift 34, free
  // records 36, registrations 38 and 39, INN 40. Other tests patch this payload by these offsets,
  // so a byte added or removed here breaks them.
  return Hex("1D 43 33 34 12 1C 02 08 42 EF BE 5C 0A 18 03 05 44 37 02 01 1D 02 0C 1F 0C 63 "
             "17 3B 3A C3 15 CD 5B 07 01 01 34 08 02 0E FF 0F A5 D4 E8 00");
}

// Numbers are sent least significant byte first and dates as day, month, two-digit year. Since
// neighbouring fields differ, a decoder that is off by one byte, or swaps the two bytes of a word,
// fails at least one of the checks.
TEST_F(StatusTest, FullStatusDecodesEveryField) {
  link->AnswerOk(0x11, DistinctFullStatus());
  ASSERT_EQ(engine->GetECRStatus(), 0) << engine->ResultCodeDescription;
  const TFiscalPrinter& e = *engine;
  EXPECT_EQ(e.OperatorNumber, 29);
  // The version is two characters, 43h and 33h, that is C and 3; the engine puts the point between
  // them.
  EXPECT_EQ(e.ECRSoftVersion, "C.3");
  EXPECT_EQ(e.ECRBuild, 0x1234);
  EXPECT_EQ(e.ECRSoftDate, EncodeDate(2008, 2, 28));
  // The firmware date is kept twice: as a date value in ECRSoftDate and as the three raw bytes
  // here, with the year still in two digits.
  EXPECT_EQ(e.FFirmwareDate, (TDateBytes{28, 2, 8}));
  EXPECT_EQ(e.LogicalNumber, 0x42);
  EXPECT_EQ(e.DocumentNumber, 0xBEEF);
  EXPECT_EQ(e.ECRFlags, 0x0A5C);
  EXPECT_TRUE(e.PointPosition);
  // The flag word 0A5Ch has bit 4 set, which is the point position. That makes the factor 100: one
  // counted unit is a hundredth, and MoneyScale, the value of one whole unit, is 10000.
  EXPECT_EQ(e.FSummFactor, 100);
  // The mode byte 18h is split into halves: the low one, 8, is the mode and the high one, 1, is
  // its status. For mode 8 the status also appears in ECRMode8Status and picks the text of the
  // description.
  EXPECT_EQ(e.ECRMode, 8);
  EXPECT_EQ(e.ECRModeStatus, 1);
  EXPECT_EQ(e.ECRMode8Status, 1);
  EXPECT_EQ(e.GetECRModeDescription(), "Открытый документ: покупка");
  EXPECT_EQ(e.ECRAdvancedMode, 3);
  EXPECT_EQ(e.GetECRAdvancedModeDescription(), "После активного отсутствия бумаги");
  EXPECT_EQ(e.PortNumber, 5);
  EXPECT_EQ(e.FMSoftVersion, "D.7");
  EXPECT_EQ(e.FMBuild, 0x0102);
  EXPECT_EQ(e.FMSoftDate, EncodeDate(2012, 2, 29));
  // The year byte 63h is 99 and gives 2099, so two-digit years are counted from 2000 and there is
  // no turn back to the 1900s.
  EXPECT_EQ(e.Date, EncodeDate(2099, 12, 31));
  EXPECT_EQ(e.Time, EncodeTime(23, 59, 58));
  EXPECT_EQ(e.FMFlags, 0xC3);
  // C3h is 1100 0011 in binary: bits 0 and 1 for the two fiscal memory units, 6 for the open shift
  // and 7 for the 24 hours. The flags of bits 3, 4 and 5 must stay false in the next check.
  EXPECT_TRUE(e.FM1IsPresent && e.FM2IsPresent && e.IsFMSessionOpen && e.IsFM24HoursOver);
  EXPECT_FALSE(e.FMOverflow || e.IsBatteryLow || e.IsLastFMRecordCorrupted);
  // 15 CD 5B 07 read from the last byte is 075BCD15h, or 123456789. The serial number of this
  // answer is shown without leading zeros, unlike the INN, which is padded to twelve digits.
  EXPECT_EQ(e.SerialNumber, "123456789");
  EXPECT_EQ(e.SessionNumber, 257);
  EXPECT_EQ(e.FreeRecordInFM, 2100);
  EXPECT_EQ(e.RegistrationNumber, 2);
  EXPECT_EQ(e.FreeRegistration, 14);
  // FF 0F A5 D4 E8 00 is 999999999999, the largest number of twelve digits. The next test adds one
  // to it and expects an empty string.
  EXPECT_EQ(e.INN, "999999999999");
  EXPECT_TRUE(e.FFullStatusRead);
  EXPECT_TRUE(e.FStatusRead);
}

// Each case overwrites a few bytes of the full payload at a given offset. All FFh means that a
// number was never entered and gives an empty string, while FE FF FF FF, one less, is still a real
// serial number. An INN of thirteen digits counts as none as well.
TEST_F(StatusTest, FullStatusIdentityNumbersAndDates) {
  struct Case {
    const char* name;
    size_t offset;
    std::string bytes;
    std::function<void(const TFiscalPrinter&)> check;
  } cases[] = {
      {"serial number not entered", 30, "FF FF FF FF",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.SerialNumber, ""); }},
      {"largest serial number", 30, "FE FF FF FF",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.SerialNumber, "4294967294"); }},
      {"INN of 10^12 is none", 40, "00 10 A5 D4 E8 00",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.INN, ""); }},
      {"INN all FFh is none", 40, "FF FF FF FF FF FF",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.INN, ""); }},
      {"INN with leading zeros", 40, "15 CD 5B 07 00 00",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.INN, "000123456789"); }},
      {"firmware date that does not exist", 5, "1F 02 08",
       [](const TFiscalPrinter& e) {
         // 1F 02 08 is 31 February 2008. The date value becomes 0 instead of an error, so the rest
         // of the answer is still decoded.
         EXPECT_EQ(e.ECRSoftDate, 0);
         EXPECT_EQ(e.FFirmwareDate, (TDateBytes{31, 2, 8}));  // kept as the register sent it
       }},
      {"clock that does not exist", 23, "0F 06 18 18 00 00",
       [](const TFiscalPrinter& e) {
         // The bytes are 15.06.24 followed by 18h, which is hour 24. Date and time are judged
         // separately: the date is taken, and only the time falls back to 0.
         EXPECT_EQ(e.Date, EncodeDate(2024, 6, 15));
         EXPECT_EQ(e.Time, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string p = DistinctFullStatus();
    // The replaced stretch and the new bytes have the same length, so the payload keeps its 46
    // bytes and the fields behind the patch do not move.
    p.replace(c.offset, Hex(c.bytes).size(), Hex(c.bytes));
    // The payload goes straight to the decoder, without a link. The engine is shared by the cases,
    // which is harmless because a full status rewrites the fields checked here.
    engine->DecodeAnswer(0x11, p);
    c.check(*engine);
  }
}

// ---- Flag words -------------------------------------------------------------------------------

TEST_F(StatusTest, EveryECRFlagBitSetsItsOwnProperties) {
  using Flag = bool TFiscalPrinter::*;
  struct Named {
    const char* name;
    Flag flag;
  };
  // The position in this list is the number that byBit uses below, so the order must not change
  // without changing byBit too. There are 18 properties for 16 bits, because bits 12 and 13 set
  // two each: bit 12 sets entries 12 and 13, and bit 13 sets entries 14 and 15.
  const std::vector<Named> all = {
      {"JournalRibbonIsPresent", &TFiscalPrinter::JournalRibbonIsPresent},
      {"ReceiptRibbonIsPresent", &TFiscalPrinter::ReceiptRibbonIsPresent},
      {"SlipDocumentIsMoving", &TFiscalPrinter::SlipDocumentIsMoving},
      {"SlipDocumentIsPresent", &TFiscalPrinter::SlipDocumentIsPresent},
      {"PointPosition", &TFiscalPrinter::PointPosition},
      {"EKLZIsPresent", &TFiscalPrinter::EKLZIsPresent},
      {"JournalRibbonOpticalSensor", &TFiscalPrinter::JournalRibbonOpticalSensor},
      {"ReceiptRibbonOpticalSensor", &TFiscalPrinter::ReceiptRibbonOpticalSensor},
      {"JournalRibbonLever", &TFiscalPrinter::JournalRibbonLever},
      {"ReceiptRibbonLever", &TFiscalPrinter::ReceiptRibbonLever},
      {"LidPositionSensor", &TFiscalPrinter::LidPositionSensor},
      {"IsDrawerOpen", &TFiscalPrinter::IsDrawerOpen},
      {"IsPrinterRightSensorFailure", &TFiscalPrinter::IsPrinterRightSensorFailure},
      {"PresenterIn", &TFiscalPrinter::PresenterIn},
      {"IsPrinterLeftSensorFailure", &TFiscalPrinter::IsPrinterLeftSensorFailure},
      {"PresenterOut", &TFiscalPrinter::PresenterOut},
      {"IsEKLZOverflow", &TFiscalPrinter::IsEKLZOverflow},
      {"QuantityPointPosition", &TFiscalPrinter::QuantityPointPosition},
  };
  // The properties each bit sets, by index into `all`.
  const std::vector<std::vector<size_t>> byBit = {{0},  {1},  {2},  {3},  {4},     {5},
                                                  {6},  {7},  {8},  {9},  {10},    {11},
                                                  {12, 13}, {14, 15}, {16}, {17}};
  // One bit at a time is set, on the same engine. Each round therefore also shows that the
  // properties of the previous bit are cleared again.
  for (int bit = 0; bit < 16; ++bit) {
    SCOPED_TRACE("bit " + std::to_string(bit));
    const uint16_t flags = uint16_t(1u << bit);
    // Through the short status, and once more through the full status.
    for (uint8_t code : {uint8_t(0x10), uint8_t(0x11)}) {
      // Both status answers carry the same flag word and must lead to the same properties. The
      // second pass repeats the bit through the longer answer.
      engine->DecodeAnswer(code, code == 0x10 ? ShortStatusPayload(flags) : FullStatusPayload(flags));
      EXPECT_EQ(engine->ECRFlags, flags);
      // All 18 properties are compared, not just those the bit should set, so a mask that covers
      // one bit too many fails too. For bit 12 the expected value is true for entries 12 and 13
      // and false for the other sixteen.
      for (size_t i = 0; i < all.size(); ++i) {
        const bool expected =
            std::find(byBit[bit].begin(), byBit[bit].end(), i) != byBit[bit].end();
        EXPECT_EQ(engine.get()->*all[i].flag, expected) << all[i].name;
      }
      // Money depends on bit 4 alone. With it the register counts hundredths and the factor is
      // 100; without it the register counts whole units and the factor is 10000.
      EXPECT_EQ(engine->FSummFactor, bit == 4 ? 100 : 10000);
    }
  }
}

TEST_F(StatusTest, EveryFMFlagBitSetsItsOwnProperties) {
  using Flag = bool TFiscalPrinter::*;
  // The outer index is the bit. Bit 2 sets no property, so its empty entry must stay in place to
  // keep the later bits aligned. Bit 4 sets two properties with the same meaning for the caller to
  // read.
  const std::vector<std::vector<Flag>> byBit = {
      {&TFiscalPrinter::FM1IsPresent},
      {&TFiscalPrinter::FM2IsPresent},
      {},
      {&TFiscalPrinter::FMOverflow},
      {&TFiscalPrinter::IsBatteryLow, &TFiscalPrinter::BatteryCondition},
      {&TFiscalPrinter::IsLastFMRecordCorrupted},
      {&TFiscalPrinter::IsFMSessionOpen},
      {&TFiscalPrinter::IsFM24HoursOver},
  };
  std::vector<Flag> all;
  // The inner lists are joined so that every round can check all the flags, including those that
  // have to be false.
  for (const auto& flags : byBit) all.insert(all.end(), flags.begin(), flags.end());
  for (int bit = 0; bit < 8; ++bit) {
    SCOPED_TRACE("bit " + std::to_string(bit));
    std::string p = FullStatusPayload();
    // Offset 29 is the fiscal memory flag byte of the full status. The short status has no such
    // byte, so these flags are tested through 11h only.
    p[29] = char(1u << bit);
    engine->DecodeAnswer(0x11, p);
    EXPECT_EQ(engine->FMFlags, 1 << bit);
    for (size_t i = 0; i < all.size(); ++i) {
      const bool expected =
          std::find(byBit[bit].begin(), byBit[bit].end(), all[i]) != byBit[bit].end();
      EXPECT_EQ(engine.get()->*all[i], expected) << "flag " << i;
    }
  }
}

// The factor is stored by a status query and applied later, when an amount is decoded. The same
// bytes therefore give different sums depending on the last status, and a status must come before
// amounts are read.
TEST_F(StatusTest, AmountsFollowThePointPositionOfTheLastStatus) {
  // Hundredths while the point is set: 10000 in the cash register is 100.00.
  link->AnswerOk(0x10, ShortStatusPayload(0x0010));
  ASSERT_EQ(engine->GetShortECRStatus(), 0);
  // After the operator byte 1Eh come six bytes of amount: 10 27 is 2710h, or 10000. Times the
  // factor 100 that is 1000000, which is 100 whole units at a MoneyScale of 10000.
  engine->DecodeAnswer(0x1A, Hex("1E 10 27 00 00 00 00"));
  EXPECT_EQ(engine->ContentsOfCashRegister, 100 * MoneyScale);

  // The register now counts whole units: the same count is 10000.
  link->AnswerOk(0x10, ShortStatusPayload(0x0000));
  ASSERT_EQ(engine->GetShortECRStatus(), 0);
  // The property has to be cleared, not just left alone, when the bit is missing. Then the factor
  // is 10000 and the same count is worth a hundred times more.
  EXPECT_FALSE(engine->PointPosition);
  engine->DecodeAnswer(0x1A, Hex("1E 10 27 00 00 00 00"));
  EXPECT_EQ(engine->ContentsOfCashRegister, 10000 * MoneyScale);
}

// ---- Short status (10h) -----------------------------------------------------------------------

TEST_F(StatusTest, ShortStatusDecodesEveryField) {
  // The bytes are operator, two of flags, mode, submode, low byte of the operation count, battery,
  // power supply, two result codes and, if the answer is long enough, the high byte of the count.
  // With 34h and a trailing 12h the count is 1234h; without the last byte it is 34h.
  struct Case {
    const char* name;
    std::string payload;
    int32_t operations;
    double battery;
    // Both voltages are scaled from one byte. FFh stands for 5 V of battery, so 80h gives 128 * 5
    // / 255 = 2.5098, rounded to 2.51. D8h, or 216, stands for 24 V of supply, so 6Ch, which is
    // 108, gives 12.
    double power;
  } cases[] = {
      {"eleven bytes", "1E 13 00 24 05 34 FF D8 07 09 12", 0x1234, 5.0, 24.0},
      {"ten bytes: no high byte of the count", "1E 13 00 24 05 34 FF D8 07 09", 0x34, 5.0, 24.0},
      {"half voltages", "1E 13 00 24 05 34 80 6C 07 09", 0x34, 2.51, 12.0},
      {"no voltage", "1E 13 00 24 05 34 00 00 07 09", 0x34, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link->AnswerOk(0x10, Hex(c.payload));
    ASSERT_EQ(engine->GetShortECRStatus(), 0) << engine->ResultCodeDescription;
    EXPECT_EQ(engine->OperatorNumber, 30);
    EXPECT_EQ(engine->ECRFlags, 0x13);
    EXPECT_TRUE(engine->JournalRibbonIsPresent && engine->ReceiptRibbonIsPresent);
    // The flags 13h are bits 0, 1 and 4: both rolls and the point. The short status is thus enough
    // to establish the money unit.
    EXPECT_EQ(engine->FSummFactor, 100);
    // The mode byte 24h splits as in the full status: mode 4 from the low half, status 2 from the
    // high half.
    EXPECT_EQ(engine->ECRMode, 4);
    EXPECT_EQ(engine->ECRModeStatus, 2);
    EXPECT_EQ(engine->ECRAdvancedMode, 5);
    EXPECT_EQ(engine->QuantityOfOperations, c.operations);
    EXPECT_DOUBLE_EQ(engine->BatteryVoltage, c.battery);
    EXPECT_DOUBLE_EQ(engine->PowerSourceVoltage, c.power);
    EXPECT_EQ(engine->FMResultCode, 7);
    EXPECT_EQ(engine->EKLZResultCode, 9);
    EXPECT_FALSE(engine->FFullStatusRead);  // only 11h reads the full status
  }
}

// ---- Device type (FCh) ------------------------------------------------------------------------

TEST_F(StatusTest, DeviceTypeDecodesEveryFieldAndTheModelCode) {
  // The length of 7 has to be given: from a plain literal std::string would stop at the zero byte
  // and drop XYZ. The engine must do that cut itself, and the description comes out as ABC.
  link->AnswerOk(0xFC, Hex("00 00 01 04 05 07") + std::string("ABC\0XYZ", 7));
  ASSERT_EQ(engine->GetDeviceMetrics(), 0);
  EXPECT_EQ(engine->UMajorType, 0);
  EXPECT_EQ(engine->UMinorType, 0);
  EXPECT_EQ(engine->UMajorProtocolVersion, 1);
  EXPECT_EQ(engine->UMinorProtocolVersion, 4);
  EXPECT_EQ(engine->UModel, 5);
  EXPECT_EQ(engine->UCodePage, 7);
  EXPECT_EQ(engine->UDescription, "ABC");
  // The model code is the driver's own number, not the model byte 5 of the answer. It is worked
  // out from device type, protocol and model byte together, and the font tables are chosen by it.
  EXPECT_EQ(engine->FModelCode, 7);
  EXPECT_EQ(engine->FQuantityFactor, 1000);
  EXPECT_TRUE(engine->FDeviceTypeRead);

  // With the same type and model byte, protocol 1.3 gives code 1 and protocol 1.4 gives code 2. A
  // device type of 5 gives 16, and a type that is not known gives 0, which is not an error of the
  // query.
  struct Case {
    const char* name;
    std::string payload;
    int32_t modelCode;
    size_t descriptionLength;
  } cases[] = {
      {"protocol 1.3", "00 00 01 03 00 00", 1, 0},
      {"protocol 1.4", "00 00 01 04 00 00", 2, 0},
      {"device type 5", "05 00 01 06 00 00", 16, 0},
      {"unknown device", "01 00 01 06 05 00", 0, 0},
      {"description of 300 bytes is cut to 255", "00 00 01 06 00 00", 2, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case either has no description at all or gets 300 characters, more than the engine keeps.
    // The expected length, 0 or 255, doubles as the switch between the two.
    engine->DecodeAnswer(0xFC, Hex(c.payload) + std::string(c.descriptionLength ? 300 : 0, 'x'));
    EXPECT_EQ(engine->FModelCode, c.modelCode);
    EXPECT_EQ(engine->UDescription.size(), c.descriptionLength);
  }
}

// ---- The other answers ------------------------------------------------------------------------

TEST_F(StatusTest, AnswersDecodeIntoTheirProperties) {
  using Check = std::function<void(const TFiscalPrinter&)>;
  // Each entry is a whole exchange: the code of the command, the payload after the error byte, and
  // the properties it must produce. The bytes within a payload mostly differ, so that a shifted
  // field or a reversed byte order gives a visible difference.
  struct Case {
    const char* name;
    uint8_t code;
    std::string payload;
    Check check;
  } cases[] = {
      {"printer status", 0xF9, "1D 42",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.OperatorNumber, 29);
         EXPECT_EQ(e.PrinterStatus, 0x42);
       }},
      {"long IBM status", 0xD0,
       "1C 0F 06 18 0D 2D 1E 0A 00 78 56 34 12 01 00 02 00 03 00 04 00 0E 06 18 08 1E 00 "
       "10 27 00 00 00 00 A1 A2 A3 A4 A5 A6 A7 A8 5A",
       [](const TFiscalPrinter& e) {
         // The 42 bytes are operator, date, time, shift number, a four-byte document number, four
         // two-byte receipt numbers, the start of the shift in six bytes, a six-byte sum, eight
         // status bytes and the flags.
         EXPECT_EQ(e.OperatorNumber, 28);
         EXPECT_EQ(e.Date, EncodeDate(2024, 6, 15));
         EXPECT_EQ(e.Time, EncodeTime(13, 45, 30));
         EXPECT_EQ(e.SessionNumber, 10);
         EXPECT_EQ(e.IBMDocumentNumber, 0x12345678);
         EXPECT_EQ(e.IBMLastSaleReceiptNumber, 1);
         EXPECT_EQ(e.IBMLastBuyReceiptNumber, 2);
         EXPECT_EQ(e.IBMLastReturnSaleReceiptNumber, 3);
         EXPECT_EQ(e.IBMLastReturnBuyReceiptNumber, 4);
         EXPECT_EQ(e.IBMSessionDay, 14);
         EXPECT_EQ(e.IBMSessionMonth, 6);
         // The year of the shift start stays as the two digits sent, 24, while the clock date of
         // the same answer becomes a full date in 2024.
         EXPECT_EQ(e.IBMSessionYear, 24);
         EXPECT_EQ(e.IBMSessionHour, 8);
         EXPECT_EQ(e.IBMSessionMin, 30);
         EXPECT_EQ(e.IBMSessionSec, 0);
         EXPECT_EQ(e.Summ1, 100 * MoneyScale);  // 10000 hundredths
         // The eight status bytes are separate properties. Gathering them in an array lets the
         // loop check both value and order, from A1h to A8h.
         const int32_t status[] = {e.IBMStatusByte1, e.IBMStatusByte2, e.IBMStatusByte3,
                                   e.IBMStatusByte4, e.IBMStatusByte5, e.IBMStatusByte6,
                                   e.IBMStatusByte7, e.IBMStatusByte8};
         for (int i = 0; i < 8; ++i) EXPECT_EQ(status[i], 0xA1 + i);
         EXPECT_EQ(e.IBMFlags, 0x5A);
       }},
      {"long IBM status keeps an all-FFh sum", 0xD0,
       "1C 0F 06 18 0D 2D 1E 0A 00 78 56 34 12 01 00 02 00 03 00 04 00 0E 06 18 08 1E 00 "
       "FF FF FF FF FF FF A1 A2 A3 A4 A5 A6 A7 A8 5A",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.Summ1, int64_t(0xFFFFFFFFFFFF) * 100); }},
      {"short IBM status", 0xD1, "1B B1 B2 B3 B4 B5 B6 B7 B8 3C",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.OperatorNumber, 27);
         EXPECT_EQ(e.IBMStatusByte1, 0xB1);
         EXPECT_EQ(e.IBMStatusByte4, 0xB4);
         EXPECT_EQ(e.IBMStatusByte8, 0xB8);
         EXPECT_EQ(e.IBMFlags, 0x3C);
       }},
      {"font metrics", 0x26, "80 01 0C 19 07",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.PrintWidth, 384);
         EXPECT_EQ(e.CharWidth, 12);
         EXPECT_EQ(e.CharHeight, 25);
         EXPECT_EQ(e.FontCount, 7);
       }},
      {"dump request", 0x01, "34 12",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.DataBlockNumber, 0x1234); }},
      {"data block", 0x02,
       "03 02 01 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 "
       "1A 1B 1C 1D 1E 1F",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.DeviceCode, 3);
         EXPECT_EQ(e.DataBlockNumber, 0x0102);
         // ASSERT_EQ protects the two index accesses below. Inside the lambda it leaves only the
         // lambda, so the remaining cases still run.
         ASSERT_EQ(e.DataBlock.size(), 32u);
         EXPECT_EQ(uint8_t(e.DataBlock[0]), 0);
         EXPECT_EQ(uint8_t(e.DataBlock[31]), 0x1F);
       }},
      {"fiscalization with long RNM", 0x0D, "03 0D 0A 01 0F 06 18",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.RegistrationNumber, 3);
         EXPECT_EQ(e.FreeRegistration, 13);
         EXPECT_EQ(e.SessionNumber, 0x010A);
         EXPECT_EQ(e.Date, EncodeDate(2024, 6, 15));
       }},
      {"fiscalization", 0x65, "01 0F 00 00 01 01 00",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.RegistrationNumber, 1);
         EXPECT_EQ(e.FreeRegistration, 15);
         EXPECT_EQ(e.SessionNumber, 0);
         EXPECT_EQ(e.Date, EncodeDate(2000, 1, 1));
       }},
      {"long serial number and RNM", 0x0F, "1E 39 30 00 00 00 00 00 FF FF FF FF FF FF FF",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.OperatorNumber, 30);
         // Seven bytes hold the long serial number. 39 30 is 3039h, or 12345, padded to fourteen
         // digits, whereas the serial number of the full status is not padded. The seven FFh bytes
         // behind it mean that there is no RNM.
         EXPECT_EQ(e.SerialNumber, "00000000012345");
         EXPECT_EQ(e.RNM, "");
       }},
      {"longest long RNM", 0x0F, "1E FF FF FF FF FF FF FF FF FF FF FF FF FF FE",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.SerialNumber, "");
         EXPECT_EQ(e.RNM, "71776119061217279");  // FE FF .. FF read least significant first
       }},
      {"exchange parameters", 0x15, "06 FB",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.BaudRate, 6);
         // The time-out byte is a code and not a plain count: 64h stands for 100, as the next case
         // shows, but FBh, which is 251, stands for 45000.
         EXPECT_EQ(e.Timeout, 45000);
       }},
      {"exchange parameters, short time-out", 0x15, "02 64",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.BaudRate, 2);
         EXPECT_EQ(e.Timeout, 100);
       }},
      {"document title", 0x18, "1E 39 30",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.OperatorNumber, 30);
         EXPECT_EQ(e.DocumentNumber, 12345);
       }},
      {"cash in", 0x50, "1D 02 00",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.DocumentNumber, 2); }},
      {"cash out", 0x51, "1D 03 00",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.DocumentNumber, 3); }},
      {"cash register in hundredths", 0x1A, "1E 01 02 03 04 05 06",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.OperatorNumber, 30);
         // Six different bytes, 01 to 06, show that the lowest comes first. The constant is
         // widened to 64 bits, since neither the count nor its product with 100 fits in 32.
         EXPECT_EQ(e.ContentsOfCashRegister, int64_t(0x060504030201) * 100);
       }},
      {"operation register", 0x1B, "1E 34 12",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.ContentsOfOperationRegister, 0x1234); }},
      {"drawer", 0x28, "05", [](const TFiscalPrinter& e) { EXPECT_EQ(e.OperatorNumber, 5); }},
      {"screen", 0xF0, "06", [](const TFiscalPrinter& e) { EXPECT_EQ(e.OperatorNumber, 6); }},
      {"presenter", 0xF1, "07", [](const TFiscalPrinter& e) { EXPECT_EQ(e.OperatorNumber, 7); }},
      {"table structure", 0x2D,
       "CD E0 EB EE E3 E8 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 "
       "20 20 20 20 20 20 20 20 20 20 20 04 00 02",
       [](const TFiscalPrinter& e) {
         // The name is six letters in Windows-1251 followed by blanks up to 40 bytes. The decoder
         // converts the letters and drops the blanks at the end. The row count follows in two
         // bytes and the field count in one.
         EXPECT_EQ(e.TableName, "Налоги");
         EXPECT_EQ(e.RowNumber, 4);
         EXPECT_EQ(e.FieldNumber, 2);
       }},
      {"fiscal memory totals", 0x62,
       "1E 10 27 00 00 00 00 00 00 FF FF FF FF FF FF 01 00 00 00 00 00 FE FF FF FF FF FF",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.OperatorNumber, 30);
         // The first total takes eight bytes and the other three take six each, which together
         // with the operator makes 27. Reading the first one as six bytes would shift all the
         // others.
         EXPECT_EQ(e.Summ1, 100 * MoneyScale);
         EXPECT_EQ(e.Summ2, 0);  // no value
         EXPECT_EQ(e.Summ3, 100);  // one hundredth
         EXPECT_EQ(e.Summ4, int64_t(0xFFFFFFFFFFFE) * 100);
       }},
      {"fiscal memory total beyond six bytes", 0x62,
       "1E FF FF FF FF FF FF 00 00 01 00 00 00 00 00 02 00 00 00 00 00 03 00 00 00 00 00",
       [](const TFiscalPrinter& e) {
         // Here the eight bytes hold 0000FFFFFFFFFFFFh, and the total is reported as 0. The second
         // total, 1, still becomes 100, so the fields behind it are not affected.
         EXPECT_EQ(e.Summ1, 0);
         EXPECT_EQ(e.Summ2, 100);
       }},
      {"last fiscal memory record", 0x63, "1E 01 1D 02 18",
       [](const TFiscalPrinter& e) {
         EXPECT_TRUE(e.TypeOfLastEntryFM);
         EXPECT_EQ(e.Date, EncodeDate(2024, 2, 29));
       }},
      {"last fiscal memory record, a shift", 0x63, "1E 00 1D 02 18",
       [](const TFiscalPrinter& e) { EXPECT_FALSE(e.TypeOfLastEntryFM); }},
      {"dates and sessions", 0x64, "01 02 17 1F 0C 18 01 00 6D 01",
       [](const TFiscalPrinter& e) {
         // The limits of a report are kept as raw day, month and year bytes, not as date values:
         // 17h stays 23.
         EXPECT_EQ(e.FirstSessionDate, (TDateBytes{1, 2, 23}));
         EXPECT_EQ(e.LastSessionDate, (TDateBytes{31, 12, 24}));
         EXPECT_EQ(e.FirstSessionNumber, 1);
         EXPECT_EQ(e.LastSessionNumber, 365);
       }},
      {"fiscal report by dates", 0x66, "01 02 17 1F 0C 18 02 00 03 00",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.LastSessionNumber, 3); }},
      {"fiscal report by sessions", 0x67, "01 02 17 1F 0C 18 04 00 05 00",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.FirstSessionNumber, 4); }},
      {"fiscalization parameters", 0x69,
       "78 56 34 12 D2 02 96 49 00 15 CD 5B 07 00 00 0C 00 0F 06 18",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.Password, 0x12345678);
         EXPECT_EQ(HexString(e.BinPassword), "1E000000");  // commands keep the caller's password
         EXPECT_EQ(e.RNM, "1234567890");
         EXPECT_EQ(e.INN, "000123456789");
         EXPECT_EQ(e.SessionNumber, 12);
         EXPECT_EQ(e.Date, EncodeDate(2024, 6, 15));
       }},
      {"fiscalization parameters without RNM", 0x69,
       "78 56 34 12 FF FF FF FF FF FF FF FF FF FF FF 0C 00 0F 06 18",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.RNM, "");
         EXPECT_EQ(e.INN, "");
       }},
      {"fiscalization parameters, short RNM", 0x69,
       "78 56 34 12 39 30 00 00 00 15 CD 5B 07 00 00 0C 00 0F 06 18",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.RNM, "0000012345"); }},
      {"close check", 0x85, "1E E8 03 00 00 00",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.OperatorNumber, 30);
         EXPECT_EQ(e.Change, 10 * MoneyScale);  // 1000 hundredths
       }},
      {"close check, extended", 0x8E, "1E 64 00 00 00 00",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.Change, MoneyScale); }},
      {"slip close check", 0x76, "1E 01 00 00 00 00",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.Change, 100); }},
      {"standard slip close check", 0x77, "1E 00 00 00 00 01",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.Change, (int64_t(1) << 32) * 100); }},
      {"subtotal", 0x89, "1D 10 27 00 00 00",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.OperatorNumber, 29);
         EXPECT_EQ(e.Summ1, 100 * MoneyScale);
       }},
      {"EKLZ number", 0xAB, "D2 02 96 49 00",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.EKLZNumber, "1234567890"); }},
      {"EKLZ code 1 status", 0xAD,
       "39 30 00 00 00 18 03 05 09 07 40 E2 01 00 D2 02 96 49 00 81",
       [](const TFiscalPrinter& e) {
         // The sum is five bytes here: 39 30 gives 12345 hundredths, times 100 is 1234500, the
         // same as 123 whole units and 4500 ten-thousandths.
         EXPECT_EQ(e.LastKPKDocumentResult, 123 * MoneyScale + 4500);  // 12345 hundredths
         // The date of this answer is sent with the year first: 18 03 05 is 5 March 2024. Decoding
         // it in the day-first order of the other answers would give another date.
         EXPECT_EQ(e.GetLastKPKDateStr(), "05.03.2024");
         // The answer carries hours and minutes only, 09 and 07, so the seconds are shown as 00.
         EXPECT_EQ(e.GetLastKPKTimeStr(), "09:07:00");
         EXPECT_EQ(e.LastKPKNumber, 123456);
         EXPECT_EQ(e.EKLZNumber, "1234567890");
         EXPECT_EQ(e.EKLZFlags, 0x81);
       }},
      {"EKLZ code 2 status", 0xAE,
       "0C 00 64 00 00 00 00 00 C8 00 00 00 00 00 2C 01 00 00 00 00 90 01 00 00 00 00",
       [](const TFiscalPrinter& e) {
         EXPECT_EQ(e.SessionNumber, 12);
         EXPECT_EQ(e.Summ1, MoneyScale);
         EXPECT_EQ(e.Summ2, 2 * MoneyScale);
         EXPECT_EQ(e.Summ3, 3 * MoneyScale);
         EXPECT_EQ(e.Summ4, 4 * MoneyScale);
       }},
      {"EKLZ version", 0xB1,
       "C2 E5 F0 F1 E8 FF 20 31 2E 30 00 00 00 00 00 00 00 00",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.EKLZVersion, "Версия 1.0"); }},
      {"EKLZ data", 0xB3, "01 00 02",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.EKLZData, Hex("01 00 02")); }},
      {"EKLZ report line", 0xB4,
       "CE F2 F7 E5 F2 20 20 20 20 20 20 20 20 20 20 20 00 41",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.UDescription, "Отчет           "); }},
      {"EKLZ report line, last code", 0xBB, "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50",
       [](const TFiscalPrinter& e) { EXPECT_EQ(e.UDescription, "ABCDEFGHIJKLMNOP"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case, so a property can hold the expected value only because this
    // answer put it there, not because an earlier case did.
    auto l = std::make_shared<ScriptedLink>();
    TFiscalPrinter e;
    ScriptedDriver::Install(e, l);
    e.SetECRFlags(0x0010);  // hundredths
    l->AnswerOk(c.code, Hex(c.payload));
    // The full path is used here, from the command through the link to the decoder, so the check
    // of the answer code and the error byte takes part. ASSERT_EQ ends the whole test on failure.
    ASSERT_EQ(e.ExecuteCommand(e.PasswordCommand(c.code)), 0) << e.ResultCodeDescription;
    c.check(e);
  }
}

TEST_F(StatusTest, TableValuesReadByTheStructureInForce) {
  // A table value is just bytes; whether it is text or a number, and how long it is, comes from
  // FieldType and FieldSize. Bytes beyond the size are ignored: with a size of 4, FF FF FF FF 01
  // is 4294967295. A number field of size 0 needs no bytes and reads as 0.
  struct Case {
    const char* name;
    bool text;
    int32_t size;
    std::string payload;
    std::string shown;
  } cases[] = {
      {"byte", false, 1, "05", "5"},
      {"four bytes of a longer answer", false, 4, "FF FF FF FF 01", "4294967295"},
      {"eight bytes", false, 8, "FF FF FF FF FF FF FF 7F", "9223372036854775807"},
      {"text cut at its zero byte", true, 6, "41 42 00 43 44 45", "AB"},
      {"text of the field's size only", true, 2, "41 42 43 44", "AB"},
      {"empty field", false, 0, "", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The structure has to be set before the answer is decoded. It is written by hand here, in
    // place of a structure query, to reach sizes and types directly.
    engine->FieldType = c.text;
    engine->FieldSize = c.size;
    engine->DecodeAnswer(0x1F, Hex(c.payload));
    EXPECT_EQ(engine->ValueOfFieldString, c.shown);
  }
}

TEST_F(StatusTest, AmountInAnUnknownMoneyUnitIsRefused) {
  // No status read since Disconnect: the count cannot be turned into money.
  ASSERT_EQ(engine->FSummFactor, 0);
  // A value other than zero, so that an amount wrongly set to 0 would be noticed as well as one
  // computed from the answer.
  engine->Change = 5 * MoneyScale;
  link->AnswerOk(0x85, Hex("1E E8 03 00 00 00"));
  EXPECT_EQ(engine->ExecuteCommand(engine->PasswordCommand(0x85)), E_UNKNOWN);
  EXPECT_EQ(engine->ResultCodeDescription, "SummFactor = 0");
  EXPECT_EQ(engine->Change, 5 * MoneyScale);
  // The payload starts with operator 1Eh, yet the property is still 0. An answer whose amount
  // cannot be converted must leave no part of itself behind, so the factor has to be checked
  // before the first property is written.
  EXPECT_EQ(engine->OperatorNumber, 0);
}

// For these commands the operator byte is optional. An empty answer counts as success and leaves
// the number alone; with the byte 1Ch it becomes 28.
TEST_F(StatusTest, OperatorNumberAnswersAcceptAnEmptyPayload) {
  const std::vector<uint8_t> codes = {
      0x12, 0x13, 0x17, 0x19, 0x25, 0x29, 0x2A, 0x2B, 0x2C, 0x2F, 0x40, 0x41, 0x42, 0x43,
      0x72, 0x73, 0x74, 0x75, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x80, 0x81, 0x82,
      0x83, 0x84, 0x86, 0x87, 0x88, 0x8A, 0x8B, 0x8C, 0x8D, 0xB0, 0xC0, 0xC1, 0xC2, 0xC3,
      0xC4, 0xC5, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4};
  for (uint8_t code : codes) {
    SCOPED_TRACE(int(code));
    // The previous code left 28 behind. Without the reset, the check after the empty answer could
    // not tell an untouched property from one that was wrongly written.
    engine->OperatorNumber = 0;
    link->AnswerOk(code);
    EXPECT_EQ(engine->ExecuteCommand(engine->PasswordCommand(code)), 0);
    EXPECT_EQ(engine->OperatorNumber, 0);
    link->AnswerOk(code, Hex("1C"));
    EXPECT_EQ(engine->ExecuteCommand(engine->PasswordCommand(code)), 0);
    EXPECT_EQ(engine->OperatorNumber, 28);
  }
}

TEST_F(StatusTest, CodesWithoutADecoderChangeNothing) {
  engine->DecodeAnswer(0x11, FullStatusPayload());
  const std::string before = Fingerprint(*engine);
  for (uint8_t code : {0x03, 0x0E, 0x14, 0x16, 0x1E, 0x20, 0x21, 0x22, 0x23, 0x24, 0x27, 0x53,
                       0x60, 0x61, 0x68, 0xB2, 0xCA, 0xF3, 0xFE, 0xFF}) {
    SCOPED_TRACE(int(code));
    // The bytes are 5Ah rather than zero, and there are more of them than any least length listed
    // in the next test. A decoder that did run would therefore leave a trace in the fingerprint.
    engine->DecodeAnswer(code, std::string(64, '\x5A'));
    EXPECT_EQ(Fingerprint(*engine), before);
  }
}

// Every decoder with its least payload: one byte less gives -7 and leaves every property as it
// was; the least payload itself is decoded.
TEST_F(StatusTest, ShortAnswersGiveMinus7AndChangeNothing) {
  struct Case {
    uint8_t code;
    std::string payload;  // of the least length the decoder takes
  };
  std::vector<Case> cases;
  const auto filled = [](size_t size) { return std::string(size, '\x5A'); };
  // Each pair is a command code and the least payload length its decoder accepts. The numbers
  // follow from the field widths: 27 for 62h is the operator, eight bytes and three times six. A
  // change to a decoder's layout has to be repeated here.
  const std::pair<uint8_t, size_t> minimums[] = {
      {0x10, 10}, {0x11, 46}, {0xFC, 6},  {0xD0, 42}, {0xD1, 10}, {0xF9, 2},  {0x26, 5},
      {0x01, 2},  {0x02, 35}, {0x0D, 7},  {0x65, 7},  {0x0F, 15}, {0x15, 2},  {0x18, 3},
      {0x50, 3},  {0x51, 3},  {0x70, 3},  {0x71, 3},  {0x1A, 7},  {0x1B, 3},  {0x1F, 4},
      {0x28, 1},  {0xF0, 1},  {0xF1, 1},  {0x2D, 43}, {0x62, 27}, {0x63, 5},  {0x64, 10},
      {0x66, 10}, {0x67, 10}, {0x69, 20}, {0x76, 6},  {0x77, 6},  {0x85, 6},  {0x8E, 6},
      {0x89, 6},  {0xAB, 5},  {0xAD, 20}, {0xAE, 26}, {0xB1, 18}, {0xB3, 1},  {0xB4, 16},
      {0xB5, 16}, {0xB6, 16}, {0xB7, 16}, {0xB8, 16}, {0xB9, 16}, {0xBA, 16}, {0xBB, 16},
      {0xFD, 1},
  };
  for (const auto& [code, size] : minimums) cases.push_back({code, filled(size)});
  // The structure of a text field ends with its size; a number field's limits follow it.
  cases.push_back({0x2E, filled(40) + Hex("01 28")});
  // A number field of size 2 has limits of two bytes each: 01 00 is 1 and 0F 27 is 9999. The least
  // length is thus 40 for the name, one for the type, one for the size and four for the limits, 46
  // in all.
  cases.push_back({0x2E, filled(40) + Hex("00 02 01 00 0F 27")});

  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + ", " + std::to_string(c.payload.size()) +
                 " bytes");
    auto l = std::make_shared<ScriptedLink>();
    TFiscalPrinter e;
    ScriptedDriver::Install(e, l);
    // Without a money unit the answers with amounts would be refused for that reason and never
    // reach the outcome tested here. The flags are set before the fingerprint, so they count as
    // part of the starting state.
    e.SetECRFlags(0x0010);
    e.FieldSize = 4;  // the structure a table read (1Fh) decodes by
    const std::string before = Fingerprint(e);

    // One byte is cut from the end. For the decoders that need a single byte this is the empty
    // payload, so the case of no data at all is covered too.
    l->AnswerOk(c.code, c.payload.substr(0, c.payload.size() - 1));
    EXPECT_EQ(e.ExecuteCommand(e.PasswordCommand(c.code)), E_ANSWERLENGTH);
    EXPECT_EQ(e.ResultCodeDescription, "Неверная длина ответа");
    // The length must be checked before the first property is set. A decoder that wrote the
    // operator and then found the answer too short would fail here.
    EXPECT_EQ(Fingerprint(e), before);

    l->AnswerOk(c.code, c.payload);
    EXPECT_EQ(e.ExecuteCommand(e.PasswordCommand(c.code)), 0) << e.ResultCodeDescription;
    // FDh has a least length like the others, but its answer need not change anything that the
    // fingerprint shows. For the rest, an unchanged fingerprint would mean that the answer was
    // accepted without being decoded.
    if (c.code != 0xFD) {
      EXPECT_NE(Fingerprint(e), before) << "nothing decoded";
    }
  }
}

// ---- Font metrics -----------------------------------------------------------------------------

struct FontCase {
  const char* name;
  std::string deviceType;           // FCh payload: type, subtype, protocol, model, code page
  // The pairs are in the order in which the engine reads them, since they form both the script of
  // answers and the list of expected frames. An empty list means that the metrics need no setting.
  std::vector<std::pair<uint8_t, uint8_t>> settings;  // table 1 fields read, with their values
  int32_t fontType;
  int32_t result;
  int32_t printWidth, charWidth, charHeight, fontCount;
  // Both tapes are chosen unless a case says otherwise. The choice decides which field is read:
  // for model 2 it is 31 with the journal tape and 32 with the receipt tape alone.
  bool journal = true;
  bool receipt = true;
};

TEST_F(StatusTest, FontMetricsOfOlderFirmwareComeFromTheModelTables) {
  // Some heights depend on a setting. For model 13 and font 2 with field 33 at 0, a setting of 255
  // is 252 more than the 3 of the model 14 row, whose height is 43; 43 + 252 = 295, which kept in
  // one byte is 39. Font 0 is refused after its setting was read, so the frame is still expected.
  const FontCase cases[] = {
      {"model 1", "00 00 01 03 00 00", {}, 2, 0, 432, 24, 45, 2},
      {"model 2, journal setting non-zero", "00 00 01 04 00 00", {{31, 1}}, 5, 0, 400, 10, 19, 7},
      {"model 2, receipt setting 0", "00 00 01 04 00 00", {{32, 0}}, 1, 0, 432, 12, 25, 7,
       false, true},
      {"model 3", "00 00 01 04 01 00", {{31, 0}}, 7, 0, 432, 12, 25, 7},
      {"model 4", "00 00 01 04 02 00", {{31, 2}}, 2, 0, 432, 24, 22, 7},
      {"model 6", "00 00 01 04 04 00", {{31, 1}}, 4, 0, 432, 24, 25, 7},
      {"model 12", "00 00 01 04 08 00", {{31, 0}}, 6, 0, 432, 12, 25, 7},
      {"model 15", "00 00 01 04 0A 00", {{31, 1}}, 3, 0, 432, 12, 12, 7},
      {"model 7, setting 5", "00 00 01 04 05 00", {{36, 5}}, 2, 0, 360, 18, 12, 7},
      {"model 8, setting 0", "00 00 01 04 0B 00", {{36, 0}}, 7, 0, 360, 7, 9, 7},
      {"model 8, setting 4", "00 00 01 04 0B 00", {{36, 4}}, 5, 0, 360, 11, 11, 7},
      {"model 9", "00 00 01 04 06 00", {{25, 0}}, 2, 0, 384, 24, 45, 7},
      {"model 9, font 5", "00 00 01 04 06 00", {{25, 1}}, 5, 0, 384, 10, 19, 7},
      {"model 10", "00 00 01 04 07 00", {{25, 1}}, 5, 0, 600, 10, 19, 7},
      {"model 11", "00 00 01 04 0E 00", {{25, 1}}, 5, 0, 432, 10, 19, 7},
      {"model 13, flag set", "00 00 01 04 09 00", {{33, 1}, {31, 3}}, 1, 0, 600, 12, 9, 7},
      {"model 14, flag clear", "00 00 01 04 0C 00", {{33, 0}, {31, 3}}, 2, 0, 600, 24, 43, 7},
      {"model 13, height kept in a byte", "00 00 01 04 09 00", {{33, 0}, {31, 255}}, 2, 0, 600,
       24, 39, 7},
      {"model 16, font 9", "05 00 01 04 00 00", {{9, 1}}, 9, 0, 384, 24, 22, 9},
      {"model 16, font 8", "05 00 01 04 00 00", {{9, 0}}, 8, 0, 384, 12, 25, 9},
      {"model 16, font 5", "05 00 01 04 00 00", {{9, 0}}, 5, 0, 380, 10, 19, 9},
      {"font beyond the table", "00 00 01 03 00 00", {}, 3, E_INVALIDPARAM, 0, 0, 0, 2},
      {"font 0", "00 00 01 04 05 00", {{36, 5}}, 0, E_INVALIDPARAM, 0, 0, 0, 7},
      {"no tape chosen", "00 00 01 04 00 00", {}, 1, E_INVALIDPARAM, 0, 0, 0, 0, false, false},
      {"model without tables", "00 00 01 04 03 00", {}, 1, 55, 0, 0, 0, 0},
      {"unknown device", "01 00 01 04 00 00", {}, 1, 55, 0, 0, 0, 0},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto l = std::make_shared<ScriptedLink>();
    TFiscalPrinter e;
    ScriptedDriver::Install(e, l);
    e.FontType = c.fontType;
    e.UseJournalRibbon = c.journal;
    e.UseReceiptRibbon = c.receipt;
    // Answers are queued in the order of the questions: the device type first, because it decides
    // which settings are read, then one answer for each setting.
    l->AnswerOk(0xFC, Hex(c.deviceType));
    std::vector<std::string> expected = {Hex("FC")};
    for (const auto& [field, value] : c.settings) {
      l->AnswerOk(0x1F, std::string(1, char(value)));
      // The command is 1Fh, the password 30 in four bytes, table 1, row 1 in two bytes and the
      // field number in one.
      expected.push_back(Hex("1F 1E 00 00 00 01 01 00") + char(field));
    }

    EXPECT_EQ(e.GetFontMetrics(), c.result) << e.ResultCodeDescription;
    EXPECT_EQ(e.ResultCode, c.result);
    // The count is compared before the frames are, which protects the indexing below and also
    // catches a setting that was read without need.
    ASSERT_EQ(l->sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(l->sent[i].frame, FrameOf(expected[i]));
    // The font count is set even when the font number is refused: font 3 of model 1 fails but
    // reports 2 fonts. Without a chosen tape, or for a model that has no tables, it stays 0.
    EXPECT_EQ(e.FontCount, c.fontCount);
    EXPECT_EQ(e.PrintWidth, c.printWidth);
    EXPECT_EQ(e.CharWidth, c.charWidth);
    EXPECT_EQ(e.CharHeight, c.charHeight);
    // The message names the property at fault. With neither tape chosen it is TapeType, otherwise
    // FontType.
    if (c.result == E_INVALIDPARAM) {
      EXPECT_EQ(e.ResultCodeDescription,
                std::string("Неверное значение свойства ") +
                    (c.journal || c.receipt ? "FontType" : "TapeType") + ".");
    }
    if (c.result == 55) {
      EXPECT_EQ(e.ResultCodeDescription, "Команда не поддерживается в данной реализации ФР");
    }
  }
}

TEST_F(StatusTest, FontMetricsSettingIsReadAsOneByteOfTableOne) {
  // The frame of the setting read, byte for byte.
  engine->FontType = 2;
  link->AnswerOk(0xFC, Hex("00 00 01 04 05 00"));
  link->AnswerOk(0x1F, Hex("05"));
  ASSERT_EQ(engine->GetFontMetrics(), 0);
  ASSERT_EQ(link->sent.size(), 2u);
  // The frame is a start byte 02, the length 09, nine bytes of command and a check byte. The check
  // byte is the exclusive or of everything after the start byte: 09, 1F, 1E, 01, 01 and 24 give
  // 2C. Field 36 is 24h.
  EXPECT_EQ(link->sent[1].frame, Hex("02 09 1F 1E 00 00 00 01 01 00 24 2C"));
  // The method sets the structure of the field itself, a number of one byte, because the value
  // read is decoded by it. A structure left from an earlier table query would otherwise decide.
  EXPECT_EQ(engine->FieldSize, 1);
  EXPECT_FALSE(engine->FieldType);

  // The device type is known now: the next call reads only the setting.
  link->sent.clear();
  link->AnswerOk(0x1F, Hex("00"));
  ASSERT_EQ(engine->GetFontMetrics(), 0);
  EXPECT_EQ(link->sent.size(), 1u);
  // The height follows the new setting: 0 gives 9, where the 5 of the first call gives 12. The
  // setting may change in the register, so it is read again on each call, unlike the device type.
  EXPECT_EQ(engine->CharHeight, 9);
}

TEST_F(StatusTest, FontMetricsFailuresEndTheMethodWithTheirResult) {
  // Device type unreadable: nothing else is sent.
  engine->FontType = 1;
  link->AnswerError(0xFC, 0x4F);
  EXPECT_EQ(engine->GetFontMetrics(), 0x4F);
  EXPECT_EQ(link->sent.size(), 1u);

  // The first of two settings fails: the second is not read, the metrics stay.
  link->sent.clear();
  // A value that no table holds, so it shows later that the failed call wrote no metrics.
  engine->PrintWidth = 1;
  // The device type is asked for again, since the first attempt failed and nothing was remembered.
  // This model needs two settings, fields 33 and 31.
  link->AnswerOk(0xFC, Hex("00 00 01 04 09 00"));
  link->AnswerError(0x1F, 0x5D);
  EXPECT_EQ(engine->GetFontMetrics(), 0x5D);
  EXPECT_EQ(engine->ResultCodeDescription, "Таблица не определена");
  // The device type and the first setting. An error on the first one ends the method, so a third
  // frame must not appear.
  EXPECT_EQ(link->sent.size(), 2u);
  EXPECT_EQ(engine->PrintWidth, 1);

  // A font number that fits no command byte: -9 before anything is sent.
  link->sent.clear();
  engine->FontType = 256;
  EXPECT_EQ(engine->GetFontMetrics(), E_INVALIDPARAM);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверное значение свойства FontType.");
  EXPECT_TRUE(link->sent.empty());
}

// From protocol 1.5 on the register is asked with command 26h; below that the driver uses its own
// tables. Protocol 2.0 shows that the major number is compared first, as its minor number 0 alone
// would look older than 5.
TEST_F(StatusTest, FontMetricsOfNewerFirmwareAreAskedFor) {
  struct Case {
    const char* protocol;
    bool command;
  } cases[] = {{"01 05", true}, {"02 00", true}, {"03 07", true}, {"01 04", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    auto l = std::make_shared<ScriptedLink>();
    TFiscalPrinter e;
    ScriptedDriver::Install(e, l);
    e.FontType = 4;
    l->AnswerOk(0xFC, Hex(std::string("00 00 ") + c.protocol + " 00 00"));
    l->AnswerOk(c.command ? 0x26 : 0x1F, c.command ? Hex("A0 01 0D 1A 06") : Hex("00"));
    EXPECT_EQ(e.GetFontMetrics(), 0) << e.ResultCodeDescription;
    ASSERT_EQ(l->sent.size(), 2u);
    if (c.command) {
      EXPECT_EQ(l->sent[1].frame, FrameOf(Hex("26 1E 00 00 00 04")));
      EXPECT_EQ(e.PrintWidth, 416);
      EXPECT_EQ(e.CharWidth, 13);
      EXPECT_EQ(e.CharHeight, 26);
      EXPECT_EQ(e.FontCount, 6);
    } else {
      // Byte 0 of a frame is the start byte and byte 1 the length, so the command code is at index
      // 2.
      EXPECT_EQ(uint8_t(l->sent[1].frame[2]), 0x1F);
    }
  }
}

// ---- End to end against the fake register -----------------------------------------------------

using StatusOnFakeRegister = EngineOnFakeLine;

TEST_F(StatusOnFakeRegister, FullStatusTellsTheRegistersState) {
  // The fake keeps its state in several parts, for queries, receipts and service. These references
  // point into the register, so what is set here is what the next query returns.
  fakereg::QueriesState& q = fakereg::Queries(reg);
  q.FirmwareVersion = "C3";
  q.FirmwareBuild = 5001;
  q.FirmwareDate = {12, 11, 10};
  q.FMVersion = "D4";
  q.FMBuild = 77;
  q.FMDate = {2, 3, 4};
  q.LogicalNumber = 9;
  q.PortNumber = 3;
  reg.State.ECRFlags = 0x0023;  // rolls, EKLZ; no point: whole units
  reg.State.Mode = 0x12;        // shift open, status 1
  reg.State.Submode = 2;
  fakereg::ReceiptsState& receipts = fakereg::Receipts(reg);
  receipts.DocumentNumber = 321;
  receipts.SessionNumber = 45;
  receipts.SerialNumber = 7654321;
  // Only the number of records matters: with 45 of them the status must report 2100 - 45 free
  // ones.
  receipts.FiscalMemory.resize(45);
  fakereg::Fiscalization fiscalization;
  fiscalization.INN = 7701234567LL;
  // One fiscalization is what the status counts as registration 1, with 15 left. Its INN has ten
  // digits and is shown with two zeros in front.
  receipts.Fiscalizations.push_back(fiscalization);
  fakereg::Service(reg).Date = {1, 3, 24};
  fakereg::Service(reg).Time = {10, 20, 30};

  // The operator number in the answer follows from the password, which is why the status below
  // reports operator 1.
  engine.SetPasswordValue(1);  // the first cashier
  ASSERT_EQ(engine.GetECRStatus(), 0) << engine.ResultCodeDescription;
  // The list of commands the register carried out proves that one query was enough and that no
  // device type was asked for first.
  EXPECT_EQ(Executed(), (std::vector<uint8_t>{0x11}));
  EXPECT_EQ(engine.OperatorNumber, 1);
  EXPECT_EQ(engine.ECRSoftVersion, "C.3");
  EXPECT_EQ(engine.ECRBuild, 5001);
  EXPECT_EQ(engine.ECRSoftDate, EncodeDate(2010, 11, 12));
  EXPECT_EQ(engine.LogicalNumber, 9);
  EXPECT_EQ(engine.DocumentNumber, 321);
  EXPECT_EQ(engine.ECRFlags, 0x23);
  EXPECT_TRUE(engine.EKLZIsPresent);
  EXPECT_FALSE(engine.PointPosition);
  EXPECT_EQ(engine.FSummFactor, 10000);
  EXPECT_EQ(engine.ECRMode, 2);
  EXPECT_EQ(engine.ECRModeStatus, 1);
  EXPECT_EQ(engine.ECRAdvancedMode, 2);
  EXPECT_EQ(engine.PortNumber, 3);
  EXPECT_EQ(engine.FMSoftVersion, "D.4");
  EXPECT_EQ(engine.FMBuild, 77);
  EXPECT_EQ(engine.FMSoftDate, EncodeDate(2004, 3, 2));
  EXPECT_EQ(engine.Date, EncodeDate(2024, 3, 1));
  EXPECT_EQ(engine.Time, EncodeTime(10, 20, 30));
  EXPECT_TRUE(engine.FM1IsPresent);
  EXPECT_TRUE(engine.IsFMSessionOpen);
  EXPECT_EQ(engine.SerialNumber, "7654321");
  EXPECT_EQ(engine.SessionNumber, 45);
  EXPECT_EQ(engine.FreeRecordInFM, 2100 - 45);
  EXPECT_EQ(engine.RegistrationNumber, 1);
  EXPECT_EQ(engine.FreeRegistration, 15);
  EXPECT_EQ(engine.INN, "007701234567");

  // The shift closes: the next status says so.
  reg.State.Mode = 4;
  ASSERT_EQ(engine.GetECRStatus(), 0);
  EXPECT_EQ(engine.ECRMode, 4);
  // The open shift is not set directly in the fake. It follows from the mode: 2 reports an open
  // shift and 4 a closed one.
  EXPECT_FALSE(engine.IsFMSessionOpen);
  EXPECT_EQ(engine.GetECRModeDescription(), "Закрытая смена");
}

TEST_F(StatusOnFakeRegister, StatusWithAPasswordOfNobodyChangesNothing) {
  ASSERT_EQ(engine.GetECRStatus(), 0);
  const std::string before = Fingerprint(engine);
  engine.SetPasswordValue(12345);
  EXPECT_EQ(engine.GetECRStatus(), 0x4F);
  EXPECT_EQ(engine.ResultCodeDescription, "Неверный пароль");
  EXPECT_EQ(engine.GetShortECRStatus(), 0x4F);
  // The password is part of the fingerprint. It must go back to 30, the one in force when the
  // first fingerprint was taken, or the comparison would fail for a reason that has nothing to do
  // with decoding.
  engine.SetPasswordValue(30);
  EXPECT_EQ(Fingerprint(engine), before);
}

TEST_F(StatusOnFakeRegister, ConnectReadsDeviceTypeAndFullStatus) {
  ASSERT_EQ(engine.Connect(), 0) << engine.ResultCodeDescription;
  // The device type comes first and the full status second. The order is part of the check, since
  // Executed lists the commands as they were carried out.
  EXPECT_EQ(Executed(), (std::vector<uint8_t>{0xFC, 0x11}));
  EXPECT_EQ(engine.UDescription, "FAKE");
  EXPECT_EQ(engine.FModelCode, 2);
  EXPECT_TRUE(engine.FFullStatusRead);
  // The factor is known right after connecting, so amounts can be decoded without a further status
  // query.
  EXPECT_EQ(engine.FSummFactor, 100);
}

TEST_F(StatusOnFakeRegister, FontMetricsFromTheRegister) {
  engine.FontType = 5;
  ASSERT_EQ(engine.GetFontMetrics(), 0) << engine.ResultCodeDescription;
  // The fake's usual protocol is new enough for 26h, so no table is read. The device type is
  // fetched first because this fixture's engine has not connected.
  EXPECT_EQ(Executed(), (std::vector<uint8_t>{0xFC, 0x26}));
  EXPECT_EQ(engine.PrintWidth, 400);
  EXPECT_EQ(engine.CharWidth, 10);
  EXPECT_EQ(engine.CharHeight, 19);
  EXPECT_EQ(engine.FontCount, 7);

  // A font the register does not have: its own error.
  engine.FontType = 8;
  // The engine does not compare the font with the count of 7 it already knows. It sends the
  // command, and the refusal 33h comes from the register; the metrics of the last successful call
  // stay.
  EXPECT_EQ(engine.GetFontMetrics(), 0x33);
  EXPECT_EQ(engine.ResultCodeDescription, "Некорректные параметры в команде");
  EXPECT_EQ(engine.PrintWidth, 400);
}

TEST_F(StatusOnFakeRegister, FontMetricsFromTheModelTableAndTheRegistersSetting) {
  // Protocol 1.4 of model 5: the metrics come from the driver's table and field 36 of table 1.
  reg.State.MinorProtocol = 4;
  reg.State.Model = 5;
  std::vector<fakereg::TableField> fields;
  // Fields are numbered from 1, so all 36 have to exist before number 36 can be given a value.
  // Each is a one-byte number, which fits how the engine reads the setting.
  for (int i = 1; i <= 36; ++i) fields.push_back({"Поле " + std::to_string(i), false, 1, 0, 255});
  fakereg::DeviceTable table = fakereg::DeviceTable::Make("Тип и режим кассы", 1, fields);
  table.SetNumber(1, 36, 5);
  // The assignment copies the table, so the value must be set before it. A later change to the
  // local table would not reach the register.
  fakereg::Service(reg).Tables[1] = table;

  engine.FontType = 2;
  ASSERT_EQ(engine.GetFontMetrics(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(Executed(), (std::vector<uint8_t>{0xFC, 0x1F}));
  // These are the same numbers as in the table test for this model with setting 5. There the
  // answer was scripted; here it comes out of a register table.
  EXPECT_EQ(engine.PrintWidth, 360);
  EXPECT_EQ(engine.CharWidth, 18);
  EXPECT_EQ(engine.CharHeight, 12);
  EXPECT_EQ(engine.FontCount, 7);
}

TEST_F(StatusOnFakeRegister, PrinterAndIBMStatus) {
  fakereg::QueriesState& q = fakereg::Queries(reg);
  q.PrinterStatus = 0x11;
  q.IBMStatusBytes = {1, 2, 3, 4, 5, 6, 7, 8};
  q.IBMFlags = 0x80;
  q.IBMLastReceipts = {10, 11, 12, 13};
  q.IBMSessionStart = {14, 6, 24, 8, 0, 5};
  fakereg::Receipts(reg).SessionNumber = 6;
  fakereg::Receipts(reg).DocumentNumber = 99;
  // The long IBM status takes its sum from this cash register. 123456 hundredths times the factor
  // 100 gives the 12345600 expected below.
  fakereg::Service(reg).CashRegisters[241] = 123456;  // hundredths: the point is set

  // This status has no flag word, so it does not tell the money unit. The last query needs the
  // unit for its sum, which the fixture's engine must already have.
  ASSERT_EQ(engine.GetECRPrinterStatus(), 0);
  EXPECT_EQ(engine.OperatorNumber, 30);
  EXPECT_EQ(engine.PrinterStatus, 0x11);

  ASSERT_EQ(engine.GetShortIBMStatus(), 0);
  EXPECT_EQ(engine.IBMStatusByte1, 1);
  EXPECT_EQ(engine.IBMStatusByte8, 8);
  EXPECT_EQ(engine.IBMFlags, 0x80);

  ASSERT_EQ(engine.GetIBMStatus(), 0);
  EXPECT_EQ(engine.SessionNumber, 6);
  EXPECT_EQ(engine.IBMDocumentNumber, 99);
  // The first and the last of the four receipt numbers are checked, 10 and 13, which would show a
  // list read in reverse or from a shifted position.
  EXPECT_EQ(engine.IBMLastSaleReceiptNumber, 10);
  EXPECT_EQ(engine.IBMLastReturnBuyReceiptNumber, 13);
  EXPECT_EQ(engine.IBMSessionDay, 14);
  EXPECT_EQ(engine.IBMSessionSec, 5);
  EXPECT_EQ(engine.Summ1, 123456 * 100);
  EXPECT_EQ(engine.Date, EncodeDate(2024, 6, 15));
  EXPECT_EQ(Executed(), (std::vector<uint8_t>{0xF9, 0xD1, 0xD0}));
}

}  // namespace
}  // namespace tamok_test
