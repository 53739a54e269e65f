// Properties that are no command parameters: the frame protocol's counters against the fake
// register, the capability queries, and the other forms of data properties.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/FiscalPrinter.h"
#include "fakes/FakePorts.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterLink.h"
#include "fakes/ScriptedDriver.h"
#include "link/DriverError.h"
#include "link/LocalDriver.h"
#include "link/PrinterProtocol.h"
#include "link/untUtil.h"

namespace tamok_test {
namespace {

// The serial-port driver itself, with its port replaced by the in-process line to the fake
// register.
class InProcessLocalDriver : public TLocalDriver {
 public:
  explicit InProcessLocalDriver(fakereg::FakeRegisterLink& link) : line_(link) {
    Protocol->Port = &line_;
  }
  void OpenPort() override {
    if (line_.IsOpen()) return;
    line_.ByteTimeout = ByteTimeout;
    line_.Open();
  }
  void ClosePort() override { line_.Close(); }

 private:
  fakereg::InProcessPort line_;
};

class CountersOnFakeRegister : public ::testing::Test {
 protected:
  CountersOnFakeRegister() : link(reg) {
    engine.SetDriverFactory(
        [this](TFiscalPrinter&, int32_t) { return std::make_unique<InProcessLocalDriver>(link); });
  }
  fakereg::FakeRegister reg;
  fakereg::FakeRegisterLink link;
  TFiscalPrinter engine;
};

TEST_F(CountersOnFakeRegister, TheCountersFollowTheLink) {
  EXPECT_EQ(engine.GetNakCount(), 0);
  EXPECT_EQ(engine.GetMaxCommandSendCount(), 3);
  EXPECT_EQ(engine.GetMaxAnswerReadCount(), 3);
  EXPECT_EQ(engine.GetMaxENQSendCount(), 3);

  link.NakFrames(1);
  ASSERT_EQ(engine.GetShortECRStatus(), 0) << engine.ResultCodeDescription;
  EXPECT_EQ(engine.GetNakCount(), 1);
  link.NakFrames(2);
  ASSERT_EQ(engine.GetShortECRStatus(), 0);
  EXPECT_EQ(engine.GetNakCount(), 3);
  engine.SetNakCount(0);
  EXPECT_EQ(engine.GetNakCount(), 0);

  // The limits are the protocol's: one write allowed, one NAK fails the command.
  engine.SetMaxCommandSendCount(1);
  link.NakFrames(1);
  EXPECT_EQ(engine.GetShortECRStatus(), E_NOHARDWARE);
  EXPECT_EQ(engine.GetNakCount(), 1);
  engine.SetMaxAnswerReadCount(5);
  engine.SetMaxENQSendCount(7);
  EXPECT_EQ(engine.GetMaxCommandSendCount(), 1);
  EXPECT_EQ(engine.GetMaxAnswerReadCount(), 5);
  EXPECT_EQ(engine.GetMaxENQSendCount(), 7);
}

TEST(ProtocolProperties, DriversWithoutTheFrameProtocolReadZeroAndIgnoreWrites) {
  TFiscalPrinter engine;
  ScriptedDriver::Install(engine, std::make_shared<ScriptedLink>());
  engine.SetNakCount(5);
  engine.SetMaxCommandSendCount(5);
  engine.SetMaxAnswerReadCount(5);
  engine.SetMaxENQSendCount(5);
  EXPECT_EQ(engine.GetNakCount(), 0);
  EXPECT_EQ(engine.GetMaxCommandSendCount(), 0);
  EXPECT_EQ(engine.GetMaxAnswerReadCount(), 0);
  EXPECT_EQ(engine.GetMaxENQSendCount(), 0);
}

TEST(ProtocolProperties, CapabilityQueriesLookNamesUpInTheLists) {
  TFiscalPrinter engine;
  engine.ResultCode = 5;
  // Empty lists: nothing is supported.
  for (const char* name : {"Beep", "Гудок", "LDName", "", "MethodSupported"}) {
    engine.MethodName = name;
    engine.PropertyName = name;
    EXPECT_FALSE(engine.MethodSupported()) << name;
    EXPECT_FALSE(engine.PropertySupported()) << name;
  }
  engine.MethodItems.Add(19, "Beep", "Гудок");
  engine.PropertyItems.Add(252, "LDName", "ИмяЛУ");
  struct Case {
    const char* name;
    bool method, property;
  } cases[] = {
      {"Beep", true, false},  {"bEEP", true, false},    {"гудок", true, false},
      {"ГУДОК", true, false}, {"Гудок2", false, false}, {"ldname", false, true},
      {"имялу", false, true}, {"", false, false},
  };
  for (const Case& c : cases) {
    engine.MethodName = c.name;
    engine.PropertyName = c.name;
    EXPECT_EQ(engine.MethodSupported(), c.method) << c.name;
    EXPECT_EQ(engine.PropertySupported(), c.property) << c.name;
  }
  EXPECT_EQ(engine.ResultCode, 5);
}

TEST(ProtocolProperties, LineDataInDecimalAndHexadecimal) {
  TFiscalPrinter e;
  struct Case {
    const char* text;
    std::string bytes;
  } decimal[] = {
      {"1;2;x;3", Hex("01 02")},
      {"1;2;3", Hex("01 02 03")},
      {"1;2;3;", Hex("01 02 03")},
      {"", ""},
      {"255; 0 ;16", Hex("FF 00 10")},
      {"256;-1", Hex("00 FF")},
      {";1", ""},
      {"99999999999;1", ""},
  };
  for (const Case& c : decimal) {
    e.SetLineData2(c.text);
    EXPECT_EQ(e.LineData, c.bytes) << c.text;
    // What is read back writes the same bytes again.
    const std::string shown = e.GetLineData2();
    e.SetLineData2(shown);
    EXPECT_EQ(e.LineData, c.bytes) << shown;
  }
  e.LineData = Hex("01 A2 FF 00");
  EXPECT_EQ(e.GetLineData2(), "1;162;255;0");
  EXPECT_EQ(e.GetLineDataHex(), "01 A2 FF 00");
  e.SetLineDataHex("0a 1B ff");
  EXPECT_EQ(e.LineData, Hex("0A 1B FF"));
  e.SetLineDataHex(e.GetLineDataHex());
  EXPECT_EQ(e.LineData, Hex("0A 1B FF"));
}

TEST(ProtocolProperties, SlipLineIntervals) {
  TFiscalPrinter e;
  EXPECT_EQ(e.GetSlipStringIntervals(), std::string(199, char(24)));
  e.SetSlipStringInterval(30);
  EXPECT_EQ(e.SlipStringInterval, 30);
  EXPECT_EQ(e.GetSlipStringIntervals(), std::string(199, char(30)));
  e.SetSlipStringIntervals(Hex("01 02 03"));
  EXPECT_EQ(e.GetSlipStringIntervals(), Hex("01 02 03") + std::string(196, char(30)));
  e.SetSlipStringIntervals(std::string(250, char(7)));
  EXPECT_EQ(e.GetSlipStringIntervals(), std::string(199, char(7)));
}

TEST(ProtocolProperties, NumbersOfTextProperties) {
  TFiscalPrinter e;
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"0", 0},
               {"123456789", 123456789},
               {"2147483647", 2147483647},
               {"2147483648", 0},
               {"123456789012", 0},
               {"", 0},
               {"12a", 0},
               {"-5", -5}};
  for (const Case& c : cases) {
    e.INN = c.text;
    e.SerialNumber = c.text;
    EXPECT_EQ(e.GetINNAsInteger(), c.value) << c.text;
    EXPECT_EQ(e.GetSerialNumberAsInteger(), c.value) << c.text;
  }
}

TEST(ProtocolProperties, IBMSessionDateTimeFromItsFields) {
  TFiscalPrinter e;
  EXPECT_EQ(e.GetIBMSessionDateTime(), 0);  // day 0 is no date
  e.IBMSessionDay = 15;
  e.IBMSessionMonth = 6;
  e.IBMSessionYear = 24;
  e.IBMSessionHour = 13;
  e.IBMSessionMin = 45;
  e.IBMSessionSec = 30;
  EXPECT_DOUBLE_EQ(e.GetIBMSessionDateTime(), EncodeDateTime(2024, 6, 15, 13, 45, 30));
  e.IBMSessionHour = 24;
  EXPECT_EQ(e.GetIBMSessionDateTime(), 0);
}

}  // namespace
}  // namespace tamok_test
