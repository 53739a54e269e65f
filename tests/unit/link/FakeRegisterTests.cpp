// The fake register itself: the answers the link tests rely on, and its out-of-process
// transports.
#include <gtest/gtest.h>

#include "fakes/FakeControl.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterLink.h"
#include "fakes/FakeRegisterService.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fakes/FakeTransports.h"
#endif

using namespace fakereg;

namespace {

std::string Bytes(const std::string& hex) {
  std::string b;
  EXPECT_TRUE(ParseHex(hex, b)) << hex;
  return b;
}

}  // namespace

TEST(FakeRegisterDouble, AnswersFromItsState) {
  struct Case {
    std::string request;
    std::string answer;
  } cases[] = {
      {"FC", "FC 00 00 00 01 06 00 00 46 41 4B 45"},
      {"10 1E 00 00 00", "10 00 1E 13 00 04 00 00 FF D8 00 00 00"},
      {"10 01 00 00 00", "10 00 01 13 00 04 00 00 FF D8 00 00 00"},
      {"10 63 00 00 00", "10 4F"},  // nobody's password
      {"10 1E 00", "10 4F"},        // too short to hold one
      {"EE 1E 00 00 00", "EE 37"},  // a command it does not know
  };
  for (const Case& c : cases) {
    FakeRegister reg;
    EXPECT_EQ(ToHex(reg.Execute(Bytes(c.request))), c.answer) << c.request;
  }
}

TEST(FakeRegisterDouble, ForcedErrorsAreUsedUp) {
  FakeRegister reg;
  reg.ForceError(0x10, 0x37, 1);
  EXPECT_EQ(ToHex(reg.Execute(Bytes("10 1E 00 00 00"))), "10 37");
  EXPECT_EQ(ToHex(reg.Execute(Bytes("10 1E 00 00 00"))).substr(0, 5), "10 00");
  EXPECT_EQ(reg.Requests().size(), 2u);
}

TEST(FakeRegisterDouble, PacesItsBytesAtTheBitRate) {
  FakeRegister reg;
  FakeRegisterLink link(reg);
  link.SetBaudRate(9600);  // 1.0417 ms a byte
  link.HostWrite(std::string(1, '\x05'), 0);
  const std::optional<Nanos> due = link.NextDue();
  ASSERT_TRUE(due);
  EXPECT_EQ(*due, 2 * 1'041'666);  // the ENQ's own time on the line, then the NAK's
  EXPECT_EQ(link.TakeDue(*due - 1), "");
  EXPECT_EQ(link.TakeDue(*due), std::string(1, '\x15'));
}

TEST(FakeRegisterDouble, AnswersOnlyAtItsOwnSpeedAndMovesWithA14hForItsPort) {
  FakeRegister reg;
  FakeRegisterLink link(reg);
  link.SetBaudRate(4800);
  const Nanos later = 1'000'000'000;
  Nanos t = 0;
  auto exchange = [&](const std::string& bytes) {
    link.HostWrite(bytes, t);
    t += later;
    return ToHex(link.TakeDue(t));
  };
  // A host at another speed is not made out.
  link.SetHostSpeed(9600);
  const std::string enq = Bytes("05");
  EXPECT_EQ(exchange(enq), "");
  link.SetHostSpeed(4800);
  EXPECT_EQ(exchange(enq), "15");

  // 14h for another port changes nothing on the line; for its own port (0) the answer goes out
  // at 4800, then the register runs at 115200.
  EXPECT_EQ(exchange(FakeRegisterLink::BuildFrame(Bytes("14 1E 00 00 00 01 06 64"))),
            "06 02 02 14 00 16");
  EXPECT_EQ(link.BaudRate(), 4800);
  EXPECT_EQ(exchange(Bytes("06")), "");
  EXPECT_EQ(exchange(FakeRegisterLink::BuildFrame(Bytes("14 1E 00 00 00 00 06 64"))),
            "06 02 02 14 00 16");
  EXPECT_EQ(link.BaudRate(), 115200);
  // The host moves at once: its acknowledgement, sent at 4800, still counts.
  link.SetHostSpeed(115200);
  EXPECT_EQ(exchange(Bytes("06 05")), "15");
  // From now on 4800 is noise both ways.
  link.SetHostSpeed(4800);
  EXPECT_EQ(exchange(enq), "");
  link.SetHostSpeed(115200);
  link.HostWrite(enq, t);
  link.SetHostSpeed(4800);
  EXPECT_EQ(ToHex(link.TakeDue(t + later)), "");
  EXPECT_EQ(Service(reg).ExchangeParams.at(0).first, 6);

  // Following the host, it takes whatever speed the host sets.
  link.SetFollowSpeed(true);
  EXPECT_EQ(exchange(enq), "15");
  EXPECT_EQ(link.BaudRate(), 4800);
}

