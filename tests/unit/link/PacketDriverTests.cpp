// The print-server driver: its request lines byte for byte, the reply form, the command
// queue and what a failed flush keeps, first against an in-process connection that hands
// each line to the fake print server's handler, then over a loopback TCP connection.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>

#include "fakes/FakePrintServer.h"
#include "fakes/FakeRegisterLink.h"
#include "link/DriverError.h"
#include "link/PacketDriver.h"
#include "link/untLogger.h"
#include "link/untUtil.h"
#include "platform/Platform.h"
#include "unit/link/AnswerRuleCases.h"

using namespace fakereg;

namespace {

// The connection double: every line written is kept; the replies come from a handler.
struct Wire {
  std::vector<std::string> written;  // with their CR LF
  std::deque<std::string> pending;
  bool connected = false;
  int connects = 0;
  bool refuseConnect = false;
  std::function<std::vector<std::string>(const std::string&, bool&)> handler;
};

class WireConnection : public TPacketConnection {
 public:
  explicit WireConnection(Wire& wire) : w_(wire) {}
  bool Connected() const override { return w_.connected; }
  void Connect(const std::string&, int32_t, uint32_t) override {
    if (w_.refuseConnect) throw std::runtime_error("connection refused");
    w_.connected = true;
    ++w_.connects;
    w_.pending.clear();
  }
  void Disconnect() override { w_.connected = false; }
  void WriteLine(const std::string& line, uint32_t) override {
    if (!w_.connected) throw std::runtime_error("not connected");
    w_.written.push_back(line);
    std::string bare = line;
    if (bare.size() >= 2 && bare.compare(bare.size() - 2, 2, "\r\n") == 0) bare.resize(bare.size() - 2);
    bool drop = false;
    for (const std::string& l : w_.handler(bare, drop)) w_.pending.push_back(l);
    if (drop) w_.connected = false;
  }
  std::string ReadLine(uint32_t, size_t) override {
    if (w_.pending.empty()) throw std::runtime_error("no reply");
    std::string l = w_.pending.front();
    w_.pending.pop_front();
    return l;
  }

 private:
  Wire& w_;
};

std::string Frame(const std::string& hex) {
  std::string data = HexToStr(hex);
  return FakeRegisterLink::BuildFrame(data);
}

// Frames by command code: a password and a little data, enough for the queue.
std::string CommandFrame(uint8_t code) {
  std::string data(1, static_cast<char>(code));
  data += HexToStr("1E000000");
  return FakeRegisterLink::BuildFrame(data);
}

struct PacketFixture : ::testing::Test {
  PacketFixture() : server(reg) {
    // Receipt commands here carry only a password: the register takes them as they are.
    for (uint8_t code : {0x12, 0x80, 0x82, 0x85})
      reg.SetHandler(code, [](FakeRegister&, std::string_view r) {
        return FakeRegister::MakeAnswer(static_cast<uint8_t>(r[0]), 0, std::string(1, '\x1E'));
      });
    wire.handler = [this](const std::string& line, bool& drop) { return server.Handle(line, drop); };
    driver = std::make_unique<TPacketDriver>(std::make_unique<WireConnection>(wire));
    driver->ComputerName = "printhost";
    driver->TCPPort = 7001;
    driver->ComNumber = 1;
    driver->BaudRate = 4800;
    driver->ByteTimeout = 100;
  }
  // The lines written, without the OPENSESSION of each connection.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const std::string& l : wire.written)
      if (l.rfind("OPENSESSION ", 0) != 0) out.push_back(l);
    return out;
  }
  int32_t Code(const std::function<void()>& f) {
    try {
      f();
      return 0;
    } catch (const EDriverError& e) {
      return e.Code;
    }
  }

  FakeRegister reg;
  FakePrintServer server;
  Wire wire;
  std::unique_ptr<TPacketDriver> driver;
};

}  // namespace

