#pragma once
// Every property of the engine as plain data. The automation object reads and writes these
// fields directly; the engine class (engine/FiscalPrinter.h) derives from TFiscalPrinterData.
//
// The fields fall into three blocks, because the snapshot copy (Assign) must leave some alone:
//   TFiscalPrinterProperties  - what Assign copies: command inputs, answer results, the slip
//                               layout, the fuel-dispenser fields and the link settings that a
//                               caller may save and restore around its own work;
//   TFiscalPrinterSettings    - behaviour switches and settings that a restore must not undo
//                               (payment, journal, buffering, names of the capability queries);
//   TFiscalPrinterStatusFields - the status flags, modes, versions and IBM counters that only
//                               the register's answers change, and the engine's repetition
//                               count and one-for-all answer time-out.
// Types: int = int32_t; money = int64_t holding the amount times MoneyScale; date = TDateTime
// (days since 30.12.1899); text = std::string of Windows-1251 bytes.
// Initialisers hold the defaults of a new engine; every field without one starts as 0, false
// or empty, except the registry parameters marked below: those start at their registry
// defaults, which LoadParams applies again (the parameter table in FiscalPrinterSettings.cpp
// holds each parameter's name, type, default and place in the written order).
#include <array>
#include <cstdint>
#include <string>

#include "link/untUtil.h"

// The money type of every amount property: the amount times MoneyScale (link/untUtil.h).
using TMoney = int64_t;

// How documents are finished (the enumeration of the automation interface).
enum TFinishDocumentMode : int32_t {
  fdmTrailerDisabled = 0,
  fdmTrailerEnabled = 1,
};

// Print-server buffering of receipt commands.
enum : int32_t {
  BUFFERING_TYPE_NONE = 0,
  BUFFERING_TYPE_RECEIPT = 1,
};

// Day, month, year - 2000, as the register keeps session dates.
using TDateBytes = std::array<uint8_t, 3>;
// The last KPK record as the EKLZ reports it: day, hour, minute, month, year - 2000.
using TKPKDateBytes = std::array<uint8_t, 5>;

struct TFiscalPrinterProperties {
  // ---- Link settings kept with the snapshot (persisted in the registry) ----
  // At their registry defaults:
  int32_t Timeout;  // byte time-out, ms
  int32_t BaudRate;  // index 0..6
  int32_t ComNumber;
  int32_t ConnectionType;
  int32_t TCPPort;
  std::string IPAddress;
  bool UseIPAddress;
  // Not reset by LoadParams:
  int32_t LockTimeout = 10000;
  int32_t EscapePort = 1000;
  int32_t EscapeTimeout = 1000;
  std::string EscapeIP = "127.0.0.1";

