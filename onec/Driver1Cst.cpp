/*
 * Turns each 1C call into engine operations on one register. Run wraps these steps, and Check or
 * Fail leaves them by an exception, which HandleError makes the engine's result for GetLastError
 * to read. Methods that take a device identifier begin with SelectDevice, which makes the device
 * active and loads its record, then choose the user's or administrator's password for the commands
 * that follow. The record carries state from call to call: open receipt, line width, tax rates,
 * non-fiscal number. Changes to it last only once SetParamLD stores them, so a receipt goes
 * through OpenCheck, PrintFiscalString and CloseCheck on the same device.
 */
#include "onec/Driver1Cst.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <vector>

#include "link/DriverError.h"
#include "link/StringUtils.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace {

// Error codes of the 1C object's own checks (the register's and the driver's codes come from
// the engine).
constexpr int32_t kLockedByTaxPassword = 5;
constexpr int32_t kTechnologicalReset = 9;
constexpr int32_t kDiscountTooLarge = 95;
constexpr int32_t kNoPaper = 107;
constexpr int32_t kReceiptClosed = 2000;
constexpr int32_t kReceiptOpen = 2001;
// Error bytes of the register that the texts are replaced for.
constexpr int32_t kWrongPassword = 79;
constexpr int32_t kAdvancedModeError = 114;
// For these codes HandleError appends the register's current mode to the text, since the refusal
// depends on that mode.
constexpr int32_t kModeErrors[] = {115, 199};
// Also one of kModeErrors: when SyncTaxRates gives up on this code, HandleError still adds the
// mode description to the text.
constexpr int32_t kFieldNotEditable = 199;
constexpr int32_t kCommandNotSupported = 55;

// Register modes and print submodes the 1C object looks at.
constexpr int32_t kModeDataStream = 1;
constexpr int32_t kModeShiftClosed = 4;
constexpr int32_t kModeLockedByTaxPassword = 5;
constexpr int32_t kModeOpenDocument = 8;
constexpr int32_t kModeTechnologicalReset = 9;
constexpr int32_t kModeTestRun = 10;
constexpr int32_t kModeFullReport = 11;
constexpr int32_t kModeEKLZReport = 12;
constexpr int32_t kSubmodePassiveNoPaper = 1;
constexpr int32_t kSubmodeActiveNoPaper = 2;
constexpr int32_t kSubmodeAfterNoPaper = 3;
constexpr int32_t kSubmodeLongReport = 4;
constexpr int32_t kSubmodePrinting = 5;

// The width in characters used until Open has measured the font, and whenever a record holds a
// width below 1.
constexpr int32_t kDefaultLineWidth = 40;
constexpr int32_t kWaitPauseMs = 1000;
// The non-fiscal numbers run from 1 to this value and then start again at 1.
constexpr int32_t kLastNonFiscalNumber = 9999;

const char* const kTextNoPaper = "Нет бумаги";

[[noreturn]] void Fail(int32_t code, const std::string& text) { throw EDriverError(code, text); }

const char* BoolText(bool value) { return value ? "True" : "False"; }

// The engine's money form of an amount in roubles: ten-thousandths, rounded to the nearest,
// halves to even.
TMoney Money(double amount) {
  // An amount that does not fit the money form raises E_INVALIDPARAM instead of being cut. For
  // example, 1.23456 roubles becomes 12346 ten-thousandths.
  TMoney money = 0;
  if (!DoubleToMoney(amount, money))
    Fail(E_INVALIDPARAM, FormatText("Неверное значение суммы (%g)", amount));
  return money;
}

// 100 money units. Because Kopecks rounds twice, 0.00496 roubles first becomes 50 units and then
// 0.5 kopeck, which rounds up to 1; a single rounding would give 0.
constexpr int64_t kMoneyPerKopeck = MoneyScale / 100;
// The register's quantity unit: thousandths.
constexpr double kQuantityUnits = 1000.0;

// Whole kopecks of an amount in roubles, as the register receives it: taken to four decimals
// first, then halves away from zero.
int64_t Kopecks(double amount) { return DivideRounded(Money(amount), kMoneyPerKopeck); }

// The amount of a line as the register computes it: its price in kopecks times its quantity
// in thousandths, halves away from zero. Exact for every line a register can hold; one far
// beyond (which the register refuses) is held at the bound of the amounts, so that the
// difference to an amount stays a number.
int64_t LineKopecks(double price, double quantity) {
  constexpr int64_t bound = int64_t(1) << 60;
  // Price 10.05 and quantity 1.5 give 1005 * 1500 / 1000 = 1507.5, held as 1508 kopecks. Both
  // factors are rounded to the register's units before they are multiplied; otherwise the result
  // could differ from the printed line by a kopeck and PrintFiscalString would book a false
  // discount or surcharge.
  const int64_t line = RoundValue(double(Kopecks(price)) *
                                  double(RoundValue(quantity * kQuantityUnits)) / kQuantityUnits);
  return std::clamp(line, -bound, bound);
}

