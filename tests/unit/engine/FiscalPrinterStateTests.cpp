// Engine state: defaults, the snapshot, factors and identity read on demand, connect and
// disconnect, and the decoding of recorded status answers.
#include <gtest/gtest.h>

#include "engine/FiscalPrinter.h"
#include "fakes/ScriptedDriver.h"
#include "link/DriverError.h"
#include "unit/engine/EngineFixture.h"

namespace tamok_test {
namespace {

using EngineStateTest = EngineTest;

TEST_F(EngineStateTest, NewEngineShowsItsDefaults) {
  const TFiscalPrinter& e = *engine;
  EXPECT_EQ(e.ECRSoftVersion, "0.0");
  EXPECT_EQ(e.FMSoftVersion, "0.0");
  EXPECT_EQ(e.INN, "0");
  EXPECT_EQ(e.BarCode, "0");
  EXPECT_EQ(e.SerialNumber, "");
  EXPECT_EQ(e.ResultCode, 0);
  EXPECT_EQ(e.ResultCodeDescription, "Ошибок нет");
  EXPECT_EQ(e.EscapeIP, "127.0.0.1");
  EXPECT_EQ(e.EscapePort, 1000);
  EXPECT_EQ(e.EscapeTimeout, 1000);
  EXPECT_EQ(e.LockTimeout, 10000);
  EXPECT_EQ(e.PortNumber, 1);
  EXPECT_EQ(e.StringQuantity, 12);
  EXPECT_EQ(e.DeviceCode, 6);
  EXPECT_EQ(e.LogicalNumber, 1);
  EXPECT_EQ(e.RunningPeriod, 1);
  EXPECT_EQ(e.TableNumber, 1);
  EXPECT_EQ(e.RowNumber, 1);
  EXPECT_EQ(e.FieldNumber, 1);
  EXPECT_EQ(e.IntervalValue, 24);
  EXPECT_EQ(e.IntervalNumber, 1);
  EXPECT_EQ(e.SlipStringInterval, 24);
  for (uint8_t interval : e.FSlipStringIntervals) EXPECT_EQ(interval, 24);
  EXPECT_TRUE(e.TypeOfLastEntryFM);
  EXPECT_TRUE(e.ReportType);
  EXPECT_TRUE(e.TypeOfSumOfEntriesFM);
  EXPECT_TRUE(e.UseReceiptRibbon);
  EXPECT_TRUE(e.UseJournalRibbon);
  EXPECT_TRUE(e.CenterImage);
  EXPECT_TRUE(e.FM1IsPresent);
  EXPECT_FALSE(e.FM2IsPresent);
  EXPECT_EQ(e.ECRMode, 0);
  EXPECT_EQ((TDateBytes{1, 10, 1}), e.FirstSessionDate);
  EXPECT_EQ((TDateBytes{1, 10, 10}), e.LastSessionDate);
  EXPECT_EQ((TKPKDateBytes{1, 0, 0, 10, 1}), e.LastKPKDateTime);
  EXPECT_EQ(e.Password, 30);
  EXPECT_EQ(e.BinPassword, Hex("1E 00 00 00"));
  EXPECT_EQ(e.CommandRetryCount, 1);
  EXPECT_EQ(e.FSummFactor, 0);
  EXPECT_EQ(e.FModelCode, 0);
  EXPECT_EQ(e.DriverOrNull(), nullptr);
}

TEST_F(EngineStateTest, ANewEngineAndANewSnapshotStartAtTheRegistryDefaults) {
  auto expectDefaults = [](const TFiscalPrinterData& d) {
    EXPECT_EQ(d.Timeout, 100);
    EXPECT_EQ(d.BaudRate, 1);
    EXPECT_EQ(d.ComNumber, 1);
    EXPECT_EQ(d.ConnectionType, 0);
    EXPECT_EQ(d.TCPPort, 211);
    EXPECT_EQ(d.IPAddress, "127.0.0.1");
    EXPECT_FALSE(d.UseIPAddress);
    EXPECT_EQ(d.CardPayType, 2);
    EXPECT_FALSE(d.CardPayEnabled);
    EXPECT_FALSE(d.MobilePayEnabled);
    EXPECT_EQ(d.PayDepartment, 15);
    EXPECT_EQ(d.ParamsPageIndex, 0);
    EXPECT_EQ(d.RealPayDepartment, 1);
    EXPECT_EQ(d.WaitForPrintingDelay, 1000);
    EXPECT_EQ(d.ComputerName, "");  // LoadParams makes it this computer's name
  };
  {
    SCOPED_TRACE("new engine");
    expectDefaults(*engine);
  }
  {
    SCOPED_TRACE("new snapshot");
    expectDefaults(TFiscalPrinterData());
  }
  // Restoring the snapshot that no SaveState filled gives the link settings back as well.
  engine->Timeout = 250;
  engine->IPAddress = "10.0.0.7";
  engine->UseIPAddress = true;
  ASSERT_EQ(engine->RestoreState(), 0);
  EXPECT_EQ(engine->Timeout, 100);
  EXPECT_EQ(engine->IPAddress, "127.0.0.1");
  EXPECT_FALSE(engine->UseIPAddress);
}

TEST_F(EngineStateTest, CommandRetryCountTakesOnly1To100) {
  engine->SetCommandRetryCount(100);
  EXPECT_EQ(engine->CommandRetryCount, 100);
  engine->SetCommandRetryCount(0);
  engine->SetCommandRetryCount(101);
  EXPECT_EQ(engine->CommandRetryCount, 100);
  engine->SetCommandRetryCount(1);
  EXPECT_EQ(engine->CommandRetryCount, 1);
}

TEST_F(EngineStateTest, SnapshotRestoresPropertiesButNotSettings) {
  engine->Price = 100000;
  engine->SaleError = false;
  EXPECT_EQ(engine->SaveState(), 0);
  engine->Price = 200000;
  engine->SaleError = true;
  engine->ECRMode = 8;  // status of the device, not of the caller
  EXPECT_EQ(engine->RestoreState(), 0);
  EXPECT_EQ(engine->Price, 100000);
  EXPECT_TRUE(engine->SaleError);
  EXPECT_EQ(engine->ECRMode, 8);
}

TEST_F(EngineStateTest, CommandsDoNotTouchThePublicSnapshot) {
  engine->Price = 100000;
  engine->SetPluginBroadcast([](const std::string&) {});
  engine->SaveState();
  engine->Price = 200000;
  link->AnswerOk(0x10, ShortStatusPayload());
  engine->GetShortECRStatus();
  engine->RestoreState();
  EXPECT_EQ(engine->Price, 100000);
}

TEST_F(EngineStateTest, SummFactorIsReadOnceAndAgainAfterDisconnect) {
  link->AnswerOk(0x11, FullStatusPayload(0x0010));
  EXPECT_EQ(engine->Checked([&] { return engine->GetSummFactor(); }), 100);
  EXPECT_EQ(engine->Checked([&] { return engine->GetSummFactor(); }), 100);
  EXPECT_EQ(link->sent.size(), 1u);

  EXPECT_EQ(engine->Disconnect(), 0);
  EXPECT_EQ(link->destroyed, 1);
  link->AnswerOk(0x11, FullStatusPayload(0x0000));
  EXPECT_EQ(engine->Checked([&] { return engine->GetSummFactor(); }), 10000);
  EXPECT_EQ(link->sent.size(), 2u);
  EXPECT_EQ(link->sent[1].frame, Hex("02 05 11 1E 00 00 00 0A"));
}

TEST_F(EngineStateTest, FailedStatusReadIsRaisedWithItsCode) {
  link->AnswerError(0x11, 0x37);
  try {
    engine->GetSummFactor();
    FAIL() << "no exception";
  } catch (const EDriverError& e) {
    EXPECT_EQ(e.Code, 55);
    EXPECT_EQ(std::string(e.what()), TPrinterError::GetErrorText(55));
  }
  EXPECT_EQ(engine->Checked([&] { return engine->GetModelCode(); }), E_NOHARDWARE);
  EXPECT_EQ(engine->ResultCodeDescription, "Нет связи");
}

TEST_F(EngineStateTest, ConnectReadsIdentityOnce) {
  link->AnswerOk(0xFC, DeviceMetricsPayload());
  link->AnswerOk(0x11, FullStatusPayload());
  EXPECT_EQ(engine->Connect(), 0);
  EXPECT_TRUE(engine->FConnected);
  EXPECT_EQ(engine->Connect(), 0);
  EXPECT_EQ(link->sent.size(), 2u);

  // No link: the port is given back and the engine stays unconnected.
  engine->Disconnect();
  EXPECT_FALSE(engine->FConnected);
  EXPECT_EQ(engine->Connect(), E_NOHARDWARE);
  EXPECT_FALSE(engine->FConnected);
  EXPECT_EQ(link->closePorts, 1);
}

TEST_F(EngineStateTest, DisconnectForgetsTheLink) {
  KnowFactors();
  engine->FConnected = true;
  engine->ECRInput = "x";
  engine->ECROutput = "y";
  engine->FFieldCache.Valid = true;
  engine->GetDriver();
  EXPECT_EQ(engine->Disconnect(), 0);
  EXPECT_EQ(engine->DriverOrNull(), nullptr);
  EXPECT_FALSE(engine->FConnected);
  EXPECT_FALSE(engine->FStatusRead);
  EXPECT_FALSE(engine->FDeviceTypeRead);
  EXPECT_EQ(engine->FSummFactor, 0);
  EXPECT_EQ(engine->FQuantityFactor, 0);
  EXPECT_FALSE(engine->FFieldCache.Valid);
  EXPECT_EQ(engine->ECRInput, "");
  EXPECT_EQ(engine->ECROutput, "");
}

// ---- Recorded answers ---------------------------------------------------------------------

TEST_F(EngineStateTest, DeviceTypeAnswerDecodes) {
  link->AnswerFrame(Hex("02 0C FC 00 00 00 01 06 00 00 46 41 4B 45 FE"));
  ASSERT_EQ(engine->GetDeviceMetrics(), 0);
  EXPECT_EQ(engine->UMajorType, 0);
  EXPECT_EQ(engine->UMinorType, 0);
  EXPECT_EQ(engine->UMajorProtocolVersion, 1);
  EXPECT_EQ(engine->UMinorProtocolVersion, 6);
  EXPECT_EQ(engine->UModel, 0);
  EXPECT_EQ(engine->UCodePage, 0);
  EXPECT_EQ(engine->UDescription, "FAKE");
  EXPECT_EQ(engine->FModelCode, 2);
  EXPECT_EQ(engine->FQuantityFactor, 1000);
  EXPECT_TRUE(engine->FDeviceTypeRead);

  link->AnswerOk(0xFC, DeviceMetricsPayload(3));
  engine->GetDeviceMetrics();
  EXPECT_EQ(engine->FModelCode, 1);
}

TEST_F(EngineStateTest, ShortStatusAnswerDecodes) {
  link->AnswerFrame(Hex("02 0D 10 00 1E 13 00 04 00 00 FF D8 00 00 00 33"));
  ASSERT_EQ(engine->GetShortECRStatus(), 0);
  EXPECT_EQ(engine->OperatorNumber, 30);
  EXPECT_EQ(engine->ECRFlags, 0x13);
  EXPECT_TRUE(engine->JournalRibbonIsPresent);
  EXPECT_TRUE(engine->ReceiptRibbonIsPresent);
  EXPECT_TRUE(engine->PointPosition);
  EXPECT_EQ(engine->FSummFactor, 100);
  EXPECT_EQ(engine->ECRMode, 4);
  EXPECT_DOUBLE_EQ(engine->BatteryVoltage, 5.0);
  EXPECT_DOUBLE_EQ(engine->PowerSourceVoltage, 24.0);
  EXPECT_TRUE(engine->FStatusRead);
  EXPECT_FALSE(engine->FFullStatusRead);

  // Ten bytes are enough: the high byte of the operation count is then 0.
  std::string ten = ShortStatusPayload().substr(0, 10);
  ten[5] = 0x22;
  link->AnswerOk(0x10, ten);
  ASSERT_EQ(engine->GetShortECRStatus(), 0);
  EXPECT_EQ(engine->QuantityOfOperations, 0x22);

  // Nine bytes are not, and nothing changes.
  engine->OperatorNumber = 5;
  link->AnswerOk(0x10, ten.substr(0, 9));
  EXPECT_EQ(engine->GetShortECRStatus(), E_ANSWERLENGTH);
  EXPECT_EQ(engine->OperatorNumber, 5);
}

TEST_F(EngineStateTest, FullStatusAnswerDecodes) {
  link->AnswerOk(0x11, FullStatusPayload(0x0000));
  ASSERT_EQ(engine->GetECRStatus(), 0);
  const TFiscalPrinter& e = *engine;
  EXPECT_EQ(e.OperatorNumber, 30);
  EXPECT_EQ(e.ECRSoftVersion, "A.2");
  EXPECT_EQ(e.ECRBuild, 4766);
  EXPECT_DOUBLE_EQ(e.ECRSoftDate, EncodeDate(2006, 1, 30));
  EXPECT_EQ((TDateBytes{30, 1, 6}), e.FFirmwareDate);
  EXPECT_EQ(e.LogicalNumber, 7);
  EXPECT_EQ(e.DocumentNumber, 0x1234);
  EXPECT_EQ(e.FSummFactor, 10000);
  EXPECT_FALSE(e.PointPosition);
  EXPECT_EQ(e.ECRMode, 4);
  EXPECT_EQ(e.ECRModeStatus, 2);
  EXPECT_EQ(e.ECRAdvancedMode, 3);
  EXPECT_EQ(e.PortNumber, 2);
  EXPECT_EQ(e.FMSoftVersion, "B.1");
  EXPECT_EQ(e.FMBuild, 16);
  EXPECT_DOUBLE_EQ(e.FMSoftDate, EncodeDate(2003, 2, 1));
  EXPECT_DOUBLE_EQ(e.Date, EncodeDate(2024, 6, 15));
  EXPECT_DOUBLE_EQ(e.Time, EncodeTime(13, 45, 30));
  EXPECT_EQ(e.FMFlags, 0x41);
  EXPECT_TRUE(e.FM1IsPresent);
  EXPECT_TRUE(e.IsFMSessionOpen);
  EXPECT_EQ(e.SerialNumber, "123456");
  EXPECT_EQ(e.SessionNumber, 5);
  EXPECT_EQ(e.FreeRecordInFM, 10000);
  EXPECT_EQ(e.RegistrationNumber, 1);
  EXPECT_EQ(e.FreeRegistration, 15);
  EXPECT_EQ(e.INN, "000123456789");
  EXPECT_TRUE(e.FFullStatusRead);

  // "No value" forms of the serial number and the INN.
  std::string p = FullStatusPayload();
  for (int i = 30; i < 34; ++i) p[i] = char(0xFF);
  for (int i = 40; i < 46; ++i) p[i] = char(0xFF);
  link->AnswerOk(0x11, p);
  ASSERT_EQ(engine->GetECRStatus(), 0);
  EXPECT_EQ(engine->SerialNumber, "");
  EXPECT_EQ(engine->INN, "");
}

}  // namespace
}  // namespace tamok_test
