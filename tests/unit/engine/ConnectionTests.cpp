// The engine's front end of the link: switching logical devices, reconnecting to a changed
// server, port settings that change while a port is open, the port lock with its time-out,
// and the command time-out table.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "fakes/ScriptedDriver.h"
#include "fakes/TempFolder.h"
#include "link/DriverError.h"
#include "link/PrinterCommand.h"
#include "link/PrinterDriver.h"
#include "platform/Platform.h"
#include "unit/engine/EngineFixture.h"

namespace tamok_test {
namespace {

// What the drivers the engine made saw, shared by all of them.
struct ServerLog {
  std::vector<std::string> createdFor;  // ComputerName at creation, one per driver
  std::vector<std::string> calls;       // "Connect 1" (driver number), "Disconnect 1", ...
  std::deque<int32_t> lockResults;      // the next LockPort results (0 or a code to raise)
  int lockCalls = 0;
  int32_t lockedCom = 0, lockedBps = 0, lockedTimeout = 0;
};

class ServerDriver : public TPrinterDriver {
 public:
  ServerDriver(std::shared_ptr<ServerLog> log, int id) : log_(std::move(log)), id_(id) {}
  void Connect() override { Note("Connect"); }
  void Disconnect() override { Note("Disconnect"); }
  void OpenPort() override { Note("OpenPort"); }
  void ClosePort() override { Note("ClosePort"); }
  void LockPort() override {
    ++log_->lockCalls;
    log_->lockedCom = ComNumber;
    log_->lockedBps = BaudRate;
    log_->lockedTimeout = ByteTimeout;
    int32_t r = 0;
    if (!log_->lockResults.empty()) {
      r = log_->lockResults.front();
      log_->lockResults.pop_front();
    }
    if (r != 0) throw EDriverError(r, "Порт занят другим клиентом");
    PortLocked = true;
  }
  std::string GetPortNames() override { throw EDriverError(-16, "Нет сервера"); }

 private:
  void Note(const char* what) {
    log_->calls.push_back(std::string(what) + " " + std::to_string(id_));
  }
  std::shared_ptr<ServerLog> log_;
  int id_;
};

// A clock that moves only when the engine sleeps.
class StepClock : public TEngineClock {
 public:
  int64_t NowMs() override { return now; }
  void Sleep(int32_t ms) override {
    sleeps.push_back(ms);
    now += ms;
  }
  int64_t now = 5'000'000'000;
  std::vector<int32_t> sleeps;
};

class ConnectionTest : public EngineTest {
 protected:
  ConnectionTest() {
    platform::SetCurrentUserSettingsForTesting(store.get());
    engine->SetClock(&clock);
  }
  ~ConnectionTest() override { platform::SetCurrentUserSettingsForTesting(nullptr); }

  void UseServerDrivers() {
    engine->SetDriverFactory([this](TFiscalPrinter& e, int32_t) {
      server->createdFor.push_back(e.ComputerName);
      return std::make_unique<ServerDriver>(server, static_cast<int>(server->createdFor.size()));
    });
  }
  // Two devices: 1 on COM1 over the serial port, 2 on COM7 over the register server.
  void TwoDevices() {
    ASSERT_EQ(engine->LoadParams(), 0);
    engine->SetLDName("второе");
    engine->SetLDComNumber(7);
    engine->SetLDBaudrate(6);
    engine->SetLDTimeout(300);
    engine->SetLDConnectionType(1);
    engine->SetLDComputerName("SERVER2");
    engine->SetLDIPAddress("10.0.0.2");
    engine->SetLDTCPPort(2000);
    engine->SetLDUseIPAddress(true);
    engine->SetLDEscapeIP("10.0.0.3");
    engine->SetLDEscapePort(1001);
    engine->SetLDEscapeTimeout(1200);
    ASSERT_EQ(engine->AddLD(), 0);
    ASSERT_EQ(engine->GetLDNumber(), 2);
  }

