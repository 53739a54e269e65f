// The engine as the front end of the link layer: the logical devices with their current
// record and the active device, the register server's connection, the port lock of a shared
// register, and the per-command time-out table.
#include <algorithm>

#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"
#include "link/PrinterCommand.h"
#include "link/PrinterDriver.h"
#include "link/untLogger.h"

namespace {

// The register server's answer while another client holds the port.
constexpr int32_t kPortLockedByOther = -18;
constexpr int32_t kLockPollMs = 20;

}  // namespace

// ---- Logical devices ----------------------------------------------------------------------

TLogicDevices& TFiscalPrinter::GetLogicDevices() {
  if (!FLogicDevices) {
    FLogicDevices = std::make_unique<TLogicDevices>();
    FLogicDevices->DefaultUserPassword = DefaultOperatorPassword();
    FLogicDevices->DefaultAdminPassword = DefaultAdminPassword();
  }
  return *FLogicDevices;
}

int32_t TFiscalPrinter::GetLDIndex() { return GetLogicDevices().LDIndex; }
void TFiscalPrinter::SetLDIndex(int32_t value) { GetLogicDevices().LDIndex = value; }
int32_t TFiscalPrinter::GetLDNumber() { return GetLogicDevices().LDNumber; }
void TFiscalPrinter::SetLDNumber(int32_t value) { GetLogicDevices().LDNumber = value; }
std::string TFiscalPrinter::GetLDName() { return GetLogicDevices().LDName; }
void TFiscalPrinter::SetLDName(const std::string& value) { GetLogicDevices().LDName = value; }
int32_t TFiscalPrinter::GetLDComNumber() { return GetLogicDevices().LDComNumber; }
void TFiscalPrinter::SetLDComNumber(int32_t value) { GetLogicDevices().LDComNumber = value; }
int32_t TFiscalPrinter::GetLDBaudrate() { return GetLogicDevices().LDBaudrate; }
void TFiscalPrinter::SetLDBaudrate(int32_t value) { GetLogicDevices().LDBaudrate = value; }
int32_t TFiscalPrinter::GetLDTimeout() { return GetLogicDevices().LDTimeout; }
void TFiscalPrinter::SetLDTimeout(int32_t value) { GetLogicDevices().LDTimeout = value; }
int32_t TFiscalPrinter::GetLDConnectionType() { return GetLogicDevices().LDConnectionType; }
void TFiscalPrinter::SetLDConnectionType(int32_t value) {
  GetLogicDevices().LDConnectionType = value;
}
std::string TFiscalPrinter::GetLDComputerName() { return GetLogicDevices().LDComputerName; }
void TFiscalPrinter::SetLDComputerName(const std::string& value) {
  GetLogicDevices().LDComputerName = value;
}
std::string TFiscalPrinter::GetLDIPAddress() { return GetLogicDevices().LDIPAddress; }
void TFiscalPrinter::SetLDIPAddress(const std::string& value) {
  GetLogicDevices().LDIPAddress = value;
}
int32_t TFiscalPrinter::GetLDTCPPort() { return GetLogicDevices().LDTCPPort; }
void TFiscalPrinter::SetLDTCPPort(int32_t value) { GetLogicDevices().LDTCPPort = value; }
bool TFiscalPrinter::GetLDUseIPAddress() { return GetLogicDevices().LDUseIPAddress; }
void TFiscalPrinter::SetLDUseIPAddress(bool value) { GetLogicDevices().LDUseIPAddress = value; }
std::string TFiscalPrinter::GetLDEscapeIP() { return GetLogicDevices().LDEscapeIP; }
void TFiscalPrinter::SetLDEscapeIP(const std::string& value) {
  GetLogicDevices().LDEscapeIP = value;
}
int32_t TFiscalPrinter::GetLDEscapePort() { return GetLogicDevices().LDEscapePort; }
void TFiscalPrinter::SetLDEscapePort(int32_t value) { GetLogicDevices().LDEscapePort = value; }
int32_t TFiscalPrinter::GetLDEscapeTimeout() { return GetLogicDevices().LDEscapeTimeout; }
void TFiscalPrinter::SetLDEscapeTimeout(int32_t value) {
  GetLogicDevices().LDEscapeTimeout = value;
}
int32_t TFiscalPrinter::GetLDCount() { return GetLogicDevices().Count(); }

