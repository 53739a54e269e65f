// The register-server drivers against the fake server: over loopback TCP through the socket
// protocol, and (TDCOMDriver) on a session object in place of COM activation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineClock.h"
#include "engine/FiscalPrinter.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeVardo.h"
#include "fakes/ScriptedDriver.h"
#include "link/ComError.h"
#include "link/DriverError.h"
#include "link/TCPDriver.h"
#include "link/untLogger.h"
#include "platform/Platform.h"
#include "unit/link/AnswerRuleCases.h"

namespace {

using fakevardo::FakeVardo;
using fakevardo::FakeVardoTcpServer;
using tamok_test::Hex;

// Short status (10h) with the operator password 30.
const std::string kShortStatus = Hex("02 05 10 1E 00 00 00 0B");

enum class Kind { Tcp, Dcom };
const Kind kKinds[] = {Kind::Tcp, Kind::Dcom};
const char* Name(Kind kind) { return kind == Kind::Tcp ? "TCP" : "DCOM"; }

class RemoteDriverTest : public ::testing::Test {
 protected:
  RemoteDriverTest() : model(&reg), server(model) { port = server.Start(); }

  std::unique_ptr<TRemoteDriver> MakeDriver(Kind kind) {
    std::unique_ptr<TRemoteDriver> driver;
    if (kind == Kind::Tcp) {
      auto tcp = std::make_unique<TTCPDriver>();
      tcp->UseIPAddress = true;
      tcp->IPAddress = "127.0.0.1";
      tcp->TCPPort = port;
      driver = std::move(tcp);
    } else {
      auto dcom = std::make_unique<TDCOMDriver>();
      dcom->ServerFactory = [this](const std::string&) { return model.NewSession(); };
      driver = std::move(dcom);
    }
    driver->ComNumber = 1;
    driver->BaudRate = 4800;
    driver->ByteTimeout = 100;
    return driver;
  }

  fakereg::FakeRegister reg;
  FakeVardo model;
  FakeVardoTcpServer server;
  uint16_t port = 0;
};

TEST_F(RemoteDriverTest, FreshDriverConnectsBeforeItsFirstCommand) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    model.ClearCalls();
    auto driver = MakeDriver(kind);
    int connects = 0;
    driver->OnConnect = [&] { ++connects; };
    driver->OpenPort();
    driver->SendCommand(10000, kShortStatus);

    const std::vector<std::string> calls = model.Calls();
    ASSERT_EQ(model.Methods(), (std::vector<std::string>{"Connect", "OpenPort", "SendData"}));
    const auto connect = vardo::SplitFields(calls[0]);
    ASSERT_EQ(connect.size(), 5u);
    EXPECT_EQ(connect[2], std::to_string(platform::CurrentProcessId()));
    EXPECT_EQ(connect[4], vardo::EncodeHex(platform::LocalComputerName()));
    EXPECT_EQ(calls[1].substr(calls[1].find(' ')), " OpenPort 1 4800 100");
    EXPECT_EQ(calls[2].substr(calls[2].find(' ')), " SendData 10000 0205101E0000000B 0");
    EXPECT_EQ(connects, 1);
    // The register's answer as the local driver holds it: STX, length, 10h, error 0, ...
    ASSERT_GE(driver->Answer.size(), 5u);
    EXPECT_EQ(driver->Answer.substr(2, 2), Hex("10 00"));
    EXPECT_EQ(uint8_t(driver->Answer[1]), driver->Answer.size() - 3);
    EXPECT_EQ(reg.Requests().back(), Hex("10 1E 00 00 00"));
  }
}

TEST_F(RemoteDriverTest, NonZeroResultRaisesTheServerCodeAndItsDescription) {
  struct Case {
    const char* method;
    std::function<void(TRemoteDriver&)> call;
  };
  const Case cases[] = {
      {"OpenPort", [](TRemoteDriver& d) { d.OpenPort(); }},
      {"LockPort", [](TRemoteDriver& d) { d.LockPort(); }},
      {"UnlockPort", [](TRemoteDriver& d) { d.UnlockPort(); }},
      {"AdminUnlockPort", [](TRemoteDriver& d) { d.AdminUnlockPort(1); }},
      {"AdminUnlockPorts", [](TRemoteDriver& d) { d.AdminUnlockPorts(); }},
      {"SendData", [](TRemoteDriver& d) { d.SendCommand(1000, kShortStatus); }},
      {"Connect", [](TRemoteDriver& d) { d.Connect(); }},
  };
  for (Kind kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(kind)) + " " + c.method);
      auto driver = MakeDriver(kind);
      driver->Connect();
      const bool lockedBefore = std::string(c.method) != "LockPort";
      driver->PortLocked = lockedBefore;
      model.ScriptResult(c.method, 0x73, "Порт занят сервером");
      try {
        c.call(*driver);
        ADD_FAILURE() << "no error";
      } catch (const EDriverError& e) {
        EXPECT_EQ(e.Code, 0x73);
        EXPECT_STREQ(e.what(), "Порт занят сервером");
      }
      // The lock flag changes only after a call that succeeded.
      EXPECT_EQ(driver->PortLocked, lockedBefore);
    }
  }
}

