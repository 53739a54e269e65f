// The platform's TCP connections over the loopback: line reading, deadlines and ends.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace {

using platform::SocketError;

// Each test gets a fresh loopback pair: the constructor listens on port 0, so the system picks a
// free port, then connects a client to that port and accepts the other end as the server. The
// tests send on one end, read on the other, and turn a thrown SocketError into its kind with
// FailureOf.
class TcpSocketTest : public ::testing::Test {
 protected:
  TcpSocketTest() {
    listener = platform::TcpListen("127.0.0.1", 0);
    client = platform::TcpConnect("127.0.0.1", listener->Port(), 5000);
    server = listener->Accept(5000);
  }
  SocketError::Kind FailureOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const SocketError& e) {
      return e.ErrorKind;
    }
    // The recorded failure matters more than the value returned below: a test that expects Failed
    // would otherwise pass with no error thrown.
    ADD_FAILURE() << "no error";
    return SocketError::Kind::Failed;
  }

  std::unique_ptr<platform::TcpListener> listener;
  std::unique_ptr<platform::TcpConnection> client;
  std::unique_ptr<platform::TcpConnection> server;
};

TEST_F(TcpSocketTest, LinesComeWholeWhateverTheChunks) {
  ASSERT_NE(server, nullptr);
  client->SendAll("one\r\ntwo\nthr", 5000);
  EXPECT_EQ(server->ReceiveLine(5000), "one");
  EXPECT_EQ(server->ReceiveLine(5000), "two");
  // A line that has not ended by the deadline stays, and is completed later.
  EXPECT_EQ(FailureOf([&] { server->ReceiveLine(30); }), SocketError::Kind::Timeout);
  EXPECT_TRUE(server->Connected());
  client->SendAll("ee\r\n\x80\xFF", 5000);
  EXPECT_EQ(server->ReceiveLine(5000), "three");
  // What was read beyond the line comes first.
  EXPECT_EQ(server->ReceiveSome(10, 5000), "\x80\xFF");
  server->SendAll("back\n", 5000);
  EXPECT_EQ(client->ReceiveLine(5000), "back");
}

TEST_F(TcpSocketTest, EndsOfAConnection) {
  ASSERT_NE(server, nullptr);
  client->SendAll(std::string(100, 'x'), 5000);
  // The 100 bytes hold no line end and exceed the limit of 50, so the kind is Failed, not Timeout.
  // The server side ends with it, which the client then sees as Closed.
  EXPECT_EQ(FailureOf([&] { server->ReceiveLine(5000, 50); }), SocketError::Kind::Failed);
  EXPECT_FALSE(server->Connected());

  EXPECT_EQ(FailureOf([&] { client->ReceiveLine(5000); }), SocketError::Kind::Closed);
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(FailureOf([&] { client->SendAll("x", 100); }), SocketError::Kind::Closed);
  client->Close();
}

TEST_F(TcpSocketTest, NobodyListening) {
  EXPECT_EQ(listener->Accept(10), nullptr);
  const uint16_t port = listener->Port();
  listener->Close();
  EXPECT_EQ(FailureOf([&] { platform::TcpConnect("127.0.0.1", port, 5000); }),
            SocketError::Kind::Failed);
}

}  // namespace