int32_t TFiscalPrinter::AddLD() {
  return Checked([&] {
    GetLogicDevices().AddLD();
    return ClearResult();
  });
}

int32_t TFiscalPrinter::DeleteLD() {
  return Checked([&] {
    TLogicDevices& list = GetLogicDevices();
    const TLogicDevice* device = list.ItemByNumber(list.LDNumber);
    // Its subkey goes too: the registry is changed under the same lock as by SaveParams.
    if (device && !device->KeyPath.empty())
      RunUnderRegistryLock([&] { list.DeleteLD(); });
    else
      list.DeleteLD();
    return ClearResult();
  });
}

int32_t TFiscalPrinter::EnumLD() {
  return Checked([&] {
    GetLogicDevices().EnumLD();
    return ClearResult();
  });
}

int32_t TFiscalPrinter::GetActiveLD() {
  return Checked([&] {
    GetLogicDevices().GetActiveLD();
    return ClearResult();
  });
}

int32_t TFiscalPrinter::GetParamLD() {
  return Checked([&] {
    GetLogicDevices().GetParamLD();
    return ClearResult();
  });
}

int32_t TFiscalPrinter::SetParamLD() {
  return Checked([&] {
    GetLogicDevices().SetParamLD();
    return ClearResult();
  });
}

int32_t TFiscalPrinter::GetCountLD() { return ClearResult(); }

int32_t TFiscalPrinter::GetFreeLDNumber() { return GetLogicDevices().GetFreeNumber(); }

int32_t TFiscalPrinter::SetActiveLD() {
  return Checked([&] {
    TLogicDevices& list = GetLogicDevices();
    const TLogicDevice* device = list.ItemByNumber(list.LDNumber);
    if (!device) return InvalidPropertyValue("LDNumber");
    // Another device is another register: the next command creates the driver afresh. When
    // dropping the old one fails, the old device stays active and the failure is the result.
    if (list.ActiveLDNumber != list.LDNumber) {
      if (const int32_t dropped = Disconnect(); dropped != 0) return dropped;
    }
    list.ActiveLDNumber = list.LDNumber;
    Timeout = device->Timeout;
    BaudRate = device->Baudrate;
    ComNumber = device->ComNumber;
    SetComputerName(device->ComputerName);
    TCPPort = device->TCPPort;
    IPAddress = device->IPAddress;
    UseIPAddress = device->UseIPAddress;
    ConnectionType = device->ConnectionType;
    EscapeIP = device->EscapeIP;
    EscapePort = device->EscapePort;
    EscapeTimeout = device->EscapeTimeout;
    TakeLineSettings();
    return ClearResult();
  });
}