TEST_F(PacketFixture, EveryRequestLineByteForByteAfterTheSession) {
  driver->OpenPort();
  driver->LockPort();
  driver->UnlockPort();
  // The driver's own port, whatever the argument says.
  driver->AdminUnlockPort(7);
  driver->AdminUnlockPorts();
  EXPECT_EQ(driver->GetServerVersion(), "1.0.0 fake");
  EXPECT_EQ(driver->GetServerComputerName(), "PRINTHOST");
  EXPECT_EQ(driver->GetPortNames(), "COM1\r\nCOM2\r\nCOM3\r\n");
  driver->ClosePort();

  ASSERT_FALSE(wire.written.empty());
  const std::string session = "OPENSESSION " + std::to_string(platform::CurrentProcessId()) + " " +
                              GetLocalComputerName() + " " + HexString(GetActiveWindowTitle()) + "\r\n";
  EXPECT_EQ(wire.written.front(), session);
  EXPECT_EQ(wire.connects, 1);
  const std::vector<std::string> expected = {
      "OPENPORT 1 4800 100\r\n", "LOCKPORT 1\r\n",  "UNLOCKPORT 1\r\n",    "ADMINUNLOCKPORT 1\r\n",
      "ADMINUNLOCKALL\r\n",      "GETVERSION\r\n",  "GETCOMPUTERNAME\r\n", "GETPORTNAMES\r\n",
      "CLOSEPORT\r\n"};
  EXPECT_EQ(Lines(), expected);
  EXPECT_FALSE(driver->PortLocked);
  EXPECT_EQ(driver->GetDescription(), "PRINTSRV:printhost COM1:4800");
}

TEST_F(PacketFixture, OpenPortIsSentOncePerOpeningAndAgainOnANewConnection) {
  driver->OpenPort();
  driver->OpenPort();
  driver->ClosePort();
  driver->OpenPort();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"OPENPORT 1 4800 100\r\n", "CLOSEPORT\r\n", "OPENPORT 1 4800 100\r\n"}));
  // The server lost the connection: the next opening connects, opens a session and the port.
  driver->Disconnect();
  EXPECT_FALSE(driver->PortOpened);
  wire.written.clear();
  driver->OpenPort();
  ASSERT_EQ(wire.written.size(), 2u);
  EXPECT_EQ(wire.written[0].rfind("OPENSESSION ", 0), 0u);
  EXPECT_EQ(wire.written[1], "OPENPORT 1 4800 100\r\n");
}

