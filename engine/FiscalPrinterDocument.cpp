// Documents and the device as a whole: cliché and trailer, shifts, non-fiscal documents and
// attributes, paper and drawer commands, the print buffer, the raw pass-through, waiting for
// the end of printing, bringing the register back to idle, connecting and searching ports.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "engine/FiscalPrinter.h"
#include "link/DevicePorts.h"
#include "link/DriverError.h"
#include "link/untLogger.h"
#include "link/PrinterDriver.h"
#include "link/untUtil.h"
#include "platform/Text.h"

namespace {

// Register modes (the low four bits of the mode byte) the device operations act on.
enum : int32_t {
  MODE_DATA_OUTPUT = 1,
  MODE_CONFIRM_DATE = 6,
  MODE_OPEN_DOCUMENT = 8,
  MODE_TEST_RUN = 10,
  MODE_FULL_REPORT = 11,
  MODE_EKLZ_REPORT = 12,
  MODE_SLIP_DOCUMENT = 14,
};

// Sub-modes of the printer.
enum : int32_t {
  SUBMODE_IDLE = 0,
  SUBMODE_PASSIVE_NO_PAPER = 1,
  SUBMODE_ACTIVE_NO_PAPER = 2,
  SUBMODE_AFTER_NO_PAPER = 3,
  SUBMODE_LONG_REPORT = 4,
  SUBMODE_PRINTING = 5,
};

// Bytes before the text of 2Fh: code, password, print flags, font.
constexpr int kFontTextOffset = 7;
constexpr size_t kMaxAttributeLength = 200;
constexpr int kResetRounds = 10;
// A register that keeps asking to continue after being told to is out of paper again.
constexpr int kMaxContinueAttempts = 3;
// No wait polls the register more often than kMinPollDelay or more seldom than
// kMaxPollDelay, whatever WaitForPrintingDelay says; the pause is slept in slices of at most
// kPollSlice, and never past the wait's deadlines.
constexpr int32_t kMinPollDelay = 10;
constexpr int32_t kMaxPollDelay = 60000;
constexpr int32_t kPollSlice = 1000;
constexpr int32_t kFindDeviceTimeout = 100;
constexpr int32_t kLastBaudRate = 6;

std::string Byte(int32_t value) { return std::string(1, char(value & 0xFF)); }

int32_t PasswordOnly(TFiscalPrinter& p, uint8_t code) {
  return p.Checked([&] { return p.ExecuteCommand(p.PasswordCommand(code)); });
}

int32_t CheckByte(int32_t value, const char* name) {
  if (value < 0 || value > 255) RaiseInvalidPropertyValue(name);
  return value;
}

bool IsPrintingMode(int32_t mode) {
  return mode == MODE_FULL_REPORT || mode == MODE_EKLZ_REPORT || mode == MODE_SLIP_DOCUMENT;
}

}  // namespace

// ---- Document and printing commands -------------------------------------------------------

int32_t TFiscalPrinter::PrintCliche() { return PasswordOnly(*this, CMD_PRINT_CLICHE); }

int32_t TFiscalPrinter::FinishDocument() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_FINISH_DOCUMENT);
    data += Byte(CheckByte(FinishDocumentMode, "FinishDocumentMode"));
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::PrintTrailer() { return PasswordOnly(*this, CMD_PRINT_TRAILER); }
int32_t TFiscalPrinter::OpenSession() { return PasswordOnly(*this, CMD_OPEN_SESSION); }
int32_t TFiscalPrinter::ReprintSlipDocument() { return PasswordOnly(*this, CMD_REPRINT_SLIP); }
int32_t TFiscalPrinter::OpenNonfiscalDocument() {
  return PasswordOnly(*this, CMD_OPEN_NONFISCAL);
}
int32_t TFiscalPrinter::CloseNonFiscalDocument() {
  return PasswordOnly(*this, CMD_CLOSE_NONFISCAL);
}

