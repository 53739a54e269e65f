// EKLZ commands: the control tape's printed reports and journals (A0h..A7h), its service
// commands (activation, closing, tests, numbers, versions, A8h..BCh), and the same reports
// handed to the computer as text instead of being printed (B3h..BBh).
//
// Every request is the code, the operator password and the fields below; the answers are
// decoded in FiscalPrinterStatus.cpp (EKLZ number, code 1 and code 2 reports, version, data,
// report texts). The long-running commands get their answer time-outs from the command table.
#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"
#include "link/untUtil.h"

namespace {

// The greatest KPK number: the EKLZ counts its documents in three bytes.
constexpr int32_t kMaxKPKNumber = 16777215;

std::string Byte(int32_t value) { return std::string(1, char(value & 0xFF)); }

int32_t PasswordOnly(TFiscalPrinter& p, uint8_t code) {
  return p.Checked([&] { return p.ExecuteCommand(p.PasswordCommand(code)); });
}

// The shift number of the journal and total requests. A number the two bytes cannot hold is
// refused: cutting it to its low bits would silently print another shift.
std::string EncodeSessionNumber(const TFiscalPrinter& p) {
  if (p.SessionNumber < 0 || p.SessionNumber > 65535) RaiseInvalidPropertyValue("SessionNumber");
  return TFiscalPrinter::IntToBin(p.SessionNumber, 2);
}

std::string EncodeKPKNumber(const TFiscalPrinter& p) {
  if (!p.IsKPKNumberValid()) RaiseInvalidPropertyValue("KPKNumber");
  return TFiscalPrinter::IntToBin(p.KPKNumber, 4);
}

// ReportType, Department, FirstSessionDate, LastSessionDate.
int32_t DepartmentReportInDates(TFiscalPrinter& p, uint8_t code) {
  return p.Checked([&] {
    std::string data = p.PasswordCommand(code);
    data += p.EncodeReportType();
    data += Byte(p.CheckDepartment());
    data += p.EncodeSessionDate(p.FirstSessionDate, "FirstSessionDate");
    data += p.EncodeSessionDate(p.LastSessionDate, "LastSessionDate");
    return p.ExecuteCommand(data);
  });
}

// ReportType, Department, FirstSessionNumber, LastSessionNumber.
int32_t DepartmentReportInSessions(TFiscalPrinter& p, uint8_t code) {
  return p.Checked([&] {
    std::string data = p.PasswordCommand(code);
    data += p.EncodeReportType();
    data += Byte(p.CheckDepartment());
    data += TFiscalPrinter::IntToBin(p.CheckFirstSessionNumber(), 2);
    data += TFiscalPrinter::IntToBin(p.CheckLastSessionNumber(), 2);
    return p.ExecuteCommand(data);
  });
}

// ReportType, FirstSessionDate, LastSessionDate.
int32_t SessionReportInDates(TFiscalPrinter& p, uint8_t code) {
  return p.Checked([&] {
    std::string data = p.PasswordCommand(code);
    data += p.EncodeReportType();
    data += p.EncodeSessionDate(p.FirstSessionDate, "FirstSessionDate");
    data += p.EncodeSessionDate(p.LastSessionDate, "LastSessionDate");
    return p.ExecuteCommand(data);
  });
}

// ReportType, FirstSessionNumber, LastSessionNumber.
int32_t SessionReportInSessions(TFiscalPrinter& p, uint8_t code) {
  return p.Checked([&] {
    std::string data = p.PasswordCommand(code);
    data += p.EncodeReportType();
    data += TFiscalPrinter::IntToBin(p.CheckFirstSessionNumber(), 2);
    data += TFiscalPrinter::IntToBin(p.CheckLastSessionNumber(), 2);
    return p.ExecuteCommand(data);
  });
}

int32_t WithSessionNumber(TFiscalPrinter& p, uint8_t code) {
  return p.Checked(
      [&] { return p.ExecuteCommand(p.PasswordCommand(code) + EncodeSessionNumber(p)); });
}

int32_t WithKPKNumber(TFiscalPrinter& p, uint8_t code) {
  return p.Checked(
      [&] { return p.ExecuteCommand(p.PasswordCommand(code) + EncodeKPKNumber(p)); });
}

}  // namespace

// ---- Printed reports and journals ---------------------------------------------------------

int32_t TFiscalPrinter::EKLZDepartmentReportInDatesRange() {
  return DepartmentReportInDates(*this, CMD_EKLZ_DEPARTMENT_REPORT_DATES);
}
int32_t TFiscalPrinter::EKLZDepartmentReportInSessionsRange() {
  return DepartmentReportInSessions(*this, CMD_EKLZ_DEPARTMENT_REPORT_SESSIONS);
}
int32_t TFiscalPrinter::EKLZSessionReportInDatesRange() {
  return SessionReportInDates(*this, CMD_EKLZ_SESSION_REPORT_DATES);
}
int32_t TFiscalPrinter::EKLZSessionReportInSessionsRange() {
  return SessionReportInSessions(*this, CMD_EKLZ_SESSION_REPORT_SESSIONS);
}
int32_t TFiscalPrinter::ReadEKLZSessionTotal() {
  return WithSessionNumber(*this, CMD_READ_EKLZ_SESSION_TOTAL);
}
int32_t TFiscalPrinter::ReadEKLZDocumentOnKPK() {
  return WithKPKNumber(*this, CMD_READ_EKLZ_DOCUMENT);
}
int32_t TFiscalPrinter::EKLZJournalOnSessionNumber() {
  return WithSessionNumber(*this, CMD_EKLZ_JOURNAL);
}
int32_t TFiscalPrinter::StopEKLZDocumentPrinting() {
  return PasswordOnly(*this, CMD_STOP_EKLZ_PRINTING);
}

