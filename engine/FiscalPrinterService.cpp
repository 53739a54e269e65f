// Service, table and clock commands: data dump, identity, plain printing, exchange parameters,
// registers, the register's internal tables, clock and date, cutter, presenter and screen,
// and the service password. Every input is checked before the command is built, so a value
// out of range ends the method with -9 and no byte reaches the line.
#include <cstdio>
#include <mutex>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"
#include "link/PrinterDriver.h"
#include "link/StringUtils.h"
#include "link/VersionInfo.h"
#include "link/untLogger.h"
#include "link/untUtil.h"

namespace {

// Bytes before the text of the print commands: code, password, print flags.
constexpr int kPrintFixedBytes = 6;
// The long serial number and RNM are sent in 7 bytes.
constexpr int64_t kMaxLongSerialNumber = (int64_t(1) << 56) - 1;
constexpr int64_t kMaxLongRNM = 99999999999999LL;
// The register's exchange time-out byte reaches 105 s (code 255); beyond it no code exists.
constexpr int32_t kMaxExchangeTimeout = 105000;
// Row 30 of the operators' passwords (IsPasswordField): the system administrator's, the one
// the driver uses.
constexpr int32_t kAdministratorRow = 30;
// The firmware whose cutter reads the cut type the other way round.
constexpr int32_t kInvertedCutBuild = 4766;
constexpr TDateBytes kInvertedCutFirmwareDate = {30, 1, 6};

std::string Byte(int32_t value) { return std::string(1, char(uint8_t(value))); }

// The clock of the register keeps the year as two digits of this century.
std::string EncodeRegisterDate(TFiscalPrinter& e, TDateTime value, const char* name) {
  int year = 0, month = 0, day = 0;
  std::string bytes = e.EncodeDate(value, name);
  DecodeDate(value, year, month, day);
  if (year < 2000 || year > 2099) RaiseInvalidPropertyValue(name);
  return bytes;
}

// The field structure of TableNumber / FieldNumber: the cached one when it is that field's,
// else read from the register (2Eh). 0, or the result of the failed read.
int32_t LoadFieldStruct(TFiscalPrinter& e) {
  if (e.RestoreCachedFieldStruct()) return 0;
  return e.GetFieldStruct();
}

// While it lives, range checks of field values see only the limits of the properties:
// the cached structure belongs to another field and must not lend it its limits.
class TForeignCacheHidden {
 public:
  explicit TForeignCacheHidden(TFiscalPrinter& e) : e_(e), valid_(e.FFieldCache.Valid) {
    if (e.FFieldCache.TableNumber != e.TableNumber || e.FFieldCache.FieldNumber != e.FieldNumber)
      e.FFieldCache.Valid = false;
  }
  ~TForeignCacheHidden() { e_.FFieldCache.Valid = valid_; }
  TForeignCacheHidden(const TForeignCacheHidden&) = delete;
  TForeignCacheHidden& operator=(const TForeignCacheHidden&) = delete;

 private:
  TFiscalPrinter& e_;
  bool valid_;
};


}  // namespace

int32_t TFiscalPrinter::SetPointPosition() {
  std::string data = PasswordCommand(CMD_SET_POINT_POSITION);
  data += char(PointPosition ? 1 : 0);
  const int32_t result = ExecuteCommand(data);
  // Amounts after this one are counted in the new money unit: it is learned again from the
  // status before the next amount is encoded.
  if (result == 0) ForgetSummFactor();
  return result;
}

// ---- Data dump and identity ----------------------------------------------------------------

int32_t TFiscalPrinter::DampRequest() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_DAMP_REQUEST);
    data += Byte(CheckDeviceCode());
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::GetData() { return ExecuteCommand(PasswordCommand(CMD_GET_DATA)); }

int32_t TFiscalPrinter::InterruptDataStream() {
  return ExecuteCommand(PasswordCommand(CMD_INTERRUPT_DATA));
}