int32_t TFiscalPrinter::PrintAttribute() {
  return Checked([&] {
    const int32_t number = CheckByte(AttributeNumber, "AttributeNumber");
    if (AttributeValue.empty() || AttributeValue.size() > kMaxAttributeLength)
      RaiseInvalidPropertyValue("AttributeValue");
    std::string data = PasswordCommand(CMD_PRINT_ATTRIBUTE);
    data += Byte(number);
    data += AttributeValue;
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::OutputReceipt() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_OUTPUT_RECEIPT);
    data += Byte(ReceiptOutputType);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::FeedDocument() {
  return Checked([&] {
    const int32_t lines = CheckByte(StringQuantity, "StringQuantity");
    std::string data = PasswordCommand(CMD_FEED_DOCUMENT);
    data += EncodePrintFlags();
    data += Byte(lines);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::PrintStringWithFont() {
  return Checked([&] {
    const int32_t font = CheckFontType();
    std::string data = PasswordCommand(CMD_PRINT_STRING_WITH_FONT);
    data += EncodePrintFlags();
    data += Byte(font);
    data += EncodeStringForPrinting(kFontTextOffset);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::OpenDrawer() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_OPEN_DRAWER);
    data += Byte(CheckDrawerNumber());
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::InterruptTest() { return PasswordOnly(*this, CMD_INTERRUPT_TEST); }
int32_t TFiscalPrinter::ContinuePrint() { return PasswordOnly(*this, CMD_CONTINUE_PRINT); }

int32_t TFiscalPrinter::GetTableStruct() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_GET_TABLE_STRUCT);
    data += Byte(CheckTableNumber());
    return ExecuteCommand(data);
  });
}

// ---- Print buffer -------------------------------------------------------------------------

int32_t TFiscalPrinter::PrintZReportInBuffer() {
  return PasswordOnly(*this, CMD_Z_REPORT_IN_BUFFER);
}
int32_t TFiscalPrinter::PrintZReportFromBuffer() {
  return PasswordOnly(*this, CMD_Z_REPORT_FROM_BUFFER);
}
int32_t TFiscalPrinter::ClearPrintBuffer() { return PasswordOnly(*this, CMD_CLEAR_PRINT_BUFFER); }

int32_t TFiscalPrinter::ReadPrintBufferLineNumber() {
  return Checked([&] {
    const int32_t result = ExecuteCommand(PasswordCommand(CMD_READ_BUFFER_LINE_NUMBER));
    if (result != 0) return result;
    const std::string payload = LastAnswerData().substr(TPrinterFrame::PayloadAt);
    CheckAnswerLength(payload, 4);
    PrintBufferLineNumber = GetWord(payload, 1);
    LineNumber = GetWord(payload, 3);
    return result;
  });
}

int32_t TFiscalPrinter::ReadPrintBufferLine() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_READ_BUFFER_LINE);
    data += IntToBin(LineNumber, 2);
    const int32_t result = ExecuteCommand(data);
    if (result != 0) return result;
    StringForPrinting =
        ConvertPrintBufferLine(LastAnswerData().substr(TPrinterFrame::PayloadAt), PrintBufferFormat);
    return result;
  });
}

std::string TFiscalPrinter::ConvertPrintBufferLine(const std::string& line, int32_t format) {
  if (format != 1 && format != 2) return line;
  std::string source = line;
  std::string text;
  if (format == 1) {
    // The fiscal sign comes as three control bytes.
    const size_t sign = source.find("\x0D\x0E\x0F");
    if (sign != std::string::npos) source.replace(sign, 3, "ФП");
    for (char c : source) {
      const uint8_t b = uint8_t(c);
      if (b >= 0x20) {
        text += c;
        continue;
      }
      switch (b) {
        case 0x08: text += "Графика: "; break;
        case 0x09: text += "Штрих-код: "; break;
        case 0x0C: text += "-"; break;
        case 0x10: text += "="; break;
        default: break;
      }
    }
    text.resize(str::TrimRight(text, str::kControlAndBlank).size());
    return text;
  }
  for (char c : source) {
    const uint8_t b = uint8_t(c);
    if (b >= 0x20) {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "#%.2x ", unsigned(b));
      text += escaped;
    }
  }
  text.resize(str::TrimRight(text, " ").size());
  return text;
}

// ---- Raw command --------------------------------------------------------------------------

int32_t TFiscalPrinter::ExchangeBytes() {
  return Checked([&] {
    // The frame's length byte holds 255 at most; an empty command is no command.
    if (TransferBytes.empty() || TransferBytes.size() > MaxCommandDataLength)
      RaiseInvalidPropertyValue("TransferBytes");
    const std::string command = TransferBytes;
    const int32_t result = ExecuteCommand(command);
    if (result == 0) {
      TransferBytes = LastAnswerData();
      FTransferCommand = command;
      FTransferAnswer = TransferBytes;
    }
    return result;
  });
}