// A rate in percent as the register's tax table holds it: hundredths, halves to even.
int64_t RateCode(double rate) { return std::llrint(rate * 100.0); }

// The text's lines: a line break ends a line (a last line break adds no empty line); an empty
// text is one empty line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // A carriage return with its line feed counts as one break, so "a\r\n\r\nb" gives "a", ""
      // and "b", not five lines.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // What follows the last break is a line only if it has characters; the second condition keeps an
  // empty text as one empty line, so PrintText still prints a blank line for it.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------

TDriver1Cst::TDriver1Cst(const TEngineParts& parts) : engine_(AssembleEngine(nullptr, parts)) {
  // The saved parameters without the logical devices: the list starts empty and holds only
  // the devices that Open adds.
  engine_->LoadParams(false);
}

TDriver1Cst::~TDriver1Cst() = default;

TLogger& TDriver1Cst::Logger() {
  // Created at first use, so an object that never has to log a registry failure makes no logger.
  if (!logger_) logger_ = std::make_unique<TLogger>("TDriver1Cst");
  return *logger_;
}

// ---- the common frame -----------------------------------------------------------------------

template <class F>
bool TDriver1Cst::Run(F&& steps) noexcept {
  // Run is noexcept, so an exception that left it would end the process. HandleError can itself
  // throw, because it may query the register, and therefore each handler has a try block of its
  // own.
  try {
    steps();
    return true;
  } catch (const std::exception& e) {
    try {
      HandleError(e);
    } catch (...) {
    }
  } catch (...) {
    try {
      engine_->HandleException(std::runtime_error("Неизвестная ошибка"));
    } catch (...) {
    }
  }
  return false;
}

void TDriver1Cst::Check(int32_t result) {
  // The description is read after the operation has run, so it belongs to this result. Pass a
  // result here before starting another engine operation, which may replace the text.
  if (result != 0) Fail(result, engine_->ResultCodeDescription);
}

void TDriver1Cst::HandleError(const std::exception& e) {
  const auto* error = dynamic_cast<const EDriverError*>(&e);
  // Exceptions without a driver code go to the engine unchanged; only an EDriverError has a code
  // by which a clearer text can be chosen.
  if (!error) {
    engine_->HandleException(e);
    return;
  }
  std::string text = error->what();
  const int32_t code = error->Code;
  if (code == E_NOPAPER) {
    text = kTextNoPaper;
  } else if (code == kWrongPassword) {
    // The register reports one code for either password, so adminMode_ tells which was in use. It
    // is right only while passwords are set through UseUserPassword and UseAdminPassword.
    text = adminMode_ ? "Неверный пароль администратора" : "Неверный пароль пользователя";
  } else if (code == kAdvancedModeError) {
    // The status query refreshes the submode that is described. If it fails, the original text
    // stays as it was, and the original code is reported in both cases.
    if (engine_->GetECRStatus() == 0)
      text = FormatText("%s (%s)", text.c_str(), engine_->GetECRAdvancedModeDescription().c_str());
  } else if (code == kModeErrors[0] || code == kModeErrors[1]) {
    if (engine_->GetECRStatus() == 0)
      text = FormatText("%s (%s)", text.c_str(), engine_->GetECRModeDescription().c_str());
  }
  // Raised to the engine last, so that the original failure, not the outcome of the status query
  // above, is what GetLastError returns.
  engine_->HandleException(EDriverError(code, text));
}

// ---- helpers of every method ----------------------------------------------------------------

int32_t TDriver1Cst::ParseInteger(const std::string& text, const std::string& name) {
  const std::optional<int32_t> value = str::ParseInt32(text);
  // An empty or partly numeric text has no value and raises E_INVALIDPARAM, with the property's
  // name in the message.
  if (!value) Fail(E_INVALIDPARAM, "Некорректное значение в свойстве " + name);
  return *value;
}

void TDriver1Cst::SelectDevice(const std::string& deviceId) {
  int32_t number = 0;
  try {
    // ParseInteger's message speaks of a property, but here the value is a method parameter, so
    // the error is raised again with a fitting text.
    number = ParseInteger(deviceId, "ИДУстройства");
  } catch (const EDriverError&) {
    Fail(E_INVALIDPARAM, "Некорректное значение параметра ИДУстройства");
  }
  engine_->SetLDNumber(number);
  const int32_t result = engine_->SetActiveLD();
  // The engine's general code for a bad parameter means here that no device has this number, so it
  // gets its own text; other codes keep the engine's.
  if (result == E_INVALIDPARAM) Fail(E_INVALIDPARAM, "Устройство с таким ИДУстройства не подключено");
  Check(result);
  // Loads the selected device's record. The GetLD calls in the methods that follow depend on it,
  // and without it they could read the record of a device used earlier.
  Check(engine_->GetParamLD());
}

