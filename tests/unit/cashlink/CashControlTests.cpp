/*
 * Runs the whole cash link, from the command hooks to the datagrams a local UDP server receives.
 * Link wires a fake driver, the server and a TCashControl together, and Command calls the before
 * and after hooks in the order of a real command. The tests cover the sent form, the conditions
 * under which nothing is sent, how failures are logged without disturbing the command, and how the
 * port's settings choose the protocol.
 */
#include <gtest/gtest.h>

#include "FakeCashDriver.h"
#include "fakes/FakeCashServer.h"
#include "platform/CodePage.h"
#include "cashlink/CashControl.h"

namespace {

// The driver and the server come before cc because cc is built on the driver and the constructor
// needs the server's port. OnError captures this, so a Link has to stay where it was built.
struct Link {
  FakeCashDriver d;
  FakeUdpCashServer server;
  TCashControl cc{d};
  std::vector<std::string> errors;
  Link() {
    cc.OnError = [this](const std::string& m) { errors.push_back(m); };
    cc.Clock = [] { return EncodeDateTime(2026, 12, 26, 10, 15, 0); };
    cc.SetEnabled(true);
    cc.SetUseTCP(false);
    cc.SetPort(std::to_string(server.Port()));
  }
  void Command(uint8_t code) {
    cc.BeforeCommand(code);
    cc.AfterCommand(code);
  }
};

TEST(CashControl, FramesArriveWithAnEmptyLineAfterEach) {
  Link l;
  l.Command(0x28);
  auto first = l.server.Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(cp::Cp866ToCp1251(*first),
            "#CREP;1001;\"КОРВЕЛА\";16;;00012345;26122026101500;1;\"Кассир\";1;0*C9\r\n\r\n");
  auto second = l.server.Next();
  ASSERT_TRUE(second);
  EXPECT_EQ(FrameFields(*second)[1], "3000");
  EXPECT_EQ(second->substr(second->size() - 4), "\r\n\r\n");
}

TEST(CashControl, GateAndGuards) {
  Link l;
  // Switched off, or after a driver failure: nothing is asked and nothing is sent.
  l.cc.SetEnabled(false);
  l.Command(0x80);
  l.cc.SetEnabled(true);
  l.d.P.ResultCode = -1;
  l.cc.AfterCommand(0x80);
  // No recorded call means that the hook stopped before its first query, not merely before
  // sending.
  EXPECT_TRUE(l.d.Calls.empty());
  EXPECT_FALSE(l.server.Next(200));
  // A port without settings: the hook reports once and lets the command be.
  l.d.P.ResultCode = 0;
  // The default items end at COM256, so COM300 has no settings.
  l.cc.Params().Mode = cmPortParams;
  l.d.P.ComNumber = 300;
  EXPECT_NO_THROW(l.Command(0x80));
  EXPECT_NO_THROW(l.Command(0x80));
  // Two commands went through the hooks, yet the repeated failure takes one line in the log.
  EXPECT_EQ(l.errors, std::vector<std::string>{
                          "Ошибка Cash Control: Параметры для порта COM300 не найдены."});
}

TEST(CashControl, AFailingHookKeepsTheLinesItMadeForTheNextFlush) {
  // The status query fails on the call given (1 = the first).
  struct Failing : FakeCashDriver {
    // calls is raised before the comparison, so failAt 0 never fails and 2 fails on the second
    // query.
    int failAt = 0, calls = 0;
    int32_t ReadEcrStatus() override {
      if (++calls == failAt) throw std::runtime_error("нет связи");
      return FakeCashDriver::ReadEcrStatus();
    }
  };
  Failing d;
  FakeUdpCashServer server;
  TCashControl cc(d);
  std::vector<std::string> errors;
  cc.OnError = [&](const std::string& m) { errors.push_back(m); };
  cc.Clock = [] { return EncodeDateTime(2026, 12, 26, 10, 15, 0); };
  cc.SetEnabled(true);
  cc.SetUseTCP(false);
  cc.SetPort(std::to_string(server.Port()));
  d.P.StringForPrinting = "Текст";
  // The operator's arrival (1001) is made, then the text frame (9001) fails.
  d.failAt = 2;
  EXPECT_NO_THROW(cc.AfterCommand(0x17));
  EXPECT_EQ(errors, std::vector<std::string>{"Ошибка Cash Control: нет связи"});
  EXPECT_FALSE(server.Next(200));
  // The exception must not leave the protocol marked as busy, and the borrowed property must be
  // put back as after a normal hook.
  EXPECT_FALSE(cc.Protocol().Busy());
  EXPECT_EQ(d.P.StringForPrinting, "Текст");
  // The next hook sends the kept line first, then its own.
  cc.AfterCommand(0x17);
  std::vector<std::string> codes;
  while (auto line = server.Next(500)) codes.push_back(FrameFields(*line)[1]);
  // The operator is already reported, so no second 1001 comes, and the text frame that failed is
  // not made up for: its only 9001 is that of the second hook.
  EXPECT_EQ(codes, (std::vector<std::string>{"1001", "9001"}));
  EXPECT_TRUE(cc.Protocol().Lines().empty());
}

TEST(CashControl, AFailureThatKeepsComingBackIsLoggedAgainAfterAQuietInterval) {
  Link l;
  int64_t now = 0;
  // The clock reads now by reference, so the test moves time by assigning to it.
  l.cc.ReportClockMs = [&] { return now; };
  l.cc.Params().Mode = cmPortParams;
  l.d.P.ComNumber = 300;
  const std::string message = "Ошибка Cash Control: Параметры для порта COM300 не найдены.";
  // The interval runs from the last line written. The calls at 1000 and at one millisecond before
  // the interval are held back and counted, which gives the 2 in the second line; the one 5000 ms
  // after it gives the 1 in the third.
  struct Step {
    int64_t at;
    size_t logged;  // lines logged so far
  } steps[] = {
      {0, 1},
      {1000, 1},
      {TCashControl::ReportIntervalMs - 1, 1},
      {TCashControl::ReportIntervalMs, 2},
      {TCashControl::ReportIntervalMs + 5000, 2},
      {3 * TCashControl::ReportIntervalMs, 3},
  };
  for (const Step& s : steps) {
    now = s.at;
    // Only the after hook is called, so that a step adds a single failure to the count.
    l.cc.AfterCommand(0x80);
    EXPECT_EQ(l.errors.size(), s.logged) << s.at;
  }
  ASSERT_EQ(l.errors.size(), 3u);
  EXPECT_EQ(l.errors[0], message);
  // A repeated line says how often the failure came back meanwhile.
  EXPECT_EQ(l.errors[1], message + " (повторов с прошлой записи: 2)");
  EXPECT_EQ(l.errors[2], message + " (повторов с прошлой записи: 1)");
}

TEST(CashControl, PortItemChoosesTheProtocol) {
  Link l;
  l.cc.Params().Mode = cmPortParams;
  TCashParam& com1 = l.cc.Params().Items(1);
  com1.CashProtocol = cpPOSControl;
  com1.NetProtocol = npUDP;
  com1.Port = std::to_string(l.server.Port());
  l.d.P.StringForPrinting = "Текст";
  l.Command(0x17);
  TCashProtocol* first = &l.cc.Protocol();
  EXPECT_EQ(first->GetProtocolType(), cpPOSControl);
  // The POS-control form is the bare text and a line break, compared here without the conversion
  // from code page 866.
  EXPECT_EQ(l.server.Next(), std::optional<std::string>("Текст\r\n"));
  l.Command(0x17);
  // The same object serves both commands; a new one for every command would lose the state kept
  // between them.
  EXPECT_EQ(&l.cc.Protocol(), first);
  // Writing the common host leaves COM1 alone.
  l.cc.SetHost("10.1.1.1");
  EXPECT_EQ(com1.Host, "127.0.0.1");
  com1.CashProtocol = cpCashControl;
  l.Command(0x17);
  // A changed setting takes effect at the next command. The pointer first is not used from here
  // on, since its object may have been replaced.
  EXPECT_EQ(l.cc.Protocol().GetProtocolType(), cpCashControl);
}

}  // namespace
