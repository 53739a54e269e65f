// Reports and fiscal-memory commands against a scripted link: the exact requests, inputs
// refused before any exchange, and the session-date, time and name accessors.
#include <gtest/gtest.h>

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

using ReportCommands = EngineTest;
using P = TFiscalPrinter;

TEST_F(ReportCommands, EachOperationSendsItsRequest) {
  const RequestCase cases[] = {
      {"X report", nullptr, &P::PrintReportWithoutCleaning, Hex("40 1E000000")},
      {"Z report", nullptr, &P::PrintReportWithCleaning, Hex("41 1E000000")},
      {"departments", nullptr, &P::PrintDepartmentReport, Hex("42 1E000000")},
      {"taxes", nullptr, &P::PrintTaxReport, Hex("43 1E000000")},
      {"operation registers", nullptr, &P::PrintOperationReg, Hex("2C 1E000000")},
      {"reset summary", nullptr, &P::ResetSummary, Hex("27 1E000000")},
      {"serial number", [](P& p) { p.SerialNumber = "123456"; }, &P::SetSerialNumber,
       Hex("60 1E000000 40E20100")},
      {"negative serial number", [](P& p) { p.SerialNumber = "-2"; }, &P::SetSerialNumber,
       Hex("60 1E000000 FEFFFFFF")},
      {"init FM", nullptr, &P::InitFM, Hex("61")},
      {"FM sums", [](P& p) { p.TypeOfSumOfEntriesFM = false; }, &P::GetFMRecordsSum,
       Hex("62 1E000000 00")},
      {"last FM record", nullptr, &P::GetLastFMRecordDate, Hex("63 1E000000")},
      {"dates and shifts", nullptr, &P::GetRangeDatesAndSessions, Hex("64 1E000000")},
      {"fiscalization",
       [](P& p) {
         p.NewPasswordTI = 12345678;
         p.RNM = "123456789012";
         p.INN = "7707083893";
       },
       &P::Fiscalization, Hex("65 1E000000 4E61BC00 141A99BE1C 75C460CB0100")},
      {"report by dates",
       [](P& p) {
         p.ReportType = true;
         p.SetFirstSessionDate(EncodeDate(2005, 3, 1));
         p.SetLastSessionDate(EncodeDate(2005, 3, 31));
       },
       &P::FiscalReportForDatesRange, Hex("66 1E000000 01 010305 1F0305")},
      {"report by shifts",
       [](P& p) {
         p.ReportType = false;
         p.FirstSessionNumber = 1;
         p.LastSessionNumber = 300;
       },
       &P::FiscalReportForSessionRange, Hex("67 1E000000 00 0100 2C01")},
      {"interrupt", nullptr, &P::InterruptFullReport, Hex("68 1E000000")},
      {"fiscalization parameters", [](P& p) { p.RegistrationNumber = 2; },
       &P::GetFiscalizationParameters, Hex("69 1E000000 02")},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    link->sent.clear();
    if (c.setup) c.setup(*engine);
    link->AnswerError(uint8_t(c.data[0]), 0x73);  // the answer is not what is tested here
    EXPECT_EQ((engine.get()->*c.op)(), 0x73);
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(HexOf(DataOf(link->sent[0].frame)), HexOf(c.data));
  }
}

