#pragma once
// The fiscal command engine: one object per automation object. Every operation takes its
// inputs from the properties (TFiscalPrinterData), returns the result code it also leaves in
// ResultCode, and never lets a failure of the exchange escape as an exception.
//
// The class spreads over several files, by what the code does:
//   FiscalPrinter.cpp          state, defaults, owned objects, connect/disconnect
//   FiscalPrinterCommand.cpp   the command path: frames, retries, hooks, dumps, errors
//   FiscalPrinterEncode.cpp    property validation and parameter encoding
//   FiscalPrinterStatus.cpp    status queries and answer decoding
//   FiscalPrinterService.cpp   service, table and clock commands
//   FiscalPrinterReceipt.cpp   receipt commands
//   FiscalPrinterReport.cpp    reports and fiscal-memory commands
//   FiscalPrinterDocument.cpp  documents, print buffer, waiting, device session
//   FiscalPrinterEKLZ.cpp      EKLZ reports, service and data transfer
//   FiscalPrinterSlip.cpp      slip-document receipts, configuration and buffer
//   FiscalPrinterSettings.cpp  registry parameters; protocol, log and capability properties
//   FiscalPrinterConnection.cpp logical devices, server connection, port lock, time-out table
//   FiscalPrinterPayment.cpp    mobile-payment hand-over and the payment members
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/CashLinkHook.h"
#include "engine/EngineClock.h"
#include "engine/FiscalPrinterData.h"
#include "engine/PaymentComponent.h"
#include "link/CommandCodes.h"
#include "link/LogicDevice.h"
#include "link/untLogger.h"
#include "link/PrinterFrame.h"
#include "engine/DispItem.h"

class TPrinterDriver;
class TPrinterCommands;
class TMutex;
class TFiscalPrinter;
class TPrinterJournal;
class TBarcodeRender;

// The progress window of a long load (the picture load): shown after the first step, advanced
// by one per step; Cancelled tells that the user pressed its cancel button.
class TProgressView {
 public:
  virtual ~TProgressView() = default;
  virtual void Show(const std::string& text, int32_t maximum) = 0;
  virtual void Step() = 0;
  virtual bool Cancelled() = 0;
  virtual void ClearCancel() = 0;
};
using TProgressFactory = std::function<std::unique_ptr<TProgressView>()>;
// Asks the user a yes/no question (text, caption; 1251); true for Yes.
using TYesNoPrompt = std::function<bool(const std::string& text, const std::string& caption)>;
// Shows the about box: its title and its text (1251).
using TAboutBoxHandler = std::function<void(const std::string& title, const std::string& text)>;

// One parameter of this computer's line that shares its property with the register's
// exchange-parameter commands: 14h sends the property as a register port's value, 15h
// answers a register port's value into it. The computer's line must stay where the register
// is reached until the register has accepted a new value for the port the computer is on.
// So while the property still holds the value such a command left there (Hold), the line
// keeps the value it was last set up with; any other value written to the property is a
// setting and is used from the next command on. The hold ends when the port is closed: the
// line takes the property when the port is next opened, so that a register which took a new
// speed although its answer was lost is reached again after Disconnect.
class TLineParameter {
 public:
  // What the line uses while the property holds `property`.
  int32_t ForLine(int32_t property) const {
    return held_ && *held_ == property && line_ >= 0 ? line_ : property;
  }
  // The line is set up now: a property written since the hold is a setting again.
  int32_t SetUp(int32_t property) {
    if (held_ && *held_ != property) held_.reset();
    line_ = ForLine(property);
    return line_;
  }
  // What the line was last set up with (the property when it never was).
  int32_t LastSetUp(int32_t property) const { return line_ >= 0 ? line_ : property; }
  // The property holds a register port's value now; the line keeps `line`.
  void Hold(int32_t portValue, int32_t line) {
    held_ = portValue;
    line_ = line;
  }
  // The property is the line's setting again.
  void Release(int32_t property) {
    held_.reset();
    line_ = property;
  }

 private:
  std::optional<int32_t> held_;  // the register port's value left in the property
  int32_t line_ = -1;            // what the line was last set up with; -1: never
};

// Greatest length of command data: the capacity of the frame's length byte.
inline constexpr size_t MaxCommandDataLength = TPrinterFrame::MaxDataLength;

// A subsystem that follows every command (the journal, the cash-monitoring link). Before
// throws keep the command from being sent; what After throws is logged and dropped.
class TCommandHook {
 public:
  virtual ~TCommandHook() = default;
  virtual void BeforeCommand(uint8_t code) = 0;
  virtual void AfterCommand(uint8_t code) = 0;
};

// Creates the connection driver for a ConnectionType (tests put their doubles in here).
using TDriverFactory =
    std::function<std::unique_ptr<TPrinterDriver>(TFiscalPrinter& engine, int32_t connectionType)>;
// Hands the 8-byte command record (code LE32, owner reference LE32) to the loaded plug-ins.
using TPluginBroadcast = std::function<void(const std::string& record)>;

// Structure of the table field last read by 2Eh. It keeps its own copy of the type, size and
// the full 64-bit limits, because the properties that show them are overwritten by other
// commands and restores.
struct TFieldStructCache {
  bool Valid = false;
  int32_t TableNumber = 0;
  int32_t FieldNumber = 0;
  std::string FieldName;
  bool FieldType = false;
  int32_t FieldSize = 0;
  int64_t MinValue = 0;
  int64_t MaxValue = 0;
};

class TFiscalPrinter : public TFiscalPrinterData, public TFiscalPrinterStatusFields {
 public:
  // The owner is the creating automation object; it is kept as an opaque, uncounted
  // reference (plug-ins receive it in the command record).
  explicit TFiscalPrinter(void* owner = nullptr);
  virtual ~TFiscalPrinter();
  TFiscalPrinter(const TFiscalPrinter&) = delete;
  TFiscalPrinter& operator=(const TFiscalPrinter&) = delete;

