// The register learns a new exchange rate from the command that sets it, and hears that command
// at the rate the line has: the command goes at the open line's rate, the next at the new one.
#include <gtest/gtest.h>

#include <memory>

#include "engine/FiscalPrinter.h"
#include "fakes/ScriptedDriver.h"
#include "link/DriverError.h"

using namespace tamok_test;

namespace {

TEST(ExchangeRate, TheNewRateIsSentAtTheOldOneAndUsedAfterwards) {
  auto l = std::make_shared<ScriptedLink>();
  TFiscalPrinter e;
  ScriptedDriver::Install(e, l);
  e.BaudRate = 1;  // the register talks at 4800
  l->AnswerOk(0x13);
  ASSERT_EQ(e.Beep(), 0);
  EXPECT_EQ(l->lastBaudRate, 4800);
  const int closedBefore = l->closePorts;

  e.BaudRate = 6;  // told to go to 115200
  e.PortNumber = 0;
  e.Timeout = 100;
  l->AnswerOk(0x14);
  ASSERT_EQ(e.SetExchangeParam(), 0) << e.ResultCodeDescription;
  EXPECT_EQ(l->lastBaudRate, 4800) << "the command itself goes at the old rate";
  EXPECT_EQ(l->closePorts, closedBefore);
  ASSERT_FALSE(l->sent.empty());
  EXPECT_EQ(uint8_t(l->sent.back().frame[8]), 6) << "and carries the new one";
  EXPECT_EQ(e.BaudRate, 6) << "the property keeps the chosen rate";

  l->AnswerOk(0x13);
  ASSERT_EQ(e.Beep(), 0);
  EXPECT_EQ(l->lastBaudRate, 115200) << "the next command talks at the new rate";
}

TEST(ExchangeRate, AFailedSettingKeepsTheChosenRateInTheProperty) {
  auto l = std::make_shared<ScriptedLink>();
  TFiscalPrinter e;
  ScriptedDriver::Install(e, l);
  e.BaudRate = 2;
  l->AnswerOk(0x13);
  ASSERT_EQ(e.Beep(), 0);
  e.BaudRate = 4;
  e.PortNumber = 0;
  l->Silence();
  EXPECT_EQ(e.SetExchangeParam(), E_NOHARDWARE);
  EXPECT_EQ(l->lastBaudRate, 9600);
  EXPECT_EQ(e.BaudRate, 4);
}

}  // namespace