  // ---- Command inputs ----
  // Password is the operator password; BinPassword its 4-byte little-endian form, the bytes
  // sent after the code of most commands. Only SetPasswordValue changes both together.
  int32_t Password = 30;
  std::string BinPassword = std::string("\x1E\0\0\0", 4);
  int32_t CheckType = 0;
  int32_t Department = 0;
  int32_t DeviceCode = 6;
  int32_t DocumentNumber = 0;  // also OpenDocumentNumber
  int32_t DrawerNumber = 0;
  int32_t EjectDirection = 0;
  int32_t EKLZResultCode = 0;
  int32_t FieldNumber = 1;
  int32_t FirstLineNumber = 1;
  int32_t FirstSessionNumber = 1;
  int32_t FontType = 0;
  int32_t InfoType = 0;
  int32_t KPKNumber = 0;
  int32_t LastLineNumber = 1;
  int32_t LastSessionNumber = 1;
  int32_t LineNumber = 0;
  int32_t NewPasswordTI = 0;
  int32_t NewSCPassword = 0;
  int32_t OperationBlockFirstString = 0;
  int32_t PortNumber = 1;
  int32_t PrintingAlignment = 0;
  int32_t QuantityFormat = 0;
  int32_t RegisterNumber = 0;
  int32_t RegistrationNumber = 0;
  int32_t RowNumber = 1;
  int32_t RunningPeriod = 1;
  int32_t SCPassword = 0;
  int32_t SessionNumber = 0;
  int32_t SlipDocumentLength = 0;
  int32_t SlipDocumentWidth = 0;
  int32_t SlipEqualStringIntervals = 0;
  int32_t StringQuantity = 12;
  int32_t StringQuantityInOperation = 0;
  int32_t TableNumber = 1;
  int32_t Tax1 = 0;
  int32_t Tax2 = 0;
  int32_t Tax3 = 0;
  int32_t Tax4 = 0;
  int32_t TestNumber = 0;
  TMoney Price = 0;  // as the automation interface's currency holds it, four decimals exact
  TMoney Summ1 = 0;
  TMoney Summ2 = 0;
  TMoney Summ3 = 0;
  TMoney Summ4 = 0;
  TMoney CheckResult = 0;
  double Quantity = 0;
  double DiscountOnCheck = 0;  // percent
  TDateTime Date = 0;          // also ECRDate
  TDateTime Time = 0;          // also ECRTime
  std::string BarCode = "0";
  std::string DocumentName;
  std::string INN = "0";
  std::string LineData;
  std::string RNM;
  std::string SerialNumber;
  std::string StringForPrinting;
  std::string TransferBytes;  // also TransferByte
  std::string ValueOfFieldString;
  bool CutType = false;
  bool PointPosition = false;
  bool ReportType = true;
  bool TypeOfSumOfEntriesFM = true;
  bool UseJournalRibbon = true;
  bool UseReceiptRibbon = true;
  bool UseSlipDocument = false;
  bool IsClearUnfiscalInfo = false;
  // Session range of the fiscal-memory reports (FirstSessionDate, LastSessionDate).
  TDateBytes FirstSessionDate = {1, 10, 1};
  TDateBytes LastSessionDate = {1, 10, 10};
  // LastKPKDate, LastKPKTime and their text forms are made from these bytes.
  TKPKDateBytes LastKPKDateTime = {1, 0, 0, 10, 1};

  // ---- Answer results ----
  int32_t ResultCode = 0;
  std::string ResultCodeDescription;
  int32_t OperatorNumber = 0;
  int32_t ContentsOfOperationRegister = 0;
  int32_t DataBlockNumber = 0;
  int32_t FieldSize = 0;
  int32_t FreeRegistration = 0;
  int32_t FreeRecordInFM = 0;
  int32_t LogicalNumber = 1;
  int32_t MAXValueOfField = 0;  // low 32 bits of the field's limits
  int32_t MINValueOfField = 0;
  int32_t QuantityOfOperations = 0;
  int32_t FMResultCode = 0;
  int32_t UCodePage = 0;
  int32_t UMajorProtocolVersion = 0;
  int32_t UMajorType = 0;
  int32_t UMinorProtocolVersion = 0;
  int32_t UMinorType = 0;
  int32_t UModel = 0;
  int32_t PrinterStatus = 0;
  int32_t PrintWidth = 0;
  int32_t CharWidth = 0;
  int32_t CharHeight = 0;
  int32_t FontCount = 0;
  int32_t EKLZFlags = 0;
  int32_t LastKPKNumber = 0;
  int32_t CommandCode = 0;
  int32_t CommandDefTimeout = 0;
  int32_t WaitPrintingTime = 0;
  int32_t PrintBufferLineNumber = 0;
  uint32_t FileVersionMS = 0;
  uint32_t FileVersionLS = 0;
  TMoney Change = 0;
  TMoney ContentsOfCashRegister = 0;
  TMoney LastKPKDocumentResult = 0;
  double BatteryVoltage = 0;
  double PowerSourceVoltage = 0;
  std::string ECRInput;   // hexadecimal dump of the last frame sent
  std::string ECROutput;  // hexadecimal dump of the last answer
  std::string DataBlock;
  std::string FieldName;
  std::string TableName;
  std::string UDescription;
  std::string EKLZNumber;
  std::string CommandName;
  std::string EKLZVersion;
  std::string EKLZData;
  bool FieldType = false;  // true for a text field
  bool TypeOfLastEntryFM = true;