TEST_F(RemoteDriverTest, RefusedConnectIsAskedAgainByTheNextCall) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    auto driver = MakeDriver(kind);
    model.ScriptResult("Connect", 5, "Клиент не допущен");
    EXPECT_THROW(driver->OpenPort(), EDriverError);
    EXPECT_FALSE(driver->Connected());
    model.ClearCalls();
    driver->OpenPort();
    EXPECT_EQ(model.Methods(), (std::vector<std::string>{"Connect", "OpenPort"}));
  }
}

TEST_F(RemoteDriverTest, BytesFrom80hToFFhTravelUnchanged) {
  reg.SetHandler(0xE9, [](fakereg::FakeRegister&, std::string_view request) {
    return fakereg::FakeRegister::MakeAnswer(0xE9, 0, request.substr(1));
  });
  std::string bytes;
  for (int b = 0x80; b <= 0xFF; ++b) bytes += char(b);
  const std::string data = "\xE9" + bytes;
  std::string frame = "\x02" + std::string(1, char(data.size())) + data;
  uint8_t lrc = 0;
  for (size_t i = 1; i < frame.size(); ++i) lrc ^= uint8_t(frame[i]);
  frame += char(lrc);

  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    auto driver = MakeDriver(kind);
    driver->SendCommand(1000, frame);
    EXPECT_EQ(reg.Requests().back(), data);
    ASSERT_EQ(driver->Answer.size(), bytes.size() + 5);
    EXPECT_EQ(driver->Answer.substr(4, bytes.size()), bytes);
  }
}

TEST_F(RemoteDriverTest, NeverConnectedDriverSendsNothing) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    model.ClearCalls();
    auto driver = MakeDriver(kind);
    EXPECT_EQ(driver->GetServerVersion(), "недоступна");
    driver->ClosePort();
    EXPECT_FALSE(driver->Connected());
    EXPECT_TRUE(model.Calls().empty());

    driver->Connect();
    EXPECT_EQ(driver->GetServerVersion(), "1.2.3.4");
    EXPECT_EQ(driver->GetServerComputerName(), "VARDOHOST");
  }
}

// The frame rule of every server: the print server's driver takes the same table
// (PacketDriverTests.cpp).
TEST_F(RemoteDriverTest, MalformedAnswerIsRefusedAfterItWasStored) {
  for (Kind kind : kKinds) {
    auto driver = MakeDriver(kind);
    for (const linktest::AnswerRuleCase& c : linktest::kAnswerRuleCases) {
      SCOPED_TRACE(std::string(Name(kind)) + " " + c.answer);
      model.ScriptAnswer(Hex(c.answer));
      int32_t code = 0;
      try {
        driver->SendCommand(1000, kShortStatus);
      } catch (const EDriverError& e) {
        code = e.Code;
      }
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(driver->Answer, Hex(c.answer));
    }
  }
}

TEST_F(RemoteDriverTest, SecondClientSeesTheLockUntilTheHolderUnlocks) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    auto holder = MakeDriver(kind);
    auto other = MakeDriver(kind);
    holder->LockPort();
    EXPECT_TRUE(holder->PortLocked);
    try {
      other->LockPort();
      ADD_FAILURE() << "no error";
    } catch (const EDriverError& e) {
      EXPECT_EQ(e.Code, E_PORTLOCKED);
    }
    EXPECT_FALSE(other->PortLocked);
    holder->UnlockPort();
    EXPECT_FALSE(holder->PortLocked);
    other->LockPort();
    EXPECT_TRUE(other->PortLocked);
    other->UnlockPort();
  }
}

