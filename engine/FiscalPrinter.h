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
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/FiscalPrinterData.h"

class TPrinterDriver;
class TPrinterCommands;
class TLogger;
class TMutex;
class TFiscalPrinter;

// Command codes the engine itself knows by name.
enum : uint8_t {
  CMD_GET_SHORT_STATUS = 0x10,
  CMD_GET_STATUS = 0x11,
  CMD_GET_DEVICE_METRICS = 0xFC,
};

// Greatest length of command data: the capacity of the frame's length byte.
inline constexpr size_t MaxCommandDataLength = 255;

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

  TLogger& GetLogger();
  TPrinterCommands& GetCommands();
  // The mutex "FiscalPrinterRegistryLock" around the registry parameters.
  TMutex& GetRegistryLock();
  // Fills the command table from "Timeouts.cfg" beside the module.
  int32_t LoadTimeouts();
  std::filesystem::path TimeoutsFileName() const;
  int32_t GetTimeoutsUsing();
  void SetTimeoutsUsing(int32_t value);
  void* Owner() const { return FOwner; }

  // The default operator password of the register, a setting of the process (30 unless set).
  static int32_t DefaultOperatorPassword();
  static void SetDefaultOperatorPassword(int32_t value);

  // ======================= Command execution core ======================================
  // The only entry of the command wrappers: clears the result, sends once, or repeats the
  // status commands 10h, 11h and FCh while the line is silent.
  int32_t ExecuteCommand(const std::string& data);
  // One complete exchange with logging, hooks, dumps; never raises.
  int32_t SendCommand(const std::string& data);
  // sentCode < 0: the echoed code is not compared.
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
  // The default factory: TLocalDriver for every connection type this build carries.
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

 private:
  int32_t SendOnce(const std::string& data, uint8_t code);
  void RunBeforeHooks(uint8_t code);
  void RunAfterHooks(uint8_t code);
  void NotifyPlugins(uint8_t code);
  void GuardedStep(const char* what, const std::function<void()>& step);

  void* FOwner = nullptr;
  std::string FLastAnswer;
  std::unique_ptr<TLogger> FLogger;
  std::unique_ptr<TPrinterDriver> FDriver;
  std::unique_ptr<TPrinterCommands> FCommands;
  std::unique_ptr<TMutex> FRegistryLock;
  std::unique_ptr<TFiscalPrinterData> FStateCopy;
  std::unique_ptr<TCommandHook> FJournalHook;
  std::unique_ptr<TCommandHook> FCashControlHook;
  TPluginBroadcast FPluginBroadcast;
  TDriverFactory FDriverFactory;
  // Re-entry marks: a hook that sends commands of its own is not called again from inside.
  bool FInJournalHook = false;
  bool FInCashControlHook = false;
  bool FInPluginNotice = false;
};