  // ---- Slip-document layout: one byte each ----
  uint8_t CopyType = 0, NumberOfCopies = 0;
  uint8_t CopyOffset1 = 0, CopyOffset2 = 0, CopyOffset3 = 0, CopyOffset4 = 0, CopyOffset5 = 0;
  uint8_t StringNumber = 0;  // line of the slip buffer
  // The 140 item positions of the slip layout.
  uint8_t ClicheFont = 0, HeaderFont = 0, EKLZFont = 0, ClicheStringNumber = 0, HeaderStringNumber = 0;
  uint8_t EKLZStringNumber = 0, FMStringNumber = 0, ClicheOffset = 0, HeaderOffset = 0, EKLZOffset = 0;
  uint8_t KPKOffset = 0, FMOffset = 0, TextStringNumber = 0, QuantityStringNumber = 0, SummStringNumber = 0;
  uint8_t DepartmentStringNumber = 0, TextFont = 0, QuantityFont = 0, MultiplicationFont = 0, PriceFont = 0;
  uint8_t SummFont = 0, DepartmentFont = 0, TextSymbolNumber = 0, QuantitySymbolNumber = 0, PriceSymbolNumber = 0;
  uint8_t SummSymbolNumber = 0, DepartmentSymbolNumber = 0, TextOffset = 0, QuantityOffset = 0, SummOffset = 0;
  uint8_t DepartmentOffset = 0, OperationNameStringNumber = 0, OperationNameFont = 0, OperationNameOffset = 0, TotalStringNumber = 0;
  uint8_t Summ1StringNumber = 0, Summ2StringNumber = 0, Summ3StringNumber = 0, Summ4StringNumber = 0, ChangeStringNumber = 0;
  uint8_t Tax1TurnOverStringNumber = 0, Tax2TurnOverStringNumber = 0, Tax3TurnOverStringNumber = 0, Tax4TurnOverStringNumber = 0, Tax1SumStringNumber = 0;
  uint8_t Tax2SumStringNumber = 0, Tax3SumStringNumber = 0, Tax4SumStringNumber = 0, SubTotalStringNumber = 0, DiscountOnCheckStringNumber = 0;
  uint8_t TotalFont = 0, TotalSumFont = 0, Summ1Font = 0, Summ1NameFont = 0, Summ2NameFont = 0;
  uint8_t Summ3NameFont = 0, Summ4NameFont = 0, Summ2Font = 0, Summ3Font = 0, Summ4Font = 0;
  uint8_t ChangeFont = 0, ChangeSumFont = 0, Tax1NameFont = 0, Tax2NameFont = 0, Tax3NameFont = 0;
  uint8_t Tax4NameFont = 0, Tax1TurnOverFont = 0, Tax2TurnOverFont = 0, Tax3TurnOverFont = 0, Tax4TurnOverFont = 0;
  uint8_t Tax1RateFont = 0, Tax2RateFont = 0, Tax3RateFont = 0, Tax4RateFont = 0, Tax1SumFont = 0;
  uint8_t Tax2SumFont = 0, Tax3SumFont = 0, Tax4SumFont = 0, SubTotalFont = 0, SubTotalSumFont = 0;
  uint8_t DiscountOnCheckFont = 0, DiscountOnCheckSumFont = 0, TotalSymbolNumber = 0, Summ1SymbolNumber = 0, Summ2SymbolNumber = 0;
  uint8_t Summ3SymbolNumber = 0, Summ4SymbolNumber = 0, ChangeSymbolNumber = 0, Tax1NameSymbolNumber = 0, Tax1TurnOverSymbolNumber = 0;
  uint8_t Tax1RateSymbolNumber = 0, Tax1SumSymbolNumber = 0, Tax2NameSymbolNumber = 0, Tax2TurnOverSymbolNumber = 0, Tax2RateSymbolNumber = 0;
  uint8_t Tax2SumSymbolNumber = 0, Tax3NameSymbolNumber = 0, Tax3TurnOverSymbolNumber = 0, Tax3RateSymbolNumber = 0, Tax3SumSymbolNumber = 0;
  uint8_t Tax4NameSymbolNumber = 0, Tax4TurnOverSymbolNumber = 0, Tax4RateSymbolNumber = 0, Tax4SumSymbolNumber = 0, SubTotalSymbolNumber = 0;
  uint8_t DiscountOnCheckSymbolNumber = 0, DiscountOnCheckSumSymbolNumber = 0, TotalOffset = 0, Summ1Offset = 0, TotalSumOffset = 0;
  uint8_t Summ1NameOffset = 0, Summ2Offset = 0, Summ2NameOffset = 0, Summ3Offset = 0, Summ3NameOffset = 0;
  uint8_t Summ4Offset = 0, Summ4NameOffset = 0, ChangeOffset = 0, ChangeSumOffset = 0, Tax1NameOffset = 0;
  uint8_t Tax1TurnOverOffset = 0, Tax1RateOffset = 0, Tax1SumOffset = 0, Tax2NameOffset = 0, Tax2TurnOverOffset = 0;
  uint8_t Tax2RateOffset = 0, Tax2SumOffset = 0, Tax3NameOffset = 0, Tax3TurnOverOffset = 0, Tax3RateOffset = 0;
  uint8_t Tax3SumOffset = 0, Tax4NameOffset = 0, Tax4TurnOverOffset = 0, Tax4RateOffset = 0, Tax4SumOffset = 0;
  uint8_t SubTotalOffset = 0, SubTotalSumOffset = 0, KPKFont = 0, DiscountOnCheckOffset = 0, DiscountOnCheckSumOffset = 0;

