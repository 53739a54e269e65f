// The settings that survive between runs (the registry parameters of the current user) and
// the properties that are no command parameters: the frame protocol's counters, the logging
// switches, the capability queries and other forms of some data properties.
#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"
#include "link/Mutex.h"
#include "link/PrinterDriver.h"
#include "link/untLogger.h"
#include "link/untUtil.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace {

std::atomic<int32_t> gDefaultAdminPassword{30};

constexpr const char* kReadError = "Ошибка чтения параметров реестра";
constexpr const char* kWriteError = "Ошибка записи параметров реестра";
constexpr const char* kDevicesReadError = "Ошибка чтения устройств из реестра";
constexpr const char* kDevicesWriteError = "Ошибка записи устройств в реестр";

// Holds the registry lock for a scope. A wait that runs out is an error of its own: reading
// or writing without the lock could mix two programs' settings.
class TRegistryLockHold {
 public:
  TRegistryLockHold(TMutex& mutex, uint32_t timeoutMs) : mutex_(mutex) {
    if (!mutex_.WaitFor(timeoutMs))
      throw EDriverError(E_UNKNOWN, "Параметры в реестре заняты: мьютекс \"" + mutex_.Name() +
                                        "\" не освобожден за " + std::to_string(timeoutMs) + " мс");
  }
  ~TRegistryLockHold() { mutex_.Release(); }
  TRegistryLockHold(const TRegistryLockHold&) = delete;
  TRegistryLockHold& operator=(const TRegistryLockHold&) = delete;

 private:
  TMutex& mutex_;
};

// One registry parameter: its value name, how it is stored, and the engine field behind it.
enum class TParamType { Integer, Boolean, Text };

struct TParam {
  const char* Name;
  TParamType Type;
  int32_t (*GetInt)(TFiscalPrinter&);
  void (*SetInt)(TFiscalPrinter&, int32_t);
  std::string (*GetText)(TFiscalPrinter&);
  void (*SetText)(TFiscalPrinter&, const std::string&);
};

#define INT_PARAM(name, field)                                                     \
  TParam {                                                                         \
    name, TParamType::Integer, [](TFiscalPrinter& e) -> int32_t { return field; }, \
        [](TFiscalPrinter& e, int32_t v) { field = v; }, nullptr, nullptr          \
  }
#define BOOL_PARAM(name, field)                                                            \
  TParam {                                                                                 \
    name, TParamType::Boolean, [](TFiscalPrinter& e) -> int32_t { return field ? 1 : 0; }, \
        [](TFiscalPrinter& e, int32_t v) { field = v != 0; }, nullptr, nullptr             \
  }
#define TEXT_PARAM(name, field, setter)                         \
  TParam {                                                      \
    name, TParamType::Text, nullptr, nullptr,                   \
        [](TFiscalPrinter& e) -> std::string { return field; }, \
        [](TFiscalPrinter& e, const std::string& v) { setter; } \
  }