  // ======================= Virtual operations ==========================================
  // Prepares the driver, sends the frame and returns the whole answer frame.
  virtual int32_t Send(const std::string& frame, std::string& answer);
  // ECRFlags, reading the full status (11h) first when it has not been read since Disconnect.
  // Raises EDriverError with the status command's code and text when that fails.
  virtual int32_t GetECRFlags();
  // Frees the connection driver (the next command creates a new one); clears the result.
  virtual int32_t ReleaseDriver();
  // Connects when not yet connected: device type (FCh), then the full status (11h).
  virtual int32_t Connect();
  virtual void NotifyCheckOpened();
  virtual void NotifyCheckClosed();
  // UModel, reading the device type (FCh) first when needed; raises like GetECRFlags.
  virtual int32_t GetModel();
  virtual int32_t GetQuantityFactor();
  // Forgets the link: connected and read flags, factors, dumps; releases the driver.
  virtual int32_t Disconnect();
  virtual int32_t GetModelCode();
  // 100 (two decimal places) or 10000; reads the status when still unknown.
  virtual int32_t GetSummFactor();

  // ======================= State, defaults and owned objects ===========================
  void SetDefaults();
  // Public snapshot of the automation methods of the same name.
  int32_t SaveState();
  int32_t RestoreState();
  TFiscalPrinterData& GetStateCopy();
  // Private copies for internal users (plug-in notice, cash protocols, composite operations):
  // they never touch the public snapshot.
  TFiscalPrinterData SaveProperties() const;
  void RestoreProperties(const TFiscalPrinterData& copy);
  // Assign from the copy; the fields of the device type stay as read while it is known.
  void AssignKeepingTheDeviceType(const TFiscalPrinterData& copy);

  // Created on first use. Neither it nor the logger's members throw.
  TLogger& GetLogger() noexcept;
  TPrinterCommands& GetCommands();
  // The mutex "FiscalPrinterRegistryLock" around the registry parameters.
  TMutex& GetRegistryLock();
  // Fills the command table from "Timeouts.cfg" beside the module.
  int32_t LoadTimeouts();
  std::filesystem::path TimeoutsFileName() const;
  int32_t GetTimeoutsUsing();
  void SetTimeoutsUsing(int32_t value);
  void* Owner() const { return FOwner; }
  // The setter of the automation property: values outside 1..100 are ignored.
  void SetCommandRetryCount(int32_t value);
  // The money unit is unknown again (the point position changed): the next amount reads the
  // status first.
  void ForgetSummFactor();

  // The default operator password of the register, a setting of the process (30 unless set).
  static int32_t DefaultOperatorPassword();
  static void SetDefaultOperatorPassword(int32_t value);

  // ======================= Command execution core ======================================
  // The only entry of the command wrappers: clears the result, sends once, or repeats the
  // status commands 10h, 11h and FCh while the line is silent.
  int32_t ExecuteCommand(const std::string& data);
  // One complete exchange with logging, hooks, dumps; never raises.
  int32_t SendCommand(const std::string& data);
  // Error byte to the result, or the payload decoded. Raises -7 for an answer without code
  // and error byte, and -1 when the echoed code is not sentCode (sentCode < 0: not compared).
  int32_t CheckAnswer(const std::string& answer, int sentCode = -1);
  int32_t ClearResult();
  // Maps the exception to ResultCode / ResultCodeDescription and logs it.
  int32_t HandleException(const std::exception& e);
  // The same for the exception being handled (call inside a catch block only).
  int32_t HandleException();
  int32_t NotSupported();
  // Raises EDriverError -8 for empty data or data over 255 bytes.
  static std::string BuildFrame(const std::string& data);
  static uint8_t CalcLRC(const std::string& data);
  // Raises -7 "Неверная длина ответа" when the payload is shorter than needed.
  static void CheckAnswerLength(const std::string& payload, size_t needed);
  TPrinterDriver& GetDriver();
  TPrinterDriver* DriverOrNull() const { return FDriver.get(); }
  void SetupDriver();
  // The answer time-out of a command, in ms; never above TPrinterCommands::MaxTimeout.
  int32_t GetCommandTimeout(uint8_t code);
  static int32_t BaudRateToBps(int32_t index);
  void FormatLogLine(int32_t result);
  // The connection driver's ClosePort, when a driver exists.
  void ClosePort();

  // The data of the last answer: code, error byte, payload.
  const std::string& LastAnswerData() const { return FLastAnswer; }
  // Code byte and operator password, the start of most commands.
  std::string PasswordCommand(uint8_t code) const;
  // Runs a wrapper body; any exception becomes the result through HandleException.
  template <class F>
  int32_t Checked(F&& body) {
    try {
      return body();
    } catch (...) {
      return HandleException();
    }
  }

  // Test and extension seams.
  void SetDriverFactory(TDriverFactory factory);
  // The default factory: the driver of the connection type (TLocalDriver for the types this
  // build does not carry yet).
  static std::unique_ptr<TPrinterDriver> CreateDefaultDriver(TFiscalPrinter& engine,
                                                             int32_t connectionType);
  void SetJournalHook(std::unique_ptr<TCommandHook> hook);
  void SetCashControlHook(std::unique_ptr<TCommandHook> hook);
  TCommandHook* JournalHook() const { return FJournalHook.get(); }
  TCommandHook* CashControlHook() const { return FCashControlHook.get(); }
  void SetPluginBroadcast(TPluginBroadcast broadcast);

  // ======================= Property validation and parameter encoding ==================
  // Each range validator returns the property when it is in range, else raises -9
  // "Неверное значение свойства %s." with the name of the text.
  int32_t CheckTableNumber();
  int32_t CheckRowNumber();
  int32_t CheckFieldNumber();
  int32_t CheckRegisterNumber();
  int32_t CheckBaudRate();
  int32_t CheckPortNumber();
  int32_t CheckDeviceCode();
  int32_t CheckRunningPeriod();
  int32_t CheckFontType();
  int32_t CheckPrintingAlignment();
  int32_t CheckSlipWidth();
  int32_t CheckSlipLength();
  int32_t CheckStringNumber();
  int32_t CheckOperationBlockFirstString();
  int32_t CheckTax1();
  int32_t CheckTax2();
  int32_t CheckTax3();
  int32_t CheckTax4();
  int32_t CheckLineNumber();
  int32_t CheckCheckType();
  int32_t CheckDepartment();
  int32_t CheckDrawerNumber();
  int32_t CheckFirstSessionNumber();
  int32_t CheckLastSessionNumber();
  bool IsKPKNumberValid() const;
  // Sets -9 and the text without raising; returns -9.
  int32_t InvalidPropertyValue(const std::string& propertyName);