int32_t TFiscalPrinter::FiscalizationWithLongRNM() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_FISCALIZATION_LONG);
    data += LongToBin(uint32_t(NewPasswordTI));
    const int64_t rnm = ParseRNM();
    CheckInt64Range("RNM", kMaxLongRNM, 0, rnm);
    data += IntToBin(rnm, 7);
    data += EncodeINN();
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::SetLongSerialNumber() {
  return Checked([&] {
    // Seven bytes hold the number; a larger one would reach the register as another number.
    const int64_t serial = ParseSerialNumber();
    CheckInt64Range("SerialNumber", kMaxLongSerialNumber, 0, serial);
    std::string data = PasswordCommand(CMD_SET_LONG_SERIAL);
    data += IntToBin(serial, 7);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::GetLongSerialNumberAndLongRNM() {
  return ExecuteCommand(PasswordCommand(CMD_GET_LONG_SERIAL));
}

// ---- Printing and service ------------------------------------------------------------------

int32_t TFiscalPrinter::PrintWideString() {
  // Reading the device type for the text rule, or a bad character reference, ends the method
  // with its result like any other failure.
  return Checked([&] {
    std::string data = PasswordCommand(CMD_PRINT_WIDE_STRING);
    data += EncodePrintFlags();
    data += EncodeText(DecodeCharRefs(StringForPrinting), 20, kPrintFixedBytes);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::PrintString() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_PRINT_STRING);
    data += EncodePrintFlags();
    data += EncodeStringForPrinting(kPrintFixedBytes);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::PrintDocumentTitle() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_PRINT_DOCUMENT_TITLE);
    data += PadOrCut(DocumentName, 30);
    data += WordToBin(uint16_t(DocumentNumber));
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::Beep() { return ExecuteCommand(PasswordCommand(CMD_BEEP)); }

int32_t TFiscalPrinter::SetExchangeParam() {
  return Checked([&] {
    const int32_t port = CheckPortNumber();
    const int32_t baudRate = CheckBaudRate();
    if (Timeout < 0 || Timeout > kMaxExchangeTimeout) RaiseInvalidPropertyValue("Timeout");
    const uint8_t code = EncodeTimeoutByte(Timeout);
    // BaudRate and Timeout are the register port's here, not yet the computer's: 14h goes
    // out on the line as it was last set up.
    const int32_t lineTimeout = FTimeoutLine.LastSetUp(Timeout);
    // The register keeps only what the code can say; the property shows that from now on.
    Timeout = DecodeTimeoutByte(code);
    FBaudRateLine.Hold(BaudRate, FBaudRateLine.LastSetUp(BaudRate));
    FTimeoutLine.Hold(Timeout, lineTimeout);
    std::string data = PasswordCommand(CMD_SET_EXCHANGE_PARAM);
    data += Byte(port);
    data += Byte(baudRate);
    data += Byte(code);
    const int32_t result = ExecuteCommand(data);
    // The register runs its own port with the new parameters from now on: the computer's port
    // follows at the next command. For another port, or when the register refused, the
    // computer's port stays as it is until it is closed.
    if (result == 0 && port == kRegisterOwnPort) TakeLineSettings();
    return result;
  });
}

int32_t TFiscalPrinter::GetExchangeParam() {
  return Checked([&] {
    const int32_t port = CheckPortNumber();
    std::string data = PasswordCommand(CMD_GET_EXCHANGE_PARAM);
    data += Byte(port);
    const int32_t lineBaudRate = LinkBaudRate();
    const int32_t lineTimeout = LinkTimeout();
    const int32_t result = ExecuteCommand(data);
    // The answer's speed and time-out are a register port's: reading them never moves the
    // computer's port.
    if (result == 0 && BaudRate != lineBaudRate) FBaudRateLine.Hold(BaudRate, lineBaudRate);
    if (result == 0 && Timeout != lineTimeout) FTimeoutLine.Hold(Timeout, lineTimeout);
    return result;
  });
}

int32_t TFiscalPrinter::ResetSettings() {
  // The technological reset carries no password.
  return ExecuteCommand(std::string(1, char(CMD_RESET_SETTINGS)));
}

int32_t TFiscalPrinter::Test() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_TEST);
    data += Byte(CheckRunningPeriod());
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::GetCashReg() {
  return Checked([&] {
    const int32_t number = CheckRegisterNumber();
    // The answer is counted in the register's money unit, which must be known to decode it.
    GetSummFactor();
    std::string data = PasswordCommand(CMD_GET_CASH_REG);
    data += Byte(number);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::GetOperationReg() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_GET_OPERATION_REG);
    data += Byte(CheckRegisterNumber());
    return ExecuteCommand(data);
  });
}

// ---- Tables --------------------------------------------------------------------------------

int32_t TFiscalPrinter::GetFieldStruct() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_GET_FIELD_STRUCT);
    data += Byte(CheckTableNumber());
    data += Byte(CheckFieldNumber());
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::ReadTable() {
  return Checked([&] {
    ClearResult();
    // Every number is checked before the structure is asked for.
    const int32_t table = CheckTableNumber();
    const int32_t row = CheckRowNumber();
    const int32_t field = CheckFieldNumber();
    const int32_t result = LoadFieldStruct(*this);
    if (result != 0) return result;
    std::string data = PasswordCommand(CMD_READ_TABLE);
    data += Byte(table);
    data += WordToBin(uint16_t(row));
    data += Byte(field);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::ReadTable2() {
  // The raw form: the field structure in force is whatever FieldType and FieldSize hold.
  return Checked([&] {
    std::string data = PasswordCommand(CMD_READ_TABLE);
    data += Byte(CheckTableNumber());
    data += WordToBin(uint16_t(CheckRowNumber()));
    data += Byte(FieldNumber);
    return ExecuteCommand(data);
  });
}

namespace {

int32_t WriteField(TFiscalPrinter& e, int32_t table, int32_t row, int32_t field,
                   const std::string& value) {
  std::string data = e.PasswordCommand(CMD_WRITE_TABLE);
  data += Byte(table);
  data += WordToBin(uint16_t(row));
  data += Byte(field);
  data += value;
  const int32_t result = e.ExecuteCommand(data);
  // The driver's own password was just changed: the next commands must use the new one.
  if (result == 0 && IsPasswordField(table, field) && row == kAdministratorRow && !e.FieldType)
    e.SetPasswordValue(int32_t(e.GetValueOfFieldInteger()));
  return result;
}

}  // namespace

int32_t TFiscalPrinter::WriteTable() {
  return Checked([&] {
    ClearResult();
    const int32_t table = CheckTableNumber();
    const int32_t row = CheckRowNumber();
    const int32_t field = CheckFieldNumber();
    const int32_t result = LoadFieldStruct(*this);
    if (result != 0) return result;
    return WriteField(*this, table, row, field, EncodeFieldValue());
  });
}

int32_t TFiscalPrinter::WriteTable2() {
  return Checked([&] {
    const int32_t table = CheckTableNumber();
    const int32_t row = CheckRowNumber();
    const int32_t field = CheckFieldNumber();
    std::string value;
    {
      TForeignCacheHidden hidden(*this);
      value = EncodeFieldValue();
    }
    return WriteField(*this, table, row, field, value);
  });
}

int32_t TFiscalPrinter::InitTable() { return ExecuteCommand(PasswordCommand(CMD_INIT_TABLE)); }

// ---- Clock ---------------------------------------------------------------------------------

int32_t TFiscalPrinter::SetTime() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_SET_TIME);
    data += EncodeTime(Time, "Time");
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::SetDate() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_SET_DATE);
    data += EncodeRegisterDate(*this, Date, "Date");
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::ConfirmDate() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_CONFIRM_DATE);
    data += EncodeRegisterDate(*this, Date, "Date");
    return ExecuteCommand(data);
  });
}