// In the order they are read.
const std::vector<TParam>& Params() {
  static const std::vector<TParam> params = {
      TParam{"LogOn", TParamType::Boolean,
             [](TFiscalPrinter&) -> int32_t { return LogEnabled() ? 1 : 0; },
             // The other two switches follow, then their own values are read.
             [](TFiscalPrinter&, int32_t v) { SetLogEnabled(v != 0); }, nullptr, nullptr},
      // This computer's line as it is set up, never a register port's speed or time-out that
      // an exchange-parameter command left in the property.
      TParam{"BaudRate", TParamType::Integer,
             [](TFiscalPrinter& e) -> int32_t { return e.LinkBaudRate(); },
             [](TFiscalPrinter& e, int32_t v) { e.BaudRate = v; }, nullptr, nullptr},
      INT_PARAM("ComNumber", e.ComNumber),
      TParam{"Timeout", TParamType::Integer,
             [](TFiscalPrinter& e) -> int32_t { return e.LinkTimeout(); },
             [](TFiscalPrinter& e, int32_t v) { e.Timeout = v; }, nullptr, nullptr},
      TEXT_PARAM("ComputerName", e.ComputerName, e.SetComputerName(v)),
      TParam{"CurrentDevice", TParamType::Integer,
             [](TFiscalPrinter& e) -> int32_t { return e.GetLogicDevices().LDIndex; },
             [](TFiscalPrinter& e, int32_t v) { e.GetLogicDevices().LDIndex = v; }, nullptr,
             nullptr},
      INT_PARAM("LockTimeout", e.LockTimeout),
      INT_PARAM("TCPPort", e.TCPPort),
      TEXT_PARAM("IPAddress", e.IPAddress, e.IPAddress = v),
      BOOL_PARAM("UseIPAddress", e.UseIPAddress),
      INT_PARAM("ConnectionType", e.ConnectionType),
      TEXT_PARAM("EscapeIP", e.EscapeIP, e.EscapeIP = v),
      INT_PARAM("EscapePort", e.EscapePort),
      INT_PARAM("EscapeTimeout", e.EscapeTimeout),
      INT_PARAM("CardPayType", e.CardPayType),
      BOOL_PARAM("CardPayEnabled", e.CardPayEnabled),
      TParam{"LogCommands", TParamType::Boolean,
             [](TFiscalPrinter&) -> int32_t { return LogCommandsEnabled() ? 1 : 0; },
             [](TFiscalPrinter&, int32_t v) { ::SetLogCommands(v != 0); }, nullptr, nullptr},
      TParam{"LogMethods", TParamType::Boolean,
             [](TFiscalPrinter&) -> int32_t { return DebugEnabled() ? 1 : 0; },
             [](TFiscalPrinter&, int32_t v) { SetDebugEnabled(v != 0); }, nullptr, nullptr},
      BOOL_PARAM("SaleError", e.SaleError),
      BOOL_PARAM("MobilePayEnabled", e.MobilePayEnabled),
      INT_PARAM("PayDepartment", e.PayDepartment),
      INT_PARAM("ParamsPageIndex", e.ParamsPageIndex),
      INT_PARAM("RealPayDepartment", e.RealPayDepartment),
      INT_PARAM("WaitForPrintingDelay", e.WaitForPrintingDelay),
      INT_PARAM("BufferingType", e.BufferingType),
      TParam{"CommandRetryCount", TParamType::Integer,
             [](TFiscalPrinter& e) -> int32_t { return e.CommandRetryCount; },
             [](TFiscalPrinter& e, int32_t v) { e.SetCommandRetryCount(v); }, nullptr, nullptr},
  };
  return params;
}

#undef INT_PARAM
#undef BOOL_PARAM
#undef TEXT_PARAM

// The order in which they are written.
constexpr const char* kSaveOrder[] = {
    "LogOn",         "Timeout",           "BaudRate",          "ComNumber",
    "ComputerName",  "CurrentDevice",     "LockTimeout",       "TCPPort",
    "IPAddress",     "UseIPAddress",      "ConnectionType",    "EscapeIP",
    "EscapePort",    "EscapeTimeout",     "CardPayType",       "CardPayEnabled",
    "LogCommands",   "LogMethods",        "SaleError",         "MobilePayEnabled",
    "PayDepartment", "ParamsPageIndex",   "RealPayDepartment", "WaitForPrintingDelay",
    "BufferingType", "CommandRetryCount",
};

const TParam& ParamByName(const std::string& name) {
  for (const TParam& p : Params())
    if (name == p.Name) return p;
  throw std::logic_error("unknown registry parameter " + name);
}

}  // namespace

// ---- Registry parameters ------------------------------------------------------------------

int32_t TFiscalPrinter::DefaultAdminPassword() { return gDefaultAdminPassword.load(); }

void TFiscalPrinter::SetDefaultAdminPassword(int32_t value) { gDefaultAdminPassword.store(value); }

void TFiscalPrinter::SetDefaultParams() {
  SetLogEnabled(false);  // LogOn, LogCommands and LogMethods
  BaudRate = 1;
  ComNumber = 1;
  Timeout = 100;
  SetComputerName(GetLocalComputerName());
  GetLogicDevices().LDIndex = 0;
  TCPPort = 211;
  IPAddress = "127.0.0.1";
  UseIPAddress = false;
  ConnectionType = 0;
  CardPayType = 2;
  CardPayEnabled = false;
  MobilePayEnabled = false;
  PayDepartment = 15;
  ParamsPageIndex = 0;
  RealPayDepartment = 1;
  WaitForPrintingDelay = 1000;
  CommandRetryCount = 1;
  if (FCashParamsHooks.SetDefaults) FCashParamsHooks.SetDefaults();
}