void TDriver1Cst::UseUserPassword() {
  // Taken from the current record, so the device must be selected, or its record filled, before
  // this call.
  engine_->SetPasswordValue(engine_->GetLDUserPassword());
  adminMode_ = false;
}

void TDriver1Cst::UseAdminPassword() {
  engine_->SetPasswordValue(engine_->GetLDAdminPassword());
  adminMode_ = true;
}

// Until the register can take a new document. Bounded as the engine's printing waits are
// (TRegisterWait): a register that prints a long report for many minutes is waited for, one
// that stays in a state where nothing happens (or in a mode this wait leaves again and again)
// fails the wait.
void TDriver1Cst::WaitReady() {
  TRegisterWait bound(*engine_, "Истекло время ожидания готовности ФР");
  for (;;) {
    // The status is read afresh on each pass, so the decisions below rest on the register's
    // present state and not on what it was before a command or a pause.
    Check(engine_->UModel > 2 ? engine_->GetShortECRStatus() : engine_->GetECRStatus());
    bound.NoteStatus();
    const int32_t submode = engine_->ECRAdvancedMode;
    // Paper has been loaded again but the interrupted document is unfinished: printing is told to
    // go on, and the next pass looks at the state that results.
    if (submode == kSubmodeAfterNoPaper) {
      Check(engine_->ContinuePrint());
      bound.Pause(0);
      continue;
    }
    if (submode == kSubmodeLongReport || submode == kSubmodePrinting) {
      bound.Pause(kWaitPauseMs);
      continue;
    }
    // Another non-zero submode, the two no-paper ones included, ends the wait without an error.
    // The mode is examined only when the submode is 0.
    if (submode != 0) return;
    switch (engine_->ECRMode) {
      case kModeDataStream:
        Check(engine_->InterruptDataStream());
        bound.Pause(0);
        continue;
      case kModeLockedByTaxPassword:
        // Waiting cannot end this state, so it fails at once. Fail does not return, so control
        // never falls through to the next case.
        Fail(kLockedByTaxPassword, "ФР заблокирован из-за ввода неправильного пароля налогового инспектора");
      case kModeTechnologicalReset:
        Fail(kTechnologicalReset, "ФР находится в режиме технологического обнуления");
      case kModeTestRun:
        Check(engine_->InterruptTest());
        bound.Pause(0);
        continue;
      case kModeFullReport:
      case kModeEKLZReport:
        bound.Pause(kWaitPauseMs);
        continue;
      default:
        return;
    }
  }
}

int32_t TDriver1Cst::SpeedIndex(int32_t bitsPerSecond) {
  static constexpr int32_t kRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
  // The position in the table is the index: 2400 gives 0, 9600 gives 2 and 115200 gives 6. The
  // order of the rates must therefore not change.
  for (int32_t i = 0; i < int32_t(std::size(kRates)); ++i)
    if (kRates[i] == bitsPerSecond) return i;
  Fail(E_INVALIDPARAM, "Некорректное значение параметра \"Скорость\"");
}

T1CValuesArray TDriver1Cst::ReadValuesArray(T1CValuesSource& values) {
  try {
    T1CValuesArray a;
    a.Port = values.GetInteger(0);
    a.Speed = values.GetInteger(1);
    a.UserPassword = values.GetText(2);
    a.AdminPassword = values.GetText(3);
    a.Timeout = values.GetInteger(4);
    // The rates are elements 6 to 9. Element 5, the serial number, is passed over because the
    // driver writes it and does not take it as a setting.
    for (int i = 0; i < 4; ++i) a.Taxes[size_t(i)] = values.GetFloat(6 + i);
    a.CloseSession = values.GetBoolean(10);
    a.EnableLog = values.GetBoolean(11);
    a.PayName1 = values.GetText(12);
    a.PayName2 = values.GetText(13);
    return a;
  } catch (const std::exception&) {
    // Whichever element failed, the caller gets this one error, and no partly read settings are
    // returned.
    Fail(E_UNKNOWN, "Не удалось получить значения из \"МассивЗначений\"");
  }
}

std::string TDriver1Cst::SettingsText(T1CValuesSource& values, bool withSerialNumber) {
  try {
    const T1CValuesArray a = ReadValuesArray(values);
    std::string text = FormatText(
        "Port: %d, Speed: %d, UserPassword: %s, AdminPassword: %s, Timeout: %d, Tax1: %.2f, "
        "Tax2: %.2f, Tax3: %.2f, Tax4: %.2f, CloseSession: %s, EnableLog: %sPayName1: %s, "
        "PayName2: %s",
        int(a.Port), int(a.Speed), kMaskedValue, kMaskedValue, int(a.Timeout), double(a.Taxes[0]),
        double(a.Taxes[1]), double(a.Taxes[2]), double(a.Taxes[3]), BoolText(a.CloseSession),
        BoolText(a.EnableLog), a.PayName1.c_str(), a.PayName2.c_str());
    if (withSerialNumber) text += ", SerialNumber: " + values.GetText(5);
    return text;
  } catch (const std::exception&) {
    // A text is returned instead of an error, so that describing the settings for the log cannot
    // make a call fail.
    return "Не удалось получить параметры из ValuesArray";
  }
}

