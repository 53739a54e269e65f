// The driver object over the print server, in process: two sales queued with BufferingType 1,
// then the print server goes away. The members that give the driver up answer with a code and
// say that the queued sales may not have reached the register.
#include "automation/oleMain.h"

#include <gtest/gtest.h>

#include <string>

#include "ComTestKit.h"
#include "fakes/FakePrintServer.h"
#include "fakes/FakeRegister.h"
#include "link/PacketDriver.h"
#include "platform/CodePage.h"

namespace {

struct TPrintServerObject {
  fakereg::FakeRegister reg;
  fakereg::FakePrintServer server{reg};
  IUnknown* unknown = nullptr;
  tlb::ITamok48* tamok = nullptr;

  TPrintServerObject() {
    const uint16_t port = server.Start(0);
    unknown = comtest::CreateObject(tamok::kClsidTamok);
    if (!unknown) return;
    unknown->QueryInterface(tamok::kInterfaceIds[17], reinterpret_cast<void**>(&tamok));
    if (!tamok) return;
    BSTR host = SysAllocString(L"127.0.0.1");
    tamok->put_ComputerName(host);
    SysFreeString(host);
    tamok->put_TCPPort(port);
    tamok->put_ConnectionType(4);
    tamok->put_BufferingType(1);
  }
  ~TPrintServerObject() {
    if (tamok) tamok->Release();
    if (unknown) unknown->Release();
  }

  long QueueTwoSalesAndLoseTheServer() {
    CY price;
    price.int64 = 100000;  // 10.00
    tamok->put_Price(price);
    tamok->put_Quantity(1);
    tamok->put_Department(1);
    long first = -1, second = -1;
    tamok->Sale(&first);
    tamok->Sale(&second);
    server.Stop();
    return first != 0 ? first : second;
  }
  int Sales() const {
    int n = 0;
    for (const std::string& r : reg.Requests())
      if (uint8_t(r[0]) == 0x80) ++n;
    return n;
  }
  std::string Description() const {
    BSTR text = nullptr;
    tamok->get_ResultCodeDescription(&text);
    const std::string text1251 = text ? cp::WideToCp1251(text) : std::string();
    SysFreeString(text);
    return text1251;
  }
};

const std::string kMayNotHaveReached = TPacketDriver::kQueueMayBeLost;

TEST(PrintServerQueue, DisconnectWithoutTheServerGivesACode) {
  TPrintServerObject o;
  ASSERT_NE(o.tamok, nullptr);
  ASSERT_EQ(o.QueueTwoSalesAndLoseTheServer(), 0) << o.Description();
  const int before = o.Sales();
  long result = 0;
  ASSERT_EQ(o.tamok->Disconnect(&result), S_OK);
  EXPECT_NE(result, 0);
  EXPECT_EQ(o.Description().rfind(kMayNotHaveReached, 0), 0u) << o.Description();
  EXPECT_EQ(o.Sales(), before) << "the register holds neither sale";
}

TEST(PrintServerQueue, TheTableEditorsDoNotOpenWithoutTheServer) {
  TPrintServerObject o;
  ASSERT_NE(o.tamok, nullptr);
  ASSERT_EQ(o.QueueTwoSalesAndLoseTheServer(), 0) << o.Description();
  long result = 0;
  ASSERT_EQ(o.tamok->ShowTablesDlg(&result), S_OK);
  EXPECT_NE(result, 0);
  EXPECT_EQ(o.Description().rfind(kMayNotHaveReached, 0), 0u) << o.Description();
}

}  // namespace