  void SetPasswordValue(int32_t value);
  std::string EncodeSumm1();
  std::string EncodeSumm2();
  std::string EncodeSumm3();
  std::string EncodeSumm4();
  // 5 bytes in the register's money unit; -9 naming the property when the count does not
  // fit the field (negative or 2^40 and above).
  std::string EncodeAmount(TMoney value, const std::string& propertyName);
  std::string EncodePrice();
  std::string EncodeQuantity();
  std::string EncodeDiscountOnCheck();
  std::string EncodeReportType() const;
  std::string EncodePrintFlags() const;
  // The text padded to width, or, when longer, cut to width (model code 1) or to what fits a
  // frame after fixedBytes bytes.
  std::string EncodeText(const std::string& text, int width, int fixedBytes);
  std::string EncodeStringForPrinting(int fixedBytes);
  static std::string IntToBin(int64_t value, int width);
  void CheckInt64Range(const std::string& propertyName, int64_t maximum, int64_t minimum,
                       int64_t value);
  int64_t ParseSerialNumber();
  int64_t ParseRNM();
  std::string EncodeINN();
  std::string EncodeFieldValue();
  void CheckFieldRange();
  // The date and time forms of commands: day, month, year mod 100 / hour, minute, second.
  // A value that is no valid date or time gives -9 naming the property.
  std::string EncodeDate(TDateTime value, const std::string& propertyName) const;
  std::string EncodeTime(TDateTime value, const std::string& propertyName) const;
  // The table-field structure of 2Eh: the decoder keeps it with its full 64-bit limits for the
  // current TableNumber and FieldNumber; table reads and writes put it back into FieldName,
  // FieldType, FieldSize, MINValueOfField and MAXValueOfField (true) when it matches them.
  void CacheFieldStruct(int64_t minValue, int64_t maxValue);
  bool RestoreCachedFieldStruct();
  // ValueOfFieldInteger: the decimal value of ValueOfFieldString (0 when it is no number).
  int64_t GetValueOfFieldInteger() const;
  void SetValueOfFieldInteger(int64_t value);

  // ======================= Status queries and answer decoding ==========================
  // Runs the decoder of the echoed code on the payload; codes without one change nothing.
  void DecodeAnswer(uint8_t code, const std::string& payload);
  int32_t GetShortECRStatus();    // 10h
  int32_t GetECRStatus();         // 11h
  int32_t GetDeviceMetrics();     // FCh, without password
  int32_t GetECRPrinterStatus();  // F9h
  int32_t GetIBMStatus();         // D0h
  int32_t GetShortIBMStatus();    // D1h
  int32_t GetFontMetrics();       // 26h or the built-in tables
  void SetECRFlags(uint16_t flags);
  void SetFMFlags(uint8_t flags);
  void SetECRMode(uint8_t mode);
  std::string GetECRModeDescription() const;
  std::string GetECRAdvancedModeDescription() const;
  std::string GetDeviceCodeDescription() const;

  // ======================= Service, table and clock commands ===========================
  int32_t DampRequest();                     // 01h
  int32_t GetData();                         // 02h
  int32_t InterruptDataStream();             // 03h
  int32_t FiscalizationWithLongRNM();        // 0Dh
  int32_t SetLongSerialNumber();             // 0Eh
  int32_t GetLongSerialNumberAndLongRNM();   // 0Fh
  int32_t PrintWideString();                 // 12h
  int32_t Beep();                            // 13h
  int32_t SetExchangeParam();                // 14h
  int32_t GetExchangeParam();                // 15h
  int32_t ResetSettings();                   // 16h
  int32_t PrintString();                     // 17h
  int32_t PrintDocumentTitle();              // 18h
  int32_t Test();                            // 19h
  int32_t GetCashReg();                      // 1Ah
  int32_t GetOperationReg();                 // 1Bh
  int32_t WriteTable();                      // 1Eh, structure read first
  int32_t WriteTable2();                     // 1Eh, current structure
  // The field description that ReadTable2 and WriteTable2 work with (no exchange).
  void SetIsString(bool value) { FieldType = value; }
  void SetFieldSize(int32_t value) { FieldSize = value; }
  void SetFieldMinValue(int32_t value) { MINValueOfField = value; }
  void SetFieldMaxValue(int32_t value) { MAXValueOfField = value; }
  int32_t ReadTable();                       // 1Fh, structure read first
  int32_t ReadTable2();                      // 1Fh, current structure
  int32_t SetPointPosition();                // 20h
  int32_t SetTime();                         // 21h
  int32_t SetDate();                         // 22h
  int32_t ConfirmDate();                     // 23h
  int32_t InitTable();                       // 24h
  int32_t CutCheck();                        // 25h
  int32_t EnsureFullStatus();
  int32_t GetFieldStruct();                  // 2Eh
  int32_t PresenterKeep();                   // F1h 01h
  int32_t PresenterPush();                   // F1h 00h
  int32_t OpenScreen();                      // F0h 01h
  int32_t CloseScreen();                     // F0h 00h
  int32_t SetSCPassword();                   // F3h
  int32_t GetEKLZCode1Status();              // ADh
  int32_t GetEKLZCode2Status();              // AEh
  int32_t ReadWriteFM();
  int32_t CloseCheckWithResult();
  int32_t PrintHeader();
  int32_t AboutBox();
  // Shows the about box: its title and its lines (1251). The COM server's engines get the
  // system's message box, owned by the active window (AssembleEngine); without a handler
  // AboutBox shows nothing.
  void SetAboutBoxHandler(TAboutBoxHandler handler);
  TAboutBoxHandler FAboutBox;
  std::string GetLastKPKDateStr() const;
  std::string GetLastKPKTimeStr() const;

