#include <gtest/gtest.h>

#include "fakes/FakeCashServer.h"
#include "cashlink/CashPort.h"

namespace {

TEST(CashPort, UdpLineIsOneDatagram) {
  FakeUdpCashServer server;
  TCashPort port;
  port.SetHost("127.0.0.1");
  port.SetPort(std::to_string(server.Port()));
  port.Send("first\r\n");
  port.Send("second\r\n");
  EXPECT_EQ(server.Next(), std::optional<std::string>("first\r\n"));
  EXPECT_EQ(server.Next(), std::optional<std::string>("second\r\n"));
  EXPECT_FALSE(port.Connected());
}

TEST(CashPort, OnlyATcpLinkRunsASenderThread) {
  // A driver object whose link is off or sends datagrams leaves no thread behind to be
  // caught starting or running when its program closes.
  FakeUdpCashServer server;
  TCashPort port;
  EXPECT_FALSE(port.SenderRunning());
  port.SetHost("127.0.0.1");
  port.SetPort(std::to_string(server.Port()));
  port.Open();
  port.Send("line\r\n");
  EXPECT_EQ(server.Next(), std::optional<std::string>("line\r\n"));
  EXPECT_FALSE(port.SenderRunning());
  port.SetUseTCP(true);
  port.Send("queued\r\n");
  EXPECT_TRUE(port.SenderRunning());
}

TEST(CashPort, BadAddressesLoseLinesQuietly) {
  TCashPort port;
  port.SetHost("127.0.0.1");
  port.SetPort("no-such-service-here");
  EXPECT_NO_THROW(port.Send("x\r\n"));
  EXPECT_THROW(port.Open(), std::runtime_error);
  port.SetUseTCP(true);
  EXPECT_NO_THROW(port.Send("x\r\n"));
  EXPECT_EQ(port.PendingCount(), 0u);
  // A name instead of a dotted address: TCP keeps the line for later.
  port.SetPort("4000");
  port.SetHost("localhost");
  port.Send("kept\r\n");
  EXPECT_EQ(port.PendingCount(), 1u);
  EXPECT_TRUE(TCashPort::IsDottedAddress("10.0.0.255"));
  EXPECT_FALSE(TCashPort::IsDottedAddress("10.0.0.256"));
  EXPECT_FALSE(TCashPort::IsDottedAddress("10.0.0"));
}

TEST(CashPort, TcpQueueWaitsForTheSystemAndKeepsItsOrder) {
  const uint16_t free = FreeLoopbackPort();
  TCashPort port;
  port.SetUseTCP(true);
  port.SetHost("127.0.0.1");
  port.SetPort(std::to_string(free));
  port.Send("1\r\n");
  port.Send("2\r\n");
  port.Send("3\r\n");
  FakeTcpCashServer server(free);
  port.Send("4\r\n");
  EXPECT_EQ(server.Read(12), "1\r\n2\r\n3\r\n4\r\n");

  // A peer close: the next line reconnects.
  server.DropConnection();
  port.Send("5\r\n");
  port.Send("6\r\n");
  EXPECT_EQ(server.Read(6), "5\r\n6\r\n");

  // A new port closes the connection; the queue goes to the new address.
  FakeTcpCashServer other;
  port.SetPort(std::to_string(other.Port()));
  port.SetPort(std::to_string(other.Port()));  // the same again changes nothing
  port.Send("7\r\n");
  EXPECT_EQ(other.Read(3), "7\r\n");
}

}  // namespace
