// EKLZ commands against a scripted link: the exact requests, inputs refused before any
// exchange, the long answer time-outs, and what the answers leave in the properties.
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

using EKLZCommands = EngineTest;
using P = TFiscalPrinter;

// ReportType true goes out as 01 and a date as day, month and two-digit year, so 31 March 2005
// becomes 1F 03 05. The four date-range cases share this setup; the ones by shifts alone do not
// send the department.
void March2005(P& p) {
  p.ReportType = true;
  p.Department = 3;
  p.SetFirstSessionDate(EncodeDate(2005, 3, 1));
  p.SetLastSessionDate(EncodeDate(2005, 3, 31));
}

// Numbers chosen to show the byte order: 300 is 012Ch and goes as 2C 01, low byte first, while
// department 16 is the single byte 10h. ReportType false goes out as 00.
void Shifts1To300(P& p) {
  p.ReportType = false;
  p.Department = 16;
  p.FirstSessionNumber = 1;
  p.LastSessionNumber = 300;
}

TEST_F(EKLZCommands, EachOperationSendsItsRequest) {
  // Every request is the command code, the password 30 in four bytes (1E 00 00 00) and then the
  // parameters. Several values sit on a limit: shift 65535 fills its two bytes, and KPK 16777215
  // fills three of its four, so the last stays 00.
  const RequestCase cases[] = {
      {"departments by dates", March2005, &P::EKLZDepartmentReportInDatesRange,
       Hex("A0 1E000000 01 03 010305 1F0305")},
      {"departments by shifts", Shifts1To300, &P::EKLZDepartmentReportInSessionsRange,
       Hex("A1 1E000000 00 10 0100 2C01")},
      {"shifts by dates", March2005, &P::EKLZSessionReportInDatesRange,
       Hex("A2 1E000000 01 010305 1F0305")},
      {"shifts by shifts", Shifts1To300, &P::EKLZSessionReportInSessionsRange,
       Hex("A3 1E000000 00 0100 2C01")},
      {"shift total", [](P& p) { p.SessionNumber = 65535; }, &P::ReadEKLZSessionTotal,
       Hex("A4 1E000000 FFFF")},
      {"document", [](P& p) { p.KPKNumber = 16777215; }, &P::ReadEKLZDocumentOnKPK,
       Hex("A5 1E000000 FFFFFF00")},
      {"journal", [](P& p) { p.SessionNumber = 258; }, &P::EKLZJournalOnSessionNumber,
       Hex("A6 1E000000 0201")},
      {"stop printing", nullptr, &P::StopEKLZDocumentPrinting, Hex("A7 1E000000")},
      {"activation result", nullptr, &P::EKLZActivizationResult, Hex("A8 1E000000")},
      {"activation", nullptr, &P::EKLZActivization, Hex("A9 1E000000")},
      {"close archive", nullptr, &P::CloseEKLZArchive, Hex("AA 1E000000")},
      {"serial number", nullptr, &P::GetEKLZSerialNumber, Hex("AB 1E000000")},
      {"interrupt", nullptr, &P::EKLZInterrupt, Hex("AC 1E000000")},
      {"code 1 report", nullptr, &P::GetEKLZCode1Report, Hex("AD 1E000000")},
      {"code 2 report", nullptr, &P::GetEKLZCode2Report, Hex("AE 1E000000")},
      {"archive test", nullptr, &P::TestEKLZArchiveIntegrity, Hex("AF 1E000000")},
      {"version", nullptr, &P::GetEKLZVersion, Hex("B1 1E000000")},
      {"init archive", nullptr, &P::InitEKLZArchive, Hex("B2 1E000000")},
      {"data", nullptr, &P::GetEKLZData, Hex("B3 1E000000")},
      {"journal data", [](P& p) { p.SessionNumber = 0; }, &P::GetEKLZJournal,
       Hex("B4 1E000000 0000")},
      {"document data", [](P& p) { p.KPKNumber = 0x123456; }, &P::GetEKLZDocument,
       Hex("B5 1E000000 56341200")},
      {"departments by dates, data", March2005, &P::GetEKLZDepartmentReportInDatesRange,
       Hex("B6 1E000000 01 03 010305 1F0305")},
      {"departments by shifts, data", Shifts1To300, &P::GetEKLZDepartmentReportInSessionsRange,
       Hex("B7 1E000000 00 10 0100 2C01")},
      {"shifts by dates, data", March2005, &P::GetEKLZSessionReportInDatesRange,
       Hex("B8 1E000000 01 010305 1F0305")},
      {"shifts by shifts, data", Shifts1To300, &P::GetEKLZSessionReportInSessionsRange,
       Hex("B9 1E000000 00 0100 2C01")},
      {"shift total, data", [](P& p) { p.SessionNumber = 7; }, &P::GetEKLZSessionTotal,
       Hex("BA 1E000000 0700")},
      {"activation result, data", nullptr, &P::GetEKLZActivizationResult, Hex("BB 1E000000")},
      {"result code", [](P& p) { p.EKLZResultCode = 255; }, &P::SetEKLZResultCode,
       Hex("BC 1E000000 FF")},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The link is shared by all cases, so without this the check for exactly one frame would fail
    // from the second case on.
    link->sent.clear();
    // A case starts from the defaults, so its setup has to name just the properties its command
    // reads, and nothing carries over from the case before.
    engine->SetDefaults();
    if (c.setup) c.setup(*engine);
    // The error must come under the command's own code, because an answer with another code is
    // treated as stale. A device error also ends the operation before decoding, so no case needs a
    // payload of its own.
    link->AnswerError(uint8_t(c.data[0]), 0xA2);  // the answer is not what is tested here
    // The register's error byte comes back unchanged as the result. Getting A2h here, and not
    // E_INVALIDPARAM, shows that the inputs were accepted and the exchange took place.
    EXPECT_EQ((engine.get()->*c.op)(), 0xA2);
    // An assertion and not an expectation, since the next line reads sent[0].
    ASSERT_EQ(link->sent.size(), 1u);
    // DataOf takes the request out of its frame, so length and check byte play no part here.
    // Comparing hex text makes a mismatch readable.
    EXPECT_EQ(HexOf(DataOf(link->sent[0].frame)), HexOf(c.data));
  }
}

