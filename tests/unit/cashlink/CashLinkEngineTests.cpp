// The cash link inside the engine, against the fake register in this process: the link's
// queries are ordinary engine commands, and the fiscal result stays the register's.
#include <gtest/gtest.h>

#include "FakeCashDriver.h"
#include "cashlink/CashControl.h"
#include "engine/FiscalPrinter.h"
#include "fakes/DirectDriver.h"
#include "fakes/FakeCashServer.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterReceipts.h"
#include "fakes/FakeRegisterService.h"
#include "fakes/ScriptedDriver.h"
#include "fakes/TempFolder.h"
#include "link/PrinterDriver.h"
#include "platform/Platform.h"

namespace {

using fakereg::FakeRegister;
using tamok_test::DirectDriver;

class CashLinkEngine : public ::testing::Test {
 protected:
  CashLinkEngine() {
    platform::SetModuleFileNameForTesting(dir.path() / "Tamok.dll");
    engine.SetDriverFactory(
        [this](TFiscalPrinter&, int32_t) { return std::make_unique<DirectDriver>(reg); });
    auto link = CreateEngineCashControl(engine);
    cc = link.get();
    engine.SetCashControl(std::move(link));
    engine.SetCashControlEnabled(true);
    engine.SetCashControlUseTCP(false);
    engine.SetCashControlPort(std::to_string(server.Port()));
  }
  ~CashLinkEngine() override { platform::SetModuleFileNameForTesting({}); }

  int32_t Sale() {
    engine.StringForPrinting = "Хлеб";
    engine.Quantity = 1;
    engine.Price = 125000;  // 12.50
    engine.Department = 1;
    return engine.Sale();
  }

  tamok_test::TempFolder dir;
  FakeRegister reg;
  TFiscalPrinter engine;
  FakeUdpCashServer server;
  TCashControl* cc = nullptr;
};

// Every value of the lines comes through the engine: the model and serial number from the
// register's answers, the operator from the sale's answer and the name from its table, read
// with the link's own password, the document number from the status, the total from the
// subtotal; the clock is the register's (to the minute: the frame adds the time the test
// took). The caller's properties are those the sale left, not those of the link's queries.
TEST_F(CashLinkEngine, SaleIsReportedAndKeepsItsResult) {
  reg.State.Model = 6;
  fakereg::Receipts(reg).SerialNumber = 31415926;
  fakereg::Receipts(reg).DocumentNumber = 41;
  fakereg::Service(reg).Tables[2].SetText(3, 2, "Петрова");
  cc->Params().GetPortParams(engine.ComNumber).Password = 29;
  engine.SetPasswordValue(3);  // operator 3
  engine.Summ1 = 70000;
  ASSERT_EQ(Sale(), 0) << engine.ResultCodeDescription;
  std::vector<std::string> nameReads;
  for (const std::string& r : reg.Requests())
    if (uint8_t(r[0]) == CMD_READ_TABLE) nameReads.push_back(r);
  // Password 29, table 2, row 3, field 2.
  EXPECT_EQ(nameReads, (std::vector<std::string>{tamok_test::Hex("1F 1D 00 00 00 02 03 00 02")}));
  std::vector<std::vector<std::string>> lines;
  for (int i = 0; i < 3; ++i) {
    auto d = server.Next();
    ASSERT_TRUE(d) << i;
    lines.push_back(FrameFields(*d));
  }
  using Fields = std::vector<std::string>;
  const Fields head = {"\"КОРВЕЛА\"", "6", "", "31415926"};
  const Fields clerk = {"3", "\"Петрова\"", "1"};
  const Fields expected[] = {
      {"0"},
      {"1", "42", "", "0"},
      {"1", "42", "-1", "", "", "\"Хлеб\"", "12.50", "1.000", "12.50", "12.50", "", "", "", "",
       "0.00", "0"},
  };
  const char* const codes[] = {"1001", "2000", "2002"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(codes[i]);
    const Fields& f = lines[i];
    ASSERT_EQ(f.size(), 10 + expected[i].size());
    EXPECT_EQ(f[0], "#CREP");
    EXPECT_EQ(f[1], codes[i]);
    EXPECT_EQ(Fields(f.begin() + 2, f.begin() + 6), head);
    EXPECT_EQ(f[6].substr(0, 12), "150620241200");
    EXPECT_EQ(Fields(f.begin() + 7, f.begin() + 10), clerk);
    EXPECT_EQ(Fields(f.begin() + 10, f.end()), expected[i]);
  }
  EXPECT_EQ(engine.ResultCode, 0);
  EXPECT_EQ(engine.StringForPrinting, "Хлеб");
  EXPECT_EQ(engine.Summ1, 70000);
  EXPECT_EQ(engine.Password, 3);
  EXPECT_EQ(engine.OperatorNumber, 3);
}

// The POS-control image of a receipt heads its totals with the register's identity, read
// through the engine: a twelve-digit INN comes whole.
TEST_F(CashLinkEngine, TheReceiptImageCarriesTheRegistersTwelveDigitINN) {
  fakereg::Fiscalization fiscalization;
  fiscalization.INN = 770123456789;
  fakereg::Receipts(reg).Fiscalizations.push_back(fiscalization);
  engine.SetccProtocol(1);
  ASSERT_EQ(Sale(), 0) << engine.ResultCodeDescription;
  engine.Summ1 = 125000;  // 12.50
  ASSERT_EQ(engine.CloseCheck(), 0) << engine.ResultCodeDescription;
  std::string header;
  while (header.empty()) {
    const auto d = server.Next();
    if (!d) break;
    if (d->find("ККМ ") != std::string::npos) header = *d;
  }
  EXPECT_NE(header.find("ИНН 770123456789"), std::string::npos) << header;
  EXPECT_EQ(engine.ResultCode, 0);
}

TEST_F(CashLinkEngine, PortWithoutSettingsLeavesTheCommandAlone) {
  cc->Params().Mode = cmPortParams;
  engine.ComNumber = 300;
  EXPECT_EQ(Sale(), 0) << engine.ResultCodeDescription;
  EXPECT_FALSE(server.Next(200));
}

TEST_F(CashLinkEngine, SettingsFollowTheRegistryParameters) {
  engine.SetCashControlHost("10.2.3.4");
  cc->SaveParams();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "CashControl.cfg"));
  engine.SetCashControlHost("10.9.9.9");
  cc->LoadParams();
  EXPECT_EQ(engine.GetCashControlHost(), "10.2.3.4");
}

}  // namespace
