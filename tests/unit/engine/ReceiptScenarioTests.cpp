// The scenarios of ReceiptScenarios.h through the whole driver: engine, connection driver and
// frame protocol, against the fake register
//   - in this process, on a virtual clock (both builds);
//   - on a pty reached as a serial port: natively the fake runs in this process on a pty of
//     its own, seen as COM17 through $TAMOK_DOSDEVICES; under Wine tests/scripts/receipt_pty.sh
//     starts the native fakereg on a pty linked as the prefix's COMn and passes
//       TAMOK_RECEIPT_COM      the COM number
//       TAMOK_RECEIPT_CONTROL  the fake's control port on the loopback
//     one scenario per fakereg, so each starts from a new register. Without them the Windows
//     build skips the pty scenarios.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "fakes/FakeControl.h"
#include "fakes/FakePorts.h"
#include "fakes/FakeRegisterLink.h"
#include "link/DriverError.h"
#include "link/PrinterDriver.h"
#include "link/PrinterProtocol.h"
#include "unit/engine/ReceiptScenarios.h"

#ifndef _WIN32
#include <unistd.h>

#include "fakes/FakeTransports.h"
#endif

using namespace receipttest;

namespace {

std::vector<std::string> HexLines(const std::vector<std::string>& requests) {
  std::vector<std::string> lines;
  for (const std::string& r : requests) lines.push_back(fakereg::ToHex(r));
  return lines;
}

// The frame protocol over an in-process port: what a serial driver does, without a device.
class InProcessDriver : public TPrinterDriver {
 public:
  explicit InProcessDriver(fakereg::FakeRegisterLink& link) : port_(link), protocol_(port_) {}

  void OpenPort() override {
    port_.ByteTimeout = ByteTimeout;
    if (!port_.IsOpen()) port_.Open();
  }
  void ClosePort() override { port_.Close(); }
  void SendCommand(int32_t timeoutMs, const std::string& frame) override {
    try {
      protocol_.Send(timeoutMs, frame);
    } catch (...) {
      Answer = protocol_.Answer;
      throw;
    }
    Answer = protocol_.Answer;
  }

 private:
  fakereg::InProcessPort port_;
  TPrinterProtocol protocol_;
};

class InProcessSide : public RegisterSide {
 public:
  InProcessSide() : link_(reg_) { link_.SetBaudRate(115200); }
  void Install(TFiscalPrinter& engine) override {
    engine.SetDriverFactory([this](TFiscalPrinter&, int32_t) {
      return std::make_unique<InProcessDriver>(link_);
    });
  }
  std::vector<std::string> TakeRequests() override {
    const std::vector<std::string> lines = HexLines(reg_.Requests());
    reg_.ClearRequests();
    return lines;
  }
  bool Inspect(const std::function<void(fakereg::FakeRegister&)>& check) override {
    check(reg_);
    return true;
  }

 private:
  fakereg::FakeRegister reg_;
  fakereg::FakeRegisterLink link_;
};

// The engine on a COM port with its ordinary serial driver.
void UseComPort(TFiscalPrinter& engine, int32_t com) {
  engine.ComNumber = com;
  engine.BaudRate = 6;  // 115200 bit/s
  engine.Timeout = 100;
}

class RemoteSide : public RegisterSide {
 public:
  RemoteSide(int com, int control) : com_(com) { client_.Connect("127.0.0.1", control); }
  void Install(TFiscalPrinter& engine) override { UseComPort(engine, com_); }
  std::vector<std::string> TakeRequests() override {
    std::vector<std::string> lines = client_.Command("requests");
    client_.Command("reset");
    return lines;
  }
  bool Inspect(const std::function<void(fakereg::FakeRegister&)>&) override { return false; }

 private:
  int com_;
  fakereg::ControlClient client_;
};

#ifndef _WIN32
// The fake register on a pty in this process, linked as COM17 of a private dosdevices folder.
class LocalPtySide : public RegisterSide {
 public:
  static constexpr int kCom = 17;