bool TFiscalPrinter::AddressesPasswordField() const {
  return IsPasswordField(TableNumber, FieldNumber);
}

std::string TFiscalPrinter::TransferBytesLogText() const {
  const bool answer = !FTransferAnswer.empty() && TransferBytes == FTransferAnswer;
  const std::vector<bool> mask = answer ? PasswordMaskForAnswerData(FTransferCommand, TransferBytes)
                                        : PasswordMaskForCommandData(TransferBytes);
  return HexDumpMasked(TransferBytes, mask);
}

// ---- Waiting ------------------------------------------------------------------------------

TEngineClock& TFiscalPrinter::Clock() { return FClock ? *FClock : SystemEngineClock(); }

TRegisterWait::TRegisterWait(TFiscalPrinter& printer, std::string expiredText)
    : p_(printer), clock_(printer.Clock()), start_(clock_.NowMs()), lastProgress_(start_),
      expiredText_(std::move(expiredText)) {}

void TRegisterWait::NoteStatus() {
  const TState state{p_.FModeByte, p_.ECRAdvancedMode, p_.ECRFlags, p_.QuantityOfOperations,
                     p_.DocumentNumber};
  const bool printing = p_.ECRAdvancedMode == SUBMODE_LONG_REPORT ||
                        p_.ECRAdvancedMode == SUBMODE_PRINTING;
  if (printing || !last_ || state != *last_) lastProgress_ = clock_.NowMs();
  last_ = state;
}

void TRegisterWait::Pause(int32_t ms) {
  int64_t now = clock_.NowMs();
  const int64_t stall = std::max<int64_t>(p_.WaitForPrintingTimeout, 0);
  char text[200];
  if (now - lastProgress_ >= stall) {
    std::snprintf(text, sizeof text, "%s: ККМ не меняет состояния %lld мс", expiredText_.c_str(),
                  static_cast<long long>(stall));
    throw EDriverError(E_UNKNOWN, text);
  }
  if (now - start_ >= kLongestWaitMs) {
    std::snprintf(text, sizeof text, "%s (%lld мс)", expiredText_.c_str(),
                  static_cast<long long>(kLongestWaitMs));
    throw EDriverError(E_UNKNOWN, text);
  }
  // Slept in slices, and never past the nearer deadline: the poll there decides.
  const int64_t deadline = std::min(lastProgress_ + stall, start_ + kLongestWaitMs);
  int64_t left = std::max<int64_t>(ms, 0);
  while (left > 0 && now < deadline) {
    const int64_t slice = std::min({left, int64_t(kPollSlice), deadline - now});
    clock_.Sleep(int32_t(slice));
    left -= slice;
    now = clock_.NowMs();
  }
}

bool TFiscalPrinter::GetCapGetShortECRStatus() const {
  if (!FDeviceTypeRead) return false;
  // Versions compare as pairs: 2.0 is later than 1.6.
  return UMajorProtocolVersion > 1 || (UMajorProtocolVersion == 1 && UMinorProtocolVersion >= 6);
}

namespace {

// One wait of the engine: polls the register until it is done, with a pause between polls,
// bounded as TRegisterWait says. A failed status read ends it at once with its result.
class TPrintingWait {
 public:
  TPrintingWait(TFiscalPrinter& p, const char* expiredText) : p_(p), bound_(p, expiredText) {}

  // Until the printer is idle: 0, a failed command's result, -34 without paper.
  int32_t PrinterIdle() {
    int continues = 0;
    for (;;) {
      const int32_t result = p_.GetCapGetShortECRStatus() ? p_.GetShortECRStatus() : p_.GetECRStatus();
      if (result != 0) return result;
      bound_.NoteStatus();
      switch (p_.ECRAdvancedMode) {
        case SUBMODE_IDLE:
          return 0;
        case SUBMODE_PASSIVE_NO_PAPER:
        case SUBMODE_ACTIVE_NO_PAPER:
          return NoPaper();
        case SUBMODE_AFTER_NO_PAPER: {
          if (++continues > kMaxContinueAttempts) return NoPaper();
          const int32_t continued = p_.ContinuePrint();
          if (continued != 0) return continued;
          break;
        }
        case SUBMODE_LONG_REPORT:
        case SUBMODE_PRINTING:
          continues = 0;
          Pause();
          break;
        default:
          return 0;
      }
    }
  }

