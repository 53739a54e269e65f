// The command path: every register command of the engine goes through ExecuteCommand. Here a
// command becomes a frame, is logged, passes the hooks of the journal, the cash-monitoring
// link and the plug-ins, is exchanged through the connection driver, and its answer becomes
// properties or a result code. Every failure ends here as ResultCode / ResultCodeDescription.
#include <algorithm>
#include <optional>

#include "engine/FiscalPrinter.h"
#include "link/ComError.h"
#include "link/DriverError.h"
#include "link/EscapeDriver.h"
#include "link/LocalDriver.h"
#include "link/PacketDriver.h"
#include "link/PrinterCommand.h"
#include "link/PrinterDriver.h"
#include "link/PrinterFrame.h"
#include "link/StringUtils.h"
#include "link/TCPDriver.h"
#include "link/untLogger.h"

namespace {

bool IsRepeatedStatusCommand(uint8_t code) {
  return code == CMD_GET_SHORT_STATUS || code == CMD_GET_STATUS || code == CMD_GET_DEVICE_METRICS;
}

// Sets a flag for the lifetime of the object, so a hook that sends commands of its own is
// not entered again from inside.
class TReentryMark {
 public:
  explicit TReentryMark(bool& flag) : flag_(flag) { flag_ = true; }
  ~TReentryMark() { flag_ = false; }
  TReentryMark(const TReentryMark&) = delete;
  TReentryMark& operator=(const TReentryMark&) = delete;

 private:
  bool& flag_;
};

// The properties as one phase around a command found them (the before hooks, or everything
// after the exchange): copied once, when the phase's first step runs, and put back after each
// step, also after one that failed. A step that sends commands of its own (the journal's and
// the cash link's queries, a plug-in that drives the register) thus shows their results
// neither to the step after it nor to the caller. The copy is private: the public snapshot
// of SaveState / RestoreState is not touched.
class TCommandSnapshot {
 public:
  explicit TCommandSnapshot(TFiscalPrinter& engine) : engine_(engine) {}
  TCommandSnapshot(const TCommandSnapshot&) = delete;
  TCommandSnapshot& operator=(const TCommandSnapshot&) = delete;

  // Runs the step of one subsystem, marked by its flag as running, so that the commands it
  // sends do not enter it again; does nothing while it runs already.
  template <class F>
  void Run(bool& running, F&& step) {
    if (running) return;
    if (!copy_) copy_ = engine_.SaveProperties();
    try {
      TReentryMark mark(running);
      step();
    } catch (...) {
      engine_.RestoreProperties(*copy_);
      throw;
    }
    engine_.RestoreProperties(*copy_);
  }

  // A change that the steps after it must keep: made to the engine and to the copy alike.
  template <class F>
  void Change(F&& change) {
    change(static_cast<TFiscalPrinterData&>(engine_));
    if (copy_) change(*copy_);
  }

 private:
  TFiscalPrinter& engine_;
  std::optional<TFiscalPrinterData> copy_;
};

}  // namespace

// ---- Results ------------------------------------------------------------------------------

int32_t TFiscalPrinter::ClearResult() {
  ResultCode = E_NOERROR;
  ResultCodeDescription = GetDriverText(E_NOERROR);
  return 0;
}

int32_t TFiscalPrinter::NotSupported() {
  ResultCode = E_NOTSUPPORTED;
  ResultCodeDescription = GetDriverText(E_NOTSUPPORTED);
  return ResultCode;
}