  LocalPtySide() : link_(reg_), pty_(link_) {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("tamok-receipts-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir_);
    pty_.Start(true);
    pty_.MakeLink((dir_ / ("com" + std::to_string(kCom))).string());
    ::setenv("TAMOK_DOSDEVICES", dir_.c_str(), 1);
  }
  ~LocalPtySide() override {
    pty_.Stop();
    ::unsetenv("TAMOK_DOSDEVICES");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Install(TFiscalPrinter& engine) override { UseComPort(engine, kCom); }
  std::vector<std::string> TakeRequests() override {
    const std::vector<std::string> lines = HexLines(reg_.Requests());
    reg_.ClearRequests();
    return lines;
  }
  bool Inspect(const std::function<void(fakereg::FakeRegister&)>& check) override {
    // The transport's thread runs the register under the link's lock.
    std::lock_guard lock(link_.Mutex());
    check(reg_);
    return true;
  }

 private:
  fakereg::FakeRegister reg_;
  fakereg::FakeRegisterLink link_;
  fakereg::PtyTransport pty_;
  std::filesystem::path dir_;
};
#endif

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

class ReceiptInProcess : public testing::TestWithParam<Scenario> {};

TEST_P(ReceiptInProcess, RunsThroughTheDriver) {
  InProcessSide side;
  TFiscalPrinter engine;
  RunScenario(GetParam(), engine, side);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ReceiptInProcess, testing::ValuesIn(Scenarios()), ScenarioName);

// Waits against the fake register itself, on a clock that moves only when the engine sleeps.
class StepClock : public TEngineClock {
 public:
  int64_t NowMs() override { return now; }
  void Sleep(int32_t ms) override {
    ++sleeps;
    now += ms;
  }
  int64_t now = 0;
  int sleeps = 0;
};

TEST(ReceiptWaits, AWaitEndsWhenTheRegisterStopsMakingProgress) {
  InProcessSide side;
  TFiscalPrinter engine;
  StepClock clock;
  engine.SetClock(&clock);
  side.Install(engine);
  engine.WaitForPrintingTimeout = 60000;
  // A receipt that stays open: the same state at every poll, for the bound.
  side.Inspect([](fakereg::FakeRegister& reg) { reg.State.Mode = 8; });
  EXPECT_EQ(engine.WaitForCheckClose(), E_UNKNOWN);
  EXPECT_EQ(clock.now, 60000);
  EXPECT_EQ(clock.sleeps, 60);
  // One that keeps printing is waited for, up to the last deadline of an hour.
  clock = StepClock();
  side.Inspect([](fakereg::FakeRegister& reg) {
    reg.State.Mode = 4;
    reg.State.Submode = 5;
  });
  EXPECT_EQ(engine.WaitForPrinting(), E_UNKNOWN);
  EXPECT_EQ(clock.now, 3600000);
  EXPECT_EQ(clock.sleeps, 3600);

  // Back from paper-out: the register is told to continue and the wait ends at once.
  side.Inspect([](fakereg::FakeRegister& reg) { reg.State.Submode = 3; });
  side.TakeRequests();
  clock.sleeps = 0;
  EXPECT_EQ(engine.WaitForPrinting(), 0);
  EXPECT_EQ(clock.sleeps, 0);
  // The device type is still unknown, so the full status is what it polls.
  EXPECT_EQ(side.TakeRequests(),
            (std::vector<std::string>{"11 1E 00 00 00", "B0 1E 00 00 00", "11 1E 00 00 00"}));
}

TEST(ReceiptWaits, ResetECRCancelsTheOpenReceipt) {
  InProcessSide side;
  TFiscalPrinter engine;
  StepClock clock;
  engine.SetClock(&clock);
  side.Install(engine);
  engine.Quantity = 1;
  engine.Price = MoneyScale;
  ASSERT_EQ(engine.Sale(), 0);
  side.TakeRequests();
  EXPECT_EQ(engine.ResetECR(), 0);
  EXPECT_EQ(side.TakeRequests(),
            (std::vector<std::string>{"10 1E 00 00 00", "88 1E 00 00 00", "10 1E 00 00 00"}));
  EXPECT_EQ(engine.ECRMode, 2);
}

class ReceiptOverPty : public testing::TestWithParam<Scenario> {};

TEST_P(ReceiptOverPty, RunsThroughASerialPort) {
  std::unique_ptr<RegisterSide> side;
  const char* com = Env("TAMOK_RECEIPT_COM");
  const char* control = Env("TAMOK_RECEIPT_CONTROL");
  if (com && control) {
    side = std::make_unique<RemoteSide>(std::atoi(com), std::atoi(control));
  } else {
#ifndef _WIN32
    side = std::make_unique<LocalPtySide>();
#else
    GTEST_SKIP() << "no fake register on a COM port (run by tests/scripts/receipt_pty.sh)";
#endif
  }
  TFiscalPrinter engine;
  RunScenario(GetParam(), engine, *side);
  engine.Disconnect();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ReceiptOverPty, testing::ValuesIn(Scenarios()), ScenarioName);

}  // namespace