  // Until the register leaves the printing modes (and, with openDocument, mode 8).
  int32_t Run(bool openDocument) {
    for (;;) {
      const int32_t result = PrinterIdle();
      if (result != 0) return result;
      const bool busy =
          IsPrintingMode(p_.ECRMode) || (openDocument && p_.ECRMode == MODE_OPEN_DOCUMENT);
      if (!busy) return 0;
      Pause();
    }
  }

 private:
  int32_t NoPaper() {
    p_.ResultCode = E_NOPAPER;
    p_.ResultCodeDescription = p_.GetECRAdvancedModeDescription();
    return E_NOPAPER;
  }

  void Pause() { bound_.Pause(std::clamp(p_.WaitForPrintingDelay, kMinPollDelay, kMaxPollDelay)); }

  TFiscalPrinter& p_;
  TRegisterWait bound_;
};

}  // namespace

int32_t TFiscalPrinter::WaitForPrinting() {
  return Checked([&] {
    return TPrintingWait(*this, "Истекло время ожидания окончания печати").Run(false);
  });
}

int32_t TFiscalPrinter::WaitForCheckClose() {
  return Checked([&] {
    return TPrintingWait(*this, "Истекло время ожидания закрытия документа").Run(true);
  });
}

// ---- Device session -----------------------------------------------------------------------

int32_t TFiscalPrinter::ResetECR() {
  return Checked([&] {
    for (int round = 0; round < kResetRounds; ++round) {
      int32_t result = WaitForPrinting();
      if (result != 0) return result;
      switch (ECRMode) {
        case MODE_DATA_OUTPUT: result = InterruptDataStream(); break;
        case MODE_CONFIRM_DATE: result = ConfirmDate(); break;
        case MODE_OPEN_DOCUMENT: result = CancelCheck(); break;
        case MODE_TEST_RUN: result = InterruptTest(); break;
        case MODE_FULL_REPORT:
        case MODE_EKLZ_REPORT:
        case MODE_SLIP_DOCUMENT: break;
        default: return 0;
      }
      if (result != 0) return result;
    }
    ResultCode = E_RESETFAILED;
    ResultCodeDescription = GetDriverText(E_RESETFAILED);
    return ResultCode;
  });
}

int32_t TFiscalPrinter::Connect2() {
  return Checked([&] {
    SetupDriver();
    return ClearResult();
  });
}

void TFiscalPrinter::SaveFoundDevice() {
  // The parameters and the logical devices, under the registry lock, as SaveParams writes
  // them; a failure is logged, and the settings found stay in the engine.
  try {
    RunUnderRegistryLock([&] {
      SaveRegistryParams();
      GetLogicDevices().Save();
    });
  } catch (const std::exception& e) {
    GetLogger().Error("FindDevice", &e);
  }
}

int32_t TFiscalPrinter::FindDevice() {
  return Checked([&] {
    const int32_t savedTimeout = Timeout;
    const int32_t savedBaudRate = BaudRate;
    const int32_t savedComNumber = ComNumber;
    ClosePort();
    if (const int32_t dropped = Disconnect(); dropped != 0) return dropped;
    // Every attempt opens the port at the speed it tries.
    TakeLineSettings();
    Timeout = kFindDeviceTimeout;
    int32_t result = 0;
    bool found = false;
    try {
      for (int32_t port = 1; port <= TDevicePorts::MaxPortNumber && !found; ++port) {
        for (int32_t speed = 0; speed <= kLastBaudRate; ++speed) {
          ComNumber = port;
          BaudRate = speed;
          result = GetECRStatus();
          const int32_t code = ResultCode;
          const std::string text = ResultCodeDescription;
          // The next attempt opens the port afresh, with the next speed.
          Disconnect();
          ResultCode = code;
          ResultCodeDescription = text;
          if (result == 0) {
            found = true;
            break;
          }
        }
      }
    } catch (...) {
      Timeout = savedTimeout;
      BaudRate = savedBaudRate;
      ComNumber = savedComNumber;
      throw;
    }
    Timeout = savedTimeout;
    if (!found) {
      BaudRate = savedBaudRate;
      ComNumber = savedComNumber;
      return result;
    }
    // The register is there whatever the saving does: the settings keep what was found.
    if (FOnDeviceFound) FOnDeviceFound(*this);
    else SaveFoundDevice();
    return ClearResult();
  });
}
