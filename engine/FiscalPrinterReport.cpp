// Reports and fiscal-memory commands: the shift reports (X, Z, departments, taxes, operation
// registers), the fiscal memory's sums, dates and shift ranges, its reports, fiscalization
// and the serial number; and the date, time and name accessors these requests use.
#include <cctype>

#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"
#include "link/untUtil.h"

namespace {

// RNM and INN are twelve decimal digits at most.
constexpr int64_t kMaxRNM = 999999999999LL;
// Session dates keep the year as one byte after 2000.
constexpr int kFirstSessionYear = 2000;
constexpr int kLastSessionYear = 2255;

std::string Byte(int32_t value) { return std::string(1, char(value & 0xFF)); }

int32_t PasswordOnly(TFiscalPrinter& p, uint8_t code) {
  return p.Checked([&] { return p.ExecuteCommand(p.PasswordCommand(code)); });
}

TDateTime DateOfBytes(const TDateBytes& bytes) {
  TDateTime value = 0;
  if (!TryEncodeDate(kFirstSessionYear + bytes[2], bytes[1], bytes[0], value)) return 0;
  return value;
}

// A year the three bytes cannot hold is kept as no date at all (all zero), never as another
// year: a report for it must fail, not cover the wrong shifts.
TDateBytes BytesOfDate(TDateTime value) {
  int year = 0, month = 0, day = 0;
  try {
    DecodeDate(value, year, month, day);
  } catch (const EDriverError&) {
    return TDateBytes{0, 0, 0};
  }
  if (year < kFirstSessionYear || year > kLastSessionYear) return TDateBytes{0, 0, 0};
  return TDateBytes{uint8_t(day), uint8_t(month), uint8_t(year - kFirstSessionYear)};
}

// "h:mm" or "h:mm:ss", one or two digits each, blanks around it allowed.
bool ParseTime(const std::string& text, int& hour, int& minute, int& second) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  for (;;) {
    int digits = 0;
    int value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 2) {
      value = value * 10 + (text[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0 || count == 3) return false;
    parts[count++] = value;
    if (i < text.size() && text[i] == ':') {
      ++i;
      continue;
    }
    break;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size() || count < 2) return false;
  hour = parts[0];
  minute = parts[1];
  second = parts[2];
  return IsValidTime(hour, minute, second, 0);
}

}  // namespace

// ---- Shift reports ------------------------------------------------------------------------

int32_t TFiscalPrinter::PrintReportWithoutCleaning() { return PasswordOnly(*this, CMD_X_REPORT); }
int32_t TFiscalPrinter::PrintReportWithCleaning() { return PasswordOnly(*this, CMD_Z_REPORT); }
int32_t TFiscalPrinter::PrintDepartmentReport() {
  return PasswordOnly(*this, CMD_DEPARTMENT_REPORT);
}
int32_t TFiscalPrinter::PrintTaxReport() { return PasswordOnly(*this, CMD_TAX_REPORT); }
int32_t TFiscalPrinter::PrintOperationReg() {
  return PasswordOnly(*this, CMD_PRINT_OPERATION_REG);
}
int32_t TFiscalPrinter::ResetSummary() { return PasswordOnly(*this, CMD_RESET_SUMMARY); }

// ---- Fiscal memory ------------------------------------------------------------------------

int32_t TFiscalPrinter::SetSerialNumber() {
  return Checked([&] {
    const int64_t value = ParseSerialNumber();
    CheckInt64Range("SerialNumber", INT32_MAX, INT32_MIN, value);
    std::string data = PasswordCommand(CMD_SET_SERIAL_NUMBER);
    data += IntToBin(value, 4);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::InitFM() {
  return Checked([&] { return ExecuteCommand(std::string(1, char(CMD_INIT_FM))); });
}

int32_t TFiscalPrinter::GetFMRecordsSum() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_GET_FM_RECORDS_SUM);
    data += Byte(TypeOfSumOfEntriesFM ? 1 : 0);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::GetLastFMRecordDate() {
  return PasswordOnly(*this, CMD_GET_LAST_FM_RECORD_DATE);
}

int32_t TFiscalPrinter::GetRangeDatesAndSessions() {
  return PasswordOnly(*this, CMD_GET_RANGE_DATES);
}

int32_t TFiscalPrinter::Fiscalization() {
  return Checked([&] {
    // The RNM first: a registration number that is no number must stop everything.
    const int64_t rnm = ParseRNM();
    CheckInt64Range("RNM", kMaxRNM, 0, rnm);
    std::string data = PasswordCommand(CMD_FISCALIZATION);
    data += IntToBin(uint32_t(NewPasswordTI), 4);
    data += IntToBin(rnm, 5);
    data += EncodeINN();
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::FiscalReportForDatesRange() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_FISCAL_REPORT_DATES);
    data += EncodeReportType();
    data += EncodeSessionDate(FirstSessionDate, "FirstSessionDate");
    data += EncodeSessionDate(LastSessionDate, "LastSessionDate");
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::FiscalReportForSessionRange() {
  return Checked([&] {
    std::string data = PasswordCommand(CMD_FISCAL_REPORT_SESSIONS);
    data += EncodeReportType();
    data += IntToBin(CheckFirstSessionNumber(), 2);
    data += IntToBin(CheckLastSessionNumber(), 2);
    return ExecuteCommand(data);
  });
}

int32_t TFiscalPrinter::InterruptFullReport() {
  return PasswordOnly(*this, CMD_INTERRUPT_FULL_REPORT);
}

int32_t TFiscalPrinter::GetFiscalizationParameters() {
  return Checked([&] {
    if (RegistrationNumber < 0 || RegistrationNumber > 255)
      RaiseInvalidPropertyValue("RegistrationNumber");
    std::string data = PasswordCommand(CMD_GET_FISCALIZATION_PARAMS);
    data += Byte(RegistrationNumber);
    return ExecuteCommand(data);
  });
}

// ---- Accessors ----------------------------------------------------------------------------

TDateTime TFiscalPrinter::GetFirstSessionDate() const { return DateOfBytes(FirstSessionDate); }
void TFiscalPrinter::SetFirstSessionDate(TDateTime value) { FirstSessionDate = BytesOfDate(value); }
TDateTime TFiscalPrinter::GetLastSessionDate() const { return DateOfBytes(LastSessionDate); }
void TFiscalPrinter::SetLastSessionDate(TDateTime value) { LastSessionDate = BytesOfDate(value); }

std::string TFiscalPrinter::EncodeSessionDate(const TDateBytes& date,
                                              const std::string& propertyName) const {
  if (!IsValidDate(kFirstSessionYear + date[2], date[1], date[0]))
    RaiseInvalidPropertyValue(propertyName);
  return std::string{char(date[0]), char(date[1]), char(date[2])};
}

std::string TFiscalPrinter::GetTimeStr() const { return TimeToStr(Time); }

void TFiscalPrinter::SetTimeStr(const std::string& text) {
  int hour = 0, minute = 0, second = 0;
  if (!ParseTime(text, hour, minute, second))
    throw EDriverError(E_UNKNOWN, "\"" + text + "\" - неверное значение времени");
  Time = ::EncodeTime(hour, minute, second);
}

std::string TFiscalPrinter::GetNameCashReg() const { return GetCashRegisterName(RegisterNumber); }

std::string TFiscalPrinter::GetNameOperationReg() const {
  return GetOperatingRegisterName(RegisterNumber);
}
