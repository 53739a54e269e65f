// State of the engine: creation and destruction, defaults, the snapshot, the owned objects,
// and the factors and identity that other operations read on demand.
#include "engine/FiscalPrinter.h"

#include <atomic>
#include <stdexcept>

#include "link/DriverError.h"
#include "link/Mutex.h"
#include "link/PrinterCommand.h"
#include "link/PrinterDriver.h"
#include "link/VersionInfo.h"
#include "link/untLogger.h"
#include "platform/Platform.h"

namespace {

// The factory password of an operator of the register. Callers rely on it as the starting
// value of Password, so it stays 30 unless the process sets another.
std::atomic<int32_t> gDefaultOperatorPassword{30};

}  // namespace

int32_t TFiscalPrinter::DefaultOperatorPassword() { return gDefaultOperatorPassword.load(); }

void TFiscalPrinter::SetDefaultOperatorPassword(int32_t value) {
  gDefaultOperatorPassword.store(value);
}

TFiscalPrinter::TFiscalPrinter(void* owner) : FOwner(owner) {
  SetDefaults();
  LoadTimeouts();
  InstallCommandHooks();
}

TFiscalPrinter::~TFiscalPrinter() {
  // Disconnect is guarded and reports through the result; nothing may leave a destructor.
  try {
    Disconnect();
  } catch (...) {
  }
  // The journal and the cash link may still reach the engine while they go.
  FCashLink.reset();
  FJournal.reset();
  FDriver.reset();
  FCommands.reset();
  FJournalHook.reset();
  FCashControlHook.reset();
  FPluginBroadcast = nullptr;
  FRegistryLock.reset();
  FStateCopy.reset();
  FLogger.reset();
}

void TFiscalPrinter::SetDefaults() {
  static_cast<TFiscalPrinterData&>(*this) = TFiscalPrinterData();
  static_cast<TFiscalPrinterStatusFields&>(*this) = TFiscalPrinterStatusFields{};

  const TFileVersion v = GetFileVersion();
  FileVersionMS = (uint32_t(v.Major) << 16) | v.Minor;
  FileVersionLS = (uint32_t(v.Release) << 16) | v.Build;
  SetPasswordValue(DefaultOperatorPassword());
  FSlipStringIntervals.fill(24);
  SetFMFlags(1);
  SetECRMode(0);
  ClearResult();
}

TFiscalPrinterData& TFiscalPrinter::GetStateCopy() {
  if (!FStateCopy) FStateCopy = std::make_unique<TFiscalPrinterData>();
  return *FStateCopy;
}

int32_t TFiscalPrinter::SaveState() {
  return Checked([&] {
    GetStateCopy().Assign(*this);
    return ClearResult();
  });
}

int32_t TFiscalPrinter::RestoreState() {
  return Checked([&] {
    AssignKeepingTheDeviceType(GetStateCopy());
    return ClearResult();
  });
}

TFiscalPrinterData TFiscalPrinter::SaveProperties() const {
  TFiscalPrinterData copy;
  copy.Assign(*this);
  return copy;
}

void TFiscalPrinter::RestoreProperties(const TFiscalPrinterData& copy) {
  AssignKeepingTheDeviceType(copy);
}

void TFiscalPrinter::AssignKeepingTheDeviceType(const TFiscalPrinterData& copy) {
  // The device type is read once per connection, and only its answer changes the fields that
  // show it. While the mark says it was read, those fields hold what was read, also when the
  // copy was taken before (a hook or a plug-in read it meanwhile): the model, the protocol
  // version and the text handling must agree with the mark.
  struct {
    int32_t UCodePage, UMajorProtocolVersion, UMajorType, UMinorProtocolVersion, UMinorType,
        UModel;
    std::string UDescription;
  } read{UCodePage, UMajorProtocolVersion, UMajorType, UMinorProtocolVersion, UMinorType,
         UModel, UDescription};
  Assign(copy);
  if (!FDeviceTypeRead) return;
  UCodePage = read.UCodePage;
  UMajorProtocolVersion = read.UMajorProtocolVersion;
  UMajorType = read.UMajorType;
  UMinorProtocolVersion = read.UMinorProtocolVersion;
  UMinorType = read.UMinorType;
  UModel = read.UModel;
  UDescription = std::move(read.UDescription);
}

TLogger& TFiscalPrinter::GetLogger() noexcept {
  if (!FLogger) FLogger.emplace("TFiscalPrinter");
  return *FLogger;
}

TPrinterCommands& TFiscalPrinter::GetCommands() {
  if (!FCommands) FCommands = std::make_unique<TPrinterCommands>();
  return *FCommands;
}