  // ======================= Engine-only state ===========================================
  // Shown by no property directly; public so that every file of the engine and the
  // automation object can reach it.
  bool FConnected = false;
  bool FStatusRead = false;       // the ECR flags were decoded since Disconnect
  bool FFullStatusRead = false;   // the full status (11h) was decoded
  bool FDeviceTypeRead = false;   // the device type (FCh) was decoded since Disconnect
  uint8_t FModeByte = 0;          // low 4 bits mode, high 4 bits mode status
  int32_t FModelCode = 0;         // internal model code 0..17, 0 until FCh names a model
  int32_t FQuantityFactor = 0;    // 1000 once the device type is known
  uint16_t FSummFactor = 0;       // 100 or 10000 once the status is known
  std::array<uint8_t, 199> FSlipStringIntervals{};
  int64_t FINNValue = 0;
  uint32_t FSerialNumberValue = 0;
  TDateBytes FFirmwareDate{};     // firmware date bytes of the last full status
  TFieldStructCache FFieldCache;

  // ======================= Receipts, reports and documents =============================
  // Receipt commands (FiscalPrinterReceipt.cpp). Each registration validates every input
  // before the command goes out; the text is StringForPrinting after its character references.
  int32_t Sale();             // 80h, or the mobile payment in PayDepartment (see FMobilePayment)
  int32_t Sale2();            // 80h
  int32_t Buy();              // 81h
  int32_t ReturnSale();       // 82h
  int32_t ReturnBuy();        // 83h
  int32_t Storno();           // 84h
  int32_t CloseCheck();       // 85h, fills Change
  int32_t Discount();         // 86h
  int32_t Charge();           // 87h
  int32_t CancelCheck();      // 88h
  int32_t CheckSubTotal();    // 89h, fills Summ1
  int32_t StornoDiscount();   // 8Ah
  int32_t StornoCharge();     // 8Bh
  int32_t RepeatDocument();   // 8Ch
  int32_t OpenCheck();        // 8Dh
  int32_t CashIncome();       // 50h
  int32_t CashOutcome();      // 51h
  // The registrations with a "text  q X p" line: quantity 1 at the line's total price.
  // Quantity, Price and StringForPrinting are the caller's again afterwards.
  int32_t SaleEx();
  int32_t BuyEx();
  int32_t ReturnSaleEx();
  int32_t ReturnBuyEx();
  int32_t StornoEx();
  // Cancels an open receipt with each operator's password from table 2 in turn. The caller's
  // Password is restored afterwards: later commands must not run as another operator.
  int32_t SysAdminCancelCheck();
  // The line an Ex registration prints for a line width (1251 text, references resolved).
  std::string FormatExLine(int32_t width);
  // Fuel-dispenser members: this driver has no dispenser commands (-12).
  int32_t Correction();
  int32_t OilSale();
  int32_t DozeOilCheck();
  int32_t SummOilCheck();
  int32_t SetDozeInMilliliters();
  int32_t SetDozeInMoney();
  int32_t SetRKParameters();
  int32_t LaunchRK();
  int32_t StopRK();
  int32_t ResetRK();
  int32_t ResetAllTRK();
  int32_t GetRKStatus();
  int32_t GetLiterSumCounter();
  // The mobile payment that takes the place of a Sale in PayDepartment while MobilePayEnabled
  // is on; without one such a Sale gives -12 and sends nothing.
  std::function<int32_t(TFiscalPrinter&)> FMobilePayment;
  // A Sale (or SaleEx) now is the mobile payment's: the switch is on and Department is
  // PayDepartment.
  bool IsMobilePaymentSale() const;
  int32_t MobilePaymentSale();

  // ======================= Mobile payment (FiscalPrinterPayment.cpp) ====================
  // Installs the payment component's factory and the hand-over that Sale runs in
  // PayDepartment; the component is created on first use and kept for the engine's life.
  void SetPaymentFactory(TPaymentFactory factory);
  // The same with the component of this platform (CreatePlatformPaymentComponent).
  void UsePlatformPayment();
  // The hand-over itself: Disconnect, Password, RealPayDepartment, the payment call with the
  // owner; 0, -33 with the component's text, or -31 when SaleError is on. Sends nothing.
  int32_t HandOverMobilePayment();
  // The component's settings dialog over ParentWnd; -12 without a component factory.
  int32_t ShowPayParams();
  // Card payment has no path in this driver: clears the result and does nothing else.
  int32_t CardPayProperties();
  TPaymentFactory FPaymentFactory;
  std::unique_ptr<IPaymentComponent> FPaymentComponent;
  bool FPaymentRunning = false;  // a hand-over is on the stack (the component calls back)

  // Reports and fiscal memory (FiscalPrinterReport.cpp).
  int32_t PrintReportWithoutCleaning();   // 40h, X report
  int32_t PrintReportWithCleaning();      // 41h, Z report
  int32_t PrintDepartmentReport();        // 42h
  int32_t PrintTaxReport();               // 43h
  int32_t PrintOperationReg();            // 2Ch
  int32_t ResetSummary();                 // 27h
  int32_t SetSerialNumber();              // 60h
  int32_t InitFM();                       // 61h, the code byte alone
  int32_t GetFMRecordsSum();              // 62h
  int32_t GetLastFMRecordDate();          // 63h
  int32_t GetRangeDatesAndSessions();     // 64h
  int32_t Fiscalization();                // 65h
  int32_t FiscalReportForDatesRange();    // 66h
  int32_t FiscalReportForSessionRange();  // 67h
  int32_t InterruptFullReport();          // 68h
  int32_t GetFiscalizationParameters();   // 69h
  // Session dates: 0 while the stored bytes form no date. A date outside the years the
  // register can store (2000..2255) is stored as no date, so a report with it gives -9.
  TDateTime GetFirstSessionDate() const;
  void SetFirstSessionDate(TDateTime value);
  TDateTime GetLastSessionDate() const;
  void SetLastSessionDate(TDateTime value);
  // The three bytes of a session date in a request; -9 naming the property when they form
  // no date.
  std::string EncodeSessionDate(const TDateBytes& date, const std::string& propertyName) const;
  // "hh:nn:ss" of Time; writing takes "h:mm" or "h:mm:ss" and raises -8 for anything else.
  std::string GetTimeStr() const;
  void SetTimeStr(const std::string& text);
  std::string GetNameCashReg() const;
  std::string GetNameOperationReg() const;

