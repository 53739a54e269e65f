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

TEST_F(CashLinkEngine, SaleIsReportedAndKeepsItsResult) {
  ASSERT_EQ(Sale(), 0) << engine.ResultCodeDescription;
  std::vector<std::string> codes;
  for (int i = 0; i < 3; ++i) {
    auto d = server.Next();
    ASSERT_TRUE(d) << i;
    codes.push_back(FrameFields(*d)[1]);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"1001", "2000", "2002"}));
  EXPECT_EQ(engine.ResultCode, 0);
  EXPECT_EQ(engine.StringForPrinting, "Хлеб");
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