TEST(PacketReply, ReplyLinesAndTheirCodes) {
  struct Case {
    std::string line;
    bool ok;
    int32_t code;
    bool last;
    std::string text;
  } cases[] = {
      {"300 0211FF", true, 300, true, "0211FF"},
      {"300-COM1", true, 300, false, "COM1"},
      {"302 Ошибка", true, 302, true, "Ошибка"},
      {"300", true, 300, true, ""},
      {"300  two blanks", true, 300, true, " two blanks"},
      {"30 x", false, 0, false, ""},
      {"3x0 x", false, 0, false, ""},
      {"300x", false, 0, false, ""},
      {"", false, 0, false, ""},
  };
  for (const Case& c : cases) {
    int32_t code = 0;
    bool last = false;
    std::string text;
    EXPECT_EQ(TPacketDriver::ParseReplyLine(c.line, code, last, text), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(code, c.code) << c.line;
    EXPECT_EQ(last, c.last) << c.line;
    EXPECT_EQ(text, c.text) << c.line;
  }
}

TEST_F(PacketFixture, ReplyCodesBecomeResultsAndTextsAreJoined) {
  struct Case {
    std::vector<std::string> reply;
    int32_t code;
    std::string text;
  } cases[] = {
      {{"300-first  ", "300-second", "300 third \r"}, 0, "first\r\nsecond\r\nthird"},
      {{"302 Команда не поддерживается"}, 2, "Команда не поддерживается"},
      {{"299 Нет связи"}, -1, "Нет связи"},
      {{"282 Порт занят"}, -18, "Порт занят"},
      {{"301-a", "301 b  "}, 1, "a\r\nb"},
  };
  driver->Connect();
  for (const Case& c : cases) {
    server.ForceReply(c.reply);
    std::string text;
    int32_t code = 0;
    try {
      text = driver->Request("GETVERSION");
    } catch (const EDriverError& e) {
      code = e.Code;
      text = e.what();
    }
    EXPECT_EQ(code, c.code) << c.reply.front();
    EXPECT_EQ(text, c.text) << c.reply.front();
    EXPECT_TRUE(wire.connected) << "a reply with a code keeps the connection";
  }
  // A line without a code: the stream is out of step, the connection is dropped.
  server.ForceReply({"garbage"});
  EXPECT_EQ(Code([&] { driver->Request("GETVERSION"); }), E_UNKNOWN);
  EXPECT_FALSE(wire.connected);
  // A lock held by another client is -18, which the engine's lock wait understands.
  server.HoldLock(true);
  EXPECT_EQ(Code([&] { driver->LockPort(); }), -18);
}

TEST_F(PacketFixture, QueuedCommandsGoOutInOneBatchWithTheNextAnsweredCommand) {
  driver->OpenPort();
  driver->Answer = "previous";
  driver->SendCommand(10000, CommandFrame(0x80));
  // Answered at once with a frame of its own command, never with the previous answer.
  EXPECT_EQ(driver->Answer, Frame("80 00 00"));
  EXPECT_EQ(Lines().size(), 1u);
  driver->SendCommand(30000, CommandFrame(0x85));
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "COMMAND 10270000" + HexString(CommandFrame(0x80)) + "30750000" +
                          HexString(CommandFrame(0x85)) + "\r\n");
  EXPECT_TRUE(driver->Buffer.empty());
  // The answer of the last command of the batch, decoded from hex.
  ASSERT_GE(driver->Answer.size(), 4u);
  EXPECT_EQ(static_cast<uint8_t>(driver->Answer[2]), 0x85);
  EXPECT_EQ(reg.Requests().size(), 2u);
}

TEST_F(PacketFixture, WithoutBufferingEveryCommandIsOneBatchOfOneItem) {
  driver->BufferingType = 0;
  driver->OpenPort();
  for (uint8_t code : {0x80, 0x10, 0x12}) driver->SendCommand(10000, CommandFrame(code));
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 1; i < 4; ++i) {
    const uint8_t code = i == 1 ? 0x80 : i == 2 ? 0x10 : 0x12;
    EXPECT_EQ(lines[i], "COMMAND 10270000" + HexString(CommandFrame(code)) + "\r\n");
  }
}

TEST_F(PacketFixture, AnInvalidBufferingTypeIsRefusedBeforeTheCommandIsQueued) {
  driver->OpenPort();
  driver->BufferingType = 2;
  EXPECT_THROW(driver->SendCommand(10000, CommandFrame(0x80)), std::runtime_error);
  try {
    driver->SendCommand(10000, CommandFrame(0x80));
  } catch (const EDriverError&) {
    ADD_FAILURE() << "the failure is not a driver error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid buffering type");
  }
  EXPECT_TRUE(driver->Buffer.empty());
  driver->BufferingType = 0;
  driver->SendCommand(10000, CommandFrame(0x10));
  EXPECT_EQ(Lines().back(), "COMMAND 10270000" + HexString(CommandFrame(0x10)) + "\r\n");
}