  // Documents, print buffer, waiting and device session (FiscalPrinterDocument.cpp).
  int32_t PrintCliche();             // 52h
  int32_t FinishDocument();          // 53h
  int32_t PrintTrailer();            // 54h
  int32_t OpenSession();             // E0h
  int32_t ReprintSlipDocument();     // E1h
  int32_t OpenNonfiscalDocument();   // E2h
  int32_t CloseNonFiscalDocument();  // E3h
  int32_t PrintAttribute();          // E4h
  int32_t OutputReceipt();           // F1h
  int32_t FeedDocument();            // 29h
  int32_t PrintStringWithFont();     // 2Fh
  int32_t OpenDrawer();              // 28h
  int32_t InterruptTest();           // 2Bh
  int32_t ContinuePrint();           // B0h
  int32_t GetTableStruct();          // 2Dh
  int32_t PrintZReportInBuffer();       // C6h
  int32_t PrintZReportFromBuffer();     // C7h
  int32_t ReadPrintBufferLineNumber();  // C8h
  int32_t ReadPrintBufferLine();        // C9h
  int32_t ClearPrintBuffer();           // CAh
  // A print-buffer line as PrintBufferFormat shows it: 0 raw, 1 readable, 2 escaped.
  static std::string ConvertPrintBufferLine(const std::string& line, int32_t format);
  // TransferBytes as the whole command; on success TransferBytes holds the answer's data.
  int32_t ExchangeBytes();
  // The call log's view of values that may carry a password. True while the table address
  // is the operators' passwords (table 2, field 1): the field's value lines are then masked.
  bool AddressesPasswordField() const;
  // TransferBytes as a hex dump with its password bytes as "**", as the frame dumps show
  // them: a command by its own fields, the answer that ExchangeBytes left by the fields of
  // the command it answers.
  std::string TransferBytesLogText() const;
  // Wait until the register has finished printing (and, for WaitForCheckClose, until no
  // document is open). Both end with -8 and a text of their own when the register makes no
  // progress for WaitForPrintingTimeout ms, or after TRegisterWait's overall limit.
  int32_t WaitForPrinting();
  int32_t WaitForCheckClose();
  // Brings the register back to a mode that accepts commands; -35 after 10 rounds.
  int32_t ResetECR();
  int32_t Connect2();
  // Tries every port 1..256 at every speed; on success the settings keep what was found and
  // are saved to the registry (SaveFoundDevice, or FOnDeviceFound in its place when set).
  int32_t FindDevice();
  std::function<void(TFiscalPrinter&)> FOnDeviceFound;
  void SaveFoundDevice();
  // Protocol 1.6 or later, as the last device-type answer told.
  bool GetCapGetShortECRStatus() const;
  // The clock of the waits; nullptr gives the system clock. Not owned.
  void SetClock(TEngineClock* clock) { FClock = clock; }
  TEngineClock& Clock();
  TEngineClock* FClock = nullptr;

  // ======================= EKLZ and slip documents =====================================
  // EKLZ commands (FiscalPrinterEKLZ.cpp). SessionNumber and KPKNumber outside what their
  // fields hold (0..65535, 0..16777215) give -9 naming the property, nothing is sent.
  int32_t EKLZDepartmentReportInDatesRange();        // A0h
  int32_t EKLZDepartmentReportInSessionsRange();     // A1h
  int32_t EKLZSessionReportInDatesRange();           // A2h
  int32_t EKLZSessionReportInSessionsRange();        // A3h
  int32_t ReadEKLZSessionTotal();                    // A4h
  int32_t ReadEKLZDocumentOnKPK();                   // A5h
  int32_t EKLZJournalOnSessionNumber();              // A6h
  int32_t StopEKLZDocumentPrinting();                // A7h
  int32_t EKLZActivizationResult();                  // A8h
  int32_t EKLZActivization();                        // A9h
  int32_t CloseEKLZArchive();                        // AAh
  int32_t GetEKLZSerialNumber();                     // ABh, fills EKLZNumber
  int32_t EKLZInterrupt();                           // ACh
  int32_t GetEKLZCode1Report();                      // ADh, the last KPK record
  int32_t GetEKLZCode2Report();                      // AEh, shift and four totals
  int32_t TestEKLZArchiveIntegrity();                // AFh
  int32_t GetEKLZVersion();                          // B1h
  int32_t InitEKLZArchive();                         // B2h
  int32_t GetEKLZData();                             // B3h, fills EKLZData
  int32_t GetEKLZJournal();                          // B4h, text to UDescription
  int32_t GetEKLZDocument();                         // B5h
  int32_t GetEKLZDepartmentReportInDatesRange();     // B6h
  int32_t GetEKLZDepartmentReportInSessionsRange();  // B7h
  int32_t GetEKLZSessionReportInDatesRange();        // B8h
  int32_t GetEKLZSessionReportInSessionsRange();     // B9h
  int32_t GetEKLZSessionTotal();                     // BAh
  int32_t GetEKLZActivizationResult();               // BBh
  int32_t SetEKLZResultCode();                       // BCh
  // The last KPK record's date and time; 0 while the bytes form none.
  TDateTime GetLastKPKDate() const;
  TDateTime GetLastKPKTime() const;

  // Slip documents (FiscalPrinterSlip.cpp). The layout items go out as their low bytes.
  int32_t OpenFiscalSlipDocument();              // 70h, copies and header layout
  int32_t OpenStandardFiscalSlipDocument();      // 71h, copies layout
  int32_t RegistrationOnSlipDocument();          // 72h
  int32_t StandardRegistrationOnSlipDocument();  // 73h
  int32_t DiscountOnSlipDocument();              // 74h, type 00h
  int32_t ChargeOnSlipDocument();                // 74h, type 01h
  int32_t StandardDiscountOnSlipDocument();      // 75h, type 00h
  int32_t StandardChargeOnSlipDocument();        // 75h, type 01h
  int32_t CloseCheckOnSlipDocument();            // 76h, fills Change
  int32_t StandardCloseCheckOnSlipDocument();    // 77h, fills Change
  int32_t ConfigureSlipDocument();               // 78h, with the 199 line intervals
  int32_t ConfigureStandardSlipDocument();       // 79h
  int32_t FillSlipDocumentWithUnfiscalInfo();    // 7Ah
  int32_t ClearSlipDocumentBufferString();       // 7Bh
  int32_t ClearSlipDocumentBuffer();             // 7Ch
  int32_t PrintSlipDocument();                   // 7Dh
  int32_t ConfigureGeneralSlipDocument();        // 7Eh
  int32_t EjectSlipDocument();                   // 2Ah
  // IntervalValue from / into the line interval numbered IntervalNumber (1..199); no exchange.
  int32_t GetInterval();
  int32_t SetInterval();