TEST_F(RemoteDriverTest, DescriptionsAndTheSocketHost) {
  TTCPDriver tcp;
  tcp.IPAddress = "10.0.0.5";
  tcp.TCPPort = 211;
  tcp.ComNumber = 1;
  tcp.BaudRate = 4800;
  EXPECT_EQ(tcp.GetDescription(), "TCP:10.0.0.5:211 COM1:4800");
  EXPECT_EQ(tcp.ConnectionHost(), platform::LocalComputerName());
  tcp.ComputerName = "KASSA2";
  EXPECT_EQ(tcp.ConnectionHost(), "KASSA2");
  tcp.UseIPAddress = true;
  EXPECT_EQ(tcp.ConnectionHost(), "10.0.0.5");

  TDCOMDriver dcom;
  dcom.ComputerName = "KASSA2";
  dcom.ComNumber = 2;
  dcom.BaudRate = 9600;
  EXPECT_EQ(dcom.GetDescription(), "DCOM:KASSA2 COM2:9600");
}

TEST_F(RemoteDriverTest, UnreachableServerIsAFailedCall) {
  auto driver = MakeDriver(Kind::Tcp);
  server.Stop();
  EXPECT_THROW(driver->OpenPort(), EComError);
  EXPECT_FALSE(driver->Connected());
  // Without a registered server class (and natively without COM) activation fails likewise.
  TDCOMDriver dcom;
  EXPECT_THROW(dcom.OpenPort(), EComError);
  EXPECT_EQ(dcom.GetServerVersion(), "недоступна");
}

TEST_F(RemoteDriverTest, SendDataErrorIsRaisedAfterTheAnswerWasStoredAndLogged) {
  logging::MemorySink sink;
  SetLogEnabled(true);
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    sink.Clear();
    auto driver = MakeDriver(kind);
    model.ScriptAnswer(Hex("02 02 10 50 42"));
    model.ScriptResult("SendData", 0x50, "Идет печать предыдущей команды");
    int32_t code = 0;
    try {
      driver->SendCommand(1000, kShortStatus);
    } catch (const EDriverError& e) {
      code = e.Code;
      EXPECT_STREQ(e.what(), "Идет печать предыдущей команды");
    }
    EXPECT_EQ(code, 0x50);
    EXPECT_EQ(driver->Answer, Hex("02 02 10 50 42"));
    const std::vector<std::string> lines = sink.Messages();
    // The password never reaches the log in the clear.
    EXPECT_NE(std::find_if(
                  lines.begin(), lines.end(),
                  [](const std::string& l) { return l.rfind("-> 02 05 10 ** ** ** **", 0) == 0; }),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "<- 02 02 10 50 42"), lines.end());
  }
  SetLogEnabled(false);
}

// A peer that answers the driver's lines with scripted replies; "<close>" ends the
// connection instead of replying.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::vector<std::string> replies)
      : listener_(platform::TcpListen("127.0.0.1", 0)), replies_(std::move(replies)) {
    thread_ = std::thread([this] {
      std::unique_ptr<platform::TcpConnection> c = listener_->Accept(5000);
      if (!c) return;
      try {
        for (const std::string& reply : replies_) {
          requests.push_back(c->ReceiveLine(5000));
          if (reply == "<close>") {
            c->Close();
            return;
          }
          c->SendAll(reply + "\r\n", 5000);
        }
        // Then wait for the client to go.
        while (c->Connected()) c->ReceiveLine(5000);
      } catch (const platform::SocketError&) {
      }
    });
  }
  ~ScriptedPeer() { thread_.join(); }
  uint16_t Port() const { return listener_->Port(); }
  std::vector<std::string> requests;

 private:
  std::unique_ptr<platform::TcpListener> listener_;
  std::vector<std::string> replies_;
  std::thread thread_;
};

TEST(RemoteDriverProtocol, RepliesOfTheWrongFormAreFailedCalls) {
  struct Case {
    std::vector<std::string> replies;
    uint32_t hresult;
  };
  const Case cases[] = {
      {{vardo::FailureLine("Класс не зарегистрирован")}, kHrClassNotRegistered},
      {{"1"}, kHrCallFailed},                          // opening refused without a text
      {{"0", "zero"}, kHrCallFailed},                  // not a number
      {{"0", "0 1"}, kHrCallFailed},                   // a field too many
      {{"0", "<close>"}, kHrCallFailed},               // connection gone
      {{"0", "0", "0", "ZZ 10000 0"}, kHrCallFailed},  // answer not hex
      {{"0", "0", "0", vardo::FailureLine("Нет метода")}, kHrFail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replies.back());
    std::unique_ptr<ScriptedPeer> peer = std::make_unique<ScriptedPeer>(c.replies);
    TTCPDriver driver;
    driver.UseIPAddress = true;
    driver.IPAddress = "127.0.0.1";
    driver.TCPPort = peer->Port();
    driver.ComNumber = 1;
    driver.BaudRate = 4800;
    try {
      driver.OpenPort();
      driver.SendCommand(1000, kShortStatus);
      ADD_FAILURE() << "no error";
    } catch (const EComError& e) {
      EXPECT_EQ(e.ErrorCode, c.hresult);
    }
    if (c.hresult != kHrFail) {
      EXPECT_FALSE(driver.Connected());
    }
    driver.Disconnect();
    peer.reset();
  }
}