void TFiscalPrinter::LoadRegistryParams() {
  TLogger& logger = GetLogger();
  auto fail = [&](const std::string& what) { logger.Error(std::string(kReadError) + ": " + what); };
  try {
    SetDefaultParams();
  } catch (const std::exception& e) {
    fail(e.what());
  }
  try {
    if (const std::unique_ptr<platform::SettingsKey> key =
            platform::CurrentUserSettings().OpenKey(ParamsKey, false)) {
      // Each value on its own: one that cannot be read keeps its default, the rest are read.
      for (const TParam& p : Params()) {
        try {
          const platform::ValueKind kind = key->GetValueKind(p.Name);
          if (kind == platform::ValueKind::None) continue;
          const platform::ValueKind expected = p.Type == TParamType::Text
                                                   ? platform::ValueKind::String
                                                   : platform::ValueKind::Integer;
          if (kind != expected) {
            fail("значение \"" + std::string(p.Name) + "\" неверного типа");
            continue;
          }
          if (p.Type == TParamType::Text) {
            if (const auto v = key->ReadString(p.Name)) p.SetText(*this, *v);
          } else {
            if (const auto v = key->ReadInteger(p.Name)) p.SetInt(*this, *v);
          }
        } catch (const std::exception& e) {
          fail(std::string(p.Name) + ": " + e.what());
        }
      }
    }
  } catch (const std::exception& e) {
    fail(e.what());
  }
  // The register is expected at the speed just loaded.
  TakeLineSettings();
  // The cash link's settings come from its own file, whether or not the key was there.
  try {
    if (FCashParamsHooks.Load) FCashParamsHooks.Load();
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

void TFiscalPrinter::SaveRegistryParams() {
  std::string failure;
  try {
    const std::unique_ptr<platform::SettingsKey> key =
        platform::CurrentUserSettings().OpenKey(ParamsKey, true);
    if (!key) throw std::runtime_error(std::string("Не удалось открыть ключ реестра ") + ParamsKey);
    for (const char* name : kSaveOrder) {
      const TParam& p = ParamByName(name);
      if (p.Type == TParamType::Text)
        key->WriteString(p.Name, p.GetText(*this));
      else
        key->WriteInteger(p.Name, p.GetInt(*this));
    }
  } catch (const std::exception& e) {
    GetLogger().Error(kWriteError, &e);
    failure = std::string(kWriteError) + ": " + e.what();
  }
  try {
    if (FCashParamsHooks.Save) FCashParamsHooks.Save();
  } catch (const std::exception& e) {
    GetLogger().Error(kWriteError, &e);
    if (failure.empty()) failure = std::string(kWriteError) + ": " + e.what();
  }
  if (!failure.empty()) throw EDriverError(E_UNKNOWN, failure);
}

void TFiscalPrinter::RunUnderRegistryLock(const std::function<void()>& body) {
  TRegistryLockHold hold(GetRegistryLock(), FRegistryLockTimeout);
  body();
}

int32_t TFiscalPrinter::LoadParams(bool withDevices) {
  return Checked([&] {
    RunUnderRegistryLock([&] {
      LoadRegistryParams();
      if (withDevices) {
        try {
          GetLogicDevices().Load();
        } catch (const std::exception& e) {
          GetLogger().Error(kDevicesReadError, &e);
        }
      }
    });
    return ClearResult();
  });
}

int32_t TFiscalPrinter::SaveParams(bool withDevices) {
  return Checked([&] {
    std::optional<EDriverError> failure;
    RunUnderRegistryLock([&] {
      try {
        SaveRegistryParams();
      } catch (const EDriverError& e) {
        failure = e;
      }
      if (withDevices) {
        // Saved even when the parameters could not be: the two are independent.
        try {
          GetLogicDevices().Save();
        } catch (const std::exception& e) {
          GetLogger().Error(kDevicesWriteError, &e);
          if (!failure)
            failure = EDriverError(E_UNKNOWN, std::string(kDevicesWriteError) + ": " + e.what());
        }
      }
    });
    // A save that did not reach the registry is no success: the settings would be gone at
    // the next start.
    if (failure) throw *failure;
    return ClearResult();
  });
}

// ---- Frame-protocol counters --------------------------------------------------------------

int32_t TFiscalPrinter::GetNakCount() { return GetDriver().GetNakCount(); }
void TFiscalPrinter::SetNakCount(int32_t value) { GetDriver().SetNakCount(value); }
int32_t TFiscalPrinter::GetMaxAnswerReadCount() { return GetDriver().GetMaxAnswerReads(); }
void TFiscalPrinter::SetMaxAnswerReadCount(int32_t value) { GetDriver().SetMaxAnswerReads(value); }
int32_t TFiscalPrinter::GetMaxCommandSendCount() { return GetDriver().GetMaxSendAttempts(); }
void TFiscalPrinter::SetMaxCommandSendCount(int32_t value) {
  GetDriver().SetMaxSendAttempts(value);
}
int32_t TFiscalPrinter::GetMaxENQSendCount() { return GetDriver().GetMaxEnqAttempts(); }
void TFiscalPrinter::SetMaxENQSendCount(int32_t value) { GetDriver().SetMaxEnqAttempts(value); }

// ---- Logging switches (process-wide) ------------------------------------------------------

bool TFiscalPrinter::GetLogOn() const { return LogEnabled(); }
void TFiscalPrinter::SetLogOn(bool value) { SetLogEnabled(value); }
bool TFiscalPrinter::GetLogCommands() const { return LogCommandsEnabled(); }
void TFiscalPrinter::SetLogCommands(bool value) { ::SetLogCommands(value); }
bool TFiscalPrinter::GetLogMethods() const { return DebugEnabled(); }
void TFiscalPrinter::SetLogMethods(bool value) { SetDebugEnabled(value); }

// ---- Capability queries -------------------------------------------------------------------

bool TFiscalPrinter::MethodSupported() const { return MethodItems.Find(MethodName) != nullptr; }

bool TFiscalPrinter::PropertySupported() const {
  return PropertyItems.Find(PropertyName) != nullptr;
}

// ---- Other forms of data properties -------------------------------------------------------

std::string TFiscalPrinter::GetLineDataHex() const { return HexDump(LineData); }

void TFiscalPrinter::SetLineDataHex(const std::string& value) { LineData = HexToStr(value); }

std::string TFiscalPrinter::GetLineData2() const { return BytesToDecList(LineData); }

void TFiscalPrinter::SetLineData2(const std::string& value) {
  // Every item counts, the last one too, with or without a ";" after it, so that what the
  // getter shows can be written back unchanged.
  std::string bytes;
  std::string_view rest = value;
  while (true) {
    const size_t semicolon = rest.find(';');
    const std::string_view item = str::Trim(rest.substr(0, semicolon), str::kBlanks);
    const std::optional<int32_t> number = str::ParseInt32(item);
    if (!number) break;
    bytes.push_back(static_cast<char>(static_cast<uint8_t>(*number)));
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  LineData = bytes;
}

int32_t TFiscalPrinter::GetINNAsInteger() const { return str::ParseInt32(INN).value_or(0); }

int32_t TFiscalPrinter::GetSerialNumberAsInteger() const {
  return str::ParseInt32(SerialNumber).value_or(0);
}

void TFiscalPrinter::SetSlipStringInterval(int32_t value) {
  SlipStringInterval = value;
  FSlipStringIntervals.fill(static_cast<uint8_t>(value));
}

std::string TFiscalPrinter::GetSlipStringIntervals() const {
  return std::string(FSlipStringIntervals.begin(), FSlipStringIntervals.end());
}

void TFiscalPrinter::SetSlipStringIntervals(const std::string& value) {
  const size_t n = std::min(value.size(), FSlipStringIntervals.size());
  for (size_t i = 0; i < n; ++i) FSlipStringIntervals[i] = static_cast<uint8_t>(value[i]);
}

TDateTime TFiscalPrinter::GetIBMSessionDateTime() const {
  TDateTime date = 0;
  TDateTime time = 0;
  if (!TryEncodeDate(IBMSessionYear + 2000, IBMSessionMonth, IBMSessionDay, date)) return 0;
  if (!TryEncodeTime(IBMSessionHour, IBMSessionMin, IBMSessionSec, 0, time)) return 0;
  return CombineDateTime(date, time);
}