  // ======================= Graphics, barcodes and pictures =============================
  // FiscalPrinterGraphics.cpp. The line field of C0h and C4h is LineData padded with zero
  // bytes, or cut, to 40 bytes (one graphics line of 320 dots, bit 0 the leftmost dot).
  int32_t LoadLineData();     // C0h, line 0..255
  int32_t Draw();             // C1h, lines FirstLineNumber..LastLineNumber, 0..255
  int32_t PrintBarCode();     // C2h, BarCode as a number 0..2^40-1 in 5 bytes
  int32_t DrawEx();           // C3h, lines 0..65535
  int32_t LoadLineDataEx();   // C4h, line 0..65535
  int32_t PrintLine();        // C5h, LineData whole (bit order reversed with LineSwapBytes)
  // LineData over consecutive lines from LineNumber on; LineNumber and LineData are the
  // caller's again afterwards.
  int32_t WideLoadLineData();
  // BarCode as Code 128 across the print width of font 1, printed with PrintLine.
  int32_t PrintBarcodeLine();
  // BarCode as Code 128 across one graphics line, loaded into lines 1..LineNumber and drawn.
  int32_t PrintBarcodeGraph();
  // The bitmap file FileName into graphics lines 1..height (LoadLineDataEx); FirstLineNumber
  // and LastLineNumber name them for a following DrawEx.
  int32_t LoadImage();
  // The renderer behind the barcode properties, created on first use.
  TBarcodeRender& GetBarcodeRender();
  int32_t GetBarcodeType();
  void SetBarcodeType(int32_t value);  // the low byte
  int32_t GetBarWidth();
  void SetBarWidth(int32_t value);
  int32_t GetBarcodeAlignment();
  void SetBarcodeAlignment(int32_t value);
  std::string GetBarcodeTypes() const;
  std::string GetBarcodeAlignments() const;
  // The progress window of LoadImage and the question asked when it is cancelled; without a
  // factory no window is shown, without a prompt a cancel stops the load.
  TProgressFactory FProgressFactory;
  TYesNoPrompt FYesNoPrompt;
  std::shared_ptr<TBarcodeRender> FBarcodeRender;

  // ======================= Journal and cash-monitoring link front end ==================
  // (FiscalPrinterJournal.cpp) The document journal keeps its rows from its first use on; its
  // layout class is bound by UModel when the first record or JournalInit needs it, so that
  // JournalRowCount, JournalText, JournalGetRow and JournalClear never touch the register.
  int32_t GetJournalRowCount();
  std::string GetJournalText();    // every row followed by CR LF
  int32_t JournalClear();
  // JournalRow := row JournalRowNumber (the first is 1); -9 naming JournalRowNumber outside.
  int32_t JournalGetRow();
  int32_t JournalInit();
  // The journal, its layout perhaps still unbound (no exchange).
  TPrinterJournal& JournalRows();
  // The journal with its layout bound; raises the device-type command's failure.
  TPrinterJournal& GetJournal();
  // The journal hook's two steps (JournalEnabled is the command path's test).
  void JournalCommandStarting(uint8_t code);
  void JournalCommandDone(uint8_t code);
  // Fills the journal and cash-link hook slots with the front end's hooks.
  void InstallCommandHooks();

  // The cash-monitoring link, created on first use by the engine's factory (the link's own,
  // given by AssembleEngine); nullptr while there is none. Without a link the accessors read
  // empty values, ignore writes, and CashControlOpen / CashControlClose give -12.
  TCashLink* GetCashControl();
  void SetCashControl(std::unique_ptr<TCashLink> link);
  void SetCashLinkFactory(TCashLinkFactory factory);
  bool GetCashControlEnabled();
  void SetCashControlEnabled(bool value);
  std::string GetCashControlPort();
  void SetCashControlPort(const std::string& value);
  std::string GetCashControlHost();
  void SetCashControlHost(const std::string& value);
  bool GetCashControlUseTCP();
  void SetCashControlUseTCP(bool value);
  int32_t CashControlOpen();
  int32_t CashControlClose();
  int32_t GetccProtocol();
  void SetccProtocol(int32_t value);
  int32_t GetccHeaderLineCount();
  void SetccHeaderLineCount(int32_t value);
  bool GetccUseTextAsWareName();
  void SetccUseTextAsWareName(bool value);
  int32_t GetccWareNameLineNumber();
  void SetccWareNameLineNumber(int32_t value);

  struct TPrinterJournalDeleter {
    void operator()(TPrinterJournal* journal) const;
  };
  std::unique_ptr<TPrinterJournal, TPrinterJournalDeleter> FJournal;
  bool FJournalBound = false;  // FJournal's class is the one UModel selects
  TCashLinkFactory FCashLinkFactory;
  std::unique_ptr<TCashLink> FCashLink;
  bool FCashLinkTried = false;  // the factory ran (it may have given no link)

  // ======================= Registry parameters, connection and logical devices =========
  // Registry parameters (FiscalPrinterSettings.cpp): the values of ParamsKey under the current
  // user. LoadParams and SaveParams hold the registry lock ("FiscalPrinterRegistryLock", shared
  // by every engine of every process) while they work; when it stays taken longer than the
  // registry lock time-out, nothing is read or written and the result is -8. Loading with
  // devices also loads the logical devices, and always the cash-monitoring link's settings; a
  // missing value, or one that cannot be read as its type, keeps its default (the error is
  // logged) and loading returns 0. Saving writes everything it can and gives the first failure
  // (parameters, devices, cash link) as its result.
  static constexpr const char* ParamsKey = "\\SOFTWARE\\Korvela\\Tamok\\Param";
  int32_t LoadParams(bool withDevices = true);
  int32_t SaveParams(bool withDevices = true);
  // Without the lock; failures are logged ("Ошибка чтения параметров реестра: ...").
  void LoadRegistryParams();
  // Without the lock; raises EDriverError -8 "Ошибка записи параметров реестра: ..." after
  // it has written what it could.
  void SaveRegistryParams();
  // The defaults of the registry parameters, then those of the cash-monitoring link.
  void SetDefaultParams();
  // Longest wait for the registry lock, ms (30 s unless set).
  void SetRegistryLockTimeout(uint32_t ms) { FRegistryLockTimeout = ms; }
  // Runs the body holding the registry lock, released however the body ends; raises -8 when
  // the lock stays taken longer than the time-out.
  void RunUnderRegistryLock(const std::function<void()>& body);
  // The register's default system-administrator password, a setting of the process (30
  // unless set): the administrator password of a new logical device.
  static int32_t DefaultAdminPassword();
  static void SetDefaultAdminPassword(int32_t value);
  // The cash-monitoring link's own settings follow the registry parameters: defaults, load
  // and save. Empty functions are skipped; what they throw is logged.
  struct TParamsHooks {
    std::function<void()> SetDefaults;
    std::function<void()> Load;
    std::function<void()> Save;
  };
  void SetCashParamsHooks(TParamsHooks hooks) { FCashParamsHooks = std::move(hooks); }

