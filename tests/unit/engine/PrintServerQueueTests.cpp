// The print-server driver's queue when the engine drops the driver: every member that drops
// it sends the queued commands first, and when the print server cannot be reached any more
// that member fails, saying that the commands may not have reached the register. The engine
// talks to the fake print server over the loopback, as it would to a real one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "fakes/FakePayment.h"
#include "fakes/FakePrintServer.h"
#include "fakes/FakeRegister.h"
#include "link/DriverError.h"
#include "link/PacketDriver.h"
#include "link/PrinterDriver.h"

namespace tamok_test {
namespace {

using fakereg::FakePrintServer;
using fakereg::FakeRegister;

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class QueuedSales : public ::testing::Test {
 protected:
  QueuedSales() { NewEngineAndServer(); }

  void NewEngineAndServer() {
    engine.reset();
    server = std::make_unique<FakePrintServer>(reg);
    engine = std::make_unique<TFiscalPrinter>(&owner);
    engine->ConnectionType = CT_PACKET;
    engine->ComputerName = "127.0.0.1";
    engine->TCPPort = server->Start(0);
    engine->BufferingType = 1;
    engine->Timeout = 100;
  }

  // Two sales go into the queue, reported as done; then the print server goes away.
  void QueueTwoSalesAndLoseTheServer() {
    engine->Department = 1;
    engine->Quantity = 1;
    engine->Price = 10;
    engine->StringForPrinting = "Товар";
    ASSERT_EQ(engine->Sale(), 0) << engine->ResultCodeDescription;
    ASSERT_EQ(engine->Sale(), 0) << engine->ResultCodeDescription;
    ASSERT_NE(engine->DriverOrNull(), nullptr);
    reg.ClearRequests();
    server->Stop();
  }

  int SalesTheRegisterRan() const {
    int sales = 0;
    for (const std::string& r : reg.Requests())
      if (uint8_t(r[0]) == 0x80) ++sales;
    return sales;
  }

  int owner = 0;
  FakeRegister reg;
  std::unique_ptr<FakePrintServer> server;
  std::unique_ptr<TFiscalPrinter> engine;
};

TEST_F(QueuedSales, EveryMemberThatDropsTheDriverFailsWhenTheyCannotBeSent) {
  struct Case {
    const char* name;
    std::function<int32_t(TFiscalPrinter&)> member;
  } cases[] = {
      {"Disconnect", [](TFiscalPrinter& e) { return e.Disconnect(); }},
      {"SetActiveLD to another device",
       [](TFiscalPrinter& e) {
         e.SetLDName("Другой ФР");
         e.SetLDComNumber(2);
         e.SetLDConnectionType(CT_LOCAL);
         if (e.AddLD() != 0) return 99;
         return e.SetActiveLD();
       }},
      {"ServerConnect to another computer",
       [](TFiscalPrinter& e) {
         e.SetComputerName("127.0.0.2");
         return e.ServerConnect();
       }},
      {"the mobile payment",
       [](TFiscalPrinter& e) {
         e.SetPaymentFactory(FakePayment::Factory(std::make_shared<FakePaymentScript>()));
         e.MobilePayEnabled = true;
         e.PayDepartment = 15;
         e.Department = 15;
         return e.Sale();
       }},
      {"ShowPayParams",
       [](TFiscalPrinter& e) {
         e.SetPaymentFactory(FakePayment::Factory(std::make_shared<FakePaymentScript>()));
         return e.ShowPayParams();
       }},
      {"Connect", [](TFiscalPrinter& e) { return e.Connect(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewEngineAndServer();
    QueueTwoSalesAndLoseTheServer();
    const int32_t active = engine->GetLogicDevices().ActiveLDNumber;

    const int32_t result = c.member(*engine);
    EXPECT_NE(result, 0);
    EXPECT_EQ(engine->ResultCode, result);
    EXPECT_TRUE(StartsWith(engine->ResultCodeDescription, TPacketDriver::kQueueMayBeLost))
        << engine->ResultCodeDescription;
    EXPECT_NE(engine->ResultCodeDescription.find("80h"), std::string::npos) << engine->ResultCodeDescription;
    EXPECT_EQ(engine->DriverOrNull(), nullptr) << "the driver is dropped all the same";
    EXPECT_EQ(engine->GetLogicDevices().ActiveLDNumber, active);
    EXPECT_EQ(SalesTheRegisterRan(), 0);
  }
}

TEST_F(QueuedSales, WithTheServerThereTheyAreSentAndTheMemberSucceeds) {
  engine->Department = 1;
  engine->Quantity = 1;
  engine->Price = 10;
  ASSERT_EQ(engine->Sale(), 0) << engine->ResultCodeDescription;
  ASSERT_EQ(engine->Sale(), 0) << engine->ResultCodeDescription;
  reg.ClearRequests();
  EXPECT_EQ(engine->Disconnect(), 0) << engine->ResultCodeDescription;
  EXPECT_EQ(SalesTheRegisterRan(), 2);
}

// The device search gives the port back before it drops the driver: it does not start, and
// says why.
TEST_F(QueuedSales, TheDeviceSearchDoesNotStartWithoutThem) {
  QueueTwoSalesAndLoseTheServer();
  const int32_t comNumber = engine->ComNumber;
  EXPECT_NE(engine->FindDevice(), 0);
  EXPECT_TRUE(StartsWith(engine->ResultCodeDescription, TPacketDriver::kQueueMayBeLost))
      << engine->ResultCodeDescription;
  EXPECT_EQ(engine->ComNumber, comNumber);
  EXPECT_EQ(SalesTheRegisterRan(), 0);
}

}  // namespace
}  // namespace tamok_test
