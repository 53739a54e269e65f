// EKLZ and slip-document commands end to end: the engine drives the fake register through the
// frame protocol on an in-process line, so the EKLZ's presence, its report data handed out
// block by block and the slip receipt's totals are the register's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/FiscalPrinter.h"
#include "fakes/FakePorts.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterEKLZ.h"
#include "fakes/FakeRegisterLink.h"
#include "fakes/FakeRegisterReceipts.h"
#include "link/PrinterDriver.h"
#include "link/PrinterProtocol.h"
#include "link/untUtil.h"
#include "unit/engine/FakeLineDriver.h"

namespace tamok_test {
namespace {

using fakereg::FakeRegister;
using fakereg::FakeRegisterLink;

// The presence bit is set in the register's own state, so the engine learns of it only through the
// answers it gets. The test for a missing EKLZ clears the bit again.
class EKLZOnFakeRegister : public EngineOnFakeLine {
 protected:
  EKLZOnFakeRegister() {
    reg.State.ECRFlags |= 0x20;  // the EKLZ is present
  }
};

TEST_F(EKLZOnFakeRegister, WithoutTheEKLZEveryCommandGivesTheRegistersError) {
  reg.State.ECRFlags &= ~0x20;
  // The refusal comes from the register as error A1h, so the engine supplies just the text for it
  // and leaves EKLZVersion untouched.
  EXPECT_EQ(engine.GetEKLZVersion(), 0xA1);
  EXPECT_EQ(engine.ResultCodeDescription, "ЭКЛЗ отсутствует");
  EXPECT_TRUE(engine.EKLZVersion.empty());
}

TEST_F(EKLZOnFakeRegister, AReportComesToTheComputerBlockByBlock) {
  engine.ReportType = false;
  engine.FirstSessionNumber = 1;
  engine.LastSessionNumber = 300;
  // The first command starts the report and returns its heading in UDescription; the text itself
  // is then fetched with GetEKLZData.
  ASSERT_EQ(engine.GetEKLZSessionReportInSessionsRange(), 0);
  EXPECT_EQ(engine.UDescription.rfind("ОТЧЕТ ЭКЛЗ ПО СМЕНАМ", 0), 0u) << engine.UDescription;
  ASSERT_EQ(fakereg::EKLZ(reg).Reports.size(), 1u);
  // The register notes a report as its code and parameters without the password: type 00, shift 1
  // as 01 00 and shift 300 as 2C 01.
  EXPECT_EQ(fakereg::EKLZ(reg).Reports[0], "B9h 00 01 00 2C 01");

  std::vector<std::string> blocks;
  int32_t result = 0;
  // The assignment inside the condition keeps the code that ended the loop for the check below.
  // The bound of ten stops the test if the register never ran out of data.
  for (int i = 0; i < 10 && (result = engine.GetEKLZData()) == 0; ++i)
    blocks.push_back(engine.EKLZData);
  // 34h is how this register says that no block is left; a reader of a report takes it as the end.
  EXPECT_EQ(result, 0x34);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1], "ЭКЛЗ 1234567890");
  // The failed fetch leaves the last block as it was.
  EXPECT_EQ(engine.EKLZData, "ЭКЛЗ 1234567890");
}

TEST_F(EKLZOnFakeRegister, PrintedReportsAndStatusReports) {
  engine.SessionNumber = 7;
  ASSERT_EQ(engine.EKLZJournalOnSessionNumber(), 0);
  EXPECT_EQ(fakereg::EKLZ(reg).Reports.back(), "A6h 07 00");
  EXPECT_EQ(fakereg::Receipts(reg).Tape.back(), "ЭКЛЗ 1234567890");

  auto& eklz = fakereg::EKLZ(reg);
  eklz.LastKPK = 4321;
  // In hundredths, as the register counts. The engine returns ten-thousandths, so 15075 reads back
  // as 1507500.
  eklz.LastKPKTotal = 15075;  // 150.75
  // Day, month, year in the register's state, whatever order the answer uses.
  eklz.LastKPKDate = {21, 6, 24};
  eklz.LastKPKTime = {14, 35};
  eklz.Flags = 3;
  ASSERT_EQ(engine.GetEKLZCode1Report(), 0);
  EXPECT_EQ(engine.LastKPKNumber, 4321);
  EXPECT_EQ(engine.LastKPKDocumentResult, 1507500);
  EXPECT_EQ(engine.GetLastKPKDate(), EncodeDate(2024, 6, 21));
  EXPECT_EQ(engine.GetLastKPKTime(), EncodeTime(14, 35, 0));
  EXPECT_EQ(engine.EKLZFlags, 3);
  EXPECT_EQ(engine.EKLZNumber, "1234567890");

  engine.EKLZResultCode = 0x12;
  ASSERT_EQ(engine.SetEKLZResultCode(), 0);
  EXPECT_EQ(reg.State.EKLZResult, 0x12);
}