TMutex& TFiscalPrinter::GetRegistryLock() {
  if (!FRegistryLock) FRegistryLock = std::make_unique<TMutex>("FiscalPrinterRegistryLock");
  return *FRegistryLock;
}

std::filesystem::path TFiscalPrinter::TimeoutsFileName() const {
  return platform::ModuleFileName().parent_path() / "Timeouts.cfg";
}

int32_t TFiscalPrinter::LoadTimeouts() {
  return Checked([&] {
    GetCommands().LoadFromFile(TimeoutsFileName());
    return ClearResult();
  });
}

int32_t TFiscalPrinter::GetTimeoutsUsing() { return GetCommands().Usage; }

void TFiscalPrinter::SetTimeoutsUsing(int32_t value) { GetCommands().Usage = value; }

void TFiscalPrinter::SetDriverFactory(TDriverFactory factory) {
  FDriverFactory = std::move(factory);
}

void TFiscalPrinter::SetJournalHook(std::unique_ptr<TCommandHook> hook) {
  FJournalHook = std::move(hook);
}

void TFiscalPrinter::SetCashControlHook(std::unique_ptr<TCommandHook> hook) {
  FCashControlHook = std::move(hook);
}

void TFiscalPrinter::SetPluginBroadcast(TPluginBroadcast broadcast) {
  FPluginBroadcast = std::move(broadcast);
}

void TFiscalPrinter::SetCommandRetryCount(int32_t value) {
  if (value >= 1 && value <= 100) CommandRetryCount = value;
}

// ---- Identity and factors, read from the register on demand -------------------------------

void TFiscalPrinter::ForgetSummFactor() {
  FStatusRead = false;
  FSummFactor = 0;
}

int32_t TFiscalPrinter::GetECRFlags() {
  if (!FStatusRead) {
    if (GetECRStatus() != 0) throw EDriverError(ResultCode, ResultCodeDescription);
  }
  return ECRFlags;
}

int32_t TFiscalPrinter::GetModel() {
  if (!FDeviceTypeRead) {
    if (GetDeviceMetrics() != 0) throw EDriverError(ResultCode, ResultCodeDescription);
  }
  return UModel;
}

int32_t TFiscalPrinter::GetModelCode() {
  GetModel();
  return FModelCode;
}

int32_t TFiscalPrinter::GetQuantityFactor() {
  if (FQuantityFactor == 0) GetModelCode();
  return FQuantityFactor;
}

int32_t TFiscalPrinter::GetSummFactor() {
  if (FSummFactor == 0) GetECRFlags();
  if (FSummFactor == 0) throw std::runtime_error("SummFactor = 0");
  return FSummFactor;
}

// ---- Link lifetime ------------------------------------------------------------------------

int32_t TFiscalPrinter::Connect() {
  ClearResult();
  if (FConnected) return 0;
  int32_t result = Disconnect();
  if (result != 0) return result;
  result = GetDeviceMetrics();
  if (result == 0) result = GetECRStatus();
  if (result < 0) {
    // The port is given back so another program may use the line; the failure is the result.
    try {
      ClosePort();
    } catch (const std::exception& e) {
      GetLogger().Error("Ошибка: ", &e);
    }
  }
  FConnected = (result == 0);
  return result;
}

int32_t TFiscalPrinter::Disconnect() {
  return Checked([&] {
    FConnected = false;
    ECRInput.clear();
    ECROutput.clear();
    FSummFactor = 0;
    FQuantityFactor = 0;
    FStatusRead = false;
    FFullStatusRead = false;
    FDeviceTypeRead = false;
    // Another register may answer after a reconnect: its table fields must be read afresh.
    FFieldCache = TFieldStructCache{};
    // Last: a driver that still held queued commands reports here that they may not have
    // reached the register, and that is the result.
    ReleaseDriver();
    return ClearResult();
  });
}

int32_t TFiscalPrinter::ReleaseDriver() {
  // The driver's own Disconnect first: one that queues commands sends them there, and when
  // that fails the caller hears of it. The driver goes whatever happens, and the port with it.
  std::unique_ptr<TPrinterDriver> driver = std::move(FDriver);
  TakeLineSettings();
  if (driver) driver->Disconnect();
  return ClearResult();
}

void TFiscalPrinter::ClosePort() {
  if (!FDriver) return;
  FDriver->ClosePort();
  TakeLineSettings();
}

void TFiscalPrinter::NotifyCheckOpened() {
  if (ResultCode == 0) GetDriver().OpenCheck(ComNumber, Password);
}

void TFiscalPrinter::NotifyCheckClosed() {
  if (ResultCode == 0) GetDriver().CloseCheck(ComNumber);
}