  // ---- Fuel dispenser and valve controller ----
  int32_t AccType = 0;
  int32_t Address = 0;
  int32_t DozeInMilliliters = 0;
  int32_t MaxRecoverCount = 0;
  int32_t OperationType = 0;
  int32_t RKNumber = 0;
  int32_t SlowingInMilliliters = 0;
  int32_t TRKNumber = 0;
  int32_t WrittenByte = 0;
  int32_t SysAdminPassword = 0;
  int32_t CurrentDozeInMilliliters = 0;
  int32_t EmergencyStopCode = 0;
  int32_t OperationCode = 0;
  int32_t ReadByte = 0;
  int32_t StatusRK = 0;
  TMoney DozeInMoney = 0;
  TMoney CurrentDozeInMoney = 0;
  std::string CPLogFile;
  std::string EmergencyStopCodeDescription;
  std::string StatusRKDescription;
  bool CPLog = false;
  bool RecoverError165 = false;
  bool IsCheckClosed = false;
  bool IsCheckMadeOut = false;
  bool Motor = false;
  bool Pistol = false;
  bool RoughValve = false;
  bool SlowingValve = false;
};

struct TFiscalPrinterSettings {
  // ---- Persisted settings that a restore leaves alone ----
  // Empty until LoadParams makes it this computer's name.
  std::string ComputerName;  // the register server's computer; see TFiscalPrinter::SetComputerName
  // At their registry defaults:
  int32_t CardPayType;
  int32_t PayDepartment;
  int32_t RealPayDepartment;
  int32_t ParamsPageIndex;
  int32_t WaitForPrintingDelay;
  bool CardPayEnabled;
  bool MobilePayEnabled;
  // Not reset by LoadParams:
  int32_t BufferingType = BUFFERING_TYPE_NONE;
  bool SaleError = false;
  // The longest a wait for the end of printing or of a receipt goes on while the register
  // makes no progress, ms. A register that prints makes progress: long EKLZ and fiscal-memory
  // reports print for many minutes.
  int32_t WaitForPrintingTimeout = 300000;

  // ---- Other settings and switches ----
  bool UseCommandTimeout = false;
  bool JournalEnabled = false;
  bool LineSwapBytes = false;
  bool CenterImage = true;
  bool ShowProgress = false;
  int32_t SlipStringInterval = 24;
  int32_t ParentWnd = 0;
  int32_t CommandIndex = 0;
  int32_t JournalRowNumber = 0;
  int32_t PrintBufferFormat = 0;
  int32_t ReceiptOutputType = 0;
  int32_t CashControlPassword = 0;
  TFinishDocumentMode FinishDocumentMode = fdmTrailerDisabled;
  std::string FileName;
  std::string MethodName;
  std::string PropertyName;

  // ---- Inputs and results that belong to the journal, the payment and the attributes ----
  int32_t IntervalValue = 24;
  int32_t IntervalNumber = 1;
  int32_t AttributeNumber = 0;
  std::string AttributeValue;
  std::string JournalRow;
};

