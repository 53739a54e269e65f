#include "link/PrinterDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A transport that overrides only the exchange, as the thinnest real driver would.
class TExchangeOnlyDriver : public TPrinterDriver {
 public:
  void SendCommand(int32_t, const std::string& frame) override { Answer = frame; }
};

std::vector<std::string> SplitCrLf(const std::string& text, bool* endsWithCrLf) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
    lines.push_back(text.substr(start, pos - start));
  *endsWithCrLf = start == text.size();
  return lines;
}

TEST(PrinterDriver, ServerQueriesHaveHarmlessAnswers) {
  TPrinterDriver base;
  TExchangeOnlyDriver derived;
  // "недоступна" in 1251.
  const std::string unavailable = "\xED\xE5\xE4\xEE\xF1\xF2\xF3\xEF\xED\xE0";
  for (TPrinterDriver* driver : {static_cast<TPrinterDriver*>(&base),
                                 static_cast<TPrinterDriver*>(&derived)}) {
    EXPECT_EQ(driver->GetServerVersion(), unavailable);
    EXPECT_EQ(driver->GetServerComputerName(), "");
  }
}

TEST(PrinterDriver, LockOperationsLeaveThePortUnlocked) {
  TExchangeOnlyDriver driver;
  using Op = void (*)(TPrinterDriver&);
  const Op ops[] = {
      [](TPrinterDriver& d) { d.LockPort(); },
      [](TPrinterDriver& d) { d.UnlockPort(); },
      [](TPrinterDriver& d) { d.AdminUnlockPorts(); },
      [](TPrinterDriver& d) { d.AdminUnlockPort(1); },
  };
  for (std::size_t i = 0; i < std::size(ops); ++i) {
    driver.PortLocked = true;
    ops[i](driver);
    EXPECT_FALSE(driver.PortLocked) << "operation " << i;
  }
}

TEST(PrinterDriver, CountersAreZeroAndIgnoreSetting) {
  TPrinterDriver driver;
  driver.SetNakCount(5);
  driver.SetMaxAnswerReads(5);
  driver.SetMaxSendAttempts(5);
  driver.SetMaxEnqAttempts(5);
  EXPECT_EQ(driver.GetNakCount(), 0);
  EXPECT_EQ(driver.GetMaxAnswerReads(), 0);
  EXPECT_EQ(driver.GetMaxSendAttempts(), 0);
  EXPECT_EQ(driver.GetMaxEnqAttempts(), 0);
}

TEST(PrinterDriver, DefaultOperationsDoNothing) {
  TPrinterDriver driver;
  driver.Answer = std::string("\x02\x01\x00\x01", 4);
  EXPECT_NO_THROW({
    driver.Connect();
    driver.OpenPort();
    driver.SendCommand(1000, std::string("\x02\x05\x10\x1E\x00\x00\x00\x0B", 8));
    driver.OpenCheck(1, 30);
    driver.CloseCheck(1);
    driver.ClosePort();
    driver.Disconnect();
  });
  EXPECT_EQ(driver.Answer, std::string("\x02\x01\x00\x01", 4));
  EXPECT_FALSE(driver.PortLocked);
}

TEST(PrinterDriver, PortNamesAreTheFixedList) {
  TPrinterDriver driver;
  bool endsWithCrLf = false;
  const auto lines = SplitCrLf(driver.GetPortNames(), &endsWithCrLf);
  EXPECT_TRUE(endsWithCrLf);
  ASSERT_EQ(lines.size(), 256u);
  for (std::size_t i = 0; i < lines.size(); ++i)
    ASSERT_EQ(lines[i], "COM " + std::to_string(i + 1)) << "line " << i;
}

TEST(PrinterDriver, DescriptionShowsPortAndBitRate) {
  struct Case { int32_t com; int32_t bps; const char* text; };
  const Case cases[] = {
      {1, 4800, "COM1:4800"},
      {12, 115200, "COM12:115200"},
      {256, 2400, "COM256:2400"},
  };
  for (const auto& c : cases) {
    TExchangeOnlyDriver driver;
    driver.ComNumber = c.com;
    driver.BaudRate = c.bps;
    EXPECT_EQ(driver.GetDescription(), c.text);
  }
}

TEST(PrinterDriver, BaudRateIndexToBitsPerSecond) {
  const int32_t expected[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(BaudRateToBps(i), expected[i]) << i;
  for (int32_t i : {-1, 7, 4800, INT32_MIN}) EXPECT_EQ(BaudRateToBps(i), 4800) << i;
}

}  // namespace