int32_t TFiscalPrinter::HandleException(const std::exception& e) {
  if (const auto* driverError = dynamic_cast<const EDriverError*>(&e)) {
    ResultCode = driverError->Code;
    ResultCodeDescription = driverError->what();
    GetLogger().Error(FormatText("Ошибка: %d %s", ResultCode, ResultCodeDescription.c_str()));
  } else if (const auto* comError = dynamic_cast<const EComError*>(&e)) {
    // The server connection is in an unknown state: the next command connects afresh.
    try {
      ReleaseDriver();
    } catch (...) {
    }
    ResultCode = E_CONNECTIONERROR;
    ResultCodeDescription = FormatText("%s %s (%X)", GetDriverText(E_CONNECTIONERROR).c_str(),
                                   comError->what(), unsigned(comError->ErrorCode));
    GetLogger().Error(FormatText("Ошибка: 0x%8X %s", unsigned(comError->ErrorCode), comError->what()));
  } else {
    ResultCode = E_UNKNOWN;
    ResultCodeDescription = e.what();
    GetLogger().Error(FormatText("Ошибка: %s", e.what()));
  }
  return ResultCode;
}

int32_t TFiscalPrinter::HandleException() {
  try {
    throw;
  } catch (const std::exception& e) {
    return HandleException(e);
  } catch (...) {
    return HandleException(std::runtime_error("Неизвестная ошибка"));
  }
}

void TFiscalPrinter::FormatLogLine(int32_t result) {
  if (!LogCommandsEnabled() || result == 0) return;
  const std::string suffix = result > 0 ? FormatText(", %.2Xh", unsigned(result)) : std::string();
  GetLogger().Error(FormatText("Ошибка: (%d%s) %s", result, suffix.c_str(),
                           ResultCodeDescription.c_str()));
}

// ---- Frames -------------------------------------------------------------------------------

uint8_t TFiscalPrinter::CalcLRC(const std::string& data) { return TPrinterFrame::CheckByte(data); }

std::string TFiscalPrinter::BuildFrame(const std::string& data) { return TPrinterFrame::Build(data); }

void TFiscalPrinter::CheckAnswerLength(const std::string& payload, size_t needed) {
  if (payload.size() < needed) RaiseDriverError(E_ANSWERLENGTH);
}

std::string TFiscalPrinter::PasswordCommand(uint8_t code) const {
  std::string data(1, char(code));
  data += BinPassword;
  return data;
}

// ---- Connection driver --------------------------------------------------------------------

std::unique_ptr<TPrinterDriver> TFiscalPrinter::CreateDefaultDriver(TFiscalPrinter& engine,
                                                                    int32_t connectionType) {
  switch (connectionType) {
    case CT_TCP: {
      auto driver = std::make_unique<TTCPDriver>();
      driver->TCPPort = engine.TCPPort;
      driver->IPAddress = engine.IPAddress;
      driver->UseIPAddress = engine.UseIPAddress;
      driver->ComputerName = engine.ComputerName;
      return driver;
    }
    case CT_DCOM: {
      auto driver = std::make_unique<TDCOMDriver>();
      driver->ComputerName = engine.ComputerName;
      return driver;
    }
    case CT_ESCAPE: {
      auto driver = std::make_unique<TEscapeDriver>();
      driver->EscapeIP = engine.EscapeIP;
      driver->EscapePort = engine.EscapePort;
      driver->EscapeTimeout = engine.EscapeTimeout;
      return driver;
    }
    case CT_PACKET: {
      auto driver = std::make_unique<TPacketDriver>();
      driver->TCPPort = engine.TCPPort;
      driver->ComputerName = engine.ComputerName;
      driver->BufferingType = engine.BufferingType;
      return driver;
    }
    default:
      return std::make_unique<TLocalDriver>();
  }
}

TPrinterDriver& TFiscalPrinter::GetDriver() {
  if (!FDriver) {
    std::unique_ptr<TPrinterDriver> driver = FDriverFactory
                                                 ? FDriverFactory(*this, ConnectionType)
                                                 : CreateDefaultDriver(*this, ConnectionType);
    if (!driver)
      throw EDriverError(E_UNKNOWN,
                         FormatText("Неверный тип подключения: %d", int(ConnectionType)));
    driver->OnConnect = [] {};
    FDriver = std::move(driver);
    FDriverComputerName = ComputerName;
  }
  return *FDriver;
}