// ---- Cutter, presenter, screen -------------------------------------------------------------

int32_t TFiscalPrinter::EnsureFullStatus() {
  ClearResult();
  if (!FFullStatusRead) return GetECRStatus();
  return 0;
}

int32_t TFiscalPrinter::CutCheck() {
  const int32_t status = EnsureFullStatus();
  if (status != 0) return status;
  uint8_t cut = CutType ? 1 : 0;
  // One firmware build reads the cut type the other way round.
  if (ECRBuild == kInvertedCutBuild && FFirmwareDate == kInvertedCutFirmwareDate) cut ^= 1;
  std::string data = PasswordCommand(CMD_CUT_CHECK);
  data += Byte(cut);
  return ExecuteCommand(data);
}

int32_t TFiscalPrinter::PresenterKeep() {
  return ExecuteCommand(PasswordCommand(CMD_PRESENTER) + Byte(1));
}

int32_t TFiscalPrinter::PresenterPush() {
  return ExecuteCommand(PasswordCommand(CMD_PRESENTER) + Byte(0));
}

int32_t TFiscalPrinter::OpenScreen() { return ExecuteCommand(PasswordCommand(CMD_SCREEN) + Byte(1)); }

int32_t TFiscalPrinter::CloseScreen() {
  return ExecuteCommand(PasswordCommand(CMD_SCREEN) + Byte(0));
}