// The snapshot of SaveState / RestoreState and the base of the engine.
class TFiscalPrinterData : public TFiscalPrinterProperties, public TFiscalPrinterSettings {
 public:
  // The registry parameters at their defaults, the rest at the initialisers.
  TFiscalPrinterData();

  // Copies the snapshot block (TFiscalPrinterProperties) from the source; the settings and
  // everything the engine adds stay as they are.
  void Assign(const TFiscalPrinterData& source) {
    static_cast<TFiscalPrinterProperties&>(*this) =
        static_cast<const TFiscalPrinterProperties&>(source);
  }
};

// Fields of the engine itself: the device status, which only answers of the register change
// (so neither a snapshot restore nor a plug-in can make it lie about the device), and two
// settings of the command path.
struct TFiscalPrinterStatusFields {
  // Mode byte: ECRMode is the low 4 bits, ECRModeStatus and ECRMode8Status the high 4 bits.
  int32_t ECRMode = 0;
  int32_t ECRAdvancedMode = 0;
  int32_t ECRModeStatus = 0;
  int32_t ECRMode8Status = 0;
  int32_t ECRBuild = 0;
  int32_t FMBuild = 0;
  std::string ECRSoftVersion = "0.0";
  std::string FMSoftVersion = "0.0";
  TDateTime ECRSoftDate = 0;
  TDateTime FMSoftDate = 0;

  // ECR flag word and its bits (bit 4, the point position, is the PointPosition property).
  int32_t ECRFlags = 0;
  bool JournalRibbonIsPresent = false;       // bit 0
  bool ReceiptRibbonIsPresent = false;       // bit 1
  bool SlipDocumentIsMoving = false;         // bit 2
  bool SlipDocumentIsPresent = false;        // bit 3
  bool EKLZIsPresent = false;                // bit 5
  bool JournalRibbonOpticalSensor = false;   // bit 6
  bool ReceiptRibbonOpticalSensor = false;   // bit 7
  bool JournalRibbonLever = false;           // bit 8
  bool ReceiptRibbonLever = false;           // bit 9
  bool LidPositionSensor = false;            // bit 10
  bool IsDrawerOpen = false;                 // bit 11
  bool IsPrinterRightSensorFailure = false;  // bit 12
  bool PresenterIn = false;                  // bit 12
  bool IsPrinterLeftSensorFailure = false;   // bit 13
  bool PresenterOut = false;                 // bit 13
  bool IsEKLZOverflow = false;               // bit 14
  bool QuantityPointPosition = false;        // bit 15

  // Fiscal-memory flag byte and its bits; a new engine shows the flags of the byte 1.
  int32_t FMFlags = 1;
  bool FM1IsPresent = true;              // bit 0
  bool FM2IsPresent = false;             // bit 1
  bool FMOverflow = false;               // bit 3
  bool IsBatteryLow = false;             // bit 4
  bool BatteryCondition = false;         // bit 4
  bool IsLastFMRecordCorrupted = false;  // bit 5
  bool IsFMSessionOpen = false;          // bit 6
  bool IsFM24HoursOver = false;          // bit 7

  // IBM status.
  int32_t IBMFlags = 0;
  int32_t IBMStatusByte1 = 0, IBMStatusByte2 = 0, IBMStatusByte3 = 0, IBMStatusByte4 = 0;
  int32_t IBMStatusByte5 = 0, IBMStatusByte6 = 0, IBMStatusByte7 = 0, IBMStatusByte8 = 0;
  int32_t IBMDocumentNumber = 0;
  int32_t IBMLastSaleReceiptNumber = 0;
  int32_t IBMLastBuyReceiptNumber = 0;
  int32_t IBMLastReturnSaleReceiptNumber = 0;
  int32_t IBMLastReturnBuyReceiptNumber = 0;
  int32_t IBMSessionDay = 0, IBMSessionMonth = 0, IBMSessionYear = 0;
  int32_t IBMSessionHour = 0, IBMSessionMin = 0, IBMSessionSec = 0;

  // Command repetition and the one-for-all answer time-out.
  int32_t CommandRetryCount = 1;  // attempts of the status commands, 1..100
  int32_t CommandTimeout = 0;     // ms, used for every command while UseCommandTimeout is on
};