void TDriver1Cst::FillRecord(const T1CValuesArray& a, bool withPayNames) {
  // Only fills the engine's current record; the caller adds it with AddLD. SpeedIndex and
  // ParseInteger may raise halfway, and since that comes before AddLD, no device is left behind.
  TFiscalPrinter& e = *engine_;
  e.SetLDName(DeviceName);
  e.SetLDComNumber(a.Port);
  e.SetLDBaudrate(SpeedIndex(a.Speed));
  e.SetLDTimeout(a.Timeout);
  e.SetLDConnectionType(0);  // the local serial port
  e.SetLDUserPassword(ParseInteger(a.UserPassword, "ПарольПользователя"));
  e.SetLDAdminPassword(ParseInteger(a.AdminPassword, "ПарольАдминистратора"));
  e.SetLDTaxRates(a.Taxes);
  e.SetLDCloseSession(a.CloseSession);
  // The record may still hold another device: a new device starts with no receipt.
  e.SetLDFiscalReceipt(false);
  e.SetLDReturnReceipt(false);
  e.SetLDReceiptOpen(false);
  e.SetLDNonFiscalNumber(1);
  e.SetLDSerialNumber(std::string());
  e.SetLDLineWidth(kDefaultLineWidth);
  if (withPayNames) {
    // Clearing both marks makes the first fiscal OpenCheck compare the register's tax and payment
    // tables with these settings. DeviceTest skips this, as it opens no receipt.
    e.SetLDTaxesSynced(false);
    e.SetLDPayNames({a.PayName1, a.PayName2});
    e.SetLDPayNamesSynced(false);
  }
}

void TDriver1Cst::LoadNonFiscalNumber() {
  TFiscalPrinter& e = *engine_;
  // The registry value is named by the serial number, so that must already be in the record. A
  // missing key, a missing value or a failed read leaves 1, and a failed read is only logged.
  int32_t number = 1;
  try {
    if (auto key = platform::CurrentUserSettings().OpenKey(Params1CKey, false)) {
      if (const auto stored = key->ReadInteger(e.GetLDSerialNumber())) number = *stored;
    }
  } catch (const std::exception& ex) {
    Logger().Error("Ошибка чтения номера нефискального чека из реестра", &ex);
  }
  // A stored number outside the range would never wrap.
  if (number < 1 || number > kLastNonFiscalNumber) number = 1;
  e.SetLDNonFiscalNumber(number);
  Check(e.SetParamLD());
}

void TDriver1Cst::SaveNonFiscalNumber() {
  // A failure to write is logged and goes no further: the document is already printed, and the
  // number in the record still serves while the device stays connected.
  try {
    auto key = platform::CurrentUserSettings().OpenKey(Params1CKey, true);
    if (!key) throw std::runtime_error(Params1CKey);
    key->WriteInteger(engine_->GetLDSerialNumber(), engine_->GetLDNonFiscalNumber());
  } catch (const std::exception& ex) {
    Logger().Error("Ошибка записи номера нефискального чека в реестр", &ex);
  }
}

void TDriver1Cst::WriteSerialNumber(T1CValuesSource& values, const std::string& serialNumber) {
  try {
    values.SetText(5, serialNumber);
  } catch (const std::exception&) {
    Fail(E_UNKNOWN, "Не удалось записать значение \"SerialNumber\" в \"МассивЗначений\"");
  }
}

std::string TDriver1Cst::ErrorText(int32_t code, const std::string& text) {
  // Code 5 gives "05h", 107 gives "6Bh" and -9 gives "FFFFFFF7h".
  return FormatText("%.2Xh, %s", static_cast<unsigned>(code), text.c_str());
}

// ---- connection -----------------------------------------------------------------------------

bool TDriver1Cst::Open(T1CValuesSource& values, std::string& deviceId) {
  std::string id;
  const bool ok = Run([&] {
    TFiscalPrinter& e = *engine_;
    const T1CValuesArray a = ReadValuesArray(values);
    FillRecord(a, true);
    Check(e.AddLD());
    const int32_t number = e.GetLDNumber();
    // From here the device exists, so any failure has to take it out again; otherwise a failed
    // Open would leave a device whose identifier 1C never received.
    try {
      id = std::to_string(number);
      Check(e.SetActiveLD());
      UseUserPassword();
      WaitReady();
      // A usable width is set first and replaced only if the measured one is valid: a print width
      // of 432 with characters 12 wide gives 36 characters.
      e.SetLDLineWidth(kDefaultLineWidth);
      UseAdminPassword();
      e.FontType = 1;
      Check(e.GetFontMetrics());
      // A print width narrower than one character would leave no room for text at all.
      if (e.CharWidth != 0 && e.PrintWidth / e.CharWidth >= 1) e.SetLDLineWidth(e.PrintWidth / e.CharWidth);
      UseUserPassword();
      Check(e.GetECRStatus());
      // The serial number has to reach the record before LoadNonFiscalNumber, which looks up the
      // registry value by it.
      e.SetLDSerialNumber(e.SerialNumber);
      Check(e.SetParamLD());
      LoadNonFiscalNumber();
      WriteSerialNumber(values, e.GetLDSerialNumber());
    } catch (...) {
      // The number is set again because the current record may have changed since AddLD. The
      // rethrown exception reaches HandleError after the deletion, so the cause is reported, not
      // the result of DeleteLD.
      e.SetLDNumber(number);
      e.DeleteLD();
      throw;
    }
    e.SetLogOn(a.EnableLog);
    e.SaveParams(false);
  });
  // The caller's identifier is written only on success and stays untouched after a failure.
  if (ok) deviceId = id;
  return ok;
}