TEST_F(EKLZOnFakeRegister, ASlipReceiptGivesItsChange) {
  ASSERT_EQ(engine.OpenStandardFiscalSlipDocument(), 0);
  EXPECT_EQ(engine.DocumentNumber, 1);
  engine.Quantity = 2;
  engine.Price = 10 * MoneyScale;
  engine.StringForPrinting = "Товар";
  ASSERT_EQ(engine.StandardRegistrationOnSlipDocument(), 0);
  // Summ1 serves twice in this test, first as the amount of the charge and then as the payment, so
  // it must be set anew before each call.
  engine.Summ1 = 150 * 100;  // 1.50
  ASSERT_EQ(engine.StandardChargeOnSlipDocument(), 0);
  engine.Summ1 = 25 * MoneyScale;
  ASSERT_EQ(engine.StandardCloseCheckOnSlipDocument(), 0);
  // Two at 10.00 plus the charge of 1.50 make 21.50; 25.00 paid leaves 3.50, which is 35000
  // ten-thousandths.
  EXPECT_EQ(engine.Change, 350 * 100);  // 25.00 - 21.50
  EXPECT_FALSE(fakereg::Slip(reg).Open);

  // Nothing open any more: the register's own refusal.
  EXPECT_EQ(engine.StandardCloseCheckOnSlipDocument(), 0x55);
}

TEST_F(EKLZOnFakeRegister, TheSlipBufferIsConfiguredFilledAndPrinted) {
  engine.SlipDocumentWidth = 800;
  engine.SlipDocumentLength = 1200;
  engine.IntervalNumber = 2;
  engine.IntervalValue = 40;
  // Must come before ConfigureSlipDocument: the intervals the register ends up with are the ones
  // the engine holds when it sends the configuration.
  ASSERT_EQ(engine.SetInterval(), 0);
  ASSERT_EQ(engine.ConfigureSlipDocument(), 0);
  EXPECT_EQ(fakereg::Slip(reg).Width, 800);
  EXPECT_EQ(fakereg::Slip(reg).Length, 1200);
  EXPECT_EQ(fakereg::Slip(reg).Intervals, engine.GetSlipStringIntervals());

  engine.StringNumber = 1;
  engine.StringForPrinting = "Первая";
  ASSERT_EQ(engine.FillSlipDocumentWithUnfiscalInfo(), 0);
  engine.StringNumber = 2;
  engine.StringForPrinting = "Вторая";
  ASSERT_EQ(engine.FillSlipDocumentWithUnfiscalInfo(), 0);
  // StringNumber still holds 2 from the second fill; without this line the clearing would hit
  // "Вторая".
  engine.StringNumber = 1;
  ASSERT_EQ(engine.ClearSlipDocumentBufferString(), 0);
  engine.IsClearUnfiscalInfo = true;
  ASSERT_EQ(engine.PrintSlipDocument(), 0);
  EXPECT_EQ(fakereg::Slip(reg).Printed, std::vector<std::string>{"Вторая"});
  EXPECT_TRUE(fakereg::Slip(reg).Buffer.empty());
  engine.EjectDirection = 1;
  ASSERT_EQ(engine.EjectSlipDocument(), 0);
  EXPECT_EQ(fakereg::Slip(reg).EjectDirection, 1);
}

}  // namespace
}  // namespace tamok_test
