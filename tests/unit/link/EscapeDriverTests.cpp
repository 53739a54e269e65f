// The Ethernet adapter driver: how the port calls the adapter library (time-outs, parts of
// long blocks, result codes), that a library time-out is a missing byte for the frame
// protocol, the library file itself, and whole exchanges with the fake register through a
// function table that stands in for the library.
#include <gtest/gtest.h>

#include "engine/FiscalPrinter.h"
#include "fakes/FakeEscapeLibrary.h"
#include "fakes/FakeRegisterLink.h"
#include "fakes/TempFolder.h"
#include "link/DriverError.h"
#include "link/EscapeDriver.h"
#include "link/PacketDriver.h"
#include "link/untUtil.h"
#include "platform/Platform.h"

using namespace fakereg;

namespace {

struct EscapeFixture : ::testing::Test {
  EscapeFixture() : link(reg) { FakeEscapeLibrary::Attach(link); }
  ~EscapeFixture() override { FakeEscapeLibrary::Detach(); }

  int32_t Code(const std::function<void()>& f) {
    try {
      f();
      return 0;
    } catch (const EDriverError& e) {
      last = e.what();
      return e.Code;
    }
  }
  // The calls of the library that start with this word.
  std::vector<std::string> Calls(const std::string& word) {
    std::vector<std::string> out;
    for (const std::string& c : FakeEscapeLibrary::Calls())
      if (c.rfind(word, 0) == 0) out.push_back(c);
    return out;
  }

  FakeRegister reg;
  FakeRegisterLink link;
  std::string last;
};

const std::string kStatusFrame = HexToStr("0205101E0000000B");
const std::string kStatusAnswer = HexToStr("020D10001E1300040000FFD800000033");

}  // namespace

TEST_F(EscapeFixture, TimeOutsPassedToTheLibraryAndLongBlocksInParts) {
  TEscapePort port(FakeEscapeLibrary::Table());
  port.Address = "10.0.0.5";
  port.Port = 1000;
  port.ByteTimeout = 1000;
  port.Open();
  FakeEscapeLibrary::ClearCalls();
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<std::string> calls;
  } cases[] = {
      {"10-byte write", [&] { port.Write(std::string(10, '\x05')); }, {"Send 10 10000"}},
      {"300-byte write", [&] { port.Write(std::string(300, '\x05')); }, {"Send 255 255000", "Send 45 45000"}},
      {"5-byte read",
       [&] {
         FakeEscapeLibrary::ForceResults("Recv", {0});
         port.CurrentTimeout = 3000;
         std::string data;
         port.Read(5, data);
         EXPECT_EQ(data.size(), 5u);
       },
       {"Recv 5 8000"}},
      {"256-byte read (an answer of length 255)",
       [&] {
         FakeEscapeLibrary::ForceResults("Recv", {0, 0});
         port.CurrentTimeout = 3000;
         std::string data;
         port.Read(256, data);
         EXPECT_EQ(data.size(), 256u);
       },
       {"Recv 255 258000", "Recv 1 1000"}},
      {"purge", [&] { port.Purge(); }, {"Purge 3"}},
  };
  for (const Case& c : cases) {
    FakeEscapeLibrary::ClearCalls();
    c.run();
    EXPECT_EQ(FakeEscapeLibrary::Calls(), c.calls) << c.name;
  }
}

TEST_F(EscapeFixture, LibraryResultsBecomeDriverErrorsAndTimeOutsMissingBytes) {
  TEscapePort port(FakeEscapeLibrary::Table());
  port.Address = "127.0.0.1";
  port.Port = 1000;
  port.ByteTimeout = 100;
  port.Open();
  struct Case {
    const char* function;
    int32_t result;
    int32_t code;
    std::string text;
  } cases[] = {
      {"Create", 1, E_UNKNOWN, "Неверный IP адрес"},
      {"Create", 32, E_UNKNOWN, "Не удалось связать UDP сокет с данным портом"},
      {"Create", 99, E_UNKNOWN, platform::SystemErrorMessage(99)},
      {"Purge", 2, E_UNKNOWN, "Не была вызвана функция EthDrv_Create"},
      {"Send", 42, E_UNKNOWN, "Запрашиваемый размер данных превышает допустимый предел"},
      {"Send", 41, E_NOHARDWARE, GetDriverText(E_NOHARDWARE)},
      {"Recv", 41, E_NOHARDWARE, GetDriverText(E_NOHARDWARE)},
      {"Recv", 20, E_UNKNOWN, "Не удалось инициализировать \"Windows Sockets\""},
  };
  for (const Case& c : cases) {
    FakeEscapeLibrary::ForceResults(c.function, {c.result});
    std::string data;
    const std::string f = c.function;
    const int32_t code = Code([&] {
      if (f == "Create") port.Open();
      if (f == "Purge") port.Purge();
      if (f == "Send") port.Write("\x05");
      if (f == "Recv") port.Read(3, data);
    });
    EXPECT_EQ(code, c.code) << c.function << " " << c.result;
    EXPECT_EQ(last, c.text) << c.function << " " << c.result;
  }
  // A byte that does not come in time is a missing byte, not a failure.
  FakeEscapeLibrary::ForceResults("Recv", {41});
  uint8_t value = 0xAA;
  EXPECT_FALSE(port.ReadByte(value));
}