int32_t TFiscalPrinter::BaudRateToBps(int32_t index) { return ::BaudRateToBps(index); }

void TFiscalPrinter::SetupDriver() {
  TPrinterDriver& driver = GetDriver();
  ApplyPortSettings(driver);
  driver.OpenPort();
}

int32_t TFiscalPrinter::GetCommandTimeout(uint8_t code) {
  if (UseCommandTimeout) return std::min(CommandTimeout, TPrinterCommands::MaxTimeout);
  TPrinterCommands& commands = GetCommands();
  const int32_t mode = commands.Usage;
  if (mode == 1 || (mode == 0 && FModelCode == 0)) {
    const TPrinterCommand* command = commands.ItemByCode(code);
    return command ? command->Timeout() : TPrinterCommands::UnknownCommandTimeout;
  }
  return TPrinterCommands::GetDefaultTimeout(code);
}

// ---- The exchange -------------------------------------------------------------------------

int32_t TFiscalPrinter::ExecuteCommand(const std::string& data) {
  ClearResult();
  const uint8_t code = data.empty() ? 0 : uint8_t(data[0]);
  if (!IsRepeatedStatusCommand(code)) return SendCommand(data);

  // At least one attempt, whatever the setting holds; the setter keeps it within 1..100.
  const int32_t attempts = std::clamp<int32_t>(CommandRetryCount, 1, 100);
  int32_t result = 0;
  for (int32_t i = 0; i < attempts; ++i) {
    result = SendCommand(data);
    if (result != E_NOHARDWARE) break;
  }
  return result;
}

int32_t TFiscalPrinter::SendCommand(const std::string& data) {
  const uint8_t code = data.empty() ? 0 : uint8_t(data[0]);
  std::string frame;
  std::string answer;
  int32_t result = 0;
  try {
    frame = BuildFrame(data);
    TLogger& logger = GetLogger();
    logger.Separator();
    logger.Debug(FormatText("Команда: %.2Xh, %s", unsigned(code), GetCommandName(code).c_str()));
    logger.Separator();
    RunBeforeHooks(code);
    // From here on the last answer is this command's, or none.
    FLastAnswer.clear();
    result = Send(frame, answer);
    if (result == 0 && IsAnswerOfAnotherCommand(answer, code)) TakeOwnAnswer(code, answer);
    if (result == 0) result = CheckAnswer(answer, code);
  } catch (...) {
    result = HandleException();
  }
  RunAfterCommand(code, frame, answer, result);
  return result;
}

bool TFiscalPrinter::IsAnswerOfAnotherCommand(const std::string& answer, uint8_t code) {
  // An answer too short to hold its code and error byte is a length fault, not another
  // command's answer.
  const std::string_view data = TPrinterFrame::Data(answer);
  return data.size() >= TPrinterFrame::PayloadAt && uint8_t(data[TPrinterFrame::CodeAt]) != code;
}

void TFiscalPrinter::LogAnswerOfAnotherCommand(const std::string& answer, uint8_t code) {
  const TPrinterFrame::TAnswer other = TPrinterFrame::SplitAnswer(TPrinterFrame::Data(answer));
  GetLogger().Error(FormatText("Ошибка: ответ на команду %.2Xh (ошибка %.2Xh) вместо ответа на %.2Xh",
                           unsigned(other.Code), unsigned(other.Error), unsigned(code)));
}

void TFiscalPrinter::TakeOwnAnswer(uint8_t code, std::string& answer) {
  // The answer of another command, one the line still carried: it is never decoded as this
  // command's, and it is logged, since the till never learnt that command's outcome. The
  // register may have carried out this command and still hold its answer: one more
  // synchronisation fetches it. Only when there is none does the command fail with -1, so a
  // till repeats a fiscal command only when the register really has no answer to it.
  LogAnswerOfAnotherCommand(answer, code);
  TPrinterDriver& driver = GetDriver();
  if (driver.FetchHeldAnswer()) {
    const std::string held = driver.Answer;
    if (!IsAnswerOfAnotherCommand(held, code)) {
      answer = held;
      return;
    }
    LogAnswerOfAnotherCommand(held, code);
    answer = held;
  }
  RaiseDriverError(E_NOHARDWARE);
}