bool TDriver1Cst::DeviceTest(T1CValuesSource& values, std::string& additionalDescription) {
  std::string description = "OK";
  const bool ok = Run([&] {
    TFiscalPrinter& e = *engine_;
    FillRecord(ReadValuesArray(values), false);
    Check(e.AddLD());
    const int32_t number = e.GetLDNumber();
    // The test device never stays, whatever happens.
    struct TRemove {
      TFiscalPrinter& e;
      int32_t number;
      // Runs while the steps are being left, by success or by exception, so the device is gone
      // before Run handles the error. A destructor must not throw during unwinding, hence the
      // catch-all.
      ~TRemove() {
        try {
          e.Disconnect();
          e.SetLDNumber(number);
          e.DeleteLD();
        } catch (...) {
        }
      }
    } remove{e, number};
    Check(e.SetActiveLD());
    UseUserPassword();
    WaitReady();
    Check(e.GetDeviceMetrics());
    description = std::string(str::Trim(e.UDescription, " ")) + " № ";
    Check(e.GetECRStatus());
    description += e.SerialNumber;
    WriteSerialNumber(values, e.SerialNumber);
    UseAdminPassword();
    e.FontType = 1;
    Check(e.GetFontMetrics());
  });
  // A failure part of the way may leave a half-built description, so the error text replaces it.
  if (!ok) description = ErrorText(engine_->ResultCode, engine_->ResultCodeDescription);
  additionalDescription = description;
  return ok;
}

bool TDriver1Cst::Close(const std::string& deviceId) {
  return Run([&] {
    TFiscalPrinter& e = *engine_;
    SelectDevice(deviceId);
    UseUserPassword();
    Check(e.Disconnect());
    Check(e.GetActiveLD());
    Check(e.DeleteLD());
  });
}

int32_t TDriver1Cst::GetLastError(std::string& errorDescription) {
  errorDescription = ErrorText(engine_->ResultCode, engine_->ResultCodeDescription);
  return engine_->ResultCode;
}