TEST_F(PacketFixture, ABatchThatMayHaveRunIsNeverSentAgainAndItsCommandsAreLogged) {
  logging::MemorySink sink;
  SetLogEnabled(true);
  struct Failure {
    const char* name;
    std::function<void()> arm;
    int32_t code;
    size_t ran;  // commands the register ran
  } failures[] = {
      {"reply lost after the batch ran", [&] { server.DropAfterNextCommand(); }, E_UNKNOWN, 4},
      {"refused by the server", [&] { server.ForceReply({"302 Ошибка"}); }, 2, 0},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    reg.ClearRequests();
    sink.Clear();
    driver->OpenPort();
    for (int i = 0; i < 3; ++i) driver->SendCommand(10000, CommandFrame(0x80));
    f.arm();
    EXPECT_EQ(Code([&] { driver->SendCommand(10000, CommandFrame(0x85)); }), f.code);
    EXPECT_TRUE(driver->Buffer.empty());
    EXPECT_EQ(reg.Requests().size(), f.ran);
    // One error line names every command of the batch, so the till can check the register.
    size_t named = 0;
    for (const logging::Record& r : sink.Records()) {
      if (r.level != logging::Level::Error || r.message.find("80h") == std::string::npos) continue;
      ++named;
      size_t sales = 0;
      for (size_t at = r.message.find("80h"); at != std::string::npos; at = r.message.find("80h", at + 1)) ++sales;
      EXPECT_EQ(sales, 3u) << r.message;
      EXPECT_NE(r.message.find("85h"), std::string::npos) << r.message;
    }
    EXPECT_EQ(named, 1u);
    // The till repeats the close: the sales do not run a second time.
    reg.ClearRequests();
    driver->SendCommand(10000, CommandFrame(0x85));
    ASSERT_EQ(reg.Requests().size(), 1u);
    EXPECT_EQ(static_cast<uint8_t>(reg.Requests()[0][0]), 0x85);
  }
  SetLogEnabled(false);
}

TEST_F(PacketFixture, ABatchThatCouldNotBeSentKeepsTheCommandsAlreadyReportedAsDone) {
  driver->OpenPort();
  driver->SendCommand(10000, CommandFrame(0x80));
  const std::string queued = driver->Buffer;
  // The connection is gone and the server cannot be reached: the batch never left.
  wire.connected = false;
  wire.refuseConnect = true;
  EXPECT_EQ(Code([&] { driver->SendCommand(10000, CommandFrame(0x85)); }), E_UNKNOWN);
  // The command that failed is its caller's to repeat; the sale before it stays queued.
  EXPECT_EQ(driver->Buffer, queued);
  // The next flush sends the sale once, on a new connection with its session and port.
  wire.refuseConnect = false;
  wire.written.clear();
  driver->SendCommand(10000, CommandFrame(0x85));
  ASSERT_EQ(wire.written.size(), 3u);
  EXPECT_EQ(wire.written[0].rfind("OPENSESSION ", 0), 0u);
  EXPECT_EQ(wire.written[1], "OPENPORT 1 4800 100\r\n");
  EXPECT_EQ(wire.written[2], "COMMAND " + HexString(queued) + "10270000" + HexString(CommandFrame(0x85)) + "\r\n");
  EXPECT_TRUE(driver->Buffer.empty());
  ASSERT_EQ(reg.Requests().size(), 2u);
}

TEST_F(PacketFixture, ClosingAndDisconnectingSendWhatIsQueuedFirst) {
  driver->OpenPort();
  driver->SendCommand(10000, CommandFrame(0x80));
  driver->ClosePort();
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "COMMAND 10270000" + HexString(CommandFrame(0x80)) + "\r\n");
  EXPECT_EQ(lines[2], "CLOSEPORT\r\n");

  driver->OpenPort();
  driver->SendCommand(10000, CommandFrame(0x82));
  driver->Disconnect();
  EXPECT_EQ(Lines().back(), "COMMAND 10270000" + HexString(CommandFrame(0x82)) + "\r\n");
  EXPECT_TRUE(driver->Buffer.empty());
  EXPECT_FALSE(wire.connected);
}