int32_t TFiscalPrinter::Send(const std::string& frame, std::string& answer) {
  try {
    SetupDriver();
    const int32_t timeout = GetCommandTimeout(TPrinterFrame::CommandCode(frame));
    TPrinterDriver& driver = GetDriver();
    driver.SendCommand(timeout, frame);
    answer = driver.Answer;
    return ClearResult();
  } catch (...) {
    return HandleException();
  }
}

int32_t TFiscalPrinter::CheckAnswer(const std::string& answer, int sentCode) {
  // The data field: STX, the length byte and the check byte dropped.
  FLastAnswer = std::string(TPrinterFrame::Data(answer));
  const TPrinterFrame::TAnswer fields = TPrinterFrame::SplitAnswer(FLastAnswer);
  const uint8_t code = fields.Code;
  if (sentCode >= 0 && code != uint8_t(sentCode)) {
    // The answer of another command (a stale one the line still held): decoding it would
    // report that command's data as this one's. The link lost step, as with no answer.
    GetLogger().Error(FormatText("Ошибка: ответ на команду %.2Xh вместо %.2Xh", unsigned(code),
                             unsigned(sentCode)));
    RaiseDriverError(E_NOHARDWARE);
  }
  if (fields.Error != 0) {
    ResultCode = fields.Error;
    ResultCodeDescription = TPrinterError::GetErrorText(fields.Error);
    return ResultCode;
  }
  DecodeAnswer(code, std::string(fields.Payload));
  return ClearResult();
}

// ---- Hooks --------------------------------------------------------------------------------

void TFiscalPrinter::GuardedStep(const char* what, const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    GetLogger().Error(what, &e);
  } catch (...) {
    GetLogger().Error(what, "Неизвестная ошибка");
  }
}

void TFiscalPrinter::RunBeforeHooks(uint8_t code) {
  TCommandSnapshot command(*this);
  if (JournalEnabled && code != CMD_GET_DEVICE_METRICS && FJournalHook)
    command.Run(FInJournalHook, [&] { FJournalHook->BeforeCommand(code); });
  if (FCashControlHook)
    command.Run(FInCashControlHook, [&] { FCashControlHook->BeforeCommand(code); });
}

void TFiscalPrinter::RunAfterCommand(uint8_t code, const std::string& frame,
                                     const std::string& answer, int32_t result) {
  // The commands the steps send have answers of their own; the operation that sent this
  // command decodes this one's.
  const std::string ownAnswer = FLastAnswer;
  TCommandSnapshot command(*this);
  if (FPluginBroadcast) {
    GuardedStep("Модули", [&] {
      command.Run(FInPluginNotice, [&] {
        std::string record = LongToBin(code);
        record += LongToBin(uint32_t(reinterpret_cast<uintptr_t>(FOwner)));
        FPluginBroadcast(record);
      });
    });
  }
  GuardedStep("Дамп обмена", [&] {
    const std::string input = frame.empty() ? std::string() : HexDump(frame) + " ";
    const std::string output = HexDumpFramed(answer);
    command.Change([&](TFiscalPrinterData& properties) {
      properties.ECRInput = input;
      properties.ECROutput = output;
    });
  });
  FormatLogLine(result);
  if (JournalEnabled && FJournalHook) {
    GuardedStep("Журнал", [&] {
      command.Run(FInJournalHook, [&] { FJournalHook->AfterCommand(code); });
    });
  }
  if (FCashControlHook) {
    GuardedStep("Cash Control", [&] {
      command.Run(FInCashControlHook, [&] { FCashControlHook->AfterCommand(code); });
    });
  }
  FLastAnswer = ownAnswer;
}