// The 1C standard object's values of the current record.
int32_t TFiscalPrinter::GetLDUserPassword() { return GetLogicDevices().LDMemory.UserPassword; }
void TFiscalPrinter::SetLDUserPassword(int32_t value) {
  GetLogicDevices().LDMemory.UserPassword = value;
}
int32_t TFiscalPrinter::GetLDAdminPassword() { return GetLogicDevices().LDMemory.AdminPassword; }
void TFiscalPrinter::SetLDAdminPassword(int32_t value) {
  GetLogicDevices().LDMemory.AdminPassword = value;
}
bool TFiscalPrinter::GetLDFiscalReceipt() { return GetLogicDevices().LDMemory.FiscalReceipt; }
void TFiscalPrinter::SetLDFiscalReceipt(bool value) {
  GetLogicDevices().LDMemory.FiscalReceipt = value;
}
bool TFiscalPrinter::GetLDReturnReceipt() { return GetLogicDevices().LDMemory.ReturnReceipt; }
void TFiscalPrinter::SetLDReturnReceipt(bool value) {
  GetLogicDevices().LDMemory.ReturnReceipt = value;
}
bool TFiscalPrinter::GetLDReceiptOpen() { return GetLogicDevices().LDMemory.ReceiptOpen; }
void TFiscalPrinter::SetLDReceiptOpen(bool value) {
  GetLogicDevices().LDMemory.ReceiptOpen = value;
}
std::array<float, 4> TFiscalPrinter::GetLDTaxRates() { return GetLogicDevices().LDMemory.TaxRates; }
void TFiscalPrinter::SetLDTaxRates(const std::array<float, 4>& value) {
  GetLogicDevices().LDMemory.TaxRates = value;
}
bool TFiscalPrinter::GetLDCloseSession() { return GetLogicDevices().LDMemory.CloseSession; }
void TFiscalPrinter::SetLDCloseSession(bool value) {
  GetLogicDevices().LDMemory.CloseSession = value;
}
int32_t TFiscalPrinter::GetLDNonFiscalNumber() {
  return GetLogicDevices().LDMemory.NonFiscalNumber;
}
void TFiscalPrinter::SetLDNonFiscalNumber(int32_t value) {
  GetLogicDevices().LDMemory.NonFiscalNumber = value;
}
std::string TFiscalPrinter::GetLDSerialNumber() { return GetLogicDevices().LDMemory.SerialNumber; }
void TFiscalPrinter::SetLDSerialNumber(const std::string& value) {
  GetLogicDevices().LDMemory.SerialNumber = value;
}
int32_t TFiscalPrinter::GetLDLineWidth() { return GetLogicDevices().LDMemory.LineWidth; }
void TFiscalPrinter::SetLDLineWidth(int32_t value) { GetLogicDevices().LDMemory.LineWidth = value; }
bool TFiscalPrinter::GetLDTaxesSynced() { return GetLogicDevices().LDMemory.TaxesSynced; }
void TFiscalPrinter::SetLDTaxesSynced(bool value) {
  GetLogicDevices().LDMemory.TaxesSynced = value;
}
std::array<std::string, 2> TFiscalPrinter::GetLDPayNames() {
  return GetLogicDevices().LDMemory.PayNames;
}
void TFiscalPrinter::SetLDPayNames(const std::array<std::string, 2>& value) {
  GetLogicDevices().LDMemory.PayNames = value;
}
bool TFiscalPrinter::GetLDPayNamesSynced() { return GetLogicDevices().LDMemory.PayNamesSynced; }
void TFiscalPrinter::SetLDPayNamesSynced(bool value) {
  GetLogicDevices().LDMemory.PayNamesSynced = value;
}

// ---- Server connection and ports ----------------------------------------------------------

void TFiscalPrinter::SetComputerName(const std::string& value) { ComputerName = value; }

int32_t TFiscalPrinter::LinkBaudRate() const { return FBaudRateLine.ForLine(BaudRate); }

int32_t TFiscalPrinter::LinkTimeout() const { return FTimeoutLine.ForLine(Timeout); }

void TFiscalPrinter::TakeLineSettings() {
  FBaudRateLine.Release(BaudRate);
  FTimeoutLine.Release(Timeout);
}

void TFiscalPrinter::ApplyPortSettings(TPrinterDriver& driver) {
  const int32_t bps = BaudRateToBps(FBaudRateLine.SetUp(BaudRate));
  // An open port keeps the line it was opened with, and the properties would show a port and
  // speed that the commands do not use: it is opened again with the new ones. A driver not set
  // up yet has no speed.
  if (driver.BaudRate != 0 && (driver.ComNumber != ComNumber || driver.BaudRate != bps))
    driver.ClosePort();
  driver.ByteTimeout = FTimeoutLine.SetUp(Timeout);
  driver.ComNumber = ComNumber;
  driver.BaudRate = bps;
}