  std::unique_ptr<platform::SettingsStore> store = platform::CreateMemorySettingsStore();
  std::shared_ptr<ServerLog> server = std::make_shared<ServerLog>();
  StepClock clock;
};

TEST_F(ConnectionTest, SwitchingDevicesDisconnectsAndTakesTheirSettings) {
  TwoDevices();
  link->AnswerOk(0x10, ShortStatusPayload());
  ASSERT_EQ(engine->GetShortECRStatus(), 0);
  ASSERT_EQ(link->created.size(), 1u);

  // An unknown number changes nothing.
  engine->SetLDNumber(9);
  EXPECT_EQ(engine->SetActiveLD(), E_INVALIDPARAM);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверное значение свойства LDNumber.");
  EXPECT_EQ(link->destroyed, 0);
  EXPECT_EQ(engine->GetLogicDevices().ActiveLDNumber, 1);

  // The active device again keeps the driver.
  engine->SetLDNumber(1);
  EXPECT_EQ(engine->SetActiveLD(), 0);
  EXPECT_EQ(link->destroyed, 0);

  engine->SetLDNumber(2);
  EXPECT_EQ(engine->SetActiveLD(), 0);
  EXPECT_EQ(link->destroyed, 1);
  EXPECT_FALSE(engine->GetServerConnected());
  EXPECT_EQ(engine->GetLogicDevices().ActiveLDNumber, 2);
  EXPECT_EQ(engine->ComNumber, 7);
  EXPECT_EQ(engine->BaudRate, 6);
  EXPECT_EQ(engine->Timeout, 300);
  EXPECT_EQ(engine->ConnectionType, 1);
  EXPECT_EQ(engine->ComputerName, "SERVER2");
  EXPECT_EQ(engine->IPAddress, "10.0.0.2");
  EXPECT_EQ(engine->TCPPort, 2000);
  EXPECT_TRUE(engine->UseIPAddress);
  EXPECT_EQ(engine->EscapeIP, "10.0.0.3");
  EXPECT_EQ(engine->EscapePort, 1001);
  EXPECT_EQ(engine->EscapeTimeout, 1200);

  link->AnswerOk(0x10, ShortStatusPayload());
  ASSERT_EQ(engine->GetShortECRStatus(), 0);
  EXPECT_EQ(link->created, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(link->lastComNumber, 7);
  EXPECT_EQ(link->lastBaudRate, 115200);
  EXPECT_EQ(link->lastByteTimeout, 300);
  EXPECT_TRUE(engine->GetServerConnected());
}

TEST_F(ConnectionTest, NewPortSettingsReachTheOpenPort) {
  TwoDevices();
  engine->SetLDNumber(1);
  ASSERT_EQ(engine->SetActiveLD(), 0);
  link->AnswerOk(0x10, ShortStatusPayload());
  link->AnswerOk(0x10, ShortStatusPayload());
  link->AnswerOk(0x10, ShortStatusPayload());
  ASSERT_EQ(engine->GetShortECRStatus(), 0);
  EXPECT_EQ(link->closePorts, 0);

  // The same port and speed: the port stays open.
  ASSERT_EQ(engine->GetShortECRStatus(), 0);
  EXPECT_EQ(link->closePorts, 0);

  // The active device's settings change and are made active again: the next command goes to
  // the new port, on the same driver.
  engine->SetLDNumber(1);
  ASSERT_EQ(engine->GetParamLD(), 0);
  engine->SetLDComNumber(4);
  ASSERT_EQ(engine->SetParamLD(), 0);
  ASSERT_EQ(engine->SetActiveLD(), 0);
  ASSERT_EQ(engine->GetShortECRStatus(), 0);
  EXPECT_EQ(link->closePorts, 1);
  EXPECT_EQ(link->lastComNumber, 4);
  EXPECT_EQ(link->created.size(), 1u);
}

TEST_F(ConnectionTest, ServerConnectAfterANewNameReachesTheNewServer) {
  UseServerDrivers();
  engine->ComputerName = "OLD";
  EXPECT_EQ(engine->ServerConnect(), 0);
  EXPECT_EQ(engine->ServerConnect(), 0);
  EXPECT_EQ(server->createdFor, (std::vector<std::string>{"OLD"}));

  engine->SetComputerName("OLD");  // no change
  EXPECT_EQ(engine->ServerConnect(), 0);
  engine->SetComputerName("OTHER");  // and back, as loading the parameters does
  engine->SetComputerName("OLD");
  EXPECT_EQ(engine->ServerConnect(), 0);
  engine->SetComputerName("NEW");
  EXPECT_EQ(engine->ServerConnect(), 0);
  EXPECT_EQ(server->createdFor, (std::vector<std::string>{"OLD", "NEW"}));
  EXPECT_EQ(server->calls, (std::vector<std::string>{"Connect 1", "Connect 1", "Connect 1",
                                                     "Connect 1", "Disconnect 1", "Connect 2"}));
  // Once is enough.
  EXPECT_EQ(engine->ServerConnect(), 0);
  EXPECT_EQ(server->createdFor.size(), 2u);
}

TEST_F(ConnectionTest, LoadingTheParametersKeepsALiveServerConnection) {
  ASSERT_EQ(engine->LoadParams(), 0);
  UseServerDrivers();
  ASSERT_EQ(engine->LockPort(), 0);
  ASSERT_EQ(engine->ServerConnect(), 0);
  ASSERT_EQ(engine->LoadParams(), 0);
  ASSERT_EQ(engine->ServerConnect(), 0);
  // The same name as before: the driver, its lock with it, stays.
  EXPECT_EQ(server->createdFor.size(), 1u);
  EXPECT_EQ(server->calls, (std::vector<std::string>{"Connect 1", "Connect 1"}));
  EXPECT_TRUE(engine->GetPortLocked());
}

TEST_F(ConnectionTest, LockPortTimeoutPollsWhileAnotherClientHoldsThePort) {
  UseServerDrivers();
  struct Case {
    const char* what;
    int32_t lockTimeout;
    std::deque<int32_t> results;
    int32_t result;
    int attempts;
  } cases[] = {
      {"free at once", 1000, {}, 0, 1},
      {"time-out 0: one more attempt", 0, {-18, -18, -18}, -18, 2},
      {"freed while waiting", 1000, {-18, -18}, 0, 3},
      {"until the time is up, and once after it", 100, std::deque<int32_t>(20, -18), -18, 7},
      {"other failures end at once", 1000, {-16}, -16, 1},
      {"a negative time-out counts as 0", -5, std::deque<int32_t>(5, -18), -18, 2},
  };
  for (const Case& c : cases) {
    server->lockResults = c.results;
    server->lockCalls = 0;
    clock.sleeps.clear();
    engine->LockTimeout = c.lockTimeout;
    EXPECT_EQ(engine->LockPortTimeout(), c.result) << c.what;
    EXPECT_EQ(engine->ResultCode, c.result) << c.what;
    EXPECT_EQ(server->lockCalls, c.attempts) << c.what;
    EXPECT_EQ(clock.sleeps, std::vector<int32_t>(size_t(c.attempts - 1), 20)) << c.what;
  }
  // LockPort prepares the driver as a command does.
  server->lockResults.clear();
  engine->ComNumber = 5;
  engine->BaudRate = 2;
  engine->Timeout = 150;
  EXPECT_EQ(engine->LockPort(), 0);
  EXPECT_EQ(server->lockedCom, 5);
  EXPECT_EQ(server->lockedBps, 9600);
  EXPECT_EQ(server->lockedTimeout, 150);
  EXPECT_TRUE(engine->GetPortLocked());
}

TEST_F(ConnectionTest, PortNamesFailureGivesAnEmptyTextAndTheResult) {
  UseServerDrivers();
  EXPECT_EQ(engine->GetPortNames(), "");
  EXPECT_EQ(engine->ResultCode, -16);
  EXPECT_EQ(engine->ResultCodeDescription, "Нет сервера");
}

TEST_F(ConnectionTest, ServerConnectedMeansADriverExists) {
  EXPECT_FALSE(engine->GetServerConnected());
  link->AnswerOk(0x10, ShortStatusPayload());
  engine->GetShortECRStatus();
  EXPECT_TRUE(engine->GetServerConnected());
  engine->Disconnect();
  EXPECT_FALSE(engine->GetServerConnected());
}

TEST_F(ConnectionTest, LogicalDeviceOperationsGiveTheListsErrors) {
  ASSERT_EQ(engine->LoadParams(), 0);
  engine->SetLDIndex(5);
  EXPECT_EQ(engine->EnumLD(), E_INVALIDPARAM);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверное значение свойства LDIndex.");
  engine->SetLDComNumber(257);
  EXPECT_EQ(engine->AddLD(), E_INVALIDPARAM);
  EXPECT_EQ(engine->ResultCodeDescription, "Неверное значение свойства LDComNumber.");
  EXPECT_EQ(engine->GetCountLD(), 0);
  EXPECT_EQ(engine->ResultCode, 0);
  EXPECT_EQ(engine->GetLDCount(), 1);
  EXPECT_EQ(engine->GetFreeLDNumber(), 2);

  // The 1C values of the record go with the device, and never to the registry.
  engine->SetLDComNumber(1);
  engine->SetLDUserPassword(11);
  engine->SetLDAdminPassword(29);
  engine->SetLDTaxRates({18, 10, 0, 0});
  engine->SetLDPayNames({"КАРТА", "КРЕДИТ"});
  engine->SetLDNonFiscalNumber(17);
  ASSERT_EQ(engine->SetParamLD(), 0);
  engine->SetLDUserPassword(0);
  engine->SetLDPayNames({"", ""});
  ASSERT_EQ(engine->GetParamLD(), 0);
  EXPECT_EQ(engine->GetLDUserPassword(), 11);
  EXPECT_EQ(engine->GetLDAdminPassword(), 29);
  EXPECT_EQ(engine->GetLDTaxRates(), (std::array<float, 4>{18, 10, 0, 0}));
  EXPECT_EQ(engine->GetLDPayNames()[1], "КРЕДИТ");
  EXPECT_EQ(engine->GetLDNonFiscalNumber(), 17);

  // Deleting the active device leaves none active.
  ASSERT_EQ(engine->SaveParams(), 0);
  ASSERT_EQ(engine->DeleteLD(), 0);
  EXPECT_EQ(engine->GetLDCount(), 0);
  EXPECT_EQ(engine->GetActiveLD(), E_INVALIDPARAM);
  EXPECT_FALSE(store->KeyExists(std::string(TLogicDevices::KeyPath) + "\\0"));
}

// The module in a folder of the test's own, so that the time-out file goes there.
struct ModuleInFolder {
  explicit ModuleInFolder(const TempFolder& folder) {
    platform::SetModuleFileNameForTesting(folder / "Tamok.dll");
  }
  ~ModuleInFolder() { platform::SetModuleFileNameForTesting({}); }
};

TEST_F(ConnectionTest, CommandTableThroughTheEngine) {
  TempFolder folder;
  ModuleInFolder module(folder);
  const int count = engine->GetCommandCount();
  ASSERT_GT(count, 0);
  for (int32_t bad : {-1, count}) {
    engine->CommandIndex = bad;
    engine->CommandTimeout = 1234;
    EXPECT_EQ(engine->GetCommandParams(), E_INVALIDPARAM);
    EXPECT_EQ(engine->ResultCodeDescription, "Неверное значение свойства CommandIndex.");
    EXPECT_EQ(engine->SetCommandParams(), E_INVALIDPARAM);
  }
  const TPrinterCommand& first = engine->GetCommands().Items(0);
  engine->CommandIndex = 0;
  ASSERT_EQ(engine->GetCommandParams(), 0);
  EXPECT_EQ(engine->CommandCode, first.Code());
  EXPECT_EQ(engine->CommandName, first.Name());
  EXPECT_EQ(engine->CommandTimeout, first.Timeout());
  EXPECT_EQ(engine->CommandDefTimeout, first.DefaultTimeout());

  engine->CommandTimeout = 4321;
  ASSERT_EQ(engine->SetCommandParams(), 0);
  EXPECT_EQ(first.Timeout(), 4321);
  engine->SetTimeoutsUsing(1);
  ASSERT_EQ(engine->SaveCommandParams(), 0);

  TFiscalPrinter other;  // reads the file beside the module when it is made
  EXPECT_EQ(other.GetCommands().Items(0).Timeout(), 4321);
  EXPECT_EQ(other.GetTimeoutsUsing(), 1);

  engine->CommandTimeout = 777;
  ASSERT_EQ(engine->SetAllCommandsParams(), 0);
  EXPECT_EQ(engine->GetCommands().Items(count - 1).Timeout(), 777);
  ASSERT_EQ(engine->SetDefCommandsParams(), 0);
  EXPECT_EQ(first.Timeout(), first.DefaultTimeout());
}

}  // namespace
}  // namespace tamok_test