int32_t TFiscalPrinter::SetSCPassword() {
  // The service centre's command: its own passwords, no operator password.
  std::string data(1, char(CMD_SET_SC_PASSWORD));
  data += LongToBin(uint32_t(SCPassword));
  data += LongToBin(uint32_t(NewSCPassword));
  return ExecuteCommand(data);
}

// ---- EKLZ status, placeholders, composites -------------------------------------------------

int32_t TFiscalPrinter::GetEKLZCode1Status() {
  return ExecuteCommand(PasswordCommand(CMD_GET_EKLZ_CODE1));
}

int32_t TFiscalPrinter::GetEKLZCode2Status() {
  return ExecuteCommand(PasswordCommand(CMD_GET_EKLZ_CODE2));
}

int32_t TFiscalPrinter::ReadWriteFM() { return NotSupported(); }

int32_t TFiscalPrinter::CloseCheckWithResult() { return NotSupported(); }

int32_t TFiscalPrinter::PrintHeader() {
  // The header is rows 4 to 6 of table 4; the caller's table position and text come back
  // whatever happens.
  struct TKept {
    TFiscalPrinter& e;
    int32_t table = e.TableNumber, field = e.FieldNumber, row = e.RowNumber;
    std::string text = e.StringForPrinting;
    ~TKept() {
      e.TableNumber = table;
      e.FieldNumber = field;
      e.RowNumber = row;
      e.StringForPrinting = text;
    }
  } kept{*this};

  TableNumber = 4;
  FieldNumber = 1;
  std::vector<std::string> lines;
  int32_t result = 0;
  for (int32_t row = 4; row <= 6; ++row) {
    RowNumber = row;
    result = ReadTable();
    if (result != 0) break;
    lines.push_back(ValueOfFieldString);
  }
  if (lines.size() == 3) {
    for (const std::string& line : lines) {
      StringForPrinting = line;
      result = PrintString();
      if (result != 0) break;
    }
  }
  return result;
}

void TFiscalPrinter::SetAboutBoxHandler(TAboutBoxHandler handler) { FAboutBox = std::move(handler); }

int32_t TFiscalPrinter::AboutBox() {
  return Checked([&] {
    const std::string text = "Версия Тамок: " + GetFileVersionText() + "\r\n" +
                             "Версия Vardo: " + GetDriver().GetServerVersion();
    if (FAboutBox) FAboutBox("Тамок", text);
    return ClearResult();
  });
}

std::string TFiscalPrinter::GetLastKPKDateStr() const {
  // Bytes: day, hour, minute, month, year - 2000.
  char text[32];
  std::snprintf(text, sizeof text, "%.2d.%.2d.%.4d", int(LastKPKDateTime[0]),
                int(LastKPKDateTime[3]), int(LastKPKDateTime[4]) + 2000);
  return text;
}

std::string TFiscalPrinter::GetLastKPKTimeStr() const {
  char text[32];
  std::snprintf(text, sizeof text, "%.2d:%.2d:00", int(LastKPKDateTime[1]),
                int(LastKPKDateTime[2]));
  return text;
}
