// The local driver end to end: TLocalDriver on a real serial port (TComPort) to the fake
// register on a pty. Natively the fake runs in this process on a pty of its own, reached as
// COMn through $TAMOK_DOSDEVICES. Under Wine, tests/scripts/serial_pty.sh starts the native
// fakereg on a pty linked as the prefix's dosdevices/comN and passes
//   TAMOK_FAKEREG_COM      the COM number
//   TAMOK_FAKEREG_CONTROL  the fake's control port on the loopback
//   TAMOK_FAKEREG_HELD_COM a COM port another process holds open (optional)
// Without them the Windows build has no register to talk to and skips these tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "engine/FiscalPrinter.h"
#include "fakes/FakeControl.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterLink.h"
#include "fakes/FakeTransports.h"
#include "link/ComPort.h"
#include "link/DriverError.h"
#include "link/LocalDriver.h"
#include "unit/link/LinkScenarios.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace fakereg;

namespace {

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

std::string Bytes(const std::string& hex) {
  std::string b;
  ParseHex(hex, b);
  return b;
}

class RegisterEndpoint {
 public:
  virtual ~RegisterEndpoint() = default;
  // The reply lines without the final "ok"; failures throw.
  virtual std::vector<std::string> Control(const std::string& line) = 0;
  virtual int32_t ComNumber() const = 0;
  virtual bool Remote() const = 0;
};

class RemoteEndpoint : public RegisterEndpoint {
 public:
  RemoteEndpoint(int com, int controlPort) : com_(com) { client_.Connect("127.0.0.1", controlPort); }
  std::vector<std::string> Control(const std::string& line) override { return client_.Command(line); }
  int32_t ComNumber() const override { return com_; }
  bool Remote() const override { return true; }