int32_t TFiscalPrinter::ServerConnect() {
  return Checked([&] {
    // The driver took the server's name when it was made; connecting it again would reach the
    // old server. Only a driver made for another name than today's gives way to a new one
    // (and the register behind it is read afresh): a name written again as it was, as
    // loading the parameters does, keeps the live driver with its port lock and what it knows.
    if (TPrinterDriver* old = DriverOrNull(); old && ComputerName != FDriverComputerName) {
      if (const int32_t dropped = Disconnect(); dropped != 0) return dropped;
    }
    GetDriver().Connect();
    return ClearResult();
  });
}

bool TFiscalPrinter::GetServerConnected() const { return DriverOrNull() != nullptr; }

std::string TFiscalPrinter::GetServerVersion() { return GetDriver().GetServerVersion(); }

bool TFiscalPrinter::GetPortLocked() { return GetDriver().PortLocked; }

int32_t TFiscalPrinter::LockPort() {
  return Checked([&] {
    TPrinterDriver& driver = GetDriver();
    ApplyPortSettings(driver);
    driver.LockPort();
    return ClearResult();
  });
}

int32_t TFiscalPrinter::UnlockPort() {
  return Checked([&] {
    GetDriver().UnlockPort();
    return ClearResult();
  });
}

int32_t TFiscalPrinter::AdminUnlockPort() {
  return Checked([&] {
    GetDriver().AdminUnlockPort(ComNumber);
    return ClearResult();
  });
}

int32_t TFiscalPrinter::AdminUnlockPorts() {
  return Checked([&] {
    GetDriver().AdminUnlockPorts();
    return ClearResult();
  });
}

int32_t TFiscalPrinter::LockPortTimeout() {
  TEngineClock& clock = Clock();
  // Differences of a monotonic 64-bit clock: no wrap can stretch the wait.
  const int64_t start = clock.NowMs();
  const int64_t limit = std::max<int32_t>(LockTimeout, 0);
  int32_t result = LockPort();
  while (result == kPortLockedByOther && clock.NowMs() - start <= limit) {
    clock.Sleep(kLockPollMs);
    result = LockPort();
  }
  return result;
}

std::string TFiscalPrinter::GetPortNames() {
  try {
    std::string names = GetDriver().GetPortNames();
    ClearResult();
    return names;
  } catch (...) {
    HandleException();
    return std::string();
  }
}

// ---- Command time-out table ---------------------------------------------------------------

int32_t TFiscalPrinter::GetCommandCount() { return GetCommands().Count(); }

int32_t TFiscalPrinter::GetCommandParams() {
  return Checked([&] {
    TPrinterCommands& commands = GetCommands();
    if (CommandIndex < 0 || CommandIndex >= commands.Count())
      return InvalidPropertyValue("CommandIndex");
    const TPrinterCommand& command = commands.Items(CommandIndex);
    CommandCode = command.Code();
    CommandName = command.Name();
    CommandTimeout = command.Timeout();
    CommandDefTimeout = command.DefaultTimeout();
    return ClearResult();
  });
}

int32_t TFiscalPrinter::SetCommandParams() {
  return Checked([&] {
    TPrinterCommands& commands = GetCommands();
    if (CommandIndex < 0 || CommandIndex >= commands.Count())
      return InvalidPropertyValue("CommandIndex");
    commands.Items(CommandIndex).SetTimeout(CommandTimeout);
    return ClearResult();
  });
}

int32_t TFiscalPrinter::SaveCommandParams() {
  return Checked([&] {
    GetCommands().SaveToFile(TimeoutsFileName());
    return ClearResult();
  });
}

int32_t TFiscalPrinter::SetAllCommandsParams() {
  return Checked([&] {
    GetCommands().SetAllTimeouts(CommandTimeout);
    return ClearResult();
  });
}

int32_t TFiscalPrinter::SetDefCommandsParams() {
  return Checked([&] {
    GetCommands().ResetTimeouts();
    return ClearResult();
  });
}