// Closing the port or dropping the driver leaves no later command to take the queue: when
// it cannot be sent, the queue is given up, the caller hears that the commands may not have
// reached the register, and the log tells whether they never left or their outcome is unknown.
TEST_F(PacketFixture, AQueueThatCannotBeSentOnClosingIsReportedAndGivenUp) {
  logging::MemorySink sink;
  SetLogEnabled(true);
  struct Case {
    const char* name;
    bool serverGone;  // else the batch goes out and its reply is lost
    int how;          // 0 ClosePort, 1 Disconnect, 2 the driver destroyed
    const char* logged;
  } cases[] = {
      {"ClosePort, no server", true, 0, "не выполнены"},
      {"Disconnect, no server", true, 1, "не выполнены"},
      {"destroyed, no server", true, 2, "не выполнены"},
      {"Disconnect, reply lost", false, 1, "исход неизвестен"},
      {"destroyed, reply lost", false, 2, "исход неизвестен"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sink.Clear();
    wire = Wire{};
    wire.handler = [this](const std::string& line, bool& drop) { return server.Handle(line, drop); };
    driver = std::make_unique<TPacketDriver>(std::make_unique<WireConnection>(wire));
    driver->OpenPort();
    driver->SendCommand(10000, CommandFrame(0x80));
    driver->SendCommand(10000, CommandFrame(0x82));
    if (c.serverGone) {
      wire.connected = false;
      wire.refuseConnect = true;
    } else {
      server.DropAfterNextCommand();
    }
    if (c.how == 2) {
      driver.reset();
    } else {
      try {
        if (c.how == 0) driver->ClosePort();
        else driver->Disconnect();
        ADD_FAILURE() << "no failure";
      } catch (const EDriverError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(TPacketDriver::kQueueMayBeLost, 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("80h"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("82h"), std::string::npos) << e.what();
      }
      EXPECT_TRUE(driver->Buffer.empty());
    }
    size_t named = 0;
    for (const logging::Record& r : sink.Records()) {
      EXPECT_EQ(r.message.find("уйдут"), std::string::npos) << r.message;
      if (r.level == logging::Level::Error && r.message.find(c.logged) != std::string::npos &&
          r.message.find("80h") != std::string::npos && r.message.find("82h") != std::string::npos)
        ++named;
    }
    EXPECT_EQ(named, 1u);
  }
  SetLogEnabled(false);
}

TEST_F(PacketFixture, ACommandThatFailsInsideABatchGivesItsErrorAndNamesWhatIsUnknown) {
  logging::MemorySink sink;
  SetLogEnabled(true);
  struct Case {
    const char* name;
    std::vector<uint8_t> queued;
    uint8_t failing;
    std::vector<std::string> unknown;  // named in the error line, in batch order
  } cases[] = {
      {"a queued sale fails", {0x80, 0x82}, 0x80, {"82h", "85h"}},
      // Two sales share a code: which of them failed cannot be told.
      {"one of two sales fails", {0x82, 0x80, 0x80}, 0x80, {"80h", "80h", "85h"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reg.ClearRequests();
    sink.Clear();
    reg.ForceError(c.failing, 0x45);
    driver->OpenPort();
    for (uint8_t code : c.queued) driver->SendCommand(10000, CommandFrame(code));
    EXPECT_EQ(Code([&] { driver->SendCommand(10000, CommandFrame(0x85)); }), 0x45);
    // The answer of another command is never handed on as the close's answer.
    EXPECT_TRUE(driver->Answer.empty());
    EXPECT_TRUE(driver->Buffer.empty());
    // The server stopped at the failing command: the close did not run.
    ASSERT_FALSE(reg.Requests().empty());
    EXPECT_EQ(static_cast<uint8_t>(reg.Requests().back()[0]), c.failing);
    std::vector<std::string> errors;
    for (const logging::Record& r : sink.Records())
      if (r.level == logging::Level::Error) errors.push_back(r.message);
    ASSERT_EQ(errors.size(), 1u);
    size_t at = 0;
    for (const std::string& name : c.unknown) {
      at = errors[0].find(name, at);
      ASSERT_NE(at, std::string::npos) << errors[0] << " lacks " << name;
      ++at;
    }
  }
  // The flushing command's own error is its answer, decoded as usual, and nothing is unknown.
  sink.Clear();
  reg.ForceError(0x85, 0x46);
  driver->SendCommand(10000, CommandFrame(0x80));
  driver->SendCommand(10000, CommandFrame(0x85));
  ASSERT_GE(driver->Answer.size(), 4u);
  EXPECT_EQ(static_cast<uint8_t>(driver->Answer[2]), 0x85);
  EXPECT_EQ(static_cast<uint8_t>(driver->Answer[3]), 0x46);
  for (const logging::Record& r : sink.Records()) EXPECT_NE(r.level, logging::Level::Error) << r.message;
  SetLogEnabled(false);
}

TEST_F(PacketFixture, ABatchAnswerThatIsNotAWholeFrameIsRefused) {
  driver->OpenPort();
  struct Case {
    const char* reply;
    int32_t code;
  } cases[] = {
      {"300 0211FF", E_ANSWERLENGTH},        // shorter than any frame
      {"300 0203100000", E_ANSWERLENGTH},    // shorter than its length byte
      {"300 020310001E00", E_NOHARDWARE},    // wrong check byte
      {"300 010310001E0D", E_NOHARDWARE},   // no STX
      {"300 02031000G51E0D", E_ANSWERLENGTH},  // hex decoding stopped early
      {"300 020311001E0C", E_NOHARDWARE},    // the answer of a command not sent
  };
  for (const Case& c : cases) {
    server.ForceReply({c.reply});
    EXPECT_EQ(Code([&] { driver->SendCommand(10000, CommandFrame(0x10)); }), c.code) << c.reply;
  }
  server.ForceReply({"300 " + HexString(Frame("10 00 1E"))});
  driver->SendCommand(10000, CommandFrame(0x10));
  EXPECT_EQ(driver->Answer, Frame("10 00 1E"));
}

// The register server's drivers take the same table (TCPDriverTests.cpp).
TEST_F(PacketFixture, ABatchAnswerIsTakenByTheFrameRuleOfEveryServer) {
  driver->OpenPort();
  for (const linktest::AnswerRuleCase& c : linktest::kAnswerRuleCases) {
    server.ForceReply({"300 " + HexString(HexToStr(c.answer))});
    EXPECT_EQ(Code([&] { driver->SendCommand(10000, CommandFrame(0x10)); }), c.code) << c.answer;
    if (c.code == 0) {
      EXPECT_EQ(driver->Answer, HexToStr(c.answer)) << c.answer;
    }
  }
}

TEST_F(PacketFixture, AServerThatCannotBeReachedFailsAndIsTriedAgain) {
  wire.refuseConnect = true;
  EXPECT_EQ(Code([&] { driver->OpenPort(); }), E_UNKNOWN);
  EXPECT_FALSE(driver->PortOpened);
  wire.refuseConnect = false;
  driver->OpenPort();
  EXPECT_TRUE(driver->PortOpened);
}

TEST(PacketDriverOverTcp, AFullExchangeWithTheRegisterThroughTheFakePrintServer) {
  FakeRegister reg;
  FakePrintServer server(reg);
  const uint16_t port = server.Start(0);
  TPacketDriver driver;
  driver.ComputerName = "127.0.0.1";
  driver.TCPPort = port;
  driver.ComNumber = 1;
  driver.BaudRate = 4800;
  driver.ByteTimeout = 100;
  driver.OpenPort();
  const std::string status = Frame("10 1E 00 00 00");
  driver.SendCommand(10000, status);
  EXPECT_EQ(driver.Answer, FakeRegisterLink::BuildFrame(reg.Execute(HexToStr("101E000000"))));
  EXPECT_EQ(static_cast<uint8_t>(driver.Answer[2]), 0x10);
  EXPECT_EQ(static_cast<uint8_t>(driver.Answer[3]), 0x00);

  // The server goes away and comes back: session and port again before the command.
  server.DropConnection();
  EXPECT_NE(0, [&] {
    try {
      for (int i = 0; i < 3; ++i) driver.SendCommand(10000, status);
      return 0;
    } catch (const EDriverError& e) {
      return e.Code;
    }
  }());
  server.ClearRequests();
  driver.OpenPort();
  driver.SendCommand(10000, status);
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].rfind("OPENSESSION ", 0), 0u);
  EXPECT_EQ(requests[1], "OPENPORT 1 4800 100");
  EXPECT_EQ(requests[2], "COMMAND 10270000" + HexString(status));
  EXPECT_EQ(server.Connections(), 2);
  server.Stop();
}