TEST_F(ReportCommands, ABadInputEndsTheOperationBeforeAnyExchange) {
  const InvalidCase cases[] = {
      {"SerialNumber", [](P& p) { p.SerialNumber = "12a"; }, &P::SetSerialNumber},
      {"SerialNumber", [](P& p) { p.SerialNumber = ""; }, &P::SetSerialNumber},
      {"SerialNumber", [](P& p) { p.SerialNumber = "2147483648"; }, &P::SetSerialNumber},
      {"RegistrationNumber", [](P& p) { p.RegistrationNumber = 256; }, &P::GetFiscalizationParameters},
      {"RegistrationNumber", [](P& p) { p.RegistrationNumber = -1; }, &P::GetFiscalizationParameters},
      // The RNM is checked first, whatever else is wrong.
      {"RNM", [](P& p) { p.RNM = "12O"; p.INN = "x"; }, &P::Fiscalization},
      {"RNM", [](P& p) { p.RNM = "1000000000000"; p.INN = "1"; }, &P::Fiscalization},
      {"RNM", [](P& p) { p.RNM = "-1"; p.INN = "1"; }, &P::Fiscalization},
      {"INN", [](P& p) { p.RNM = "1"; p.INN = "1000000000000"; }, &P::Fiscalization},
      {"FirstSessionNumber", [](P& p) { p.FirstSessionNumber = 65536; }, &P::FiscalReportForSessionRange},
      {"LastSessionNumber", [](P& p) { p.LastSessionNumber = -1; }, &P::FiscalReportForSessionRange},
      {"FirstSessionDate", [](P& p) { p.FirstSessionDate = {31, 2, 5}; }, &P::FiscalReportForDatesRange},
      {"LastSessionDate", [](P& p) { p.SetLastSessionDate(EncodeDate(1999, 12, 31)); },
       &P::FiscalReportForDatesRange},
  };
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(c.property);
    engine->SetDefaults();
    c.setup(*engine);
    EXPECT_EQ((engine.get()->*c.op)(), E_INVALIDPARAM);
    EXPECT_EQ(engine->ResultCodeDescription,
              std::string("Неверное значение свойства ") + c.property + ".");
  }
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(ReportCommands, SessionDatesKeepTheirThreeBytes) {
  engine->SetLastSessionDate(EncodeDate(2010, 6, 15));
  EXPECT_EQ(HexOf(std::string(engine->LastSessionDate.begin(), engine->LastSessionDate.end())),
            "0F 06 0A");
  EXPECT_EQ(engine->GetLastSessionDate(), EncodeDate(2010, 6, 15));
  // The time of day is no part of a session date.
  engine->SetFirstSessionDate(EncodeDateTime(2255, 12, 31, 18, 30, 0));
  EXPECT_EQ(engine->GetFirstSessionDate(), EncodeDate(2255, 12, 31));
  // Bytes that form no date read as 0.
  for (TDateBytes bytes : {TDateBytes{0, 0, 0}, TDateBytes{31, 2, 5}, TDateBytes{1, 13, 5}}) {
    engine->FirstSessionDate = bytes;
    EXPECT_EQ(engine->GetFirstSessionDate(), 0);
  }
  // A year the register cannot store is kept as no date, never as another year.
  for (TDateTime value : {EncodeDate(1999, 12, 31), EncodeDate(2256, 1, 1), TDateTime(0)}) {
    engine->SetLastSessionDate(value);
    EXPECT_EQ(engine->GetLastSessionDate(), 0);
  }
  // A new engine starts with 01.10.2001 to 01.10.2010.
  engine->SetDefaults();
  EXPECT_EQ(engine->GetFirstSessionDate(), EncodeDate(2001, 10, 1));
  EXPECT_EQ(engine->GetLastSessionDate(), EncodeDate(2010, 10, 1));
}

TEST_F(ReportCommands, TimeStrReadsAndWritesTheTime) {
  engine->Time = EncodeTime(9, 5, 7);
  EXPECT_EQ(engine->GetTimeStr(), "09:05:07");
  struct Case {
    const char* text;
    int hour, minute, second;
  } good[] = {{"9:05", 9, 5, 0}, {"23:59:59", 23, 59, 59}, {" 00:00:01 ", 0, 0, 1}, {"7:3:2", 7, 3, 2}};
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    engine->SetTimeStr(c.text);
    EXPECT_EQ(engine->GetTimeStr(), TimeToStr(EncodeTime(c.hour, c.minute, c.second)));
  }
  for (const char* bad : {"", "24:00", "12:60", "ab", "1:2:3:4", "12", "123:00", "12:00x"}) {
    SCOPED_TRACE(bad);
    engine->Time = EncodeTime(1, 2, 3);
    try {
      engine->SetTimeStr(bad);
      ADD_FAILURE() << "accepted";
    } catch (const EDriverError& e) {
      EXPECT_EQ(e.Code, E_UNKNOWN);
    }
    EXPECT_EQ(engine->GetTimeStr(), "01:02:03");
  }
}

TEST_F(ReportCommands, RegisterNamesComeFromTheTables) {
  engine->RegisterNumber = 241;
  EXPECT_EQ(engine->GetNameCashReg(), "Накопление наличности в кассе");
  for (int32_t number : {249, 256, -1}) {
    engine->RegisterNumber = number;
    EXPECT_EQ(engine->GetNameCashReg(), "Описание регистра не доступно");
  }
  engine->RegisterNumber = 179;
  EXPECT_EQ(engine->GetNameOperationReg(), "Описание регистра не доступно");
  engine->RegisterNumber = 0;
  EXPECT_NE(engine->GetNameOperationReg(), "Описание регистра не доступно");
  EXPECT_TRUE(link->sent.empty());
}

}  // namespace
}  // namespace tamok_test