 private:
  int com_;
  ControlClient client_;
};

#ifndef _WIN32
// The fake register on a pty in this process, linked as COM5 of a private dosdevices folder.
class LocalEndpoint : public RegisterEndpoint {
 public:
  LocalEndpoint() : link_(reg_), pty_(link_) {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("tamok-serial-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir_);
    pty_.Start(true);
    pty_.MakeLink((dir_ / "com5").string());
    ::setenv("TAMOK_DOSDEVICES", dir_.c_str(), 1);
  }
  ~LocalEndpoint() override {
    pty_.Stop();
    ::unsetenv("TAMOK_DOSDEVICES");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::vector<std::string> Control(const std::string& line) override {
    std::vector<std::string> reply = RunControl(link_, line);
    if (reply.back() != "ok") throw std::runtime_error(reply.back());
    reply.pop_back();
    return reply;
  }
  int32_t ComNumber() const override { return 5; }
  bool Remote() const override { return false; }
  std::string DevicePath(int com) const { return (dir_ / ("com" + std::to_string(com))).string(); }

 private:
  FakeRegister reg_;
  FakeRegisterLink link_;
  PtyTransport pty_;
  std::filesystem::path dir_;
};
#endif

std::unique_ptr<RegisterEndpoint> MakeEndpoint() {
  const char* com = Env("TAMOK_FAKEREG_COM");
  const char* control = Env("TAMOK_FAKEREG_CONTROL");
  if (com && control) return std::make_unique<RemoteEndpoint>(std::atoi(com), std::atoi(control));
#ifndef _WIN32
  return std::make_unique<LocalEndpoint>();
#else
  return nullptr;
#endif
}

class SerialLink : public testing::Test {
 protected:
  void SetUp() override {
    endpoint_ = MakeEndpoint();
    if (!endpoint_) GTEST_SKIP() << "no fake register on a COM port (run by tests/scripts/serial_pty.sh)";
    endpoint_->Control("reset");
    // The register takes the host's speed unless a test gives it one of its own.
    endpoint_->Control("baud auto");
    endpoint_->Control("own-port 0");
    driver_.ComNumber = endpoint_->ComNumber();
    driver_.BaudRate = 115200;
    // Generous, so that a busy machine never looks like a silent register.
    driver_.ByteTimeout = 250;
  }

  int32_t Send(const std::string& frameHex, int32_t timeout = 10000) {
    try {
      driver_.OpenPort();
      driver_.SendCommand(timeout, Bytes(frameHex));
      return 0;
    } catch (const EDriverError& e) {
      return e.Code;
    }
  }

  // The fake may still be taking in the host's last bytes: wait (within reason) until the
  // transcript shows what is expected, then hand it over.
  std::vector<std::string> TranscriptWhenIt(const std::vector<std::string>& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<std::string> t;
    for (;;) {
      t = endpoint_->Control("transcript");
      if (t == expected || std::chrono::steady_clock::now() > deadline) return t;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::unique_ptr<RegisterEndpoint> endpoint_;
  TLocalDriver driver_;
};

class SerialLinkScenario : public SerialLink, public testing::WithParamInterface<linktest::LinkScenario> {};

}  // namespace

TEST_P(SerialLinkScenario, GivesTheResultAndTheTranscript) {
  const linktest::LinkScenario& s = GetParam();
  for (const std::string& c : s.setup) endpoint_->Control(c);
  // A short answer time-out keeps the lost-answer cases quick; the register answers at once.
  EXPECT_EQ(Send(linktest::kStatusFrameHex, 1000), s.code);
  EXPECT_EQ(TranscriptWhenIt(s.transcript), s.transcript);
  EXPECT_EQ(driver_.GetNakCount(), s.nakDelta);
  if (s.code == 0) {
    EXPECT_EQ(ToHex(driver_.Answer), linktest::kAnswerHex);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, SerialLinkScenario, testing::ValuesIn(linktest::LinkScenarios()),
                         [](const testing::TestParamInfo<linktest::LinkScenario>& i) { return i.param.name; });

TEST_F(SerialLink, AnOpenPortServesCommandsAndKeepsItsLine) {
  ASSERT_EQ(Send(linktest::kStatusFrameHex), 0);
  const intptr_t handle = driver_.Port->Handle();
  ASSERT_TRUE(driver_.Port->IsOpen());
  driver_.BaudRate = 9600;  // takes effect only after ClosePort
  ASSERT_EQ(Send("02 01 FC FD"), 0);
  EXPECT_EQ(driver_.Port->Handle(), handle);
  EXPECT_EQ(endpoint_->Control("host-speed"), std::vector<std::string>{"115200"});
  EXPECT_EQ(ToHex(driver_.Answer), "02 0C FC 00 00 00 01 06 00 00 46 41 4B 45 FE");

  driver_.ClosePort();
  EXPECT_FALSE(driver_.Port->IsOpen());
  ASSERT_EQ(Send("02 01 FC FD"), 0);
  EXPECT_EQ(endpoint_->Control("host-speed"), std::vector<std::string>{"9600"});
}

// The register runs at 4800 bit/s and answers only a port set to that speed. The engine's
// BaudRate is also the speed field of the exchange-parameter commands: the computer's port
// moves only once the register has taken a new speed for the port it is on.
TEST_F(SerialLink, TheEngineMovesTheLineOnlyAfterTheRegisterTookANewSpeed) {
  endpoint_->Control("baud 4800");
  auto speeds = [&] {
    return endpoint_->Control("speed").at(0) + " " + endpoint_->Control("host-speed").at(0);
  };
  TFiscalPrinter engine;
  engine.ComNumber = endpoint_->ComNumber();
  engine.BaudRate = 1;
  engine.Timeout = 250;
  ASSERT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;

  engine.PortNumber = 0;
  engine.BaudRate = 6;
  ASSERT_EQ(engine.SetExchangeParam(), 0) << engine.ResultCodeDescription;
  ASSERT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(speeds(), "115200 115200");

  // Another port's parameters read into BaudRate; the line stays while the port is open.
  // Opened again, the port takes BaudRate: the caller puts the computer's speed back.
  engine.PortNumber = 2;
  ASSERT_EQ(engine.GetExchangeParam(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(engine.BaudRate, 1);
  ASSERT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(speeds(), "115200 115200");
  engine.BaudRate = 6;
  ASSERT_EQ(engine.Disconnect(), 0);
  ASSERT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(speeds(), "115200 115200");
}

TEST_F(SerialLink, ASilentRegisterAndOneAtAnotherSpeedAreNotHeard) {
  endpoint_->Control("baud 9600");
  driver_.BaudRate = 4800;
  EXPECT_EQ(Send(linktest::kStatusFrameHex, 1000), -1);
  EXPECT_TRUE(endpoint_->Control("requests").empty());
  driver_.ClosePort();
  driver_.BaudRate = 9600;
  EXPECT_EQ(Send(linktest::kStatusFrameHex, 1000), 0);
  endpoint_->Control("silence");
  EXPECT_EQ(Send(linktest::kStatusFrameHex, 1000), -1);
  EXPECT_EQ(endpoint_->Control("requests").size(), 1u);
}

TEST_F(SerialLink, TheCountersReachTheProtocol) {
  driver_.SetMaxSendAttempts(1);
  EXPECT_EQ(driver_.GetMaxSendAttempts(), 1);
  endpoint_->Control("nak 1");
  EXPECT_EQ(Send(linktest::kStatusFrameHex), -1);
  EXPECT_EQ(driver_.GetNakCount(), 1);
  const std::vector<std::string> expected = {linktest::kHostEnq, linktest::kRegEnqNak, linktest::kFrame,
                                             linktest::kRegNak};
  EXPECT_EQ(TranscriptWhenIt(expected), expected);
  driver_.SetNakCount(0);
  EXPECT_EQ(driver_.GetNakCount(), 0);
}

TEST_F(SerialLink, ALongAnswerAtLowSpeedIsRead) {
  // 211 bytes at 2400 bit/s take almost 0.9 s: one byte time-out for the whole block would
  // never do.
  driver_.BaudRate = 2400;
  endpoint_->Control("describe 200");
  ASSERT_EQ(Send("02 01 FC FD"), 0);
  EXPECT_EQ(driver_.Answer.size(), 211u);
}

TEST_F(SerialLink, ALaterCommandDrainsAnAnswerCutShort) {
  endpoint_->Control("short 1");
  EXPECT_EQ(Send(linktest::kStatusFrameHex), -1);
  EXPECT_EQ(Send(linktest::kStatusFrameHex), 0);
  EXPECT_EQ(ToHex(driver_.Answer), linktest::kAnswerHex);
  EXPECT_EQ(endpoint_->Control("requests").size(), 2u);
}

TEST_F(SerialLink, AClosedPortFailsWithNoLink) {
  driver_.ClosePort();
  try {
    driver_.SendCommand(1000, Bytes(linktest::kStatusFrameHex));
    FAIL() << "sent on a closed port";
  } catch (const EDriverError& e) {
    EXPECT_EQ(e.Code, -1);
  }
}

TEST_F(SerialLink, AMissingPortIsNotAvailable) {
  driver_.ComNumber = 199;
  EXPECT_EQ(Send(linktest::kStatusFrameHex), -2);
  EXPECT_FALSE(driver_.Port->IsOpen());
}

// The purge that begins every exchange clears what came in, never what this computer wrote
// just before it: the acknowledgement of the last answer may still be on its way to a register
// that has not taken it in yet, and without it the register keeps that answer.
TEST_F(SerialLink, APurgeKeepsWhatTheHostHadWrittenBeforeIt) {
  endpoint_->Control("deaf 300");
  TComPort port;
  port.ComNumber = endpoint_->ComNumber();
  port.BaudRate = 115200;
  port.ByteTimeout = 100;
  port.Open();
  port.Write("\x06");
  port.Purge();
  EXPECT_EQ(TranscriptWhenIt({"H 06"}), std::vector<std::string>{"H 06"});
  port.Close();
}

TEST_F(SerialLink, OpeningTwiceKeepsOneHandleAndClosingTwiceIsHarmless) {
  TComPort port;
  port.ComNumber = endpoint_->ComNumber();
  port.BaudRate = 115200;
  port.ByteTimeout = 100;
  port.Write("");  // no system call, so no failure on a closed port
  port.Open();
  const intptr_t handle = port.Handle();
  port.Open();
  EXPECT_EQ(port.Handle(), handle);
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  port.Close();
}

#ifndef _WIN32
TEST_F(SerialLink, APortAnotherProcessHoldsIsBusy) {
  if (endpoint_->Remote()) GTEST_SKIP() << "native only";
  const std::string path = static_cast<LocalEndpoint&>(*endpoint_).DevicePath(endpoint_->ComNumber());
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another driver holding the port: the same exclusive open, then wait to be released.
    ::close(release[1]);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
    [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
    char c;
    n = ::read(release[0], &c, 1);
    ::_exit(0);
  }
  ::close(release[0]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  EXPECT_EQ(Send(linktest::kStatusFrameHex), -3);
  ::close(release[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Once the other process has gone, the port is free again.
  EXPECT_EQ(Send(linktest::kStatusFrameHex), 0);
  for (int fd : {ready[0], ready[1]}) ::close(fd);
}
#endif

TEST_F(SerialLink, APortHeldUnderWine) {
  const char* held = Env("TAMOK_FAKEREG_HELD_COM");
  if (!held) GTEST_SKIP() << "TAMOK_FAKEREG_HELD_COM names no held port";
  driver_.ComNumber = std::atoi(held);
  const int32_t code = Send(linktest::kStatusFrameHex);
  // Windows refuses a second open of a COM port (-3). Wine lets a second process open it, so
  // there the command simply goes through.
  std::cout << "a port held by another process gives " << code << "\n";
  EXPECT_TRUE(code == -3 || code == 0) << code;
}