  // Logical devices (FiscalPrinterConnection.cpp). The LD properties read and write the
  // current record of the list (created on first use, not loaded) without checks; AddLD and
  // SetParamLD check it. The operations return 0 or the list's error (-9 naming the property).
  TLogicDevices& GetLogicDevices();
  int32_t GetLDIndex();
  void SetLDIndex(int32_t value);
  int32_t GetLDNumber();
  void SetLDNumber(int32_t value);
  std::string GetLDName();
  void SetLDName(const std::string& value);
  int32_t GetLDComNumber();
  void SetLDComNumber(int32_t value);
  int32_t GetLDBaudrate();
  void SetLDBaudrate(int32_t value);
  int32_t GetLDTimeout();
  void SetLDTimeout(int32_t value);
  int32_t GetLDConnectionType();
  void SetLDConnectionType(int32_t value);
  std::string GetLDComputerName();
  void SetLDComputerName(const std::string& value);
  std::string GetLDIPAddress();
  void SetLDIPAddress(const std::string& value);
  int32_t GetLDTCPPort();
  void SetLDTCPPort(int32_t value);
  bool GetLDUseIPAddress();
  void SetLDUseIPAddress(bool value);
  std::string GetLDEscapeIP();
  void SetLDEscapeIP(const std::string& value);
  int32_t GetLDEscapePort();
  void SetLDEscapePort(int32_t value);
  int32_t GetLDEscapeTimeout();
  void SetLDEscapeTimeout(int32_t value);
  int32_t GetLDCount();
  int32_t AddLD();
  int32_t DeleteLD();
  int32_t EnumLD();
  int32_t GetActiveLD();
  int32_t GetParamLD();
  int32_t SetParamLD();
  int32_t GetCountLD();
  int32_t GetFreeLDNumber();
  // Makes the device LDNumber active: a different device first disconnects; then its
  // connection settings become the engine's.
  int32_t SetActiveLD();
  // The 1C standard object's per-device values of the current record, unchecked.
  int32_t GetLDUserPassword();
  void SetLDUserPassword(int32_t value);
  int32_t GetLDAdminPassword();
  void SetLDAdminPassword(int32_t value);
  bool GetLDFiscalReceipt();
  void SetLDFiscalReceipt(bool value);
  bool GetLDReturnReceipt();
  void SetLDReturnReceipt(bool value);
  bool GetLDReceiptOpen();
  void SetLDReceiptOpen(bool value);
  std::array<float, 4> GetLDTaxRates();
  void SetLDTaxRates(const std::array<float, 4>& value);
  bool GetLDCloseSession();
  void SetLDCloseSession(bool value);
  int32_t GetLDNonFiscalNumber();
  void SetLDNonFiscalNumber(int32_t value);
  std::string GetLDSerialNumber();
  void SetLDSerialNumber(const std::string& value);
  int32_t GetLDLineWidth();
  void SetLDLineWidth(int32_t value);
  bool GetLDTaxesSynced();
  void SetLDTaxesSynced(bool value);
  std::array<std::string, 2> GetLDPayNames();
  void SetLDPayNames(const std::array<std::string, 2>& value);
  bool GetLDPayNamesSynced();
  void SetLDPayNamesSynced(bool value);

  // Server connection and ports (FiscalPrinterConnection.cpp). The driver is GetDriver's.
  // A new ComputerName (or new port settings) is used from the next connection on: ServerConnect
  // with another name than the driver was made for makes a new driver with the new settings.
  void SetComputerName(const std::string& value);
  // The driver's ByteTimeout, ComNumber and BaudRate from the settings; an open port whose
  // number or speed differs is closed first, so that the next OpenPort uses the new ones.
  // The speed is LinkBaudRate's, the byte time-out LinkTimeout's.
  void ApplyPortSettings(TPrinterDriver& driver);
  // BaudRate and Timeout are also a register port's speed and time-out in the
  // exchange-parameter commands (TLineParameter): this computer's line follows only the
  // parameters of its own port (kRegisterOwnPort). These are the values the line uses now,
  // and what SaveParams stores as this computer's settings.
  int32_t LinkBaudRate() const;
  int32_t LinkTimeout() const;
  // BaudRate and Timeout are settings again (the parameters are loaded, another device is
  // made active, the device search tries its speeds, the port is closed), and the register is
  // expected at them.
  void TakeLineSettings();
  static constexpr int32_t kRegisterOwnPort = 0;
  TLineParameter FBaudRateLine;  // BaudRate, the speed index
  TLineParameter FTimeoutLine;   // Timeout, ms
  int32_t ServerConnect();
  // True while a connection driver object exists.
  bool GetServerConnected() const;
  // These two let a failure to create the driver escape.
  std::string GetServerVersion();
  bool GetPortLocked();
  int32_t LockPort();
  int32_t UnlockPort();
  int32_t AdminUnlockPort();
  int32_t AdminUnlockPorts();
  // LockPort again every 20 ms while another client holds the port (-18), until LockTimeout
  // ms have passed, and once more after that.
  int32_t LockPortTimeout();
  // The driver's port names; empty text and the result on a failure.
  std::string GetPortNames();