TEST(RemoteDriverProtocol, RequestLines) {
  ScriptedPeer peer({"0", "0", "0", "0202100012 9999 0", "0 3 30", "0 3"});
  TTCPDriver driver;
  driver.UseIPAddress = true;
  driver.IPAddress = "127.0.0.1";
  driver.TCPPort = peer.Port();
  driver.ComNumber = 3;
  driver.BaudRate = 115200;
  driver.ByteTimeout = 50;
  driver.OpenPort();
  driver.SendCommand(1000, kShortStatus);
  driver.OpenCheck(3, 30);
  driver.CloseCheck(3);
  driver.Disconnect();
  ASSERT_EQ(peer.requests.size(), 6u);
  EXPECT_EQ(peer.requests[0], std::string("VARDO 1 ") + VardoClassGuid);
  EXPECT_EQ(peer.requests[1].substr(0, 8), "Connect ");
  EXPECT_EQ(peer.requests[2], "OpenPort 3 115200 50");
  EXPECT_EQ(peer.requests[3], "SendData 1000 0205101E0000000B 0");
  EXPECT_EQ(peer.requests[4], "OpenCheck 3 30");
  EXPECT_EQ(peer.requests[5], "CloseCheck 3");
}

// ---- through the engine ------------------------------------------------------------------

class ManualClock : public TEngineClock {
 public:
  int64_t NowMs() override { return now; }
  void Sleep(int32_t ms) override {
    now += ms;
    if (OnSleep) OnSleep();
  }
  int64_t now = 0;
  std::function<void()> OnSleep;
};

class RemoteEngineTest : public RemoteDriverTest {
 protected:
  std::unique_ptr<TFiscalPrinter> MakeEngine() {
    auto engine = std::make_unique<TFiscalPrinter>();
    engine->ConnectionType = CT_TCP;
    engine->UseIPAddress = true;
    engine->IPAddress = "127.0.0.1";
    engine->TCPPort = port;
    return engine;
  }
};

TEST_F(RemoteEngineTest, ServerConnectionTypesGetServerDriversWithTheirSettings) {
  auto engine = MakeEngine();
  engine->ComputerName = "KASSA2";
  auto tcp = TFiscalPrinter::CreateDefaultDriver(*engine, CT_TCP);
  auto* t = dynamic_cast<TTCPDriver*>(tcp.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->TCPPort, port);
  EXPECT_EQ(t->IPAddress, "127.0.0.1");
  EXPECT_TRUE(t->UseIPAddress);
  EXPECT_EQ(t->ComputerName, "KASSA2");
  auto dcom = TFiscalPrinter::CreateDefaultDriver(*engine, CT_DCOM);
  auto* d = dynamic_cast<TDCOMDriver*>(dcom.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ComputerName, "KASSA2");
}

TEST_F(RemoteEngineTest, KilledServerGivesConnectionErrorAndTheNextCommandConnectsAgain) {
  auto engine = MakeEngine();
  EXPECT_EQ(engine->ExecuteCommand(Hex("10 1E 00 00 00")), 0);
  server.Stop();
  EXPECT_EQ(engine->ExecuteCommand(Hex("10 1E 00 00 00")), E_CONNECTIONERROR);
  EXPECT_FALSE(engine->GetServerConnected());

  ASSERT_EQ(server.Start(port), port);
  model.ClearCalls();
  EXPECT_EQ(engine->ExecuteCommand(Hex("10 1E 00 00 00")), 0);
  EXPECT_EQ(model.Methods(), (std::vector<std::string>{"Connect", "OpenPort", "SendData"}));
}

TEST_F(RemoteEngineTest, LockWaitPollsWhileAnotherClientHoldsThePort) {
  auto holder = MakeEngine();
  auto waiter = MakeEngine();
  ManualClock clock;
  waiter->SetClock(&clock);
  ASSERT_EQ(holder->LockPort(), 0);

  waiter->LockTimeout = 100;
  EXPECT_EQ(waiter->LockPortTimeout(), E_PORTLOCKED);
  EXPECT_FALSE(waiter->GetPortLocked());

  int sleeps = 0;
  clock.OnSleep = [&] {
    if (++sleeps == 2) holder->UnlockPort();
  };
  EXPECT_EQ(waiter->LockPortTimeout(), 0);
  EXPECT_TRUE(waiter->GetPortLocked());
  EXPECT_EQ(sleeps, 2);
}

}  // namespace