std::string TDriver1Cst::GetVersion() {
  const auto v = platform::ModuleFileVersion();
  return FormatText("%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
}

// ---- receipts -------------------------------------------------------------------------------

bool TDriver1Cst::IsFiscalReceiptOpen() {
  Check(engine_->GetECRStatus());
  // Asks the register itself, so it also finds a fiscal receipt that the record knows nothing of.
  return engine_->ECRMode == kModeOpenDocument;
}

void TDriver1Cst::RequireReceiptOpen() {
  // Looks only at the record, which covers fiscal and non-fiscal receipts alike and needs no
  // exchange with the register.
  if (!engine_->GetLDReceiptOpen()) Fail(kReceiptClosed, "Чек закрыт - операция невозможна");
}

void TDriver1Cst::RequireFiscalReceiptOpen() {
  if (!IsFiscalReceiptOpen()) Fail(kReceiptClosed, "Чек закрыт - операция невозможна");
}

void TDriver1Cst::RequireNoReceiptOpen() {
  // Both sources are needed: the record knows of an open non-fiscal document, the register of a
  // fiscal receipt. The record is tested first, as that costs no command.
  if (engine_->GetLDReceiptOpen()) Fail(kReceiptOpen, "Чек открыт - операция невозможна");
  if (IsFiscalReceiptOpen()) Fail(kReceiptOpen, "Чек открыт - операция невозможна");
}

int32_t TDriver1Cst::FindTaxNumber(float rate) {
  // Rates are compared as whole hundredths, so the inexact float values do not matter: 18.0
  // becomes 1800. If two groups have the same rate, the first is taken.
  const int64_t code = RateCode(rate);
  if (code == 0) return 0;
  const std::array<float, 4> rates = engine_->GetLDTaxRates();
  for (int32_t i = 0; i < 4; ++i)
    if (RateCode(rates[size_t(i)]) == code) return i + 1;
  std::string number = FormatText("%.2f", double(rate));
  const std::string separator = platform::UserDecimalSeparator();
  if (const size_t dot = number.find('.'); dot != std::string::npos) number.replace(dot, 1, separator);
  Fail(E_INVALIDPARAM, "Неверная налоговая ставка (" + number + "%)");
}

int32_t TDriver1Cst::WriteTaxRates() {
  TFiscalPrinter& e = *engine_;
  const std::array<float, 4> rates = e.GetLDTaxRates();
  for (int32_t row = 1; row <= 4; ++row) {
    e.TableNumber = 6;
    e.RowNumber = row;
    e.FieldNumber = 1;
    e.SetValueOfFieldInteger(RateCode(rates[size_t(row - 1)]));
    const int32_t result = e.WriteTable();
    // The code is returned, not raised, so that SyncTaxRates can answer a refused write with a Z
    // report and a second attempt.
    if (result != 0) return result;
  }
  return 0;
}

void TDriver1Cst::SyncTaxRates() {
  TFiscalPrinter& e = *engine_;
  UseAdminPassword();
  const std::array<float, 4> rates = e.GetLDTaxRates();
  bool differs = false;
  // Stops at the first difference, because WriteTaxRates then writes all four rows anyway. When
  // the table already matches, nothing is written and no shift has to be closed.
  for (int32_t row = 1; row <= 4 && !differs; ++row) {
    e.TableNumber = 6;
    e.RowNumber = row;
    e.FieldNumber = 1;
    Check(e.ReadTable());
    differs = e.GetValueOfFieldInteger() != RateCode(rates[size_t(row - 1)]);
  }
  if (differs) {
    const int32_t result = WriteTaxRates();
    // The refused write's own text: the status query below clears the engine's.
    const std::string refusal = e.ResultCodeDescription;
    if (result == kFieldNotEditable) {
      // The tax table changes only while the shift is closed: a Z report closes it, when 1C
      // allows that.
      Check(e.GetECRStatus());
      if (e.ECRMode != kModeShiftClosed && e.GetLDCloseSession()) {
        Check(e.PrintReportWithCleaning());
        // The report must be finished before the second attempt, since the table can change only
        // once the shift is closed.
        Check(e.WaitForPrinting());
        Check(WriteTaxRates());
      } else {
        Fail(result, refusal);
      }
    } else {
      Check(result);
    }
  }
  // Reached only when the table matches the settings; after a failure the mark stays clear and the
  // next fiscal receipt tries again.
  e.SetLDTaxesSynced(true);
  Check(e.SetParamLD());
}

void TDriver1Cst::SyncPayNames() {
  TFiscalPrinter& e = *engine_;
  UseAdminPassword();
  const std::array<std::string, 2> names = e.GetLDPayNames();
  for (int32_t i = 1; i <= 2; ++i) {
    const std::string& name = names[size_t(i - 1)];
    // An empty name means 1C gave none, and the register's own text is kept.
    if (name.empty()) continue;
    e.TableNumber = 5;
    e.RowNumber = i + 1;
    e.FieldNumber = 1;
    Check(e.ReadTable());
    const std::string current = e.ValueOfFieldString;
    Check(e.GetFieldStruct());
    // Cut to the field's size before the comparison. With a size of 24, a name of 30 characters is
    // compared by its first 24; compared whole, it would never match and would be written at each
    // synchronisation.
    const std::string wanted = name.substr(0, size_t(std::max<int32_t>(e.FieldSize, 0)));
    if (current != wanted) {
      e.TableNumber = 5;
      e.RowNumber = i + 1;
      e.FieldNumber = 1;
      e.ValueOfFieldString = wanted;
      Check(e.WriteTable());
    }
  }
  e.SetLDPayNamesSynced(true);
  Check(e.SetParamLD());
}

void TDriver1Cst::PrintText(const std::string& text) {
  TFiscalPrinter& e = *engine_;
  int32_t width = e.GetLDLineWidth();
  if (width < 1) width = kDefaultLineWidth;
  e.UseReceiptRibbon = true;
  e.UseJournalRibbon = false;
  for (const std::string& line : SplitLines(text)) {
    std::string rest = line;
    // A line of 90 characters at width 40 prints as 40, 40 and 10. The test comes after printing,
    // so an empty line is still printed once, and a line of exactly 80 gives no extra blank one.
    do {
      e.StringForPrinting = rest.substr(0, size_t(width));
      Check(e.PrintString());
      rest.erase(0, std::min(rest.size(), size_t(width)));
    } while (!rest.empty());
  }
}

void TDriver1Cst::FinishNonFiscal() {
  TFiscalPrinter& e = *engine_;
  UseUserPassword();
  e.StringQuantity = 6;
  e.UseSlipDocument = false;
  e.UseJournalRibbon = false;
  e.UseReceiptRibbon = true;
  Check(e.FeedDocument());
  e.CutType = true;
  const int32_t result = e.CutCheck();
  // A register that does not know the cut command has still finished the document, so this one
  // code is accepted.
  if (result != kCommandNotSupported) Check(result);
}

void TDriver1Cst::CancelReceipt() {
  TFiscalPrinter& e = *engine_;
  // Also serves the status query and the cancel command below. Callers that go on with user
  // commands must switch back, as OpenCheck does.
  UseAdminPassword();
  // An open non-fiscal document is only printed text, so it is ended with a note and a cut; a
  // fiscal receipt needs the register's cancel command. With neither open, only the record's mark
  // is cleared.
  if (e.GetLDReceiptOpen() && !e.GetLDFiscalReceipt()) {
    e.UseReceiptRibbon = true;
    e.UseJournalRibbon = false;
    e.StringForPrinting = "Чек аннулирован";
    Check(e.PrintString());
    FinishNonFiscal();
  } else if (IsFiscalReceiptOpen()) {
    UseAdminPassword();
    Check(e.WaitForPrinting());
    Check(e.SysAdminCancelCheck());
    Check(e.WaitForPrinting());
  }
  e.SetLDReceiptOpen(false);
  Check(e.SetParamLD());
}

bool TDriver1Cst::OpenCheck(const std::string& deviceId, bool isFiscalCheck, bool isReturnCheck,
                            bool cancelOpenedCheck, int32_t& checkNumber, int32_t& sessionNumber) {
  int32_t check = 0, session = 0;
  const bool ok = Run([&] {
    TFiscalPrinter& e = *engine_;
    SelectDevice(deviceId);
    UseUserPassword();
    Check(e.WaitForPrinting());
    // Must come before RequireNoReceiptOpen, which would otherwise refuse the very receipt that is
    // to be cancelled.
    if (cancelOpenedCheck) CancelReceipt();
    RequireNoReceiptOpen();
    if (isFiscalCheck && !e.GetLDTaxesSynced()) SyncTaxRates();
    if (isFiscalCheck && !e.GetLDPayNamesSynced()) SyncPayNames();
    // The synchronisations and the cancellation leave the administrator's password set, while the
    // receipt is opened under the user's.
    UseUserPassword();
    if (isFiscalCheck) {
      e.CheckType = isReturnCheck ? 2 : 0;
      const int32_t result = e.OpenCheck();
      // A register without an open command is accepted here, and the record's mark below still
      // lets lines be registered.
      if (result != kCommandNotSupported) Check(result);
    } else {
      e.DocumentName = "Нефискальный документ";
      e.DocumentNumber = e.GetLDNonFiscalNumber();
      Check(e.PrintDocumentTitle());
    }
    e.SetLDFiscalReceipt(isFiscalCheck);
    e.SetLDReturnReceipt(isReturnCheck);
    e.SetLDReceiptOpen(true);
    Check(e.SetParamLD());
    Check(e.GetECRStatus());
    // The status gives the last numbers, so the current ones are one higher: 41 gives 42. The mask
    // keeps the low 16 bits, so a number held as negative is read as unsigned.
    check = (e.DocumentNumber & 0xFFFF) + 1;
    session = (e.SessionNumber & 0xFFFF) + 1;
    Check(e.WaitForPrinting());
  });
  if (ok) {
    checkNumber = check;
    sessionNumber = session;
  }
  return ok;
}

bool TDriver1Cst::PrintFiscalString(const std::string& deviceId, const std::string& name,
                                    double quantity, double price, double amount,
                                    int32_t department, float tax) {
  return Run([&] {
    TFiscalPrinter& e = *engine_;
    SelectDevice(deviceId);
    UseUserPassword();
    // What 1C booked for the line against what the register prints for it, in whole kopecks:
    // any difference is the line's discount or surcharge.
    const int64_t line = LineKopecks(price, quantity);
    // With a line of 1508 kopecks and an amount of 14.00, this is 1400 - 1508 = -108, a discount
    // of 1.08 roubles. Whole kopecks keep floating-point remainders from passing for a difference.
    const int64_t d = Kopecks(amount) - line;
    // A discount equal to the whole line is allowed, a larger one is not. The test comes before
    // anything is printed.
    if (d < 0 && -d > line) Fail(kDiscountTooLarge, "Величина скидки превышает сумму регистрации");
    RequireReceiptOpen();
    if (!e.GetLDFiscalReceipt()) Fail(kReceiptOpen, "Открыт нефискальный чек - операция невозможна");
    Check(e.WaitForPrinting());
    // Looked up before the name is printed, so an unknown rate fails without leaving a stray line
    // on the receipt.
    e.Tax1 = FindTaxNumber(tax);
    e.Tax2 = e.Tax3 = e.Tax4 = 0;
    PrintText(name);
    // PrintText leaves its last piece in this property; uncleared, it would go along with the
    // sale.
    e.StringForPrinting.clear();
    e.Price = Money(price);
    e.Quantity = quantity;
    e.Department = department;
    Check(e.GetLDReturnReceipt() ? e.ReturnSale() : e.Sale());
    if (d != 0) {
      UseUserPassword();
      // The register takes a positive sum, and the choice of command carries the sign: 108 kopecks
      // become 10800 money units.
      e.Summ1 = (d < 0 ? -d : d) * kMoneyPerKopeck;
      e.Tax1 = FindTaxNumber(tax);
      e.Tax2 = e.Tax3 = e.Tax4 = 0;
      e.StringForPrinting.clear();
      Check(d < 0 ? e.Discount() : e.Charge());
    }
  });
}

bool TDriver1Cst::CloseCheck(const std::string& deviceId, double cash, double payByCard,
                             double payByCredit) {
  return Run([&] {
    TFiscalPrinter& e = *engine_;
    SelectDevice(deviceId);
    UseUserPassword();
    RequireReceiptOpen();
    if (e.GetLDFiscalReceipt()) {
      // The record says a fiscal receipt is open; the register must agree before payments are
      // sent.
      RequireFiscalReceiptOpen();
      Check(e.WaitForPrinting());
      e.Summ1 = Money(cash);
      e.Summ2 = Money(payByCard);
      e.Summ3 = Money(payByCredit);
      e.Summ4 = 0;
      e.StringForPrinting.clear();
      e.DiscountOnCheck = 0;
      e.Tax1 = e.Tax2 = e.Tax3 = e.Tax4 = 0;
      Check(e.CloseCheck());
      Check(e.WaitForPrinting());
    } else {
      FinishNonFiscal();
      const int32_t number = e.GetLDNonFiscalNumber();
      // Number 41 is followed by 42, and 9999 by 1. It is saved to the registry at once, so the
      // count goes on after the device is connected again.
      e.SetLDNonFiscalNumber(number >= kLastNonFiscalNumber ? 1 : number + 1);
      SaveNonFiscalNumber();
    }
    e.SetLDReceiptOpen(false);
    Check(e.SetParamLD());
  });
}

bool TDriver1Cst::CancelCheck(const std::string& deviceId) {
  return Run([&] {
    SelectDevice(deviceId);
    CancelReceipt();
  });
}

bool TDriver1Cst::CashInOutcome(const std::string& deviceId, double amount) {
  return Run([&] {
    TFiscalPrinter& e = *engine_;
    SelectDevice(deviceId);
    UseUserPassword();
    Check(e.WaitForPrinting());
    RequireNoReceiptOpen();
    // The sign only selects the command: -150.50 pays out 150.50, while zero counts as income.
    e.Summ1 = Money(std::fabs(amount));
    Check(amount >= 0 ? e.CashIncome() : e.CashOutcome());
    Check(e.WaitForPrinting());
  });
}

bool TDriver1Cst::PrintNonFiscalString(const std::string& deviceId, const std::string& textString) {
  return Run([&] {
    SelectDevice(deviceId);
    UseUserPassword();
    PrintText(textString);
  });
}

bool TDriver1Cst::PrintReport(const std::string& deviceId, bool withCleaning) {
  return Run([&] {
    TFiscalPrinter& e = *engine_;
    SelectDevice(deviceId);
    UseAdminPassword();
    RequireNoReceiptOpen();
    Check(e.WaitForPrinting());
    // The report with cleaning is the one that closes the shift, so the check above that no
    // receipt is open has to come first.
    Check(withCleaning ? e.PrintReportWithCleaning() : e.PrintReportWithoutCleaning());
    Check(e.WaitForPrinting());
  });
}

bool TDriver1Cst::PrintXReport(const std::string& deviceId) { return PrintReport(deviceId, false); }

bool TDriver1Cst::PrintZReport(const std::string& deviceId) { return PrintReport(deviceId, true); }

bool TDriver1Cst::CheckPrintingStatus(const std::string& deviceId) {
  return Run([&] {
    TFiscalPrinter& e = *engine_;
    SelectDevice(deviceId);
    UseUserPassword();
    Check(e.GetECRStatus());
    if (e.ECRAdvancedMode == kSubmodePassiveNoPaper || e.ECRAdvancedMode == kSubmodeActiveNoPaper)
      Fail(kNoPaper, kTextNoPaper);
    // Paper is back, but the document still waits for ContinuePrinting, so the same code is
    // reported with a different text.
    if (e.ECRAdvancedMode == kSubmodeAfterNoPaper)
      Fail(kNoPaper, "Печать предыдущего документа не завершена");
  });
}

bool TDriver1Cst::ContinuePrinting(const std::string& deviceId) {
  return Run([&] {
    TFiscalPrinter& e = *engine_;
    SelectDevice(deviceId);
    UseUserPassword();
    Check(e.GetECRStatus());
    // In any other state there is nothing to resume, and the method succeeds without sending a
    // print command.
    if (e.ECRAdvancedMode == kSubmodeAfterNoPaper) {
      Check(e.ContinuePrint());
      Check(e.WaitForPrinting());
    }
  });
}
