// Service, table and clock commands end to end: the engine drives the fake register through
// the frame protocol on an in-process line, so passwords, table limits, the date's
// confirmation step and the register's error bytes are the register's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/FiscalPrinter.h"
#include "fakes/FakeControl.h"
#include "fakes/FakePorts.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterLink.h"
#include "fakes/FakeRegisterService.h"
#include "link/DriverError.h"
#include "link/PrinterDriver.h"
#include "link/PrinterProtocol.h"
#include "link/untUtil.h"
#include "platform/Platform.h"
#include "unit/engine/FakeLineDriver.h"

namespace tamok_test {
namespace {

using fakereg::FakeRegister;
using fakereg::FakeRegisterLink;
using fakereg::Service;

using ServiceOnFakeRegister = EngineOnFakeLine;

TEST_F(ServiceOnFakeRegister, WrongPasswordGivesTheRegistersErrorText) {
  engine.SetPasswordValue(12345);
  EXPECT_EQ(engine.Beep(), 0x4F);
  EXPECT_EQ(engine.ResultCode, 0x4F);
  EXPECT_EQ(engine.ResultCodeDescription, "Неверный пароль");
  EXPECT_EQ(Service(reg).Beeps, 0);

  // A cashier's password is a password, yet not one that may write the register's tables.
  engine.SetPasswordValue(1);
  EXPECT_EQ(engine.Beep(), 0);
  EXPECT_EQ(engine.OperatorNumber, 1);
  engine.TableNumber = 6;
  engine.FieldNumber = 1;
  engine.ValueOfFieldString = "2000";
  EXPECT_EQ(engine.WriteTable(), 0x4F);
  EXPECT_EQ(Service(reg).Tables.at(6).Number(1, 1), 1800);
}

TEST_F(ServiceOnFakeRegister, TableValuesRoundTrip) {
  struct Case {
    int32_t table, row, field;
    std::string value;
  } cases[] = {
      {1, 1, 5, "4294967296"},        // 5-byte number beyond 32 bits
      {6, 3, 1, "725"},               // word
      {6, 3, 2, "НДС 7,25%"},         // text
      {4, 7, 1, "  СПАСИБО ЗА ПОКУПКУ!"},
      {2, 5, 2, "Иванова"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    engine.TableNumber = c.table;
    engine.RowNumber = c.row;
    engine.FieldNumber = c.field;
    engine.ValueOfFieldString = c.value;
    EXPECT_EQ(engine.WriteTable(), 0) << engine.ResultCodeDescription;
    engine.ValueOfFieldString.clear();
    EXPECT_EQ(engine.ReadTable(), 0) << engine.ResultCodeDescription;
    EXPECT_EQ(engine.ValueOfFieldString, c.value);
  }
  EXPECT_EQ(Service(reg).Tables.at(1).Number(1, 5), 4294967296LL);
  EXPECT_EQ(Service(reg).Tables.at(4).Text(7, 1), "  СПАСИБО ЗА ПОКУПКУ!");
}

TEST_F(ServiceOnFakeRegister, TheRegistersTableErrors) {
  struct Case {
    const char* name;
    int32_t table, row, field;
    int32_t code;
    const char* text;
  } cases[] = {
      {"no such table", 9, 1, 1, 0x5D, "Таблица не определена"},
      {"no such field", 6, 1, 3, 0x33, "Некорректные параметры в команде"},
      {"no such row", 6, 5, 1, 0x33, "Некорректные параметры в команде"},
      {"read-only field", 1, 1, 7, 0x7A, "Поле не редактируется"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.TableNumber = c.table;
    engine.RowNumber = c.row;
    engine.FieldNumber = c.field;
    engine.ValueOfFieldString = "1";
    EXPECT_EQ(engine.WriteTable(), c.code);
    EXPECT_EQ(engine.ResultCodeDescription, c.text);
  }
}

TEST_F(ServiceOnFakeRegister, ValueOutOfTheFieldsLimitsNeverReachesTheRegister) {
  engine.TableNumber = 1;
  engine.FieldNumber = 1;  // 1..99
  ASSERT_EQ(engine.GetFieldStruct(), 0);
  EXPECT_EQ(engine.MINValueOfField, 1);
  EXPECT_EQ(engine.MAXValueOfField, 99);
  Executed();
  for (const char* value : {"0", "100", "-1", "1x"}) {
    SCOPED_TRACE(value);
    engine.ValueOfFieldString = value;
    EXPECT_EQ(engine.WriteTable(), E_INVALIDPARAM);
  }
  EXPECT_TRUE(Executed().empty());
  EXPECT_EQ(Service(reg).Tables.at(1).Number(1, 1), 1);
}

TEST_F(ServiceOnFakeRegister, StructureIsAskedForOncePerField) {
  engine.TableNumber = 4;
  engine.FieldNumber = 1;
  for (int32_t row = 4; row <= 6; ++row) {
    engine.RowNumber = row;
    ASSERT_EQ(engine.ReadTable(), 0);
  }
  EXPECT_EQ(engine.FieldName, "Строка");
  EXPECT_EQ(engine.FieldSize, 40);
  EXPECT_EQ(Executed(), (std::vector<uint8_t>{0x2E, 0x1F, 0x1F, 0x1F}));
}

TEST_F(ServiceOnFakeRegister, NewAdministratorPasswordIsUsedFromTheNextCommand) {
  engine.TableNumber = 2;
  engine.RowNumber = 30;
  engine.FieldNumber = 1;
  engine.ValueOfFieldString = "4321";
  ASSERT_EQ(engine.WriteTable(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(reg.State.Passwords[30], 4321u);
  EXPECT_EQ(engine.Password, 4321);
  // The register accepts only the new one now, and the driver sends it.
  EXPECT_EQ(engine.Beep(), 0);
  EXPECT_EQ(engine.OperatorNumber, 30);
  ASSERT_EQ(engine.ReadTable(), 0);
  EXPECT_EQ(engine.ValueOfFieldString, "4321");
}

TEST_F(ServiceOnFakeRegister, DateTakesEffectOnlyWhenConfirmed) {
  engine.Date = EncodeDate(2025, 3, 8);
  ASSERT_EQ(engine.SetDate(), 0);
  EXPECT_EQ(Service(reg).Date, (std::array<uint8_t, 3>{15, 6, 24}));
  ASSERT_EQ(engine.ConfirmDate(), 0);
  EXPECT_EQ(Service(reg).Date, (std::array<uint8_t, 3>{8, 3, 25}));

  // Another date in the confirmation is refused, and the clock keeps its date.
  ASSERT_EQ(engine.SetDate(), 0);
  engine.Date = EncodeDate(2025, 3, 9);
  EXPECT_EQ(engine.ConfirmDate(), 0x7C);
  EXPECT_EQ(engine.ResultCodeDescription, "Не совпадает дата");
  EXPECT_EQ(engine.ConfirmDate(), 0x5E);  // nothing waits for confirmation any more
  EXPECT_EQ(Service(reg).Date, (std::array<uint8_t, 3>{8, 3, 25}));

  engine.Time = EncodeTime(23, 59, 58);
  ASSERT_EQ(engine.SetTime(), 0);
  EXPECT_EQ(Service(reg).Time, (std::array<uint8_t, 3>{23, 59, 58}));
}

TEST_F(ServiceOnFakeRegister, ExchangeParametersRoundTrip) {
  engine.PortNumber = 0;
  engine.BaudRate = 6;
  engine.Timeout = 1000;
  ASSERT_EQ(engine.SetExchangeParam(), 0);
  EXPECT_EQ(Service(reg).ExchangeParams.at(0), (std::pair<uint8_t, uint8_t>{6, 156}));
  engine.BaudRate = 0;
  engine.Timeout = 0;
  ASSERT_EQ(engine.GetExchangeParam(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(engine.BaudRate, 6);
  EXPECT_EQ(engine.Timeout, 1050);
}

// BaudRate is both the computer port's speed and the exchange-parameter commands' field. The
// register here runs at its own speed and answers only a port set to it.
TEST_F(ServiceOnFakeRegister, TheLineMovesOnlyAfterTheRegisterTookTheNewSpeed) {
  line.SetBaudRate(4800);
  engine.BaudRate = 1;
  engine.Timeout = 150;
  ASSERT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;

  // 14h for the register's own port goes out at 4800, where the register is; then the
  // computer's port follows it to 115200.
  engine.PortNumber = 0;
  engine.BaudRate = 6;
  ASSERT_EQ(engine.SetExchangeParam(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(line.BaudRate(), 115200);
  ASSERT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(line.HostSpeed(), 115200);

  // Another port's speed, set or read, leaves the computer's port where the register is while
  // the port stays open.
  engine.PortNumber = 1;
  engine.BaudRate = 2;
  ASSERT_EQ(engine.SetExchangeParam(), 0) << engine.ResultCodeDescription;
  ASSERT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;
  engine.PortNumber = 3;
  ASSERT_EQ(engine.GetExchangeParam(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(engine.BaudRate, 1);  // the fake's port 3: 4800
  ASSERT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(line.HostSpeed(), 115200);
  EXPECT_EQ(Service(reg).ExchangeParams.at(1).first, 2);
  // Opened again, the port takes BaudRate: the caller puts the computer's speed back.
  engine.BaudRate = 6;
  ASSERT_EQ(engine.Disconnect(), 0);
  ASSERT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(line.HostSpeed(), 115200);

  // A refused 14h leaves the register, and so the line, where they were.
  reg.ForceError(0x14, 0x33);
  engine.PortNumber = 0;
  engine.BaudRate = 3;
  EXPECT_EQ(engine.SetExchangeParam(), 0x33);
  ASSERT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(line.HostSpeed(), 115200);

  // A speed the caller writes for the computer's port is used from the next command on.
  line.SetBaudRate(9600);
  engine.BaudRate = 2;
  EXPECT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(line.HostSpeed(), 9600);
}

// The register takes a new speed for its own port, but its answer is lost: the till cannot
// tell, and keeps the line where it was while the port stays open. Once the port has been
// closed the line takes BaudRate, where the register now is.
TEST_F(ServiceOnFakeRegister, ANewSpeedWhoseAnswerWasLostIsReachedOnceThePortIsReopened) {
  line.SetBaudRate(4800);
  engine.BaudRate = 1;
  engine.Timeout = 150;
  ASSERT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;

  line.DropAnswer(1);
  engine.PortNumber = 0;
  engine.BaudRate = 6;
  EXPECT_EQ(engine.SetExchangeParam(), E_NOHARDWARE);
  EXPECT_EQ(line.BaudRate(), 115200);
  EXPECT_EQ(engine.GetShortECRStatus(), E_NOHARDWARE);
  EXPECT_EQ(line.HostSpeed(), 4800);

  ASSERT_EQ(engine.Disconnect(), 0);
  EXPECT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(line.HostSpeed(), 115200);
}

// Timeout is also a register port's time-out in 14h and 15h. This computer's byte time-out
// and its saved settings follow only the parameters of its own port.
TEST_F(ServiceOnFakeRegister, AnotherPortsTimeoutNeverBecomesThisComputersByteTimeout) {
  std::unique_ptr<platform::SettingsStore> store = platform::CreateMemorySettingsStore();
  platform::SetCurrentUserSettingsForTesting(store.get());
  // The byte time-out the line is set up with for the next command.
  auto lineTimeout = [&] {
    EXPECT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;
    return engine.DriverOrNull() ? engine.DriverOrNull()->ByteTimeout : -1;
  };
  engine.BaudRate = 1;
  engine.Timeout = 100;
  EXPECT_EQ(lineTimeout(), 100);

  // Port 3 gets 105000 ms and 115200 bit/s, then its parameters are read back.
  engine.PortNumber = 3;
  engine.BaudRate = 6;
  engine.Timeout = 105000;
  ASSERT_EQ(engine.SetExchangeParam(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(lineTimeout(), 100);
  engine.Timeout = 100;
  engine.BaudRate = 1;
  ASSERT_EQ(engine.GetExchangeParam(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(engine.Timeout, 105000);
  EXPECT_EQ(engine.BaudRate, 6);
  EXPECT_EQ(lineTimeout(), 100);

  // What is saved is this computer's line, as a new engine reads it.
  ASSERT_EQ(engine.SaveParams(false), 0) << engine.ResultCodeDescription;
  TFiscalPrinter reloaded;
  ASSERT_EQ(reloaded.LoadParams(false), 0);
  EXPECT_EQ(reloaded.Timeout, 100);
  EXPECT_EQ(reloaded.BaudRate, 1);

  // The register's own port: once it has accepted them, the line follows.
  engine.PortNumber = 0;
  engine.Timeout = 300;
  engine.BaudRate = 1;
  ASSERT_EQ(engine.SetExchangeParam(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(lineTimeout(), 300);
  platform::SetCurrentUserSettingsForTesting(nullptr);
}

TEST_F(ServiceOnFakeRegister, BehindAnotherCommandsAnswerTheOwnOneIsCollected) {
  // The register answers the beep with a sale's stale answer and keeps the beep's own.
  line.ForeignAnswer(1);
  EXPECT_EQ(engine.Beep(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(engine.LastAnswerData(), fakereg::FakeRegister::MakeAnswer(0x13, 0, "\x1E"));
  EXPECT_EQ(Service(reg).Beeps, 1);
  EXPECT_EQ(Executed(), std::vector<uint8_t>{0x13});
}

TEST_F(ServiceOnFakeRegister, PrintHeaderPrintsTheHeaderRows) {
  engine.StringForPrinting = "caller's";
  ASSERT_EQ(engine.PrintHeader(), 0) << engine.ResultCodeDescription;
  const auto& printed = Service(reg).Printed;
  ASSERT_EQ(printed.size(), 3u);
  EXPECT_EQ(printed[0].Text, "  ООО \"РОМАШКА\"");
  EXPECT_EQ(printed[1].Text, "  г. Москва, ул. Садовая, 1");
  EXPECT_EQ(printed[2].Text, "  ДОБРО ПОЖАЛОВАТЬ!");
  EXPECT_EQ(printed[0].Code, 0x17);
  EXPECT_EQ(engine.StringForPrinting, "caller's");
  EXPECT_EQ(engine.TableNumber, 1);
}

TEST_F(ServiceOnFakeRegister, ServiceCommandsReachTheRegister) {
  EXPECT_EQ(engine.Beep(), 0);
  EXPECT_EQ(engine.OpenScreen(), 0);
  EXPECT_EQ(engine.PresenterKeep(), 0);
  EXPECT_EQ(engine.ResetSettings(), 0);
  engine.RunningPeriod = 3;
  EXPECT_EQ(engine.Test(), 0);
  engine.DocumentName = "АКТ";
  engine.DocumentNumber = 17;
  EXPECT_EQ(engine.PrintDocumentTitle(), 0);
  EXPECT_EQ(engine.DocumentNumber, 17);
  engine.SerialNumber = "12345678901234";
  EXPECT_EQ(engine.SetLongSerialNumber(), 0);
  EXPECT_EQ(engine.SetLongSerialNumber(), 0x12);
  EXPECT_EQ(engine.ResultCodeDescription, "Заводской номер уже введен");
  EXPECT_EQ(engine.GetLongSerialNumberAndLongRNM(), 0);
  EXPECT_EQ(engine.SerialNumber, "12345678901234");

  const fakereg::ServiceState& s = Service(reg);
  EXPECT_EQ(s.Beeps, 1);
  EXPECT_TRUE(s.ScreenOpen);
  EXPECT_TRUE(s.PresenterKept);
  EXPECT_EQ(s.Resets, 1);
  EXPECT_EQ(s.TestRuns, 1);
  ASSERT_EQ(s.Printed.size(), 1u);
  EXPECT_EQ(s.Printed[0].Text, "АКТ");
}

TEST_F(ServiceOnFakeRegister, ServicePasswordIsCheckedByTheRegister) {
  engine.SCPassword = 0;
  engine.NewSCPassword = 777;
  EXPECT_EQ(engine.SetSCPassword(), 0);
  EXPECT_EQ(Service(reg).SCPassword, 777u);
  engine.SCPassword = 0;
  EXPECT_EQ(engine.SetSCPassword(), 0x4F);
  EXPECT_EQ(engine.ResultCodeDescription, "Неверный пароль");
}

TEST_F(ServiceOnFakeRegister, ScriptedErrorByteIsTheResult) {
  reg.ForceError(0x13, 0x50);
  EXPECT_EQ(engine.Beep(), 0x50);
  EXPECT_EQ(engine.ResultCodeDescription, "Идет печать предыдущей команды");
  EXPECT_EQ(engine.Beep(), 0);
  EXPECT_EQ(Service(reg).Beeps, 1);
}

TEST_F(ServiceOnFakeRegister, PointPositionChangesTheMoneyUnit) {
  engine.PointPosition = false;
  ASSERT_EQ(engine.SetPointPosition(), 0);
  EXPECT_EQ(reg.State.ECRFlags & 0x10, 0);
  ASSERT_EQ(engine.GetShortECRStatus(), 0);
  EXPECT_FALSE(engine.PointPosition);
  EXPECT_EQ(engine.FSummFactor, 10000);
}

TEST_F(ServiceOnFakeRegister, InitTableRestoresTheFactoryTables) {
  Service(reg).Tables.at(6).SetNumber(1, 1, 5);
  ASSERT_EQ(engine.InitTable(), 0);
  EXPECT_EQ(Service(reg).Tables.at(6).Number(1, 1), 1800);
  EXPECT_EQ(Service(reg).TableInits, 1);
}

}  // namespace
}  // namespace tamok_test

namespace tamok_test {
namespace {

// The fake register's own answers, byte for byte, so that the scenarios above rest on a
// register that keeps the protocol's layouts.
std::string Request(const std::string& hex) {
  std::string bytes;
  EXPECT_TRUE(fakereg::ParseHex(hex, bytes)) << hex;
  return bytes;
}

TEST(FakeRegisterService, AnswersInTheProtocolsLayouts) {
  FakeRegister reg;
  struct Case {
    const char* request;
    std::string answer;
  } cases[] = {
      // Table 6: name in 40 bytes padded with blanks, 4 rows, 2 fields.
      {"2D 1E 00 00 00 06", Request("2D 00") + "Налоговые ставки" + std::string(24, ' ') +
                                Request("04 00 02")},
      // Field 1 of table 6: a 2-byte number 0..9999.
      {"2E 1E 00 00 00 06 01", Request("2E 00") + "Налоговая ставка" + std::string(24, ' ') +
                                   Request("00 02 00 00 0F 27")},
      // Field 2: a text of 10 bytes, no limits.
      {"2E 1E 00 00 00 06 02",
       Request("2E 00") + "Название налога" + std::string(25, ' ') + Request("01 0A")},
      {"1F 1E 00 00 00 06 01 00 01", Request("1F 00 08 07")},
      // The password cell of table 2 is the register's password list.
      {"1F 1E 00 00 00 02 1E 00 01", Request("1F 00 1E 00 00 00")},
      {"15 1E 00 00 00 00", Request("15 00 01 64")},
      {"13 1E 00 00 00", Request("13 00 1E")},
      // Wrong password; a cashier may read but not write.
      {"13 99 00 00 00", Request("13 4F")},
      {"1E 01 00 00 00 06 01 00 01 05 00", Request("1E 4F")},
      {"1E 1E 00 00 00 06 01 00 01 05", Request("1E 33")},  // value one byte short
      {"1E 1E 00 00 00 06 01 00 01 10 27", Request("1E 33")},  // 10000 > 9999
      {"23 1E 00 00 00 01 01 19", Request("23 5E")},           // nothing to confirm
      {"22 1E 00 00 00 1E 02 19", Request("22 7D")},           // 30 February
      {"F3 01 00 00 00 02 00 00 00", Request("F3 4F")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(reg.Execute(Request(c.request)), c.answer);
  }
  // The write of a password changes the list the next commands are checked against.
  EXPECT_EQ(reg.Execute(Request("1E 1E 00 00 00 02 1E 00 01 D2 04 00 00")), Request("1E 00"));
  EXPECT_EQ(reg.State.Passwords[30], 1234u);
  EXPECT_EQ(reg.Execute(Request("13 1E 00 00 00")), Request("13 4F"));
  EXPECT_EQ(reg.Execute(Request("13 D2 04 00 00")), Request("13 00 1E"));
}

}  // namespace
}  // namespace tamok_test