// ---- Service ------------------------------------------------------------------------------

int32_t TFiscalPrinter::EKLZActivizationResult() {
  return PasswordOnly(*this, CMD_EKLZ_ACTIVIZATION_RESULT);
}
int32_t TFiscalPrinter::EKLZActivization() { return PasswordOnly(*this, CMD_EKLZ_ACTIVIZATION); }
int32_t TFiscalPrinter::CloseEKLZArchive() { return PasswordOnly(*this, CMD_CLOSE_EKLZ_ARCHIVE); }
int32_t TFiscalPrinter::GetEKLZSerialNumber() { return PasswordOnly(*this, CMD_GET_EKLZ_NUMBER); }
int32_t TFiscalPrinter::EKLZInterrupt() { return PasswordOnly(*this, CMD_EKLZ_INTERRUPT); }
int32_t TFiscalPrinter::GetEKLZCode1Report() { return PasswordOnly(*this, CMD_GET_EKLZ_CODE1); }
int32_t TFiscalPrinter::GetEKLZCode2Report() { return PasswordOnly(*this, CMD_GET_EKLZ_CODE2); }
int32_t TFiscalPrinter::TestEKLZArchiveIntegrity() {
  return PasswordOnly(*this, CMD_TEST_EKLZ_ARCHIVE);
}
int32_t TFiscalPrinter::GetEKLZVersion() { return PasswordOnly(*this, CMD_GET_EKLZ_VERSION); }
int32_t TFiscalPrinter::InitEKLZArchive() { return PasswordOnly(*this, CMD_INIT_EKLZ_ARCHIVE); }

int32_t TFiscalPrinter::SetEKLZResultCode() {
  return Checked([&] {
    if (EKLZResultCode < 0 || EKLZResultCode > 255) RaiseInvalidPropertyValue("EKLZResultCode");
    return ExecuteCommand(PasswordCommand(CMD_SET_EKLZ_RESULT_CODE) + Byte(EKLZResultCode));
  });
}

// ---- Data to the computer -----------------------------------------------------------------

int32_t TFiscalPrinter::GetEKLZData() { return PasswordOnly(*this, CMD_GET_EKLZ_DATA); }
int32_t TFiscalPrinter::GetEKLZJournal() { return WithSessionNumber(*this, CMD_GET_EKLZ_JOURNAL); }
int32_t TFiscalPrinter::GetEKLZDocument() { return WithKPKNumber(*this, CMD_GET_EKLZ_DOCUMENT); }
int32_t TFiscalPrinter::GetEKLZDepartmentReportInDatesRange() {
  return DepartmentReportInDates(*this, CMD_GET_EKLZ_DEPARTMENT_REPORT_DATES);
}
int32_t TFiscalPrinter::GetEKLZDepartmentReportInSessionsRange() {
  return DepartmentReportInSessions(*this, CMD_GET_EKLZ_DEPARTMENT_REPORT_SESSIONS);
}
int32_t TFiscalPrinter::GetEKLZSessionReportInDatesRange() {
  return SessionReportInDates(*this, CMD_GET_EKLZ_SESSION_REPORT_DATES);
}
int32_t TFiscalPrinter::GetEKLZSessionReportInSessionsRange() {
  return SessionReportInSessions(*this, CMD_GET_EKLZ_SESSION_REPORT_SESSIONS);
}
int32_t TFiscalPrinter::GetEKLZSessionTotal() {
  return WithSessionNumber(*this, CMD_GET_EKLZ_SESSION_TOTAL);
}
int32_t TFiscalPrinter::GetEKLZActivizationResult() {
  return PasswordOnly(*this, CMD_GET_EKLZ_ACTIVIZATION_RESULT);
}

// ---- Last KPK record ----------------------------------------------------------------------

TDateTime TFiscalPrinter::GetLastKPKDate() const {
  // Bytes: day, hour, minute, month, year - 2000.
  TDateTime value = 0;
  if (!TryEncodeDate(2000 + LastKPKDateTime[4], LastKPKDateTime[3], LastKPKDateTime[0], value))
    return 0;
  return value;
}

TDateTime TFiscalPrinter::GetLastKPKTime() const {
  TDateTime value = 0;
  if (!TryEncodeTime(LastKPKDateTime[1], LastKPKDateTime[2], 0, 0, value)) return 0;
  return value;
}