TEST_F(EKLZCommands, LongReportsWaitLongForTheirAnswer) {
  // Time-outs are in milliseconds: 40000 is forty seconds and 150000 two and a half minutes. No
  // setup runs, so the inputs a new engine starts with must themselves pass the checks, or no
  // frame would be sent.
  const struct {
    Op op;
    uint8_t code;
    int32_t timeout;
  } cases[] = {
      {&P::InitEKLZArchive, 0xB2, 20000},
      {&P::GetEKLZJournal, 0xB4, 40000},
      {&P::GetEKLZDocument, 0xB5, 40000},
      {&P::GetEKLZDepartmentReportInSessionsRange, 0xB7, 150000},
      {&P::GetEKLZSessionReportInDatesRange, 0xB8, 100000},
      {&P::GetEKLZSessionTotal, 0xBA, 40000},
  };
  for (const auto& c : cases) {
    link->sent.clear();
    link->AnswerError(c.code, 0xA2);
    (engine.get()->*c.op)();
    ASSERT_EQ(link->sent.size(), 1u);
    // The dump of the request names the failing command, as this loop sets no trace.
    EXPECT_EQ(link->sent[0].timeout, c.timeout) << HexOf(DataOf(link->sent[0].frame));
  }
}

TEST_F(EKLZCommands, ABadInputEndsTheOperationBeforeAnyExchange) {
  // Values lie just outside each range: 16777216 is one more than three bytes hold, and 65537 cut
  // to two bytes would become shift 1. The two dates fail differently: 31 February does not exist,
  // while 31.12.1999 is a real day whose year is refused.
  const InvalidCase cases[] = {
      {"KPKNumber", [](P& p) { p.KPKNumber = 16777216; }, &P::ReadEKLZDocumentOnKPK},
      {"KPKNumber", [](P& p) { p.KPKNumber = 16777216; }, &P::GetEKLZDocument},
      {"KPKNumber", [](P& p) { p.KPKNumber = -1; }, &P::GetEKLZDocument},
      // A shift number the two bytes cannot hold would select another shift.
      {"SessionNumber", [](P& p) { p.SessionNumber = 65536 + 1; }, &P::ReadEKLZSessionTotal},
      {"SessionNumber", [](P& p) { p.SessionNumber = -1; }, &P::EKLZJournalOnSessionNumber},
      {"SessionNumber", [](P& p) { p.SessionNumber = 65536; }, &P::GetEKLZJournal},
      {"SessionNumber", [](P& p) { p.SessionNumber = 70000; }, &P::GetEKLZSessionTotal},
      {"EKLZResultCode", [](P& p) { p.EKLZResultCode = 256; }, &P::SetEKLZResultCode},
      {"EKLZResultCode", [](P& p) { p.EKLZResultCode = -1; }, &P::SetEKLZResultCode},
      {"Department", [](P& p) { p.Department = 256; }, &P::EKLZDepartmentReportInDatesRange},
      {"Department", [](P& p) { p.Department = -1; }, &P::GetEKLZDepartmentReportInSessionsRange},
      {"FirstSessionNumber", [](P& p) { p.FirstSessionNumber = 65536; },
       &P::EKLZSessionReportInSessionsRange},
      {"LastSessionNumber", [](P& p) { p.LastSessionNumber = -1; },
       &P::GetEKLZDepartmentReportInSessionsRange},
      {"FirstSessionDate", [](P& p) { p.FirstSessionDate = {31, 2, 5}; },
       &P::GetEKLZSessionReportInDatesRange},
      {"LastSessionDate", [](P& p) { p.SetLastSessionDate(EncodeDate(1999, 12, 31)); },
       &P::EKLZDepartmentReportInDatesRange},
  };
  for (const InvalidCase& c : cases) {
    SCOPED_TRACE(c.property);
    // Without the reset an earlier bad value could be the one reported: Department = -1 from one
    // case would still be there when a later department report is meant to fail on
    // LastSessionNumber.
    engine->SetDefaults();
    c.setup(*engine);
    EXPECT_EQ((engine.get()->*c.op)(), E_INVALIDPARAM);
    EXPECT_EQ(engine->ResultCode, E_INVALIDPARAM);
    // The text names the offending property, which tells apart the inputs of a command that has
    // several; the code is the same for all of them.
    EXPECT_EQ(engine->ResultCodeDescription,
              std::string("Неверное значение свойства ") + c.property + ".");
  }
  // Checked once for the whole table: nothing clears the list in the loop, so a single frame from
  // any case fails here.
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(EKLZCommands, Code1ReportFillsTheLastKPKRecord) {
  // The amount can be scaled only with a known factor. If it were unknown the engine would first
  // ask for the full status, and that request has no scripted answer here.
  KnowFactors();
  // Result 123.45, 21.06.2024 14:35, KPK 1000, EKLZ 1234567890, flags 05h.
  link->AnswerOk(0xAD, Hex("39 30 00 00 00  18 06 15 0E 23  E8 03 00 00  D2 02 96 49 00  05"));
  EXPECT_EQ(engine->GetEKLZCode1Report(), 0);
  // The bytes 39 30 are 3039h = 12345 hundredths. Money properties count ten-thousandths, hence
  // the further factor of 100: 1234500 stands for 123.45.
  EXPECT_EQ(engine->LastKPKDocumentResult, 12345 * 100);
  // In this answer the date comes year first (18 06 15 is 24, 6, 21), the reverse of the day-first
  // order in the requests.
  EXPECT_EQ(engine->GetLastKPKDate(), EncodeDate(2024, 6, 21));
  // The answer has hour and minute only, 0E 23, so the seconds are 0.
  EXPECT_EQ(engine->GetLastKPKTime(), EncodeTime(14, 35, 0));
  EXPECT_EQ(engine->GetLastKPKDateStr(), "21.06.2024");
  EXPECT_EQ(engine->GetLastKPKTimeStr(), "14:35:00");
  EXPECT_EQ(engine->LastKPKNumber, 1000);
  // Five bytes, low byte first: 499602D2h is 1234567890. The property keeps it as text.
  EXPECT_EQ(engine->EKLZNumber, "1234567890");
  EXPECT_EQ(engine->EKLZFlags, 5);

  // Bytes that form no date or time read as 0, without an error.
  link->AnswerOk(0xAD, Hex("00 00 00 00 00  18 02 1F 19 00  01 00 00 00  01 00 00 00 00  00"));
  // The date bytes say 31 February 2024 and the time bytes 25:00. Both are dropped, yet the
  // operation succeeds.
  EXPECT_EQ(engine->GetEKLZCode1Report(), 0);
  EXPECT_EQ(engine->GetLastKPKDate(), 0);
  EXPECT_EQ(engine->GetLastKPKTime(), 0);
  EXPECT_EQ(engine->ResultCode, 0);
}

TEST_F(EKLZCommands, AnswersOfTheDataCommandsReachTheirProperties) {
  // Needed for the totals of the AEh answer further down; the text answers do not use the factor.
  KnowFactors();
  link->AnswerOk(0xAB, Hex("D2 02 96 49 00"));
  EXPECT_EQ(engine->GetEKLZSerialNumber(), 0);
  EXPECT_EQ(engine->EKLZNumber, "1234567890");

  // Sixteen characters followed by two zero bytes: the padding must not end up in the property.
  link->AnswerOk(0xB1, std::string("02.03 Build 0123") + Hex("00 00"));
  EXPECT_EQ(engine->GetEKLZVersion(), 0);
  EXPECT_EQ(engine->EKLZVersion, "02.03 Build 0123");

  link->AnswerOk(0xB3, "ИТОГ СМЕНЫ 0005");
  EXPECT_EQ(engine->GetEKLZData(), 0);
  EXPECT_EQ(engine->EKLZData, "ИТОГ СМЕНЫ 0005");

  link->AnswerOk(0xB4, std::string("СМЕНА 0007 КПК 1") + Hex("00 00 00"));
  EXPECT_EQ(engine->GetEKLZJournal(), 0);
  // The journal text goes to UDescription, not to EKLZData, which belongs to the B3h command.
  EXPECT_EQ(engine->UDescription, "СМЕНА 0007 КПК 1");

  // Shift 5 and the four totals in hundredths.
  std::string code2 = Hex("05 00");
  for (int i = 1; i <= 4; ++i) code2 += Hex("10 27 00 00 00 00");  // 100.00 each
  link->AnswerOk(0xAE, code2);
  EXPECT_EQ(engine->GetEKLZCode2Report(), 0);
  // SessionNumber is an input of the shift commands but an output here: the answer overwrites
  // whatever the caller had set.
  EXPECT_EQ(engine->SessionNumber, 5);
  // The last of four six-byte amounts: 2710h = 10000 hundredths = 100.00, held as 1000000.
  EXPECT_EQ(engine->Summ4, 100 * MoneyScale);

  // No data left: the register's error byte and its text.
  link->AnswerError(0xB3, 0xA9);
  EXPECT_EQ(engine->GetEKLZData(), 0xA9);
  // A refused fetch leaves the previous block in place, so a caller must go by the result and not
  // by the text.
  EXPECT_EQ(engine->EKLZData, "ИТОГ СМЕНЫ 0005");
  EXPECT_FALSE(engine->ResultCodeDescription.empty());
}

TEST_F(EKLZCommands, SilenceGivesNoConnection) {
  // One silent exchange is enough: B4h is not a status command and is not repeated.
  link->Silence(1);
  EXPECT_EQ(engine->GetEKLZJournal(), -1);
  EXPECT_EQ(engine->ResultCode, -1);
}

}  // namespace
}  // namespace tamok_test