  // The command time-out table (FiscalPrinterConnection.cpp).
  int32_t GetCommandCount();
  int32_t GetCommandParams();
  int32_t SetCommandParams();
  int32_t SaveCommandParams();
  int32_t SetAllCommandsParams();
  int32_t SetDefCommandsParams();

  // Protocol, log and capability properties (FiscalPrinterSettings.cpp). The counters create
  // the driver when needed; drivers without the frame protocol read 0 and ignore writes.
  int32_t GetNakCount();
  void SetNakCount(int32_t value);
  int32_t GetMaxAnswerReadCount();
  void SetMaxAnswerReadCount(int32_t value);
  int32_t GetMaxCommandSendCount();
  void SetMaxCommandSendCount(int32_t value);
  int32_t GetMaxENQSendCount();
  void SetMaxENQSendCount(int32_t value);
  // The process-wide logging switches; writing LogOn sets all three.
  bool GetLogOn() const;
  void SetLogOn(bool value);
  bool GetLogCommands() const;
  void SetLogCommands(bool value);
  bool GetLogMethods() const;
  void SetLogMethods(bool value);
  // The method and property lists of the automation object, which fills them; empty until it
  // does, so that every query answers false. ResultCode is left as it is.
  TDispItems MethodItems;
  TDispItems PropertyItems;
  bool MethodSupported() const;
  bool PropertySupported() const;
  // Other forms of data properties.
  std::string GetLineDataHex() const;             // "01 A2 FF"
  void SetLineDataHex(const std::string& value);
  std::string GetLineData2() const;               // "1;162;255"
  void SetLineData2(const std::string& value);    // up to the first item that is no number
  int32_t GetINNAsInteger() const;                // 0 when INN is no 32-bit decimal number
  int64_t GetINNValue() const;                    // INN whole, 0 when it is no decimal number
  int32_t GetSerialNumberAsInteger() const;       // the same for SerialNumber
  void SetSlipStringInterval(int32_t value);      // also every line's interval
  std::string GetSlipStringIntervals() const;     // 199 bytes, line 1 first
  void SetSlipStringIntervals(const std::string& value);
  TDateTime GetIBMSessionDateTime() const;        // 0 while the fields form no date and time

  // The ComputerName the connection driver was made for.
  std::string FDriverComputerName;
  uint32_t FRegistryLockTimeout = 30000;
  std::unique_ptr<TLogicDevices> FLogicDevices;
  TParamsHooks FCashParamsHooks;

 private:
  int32_t SendOnce(const std::string& data, uint8_t code);
  static bool IsAnswerOfAnotherCommand(const std::string& answer, uint8_t code);
  void LogAnswerOfAnotherCommand(const std::string& answer, uint8_t code);
  // Replaces the answer of another command by this command's own one, fetched from the
  // register; raises -1 when the register holds none.
  void TakeOwnAnswer(uint8_t code, std::string& answer);
  // Journal, then cash link. What they throw keeps the command from the line; the properties
  // are put back as the command was built, either way.
  void RunBeforeHooks(uint8_t code);
  // Everything after the exchange, in its order: the plug-in notice, the dumps ECRInput and
  // ECROutput, the error line, the journal, the cash link. One copy of the properties the
  // command left is taken and put back after every step, so each step and the caller see
  // those; every step is guarded alone, so that none changes, blocks or repeats the command
  // or its result.
  void RunAfterCommand(uint8_t code, const std::string& frame, const std::string& answer,
                       int32_t result);
  // Runs the step; what it throws is logged as "what: message" and goes no further.
  void GuardedStep(const char* what, const std::function<void()>& step);

  void* FOwner = nullptr;
  std::string FLastAnswer;
  // The command that ExchangeBytes sent and the answer it left in TransferBytes.
  std::string FTransferCommand;
  std::string FTransferAnswer;
  std::optional<TLogger> FLogger;
  std::unique_ptr<TPrinterDriver> FDriver;
  std::unique_ptr<TPrinterCommands> FCommands;
  std::unique_ptr<TMutex> FRegistryLock;
  std::unique_ptr<TFiscalPrinterData> FStateCopy;
  std::unique_ptr<TCommandHook> FJournalHook;
  std::unique_ptr<TCommandHook> FCashControlHook;
  TPluginBroadcast FPluginBroadcast;
  TDriverFactory FDriverFactory;
  // Re-entry marks: a hook or the plug-ins, when they send commands of their own, are not
  // called again from inside.
  bool FInJournalHook = false;
  bool FInCashControlHook = false;
  bool FInPluginNotice = false;
};

// The bound of a wait on the register (the engine's printing waits, the 1C object's wait for
// a register ready for a new document). A wait ends when the register stops making progress
// for WaitForPrintingTimeout ms (5 min unless set), never merely because printing takes long:
// long EKLZ and fiscal-memory reports print for many minutes. Progress is a status answer that
// reports the printer printing (sub-mode 4, a long report, or 5, an operation) or that differs
// from the answer before it in what the register reports of its state: the mode byte (mode
// and mode status), the sub-mode, the ECR flags, the operation counter or the document
// number. A register that keeps reporting one state in which it does not print (a receipt
// left open, a slip document nobody puts in or takes out, a report mode it does not leave)
// ends the wait after that bound; one that keeps reporting that it prints ends it at
// kLongestWaitMs.
class TRegisterWait {
 public:
  // expiredText begins the text of the -8 that ends the wait.
  TRegisterWait(TFiscalPrinter& printer, std::string expiredText);
  // After every status answer of the wait.
  void NoteStatus();
  // Before the next poll: raises EDriverError -8 when a bound is met, else sleeps ms, in
  // slices of at most a second and never past the nearer of the two bounds.
  void Pause(int32_t ms);
  // Longer than the longest report a register prints (a fiscal-memory report over its whole
  // life), so that only a register stuck in its printing phase ever meets it.
  static constexpr int64_t kLongestWaitMs = 60LL * 60 * 1000;

 private:
  // What a status answer told of the register's state.
  struct TState {
    int32_t modeByte, subMode, flags, operations, document;
    bool operator==(const TState&) const = default;
  };
  TFiscalPrinter& p_;
  TEngineClock& clock_;
  int64_t start_;
  int64_t lastProgress_;
  std::optional<TState> last_;
  std::string expiredText_;
};