TEST_F(EscapeFixture, EveryOpenPortDestroysAndCreatesTheAdapterConnection) {
  TEscapeDriver driver(FakeEscapeLibrary::Table());
  driver.EscapeIP = "192.168.1.20";
  driver.EscapePort = 7000;
  driver.EscapeTimeout = 500;
  driver.OpenPort();
  driver.OpenPort();
  EXPECT_EQ(FakeEscapeLibrary::Calls(), (std::vector<std::string>{"Destroy", "Create 192.168.1.20 7000", "Destroy",
                                                                   "Create 192.168.1.20 7000"}));
  EXPECT_EQ(driver.Port->ByteTimeout, 500);
  EXPECT_EQ(driver.GetDescription(), "ESCAPE 192.168.1.20:7000");
  driver.ClosePort();
  EXPECT_FALSE(FakeEscapeLibrary::Created());
}

TEST_F(EscapeFixture, AFullExchangeWithTheRegister) {
  TEscapeDriver driver(FakeEscapeLibrary::Table());
  driver.OpenPort();
  driver.SendCommand(10000, kStatusFrame);
  EXPECT_EQ(driver.Answer, kStatusAnswer);
  // The frame went out whole, its answer came back in the protocol's reads.
  EXPECT_EQ(Calls("Send"), (std::vector<std::string>{"Send 1 1000", "Send 8 8000", "Send 1 1000"}));  // ENQ, frame, ACK
  EXPECT_EQ(Calls("Purge"), (std::vector<std::string>{"Purge 3"}));
}

TEST_F(EscapeFixture, TheProtocolCountersReadZeroAndCannotBeSet) {
  TEscapeDriver driver(FakeEscapeLibrary::Table());
  driver.OpenPort();
  FakeEscapeLibrary::SetSilent(true);
  for (int32_t value : {1, 5}) {
    SCOPED_TRACE(value);
    driver.SetNakCount(value);
    driver.SetMaxAnswerReads(value);
    driver.SetMaxSendAttempts(value);
    driver.SetMaxEnqAttempts(value);
    EXPECT_EQ(driver.GetNakCount(), 0);
    EXPECT_EQ(driver.GetMaxAnswerReads(), 0);
    EXPECT_EQ(driver.GetMaxSendAttempts(), 0);
    EXPECT_EQ(driver.GetMaxEnqAttempts(), 0);
    // The protocol keeps its own limits: a silent adapter gets three ENQs, then -1.
    FakeEscapeLibrary::ClearCalls();
    EXPECT_EQ(Code([&] { driver.SendCommand(10000, kStatusFrame); }), E_NOHARDWARE);
    EXPECT_EQ(Calls("Send"), std::vector<std::string>(3, "Send 1 1000"));
  }
}

TEST(EscapeLibrary, AMissingOrUnloadableLibraryIsMinus8) {
  // Once loaded, the library stays for the life of the process.
  if (TEscapeLibrary::Loaded()) GTEST_SKIP() << "the library is already loaded in this process";
  tamok_test::TempFolder folder;
  platform::SetModuleFileNameForTesting(folder / "tamok.dll");
  struct Case {
    const char* name;
    bool plant;
  } cases[] = {{"no file beside the module", false}, {"a file that is no library", true}};
  for (const Case& c : cases) {
    if (c.plant) tamok_test::TempFolder::Write(folder / "Escape.dll", "not a library");
    TEscapeDriver driver;
    try {
      driver.OpenPort();
      ADD_FAILURE() << c.name;
    } catch (const EDriverError& e) {
      EXPECT_EQ(e.Code, E_UNKNOWN) << c.name;
      EXPECT_STREQ(e.what(), "Библиотека Escape.dll не найдена.") << c.name;
    }
    EXPECT_FALSE(TEscapeLibrary::Loaded());
    // Closing a port whose library never loaded does nothing.
    EXPECT_NO_THROW(driver.ClosePort());
  }
  platform::SetModuleFileNameForTesting({});
}

TEST(EscapeLibrary, TheEngineCreatesTheAdapterAndPrintServerDriversWithItsSettings) {
  TFiscalPrinter engine;
  engine.EscapeIP = "10.1.2.3";
  engine.EscapePort = 7001;
  engine.EscapeTimeout = 250;
  auto escape = TFiscalPrinter::CreateDefaultDriver(engine, CT_ESCAPE);
  auto* e = dynamic_cast<TEscapeDriver*>(escape.get());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->EscapeIP, "10.1.2.3");
  EXPECT_EQ(e->EscapePort, 7001);
  EXPECT_EQ(e->EscapeTimeout, 250);

  engine.ComputerName = "printhost";
  engine.TCPPort = 7002;
  engine.BufferingType = 0;
  auto packet = TFiscalPrinter::CreateDefaultDriver(engine, CT_PACKET);
  auto* p = dynamic_cast<TPacketDriver*>(packet.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->ComputerName, "printhost");
  EXPECT_EQ(p->TCPPort, 7002);
  EXPECT_EQ(p->BufferingType, 0);
}

#ifdef _WIN32
// The Windows build puts a fake "Escape.dll" (decorated exports, a silent adapter) beside
// the test executable: it is found by its full path and called through GetProcAddress.
TEST(EscapeLibrary, TheLibraryBesideTheModuleIsLoadedAndItsTimeOutsAreMissingBytes) {
  TEscapeDriver driver;
  driver.OpenPort();
  EXPECT_TRUE(TEscapeLibrary::Loaded());
  try {
    driver.SendCommand(10000, kStatusFrame);
    ADD_FAILURE() << "a silent adapter answered";
  } catch (const EDriverError& e) {
    EXPECT_EQ(e.Code, E_NOHARDWARE);
  }
  // Two openings: the second destroys the first connection and creates it again.
  EXPECT_NO_THROW(driver.OpenPort());
  driver.ClosePort();
}
#endif
