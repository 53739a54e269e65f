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

// One registry parameter per row, in the order they are read: the value's name, how it is
// stored, its default, its place in the order they are written (rank 1 first), and the
// engine value behind it.
enum class TParamType { Integer, Boolean, Text };

// What LoadParams sets before it reads the key. A kept parameter is not reset: the value the
// engine holds stays when the key has none (its start value is the data field's own). A
// made default is made at each load (this computer's name).
struct TParamDefault {
  int32_t Int = 0;
  const char* Text = nullptr;
  std::string (*Made)() = nullptr;
  bool Kept = false;
};

constexpr TParamDefault Kept{0, nullptr, nullptr, true};

struct TParam {
  const char* Name;
  TParamType Type;
  TParamDefault Default;
  int SaveRank;
  int32_t (*GetInt)(TFiscalPrinter&);
  void (*SetInt)(TFiscalPrinter&, int32_t);
  std::string (*GetText)(TFiscalPrinter&);
  void (*SetText)(TFiscalPrinter&, const std::string&);
  // Puts the default into the data field behind the value, so that a new engine and a new
  // snapshot start at it; nullptr when there is none, or the default is kept or made.
  void (*Start)(TFiscalPrinterData&);
};

// A field of the engine's data of the same name as the value; READ is what is saved.
#define INT_PARAM_READ(field, value, rank, read)                                     \
  TParam {                                                                           \
    #field, TParamType::Integer, {value}, rank,                                      \
        [](TFiscalPrinter& e) -> int32_t { return read; },                           \
        [](TFiscalPrinter& e, int32_t v) { e.field = v; }, nullptr, nullptr,         \
        [](TFiscalPrinterData& d) { d.field = value; }                               \
  }
#define INT_PARAM(field, value, rank) INT_PARAM_READ(field, value, rank, e.field)
#define BOOL_PARAM(field, value, rank)                                               \
  TParam {                                                                           \
    #field, TParamType::Boolean, {value ? 1 : 0}, rank,                              \
        [](TFiscalPrinter& e) -> int32_t { return e.field ? 1 : 0; },                \
        [](TFiscalPrinter& e, int32_t v) { e.field = v != 0; }, nullptr, nullptr,    \
        [](TFiscalPrinterData& d) { d.field = value; }                               \
  }
#define TEXT_PARAM(field, value, rank)                                               \
  TParam {                                                                           \
    #field, TParamType::Text, {0, value}, rank, nullptr, nullptr,                    \
        [](TFiscalPrinter& e) -> std::string { return e.field; },                    \
        [](TFiscalPrinter& e, const std::string& v) { e.field = v; },                \
        [](TFiscalPrinterData& d) { d.field = value; }                               \
  }
// The same, not reset by LoadParams.
#define KEPT_INT_PARAM(field, rank)                                                  \
  TParam {                                                                           \
    #field, TParamType::Integer, Kept, rank,                                         \
        [](TFiscalPrinter& e) -> int32_t { return e.field; },                        \
        [](TFiscalPrinter& e, int32_t v) { e.field = v; }, nullptr, nullptr, nullptr \
  }
#define KEPT_BOOL_PARAM(field, rank)                                                 \
  TParam {                                                                           \
    #field, TParamType::Boolean, Kept, rank,                                         \
        [](TFiscalPrinter& e) -> int32_t { return e.field ? 1 : 0; },                \
        [](TFiscalPrinter& e, int32_t v) { e.field = v != 0; }, nullptr, nullptr,    \
        nullptr                                                                      \
  }
#define KEPT_TEXT_PARAM(field, rank)                                                 \
  TParam {                                                                           \
    #field, TParamType::Text, Kept, rank, nullptr, nullptr,                          \
        [](TFiscalPrinter& e) -> std::string { return e.field; },                    \
        [](TFiscalPrinter& e, const std::string& v) { e.field = v; }, nullptr        \
  }