TEST(FakeRegisterDouble, ControlLinesAreCheckedAndAnswered) {
  FakeRegister reg;
  FakeRegisterLink link(reg);
  EXPECT_EQ(RunControl(link, "ping"), std::vector<std::string>{"ok"});
  EXPECT_EQ(RunControl(link, "nak x").back().substr(0, 5), "error");
  EXPECT_EQ(RunControl(link, "frobnicate").back().substr(0, 5), "error");
  EXPECT_EQ(RunControl(link, "garbage 0G").back().substr(0, 5), "error");
  EXPECT_EQ(RunControl(link, "host-speed"), (std::vector<std::string>{"0", "ok"}));
  EXPECT_EQ(RunControl(link, "baud 9600").back(), "ok");
  EXPECT_EQ(RunControl(link, "own-port 2").back(), "ok");
  EXPECT_EQ(RunControl(link, "own-port 256").back().substr(0, 5), "error");
  EXPECT_EQ(RunControl(link, "speed"), (std::vector<std::string>{"9600", "ok"}));
  EXPECT_FALSE(link.FollowsSpeed());
  EXPECT_EQ(link.OwnPort(), 2);
  EXPECT_EQ(RunControl(link, "baud auto").back(), "ok");
  EXPECT_TRUE(link.FollowsSpeed());
}

#ifndef _WIN32
TEST(FakeRegisterDouble, SpeaksTheLineOverTcpAndTakesControlLines) {
  FakeRegister reg;
  FakeRegisterLink link(reg);
  TcpLineTransport line(link);
  ControlServer control(link);
  const int linePort = line.Start(0);
  const int controlPort = control.Start(0);

  ControlClient client;
  client.Connect("127.0.0.1", controlPort);
  client.Command("hold-stale 1");

  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(linePort));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::send(s, "\x05", 1, 0), 1);
  std::string got;
  while (got.size() < 7) {
    pollfd p{s, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 5000), 0) << "no answer over TCP";
    char buffer[64];
    const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0);
    got.append(buffer, static_cast<size_t>(n));
  }
  ::close(s);
  EXPECT_EQ(ToHex(got), "06 02 03 80 00 1E 9D");
  EXPECT_EQ(client.Command("transcript"), (std::vector<std::string>{"H 05", "R 06", "R 02 03 80 00 1E 9D"}));
}
#endif

#ifndef _WIN32
// A host that wrote its last byte and went away (the test process before this one) must not
// leave that byte in the transcript of whoever resets the register next: a reset takes in
// what already waits on the line before it clears.
TEST(FakeRegisterDouble, AResetTakesInWhatTheHostAlreadyWrote) {
  FakeRegister reg;
  FakeRegisterLink link(reg);
  PtyTransport pty(link);
  pty.Start(true);
  const int host = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(host, 0);
  for (int round = 0; round < 200; ++round) {
    ASSERT_EQ(::write(host, "\x06", 1), 1);
    RunControl(link, "reset");
    ASSERT_EQ(RunControl(link, "transcript"), std::vector<std::string>{"ok"}) << "round " << round;
  }
  ::close(host);
}
#endif
