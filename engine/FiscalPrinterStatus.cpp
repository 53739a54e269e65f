// Status queries and answer decoding: the register's answers become properties here. Every
// decoder checks the payload's length before it changes anything.
#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"
#include "link/untUtil.h"

namespace {

std::string VersionText(const std::string& payload, size_t offset) {
  std::string text;
  text += payload[offset];
  text += '.';
  text += payload[offset + 1];
  return text;
}

uint8_t Byte(const std::string& payload, size_t offset) { return uint8_t(payload[offset]); }

// Offsets count from 0 at the first payload byte; the shared helpers count from 1.
uint16_t Word(const std::string& payload, size_t offset) {
  return GetWord(payload, int(offset) + 1);
}

// Short status, 10h.
void DecodeShortECRStatus(TFiscalPrinter& p, const std::string& payload) {
  TFiscalPrinter::CheckAnswerLength(payload, 10);
  p.OperatorNumber = Byte(payload, 0);
  p.SetECRFlags(Word(payload, 1));
  p.SetECRMode(Byte(payload, 3));
  p.ECRAdvancedMode = Byte(payload, 4);
  const int32_t high = payload.size() > 10 ? Byte(payload, 10) : 0;
  p.QuantityOfOperations = (high << 8) | Byte(payload, 5);
  p.BatteryVoltage = double(RoundValue(Byte(payload, 6) / 255.0 * 100 * 5)) / 100;
  p.PowerSourceVoltage = double(RoundValue(Byte(payload, 7) * 24 / 216.0 * 100)) / 100;
  p.FMResultCode = Byte(payload, 8);
  p.EKLZResultCode = Byte(payload, 9);
}

// Full status, 11h.
void DecodeECRStatus(TFiscalPrinter& p, const std::string& payload) {
  TFiscalPrinter::CheckAnswerLength(payload, 46);
  p.OperatorNumber = Byte(payload, 0);
  p.ECRSoftVersion = VersionText(payload, 1);
  p.ECRBuild = Word(payload, 3);
  p.ECRSoftDate = GetDate(payload, 6);
  p.FFirmwareDate = GetBytes3(payload, 6);
  p.LogicalNumber = Byte(payload, 8);
  p.DocumentNumber = Word(payload, 9);
  p.SetECRFlags(Word(payload, 11));
  p.SetECRMode(Byte(payload, 13));
  p.ECRAdvancedMode = Byte(payload, 14);
  p.PortNumber = Byte(payload, 15);
  p.FMSoftVersion = VersionText(payload, 16);
  p.FMBuild = Word(payload, 18);
  p.FMSoftDate = GetDate(payload, 21);
  p.Date = GetDate(payload, 24);
  p.Time = GetTime(payload, 27);
  p.SetFMFlags(Byte(payload, 29));
  p.FSerialNumberValue = GetLong(payload, 31);
  p.SerialNumber =
      p.FSerialNumberValue == 0xFFFFFFFFu ? std::string() : std::to_string(p.FSerialNumberValue);
  p.SessionNumber = Word(payload, 34);
  p.FreeRecordInFM = Word(payload, 36);
  p.RegistrationNumber = Byte(payload, 38);
  p.FreeRegistration = Byte(payload, 39);
  p.FINNValue = BinToInt(payload, 41, 6);
  p.INN = Int64ToStr12(p.FINNValue);
  p.FFullStatusRead = true;
}

// Device type, FCh.
void DecodeDeviceMetrics(TFiscalPrinter& p, const std::string& payload) {
  TFiscalPrinter::CheckAnswerLength(payload, 6);
  p.UMajorType = Byte(payload, 0);
  p.UMinorType = Byte(payload, 1);
  p.UMajorProtocolVersion = Byte(payload, 2);
  p.UMinorProtocolVersion = Byte(payload, 3);
  p.UModel = Byte(payload, 4);
  p.UCodePage = Byte(payload, 5);
  std::string description = payload.substr(6, 255);
  const size_t zero = description.find('\0');
  if (zero != std::string::npos) description.resize(zero);
  p.UDescription = description;
  p.FModelCode = GetModelIndex(p.UModel, p.UMajorType, p.UMinorType, p.UMinorProtocolVersion,
                               p.UMajorProtocolVersion);
  p.FQuantityFactor = 1000;
  p.FDeviceTypeRead = true;
}

}  // namespace

void TFiscalPrinter::DecodeAnswer(uint8_t code, const std::string& payload) {
  switch (code) {
    case CMD_GET_SHORT_STATUS:
      DecodeShortECRStatus(*this, payload);
      break;
    case CMD_GET_STATUS:
      DecodeECRStatus(*this, payload);
      break;
    case CMD_GET_DEVICE_METRICS:
      DecodeDeviceMetrics(*this, payload);
      break;
    default:
      break;
  }
}

int32_t TFiscalPrinter::GetShortECRStatus() {
  return ExecuteCommand(PasswordCommand(CMD_GET_SHORT_STATUS));
}

int32_t TFiscalPrinter::GetECRStatus() { return ExecuteCommand(PasswordCommand(CMD_GET_STATUS)); }

int32_t TFiscalPrinter::GetDeviceMetrics() {
  return ExecuteCommand(std::string(1, char(CMD_GET_DEVICE_METRICS)));
}

void TFiscalPrinter::SetECRFlags(uint16_t flags) {
  const auto bit = [flags](int n) { return ((flags >> n) & 1) != 0; };
  ECRFlags = flags;
  JournalRibbonIsPresent = bit(0);
  ReceiptRibbonIsPresent = bit(1);
  SlipDocumentIsMoving = bit(2);
  SlipDocumentIsPresent = bit(3);
  PointPosition = bit(4);
  FSummFactor = PointPosition ? 100 : 10000;
  EKLZIsPresent = bit(5);
  JournalRibbonOpticalSensor = bit(6);
  ReceiptRibbonOpticalSensor = bit(7);
  JournalRibbonLever = bit(8);
  ReceiptRibbonLever = bit(9);
  LidPositionSensor = bit(10);
  IsDrawerOpen = bit(11);
  IsPrinterRightSensorFailure = bit(12);
  PresenterIn = bit(12);
  IsPrinterLeftSensorFailure = bit(13);
  PresenterOut = bit(13);
  IsEKLZOverflow = bit(14);
  QuantityPointPosition = bit(15);
  FStatusRead = true;
}

void TFiscalPrinter::SetFMFlags(uint8_t flags) {
  const auto bit = [flags](int n) { return ((flags >> n) & 1) != 0; };
  FMFlags = flags;
  FM1IsPresent = bit(0);
  FM2IsPresent = bit(1);
  FMOverflow = bit(3);
  IsBatteryLow = bit(4);
  BatteryCondition = bit(4);
  IsLastFMRecordCorrupted = bit(5);
  IsFMSessionOpen = bit(6);
  IsFM24HoursOver = bit(7);
}

void TFiscalPrinter::SetECRMode(uint8_t mode) {
  FModeByte = mode;
  ECRMode = mode & 0x0F;
  ECRModeStatus = mode >> 4;
  ECRMode8Status = mode >> 4;
}

std::string TFiscalPrinter::GetECRModeDescription() const { return GetModeName(FModeByte); }

std::string TFiscalPrinter::GetECRAdvancedModeDescription() const {
  return GetSubmodeName(ECRAdvancedMode);
}

std::string TFiscalPrinter::GetDeviceCodeDescription() const { return GetDeviceName(DeviceCode); }