const std::vector<TParam>& Params() {
  static const std::vector<TParam> params = {
      // The process-wide switch; the other two follow it, then their own values are read.
      TParam{"LogOn", TParamType::Boolean, {0}, 1,
             [](TFiscalPrinter&) -> int32_t { return LogEnabled() ? 1 : 0; },
             [](TFiscalPrinter&, int32_t v) { SetLogEnabled(v != 0); }, nullptr, nullptr,
             nullptr},
      // This computer's line as it is set up, never a register port's speed or time-out that
      // an exchange-parameter command left in the property.
      INT_PARAM_READ(BaudRate, 1, 3, e.LinkBaudRate()),
      INT_PARAM(ComNumber, 1, 4),
      INT_PARAM_READ(Timeout, 100, 2, e.LinkTimeout()),
      // A new engine has none; loading makes it this computer's name.
      TParam{"ComputerName", TParamType::Text, {0, nullptr, GetLocalComputerName}, 5, nullptr,
             nullptr, [](TFiscalPrinter& e) -> std::string { return e.ComputerName; },
             [](TFiscalPrinter& e, const std::string& v) { e.SetComputerName(v); }, nullptr},
      TParam{"CurrentDevice", TParamType::Integer, {0}, 6,
             [](TFiscalPrinter& e) -> int32_t { return e.GetLogicDevices().LDIndex; },
             [](TFiscalPrinter& e, int32_t v) { e.GetLogicDevices().LDIndex = v; }, nullptr,
             nullptr, nullptr},
      KEPT_INT_PARAM(LockTimeout, 7),
      INT_PARAM(TCPPort, 211, 8),
      TEXT_PARAM(IPAddress, "127.0.0.1", 9),
      BOOL_PARAM(UseIPAddress, false, 10),
      INT_PARAM(ConnectionType, 0, 11),
      KEPT_TEXT_PARAM(EscapeIP, 12),
      KEPT_INT_PARAM(EscapePort, 13),
      KEPT_INT_PARAM(EscapeTimeout, 14),
      INT_PARAM(CardPayType, 2, 15),
      BOOL_PARAM(CardPayEnabled, false, 16),
      TParam{"LogCommands", TParamType::Boolean, {0}, 17,
             [](TFiscalPrinter&) -> int32_t { return LogCommandsEnabled() ? 1 : 0; },
             [](TFiscalPrinter&, int32_t v) { ::SetLogCommands(v != 0); }, nullptr, nullptr,
             nullptr},
      TParam{"LogMethods", TParamType::Boolean, {0}, 18,
             [](TFiscalPrinter&) -> int32_t { return DebugEnabled() ? 1 : 0; },
             [](TFiscalPrinter&, int32_t v) { SetDebugEnabled(v != 0); }, nullptr, nullptr,
             nullptr},
      KEPT_BOOL_PARAM(SaleError, 19),
      BOOL_PARAM(MobilePayEnabled, false, 20),
      INT_PARAM(PayDepartment, 15, 21),
      INT_PARAM(ParamsPageIndex, 0, 22),
      INT_PARAM(RealPayDepartment, 1, 23),
      INT_PARAM(WaitForPrintingDelay, 1000, 24),
      KEPT_INT_PARAM(BufferingType, 25),
      // The setter takes 1..100 only. The field is the engine's own, not the data's: a new
      // engine starts at one attempt (TFiscalPrinterStatusFields).
      TParam{"CommandRetryCount", TParamType::Integer, {1}, 26,
             [](TFiscalPrinter& e) -> int32_t { return e.CommandRetryCount; },
             [](TFiscalPrinter& e, int32_t v) { e.SetCommandRetryCount(v); }, nullptr, nullptr,
             nullptr},
  };
  return params;
}

#undef INT_PARAM_READ
#undef INT_PARAM
#undef BOOL_PARAM
#undef TEXT_PARAM
#undef KEPT_INT_PARAM
#undef KEPT_BOOL_PARAM
#undef KEPT_TEXT_PARAM

// The rows in the order they are written.
const std::vector<const TParam*>& ParamsInSaveOrder() {
  static const std::vector<const TParam*> order = [] {
    std::vector<const TParam*> rows;
    for (const TParam& p : Params()) rows.push_back(&p);
    std::sort(rows.begin(), rows.end(),
              [](const TParam* a, const TParam* b) { return a->SaveRank < b->SaveRank; });
    return rows;
  }();
  return order;
}

void SetDefault(TFiscalPrinter& engine, const TParam& p) {
  if (p.Default.Kept) return;
  if (p.Type != TParamType::Text) {
    p.SetInt(engine, p.Default.Int);
  } else {
    p.SetText(engine, p.Default.Made ? p.Default.Made() : std::string(p.Default.Text));
  }
}

}  // namespace

// ---- Registry parameters ------------------------------------------------------------------

int32_t TFiscalPrinter::DefaultAdminPassword() { return gDefaultAdminPassword.load(); }

void TFiscalPrinter::SetDefaultAdminPassword(int32_t value) { gDefaultAdminPassword.store(value); }

TFiscalPrinterData::TFiscalPrinterData() {
  for (const TParam& p : Params())
    if (p.Start) p.Start(*this);
}

void TFiscalPrinter::SetDefaultParams() {
  for (const TParam& p : Params()) SetDefault(*this, p);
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
    for (const TParam* p : ParamsInSaveOrder()) {
      if (p->Type == TParamType::Text)
        key->WriteString(p->Name, p->GetText(*this));
      else
        key->WriteInteger(p->Name, p->GetInt(*this));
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
