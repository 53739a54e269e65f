// The register's frame: what is built goes out whole, what comes whole from a server is taken
// by one rule, and the data of a frame cut short is read only as far as it reaches.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fakes/ScriptedDriver.h"
#include "link/DriverError.h"
#include "link/PrinterFrame.h"
#include "unit/link/AnswerRuleCases.h"

namespace {

using tamok_test::Hex;

// The failure a call raises; none when it returns.
template <class F>
std::optional<EDriverError> Raised(F&& call) {
  try {
    call();
  } catch (const EDriverError& e) {
    return e;
  }
  return std::nullopt;
}

int32_t RuleCode(const std::string& answer) {
  const auto e = Raised([&] { TPrinterFrame::CheckAnswer(answer); });
  return e ? e->Code : 0;
}

}  // namespace

TEST(PrinterFrame, AServerAnswerIsTakenByTheFrameRule) {
  for (const linktest::AnswerRuleCase& c : linktest::kAnswerRuleCases) {
    EXPECT_EQ(RuleCode(Hex(c.answer)), c.code) << c.answer;
  }
  const std::string answer = Hex("02 04 10 37 AA BB 32");
  const TPrinterFrame::TAnswer fields = TPrinterFrame::CheckAnswer(answer);
  EXPECT_EQ(fields.Code, 0x10);
  EXPECT_EQ(fields.Error, 0x37);
  EXPECT_EQ(fields.Payload, Hex("AA BB"));
}

TEST(PrinterFrame, ABuiltFrameCarriesItsDataWhole) {
  struct Case {
    const char* data;
    const char* frame;
  } cases[] = {
      {"FC", "02 01 FC FD"},
      {"10 1E 00 00 00", "02 05 10 1E 00 00 00 0B"},
      {"80 00 00", "02 03 80 00 00 83"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const std::string frame = TPrinterFrame::Build(Hex(c.data));
    EXPECT_EQ(frame, Hex(c.frame));
    EXPECT_EQ(TPrinterFrame::Data(frame), Hex(c.data));
    EXPECT_TRUE(TPrinterFrame::CheckByteHolds(frame));
    EXPECT_EQ(TPrinterFrame::CommandCode(frame), uint8_t(Hex(c.data)[0]));
  }
  const std::string longest(255, '\x80');
  EXPECT_EQ(TPrinterFrame::Data(TPrinterFrame::Build(longest)), longest);
}

TEST(PrinterFrame, DataTheLengthByteCannotCountIsNeverFramed) {
  for (size_t size : {size_t(0), size_t(256), size_t(300)}) {
    SCOPED_TRACE(size);
    const auto e = Raised([&] { TPrinterFrame::Build(std::string(size, '\x80')); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Code, E_UNKNOWN);
    EXPECT_EQ(std::string(e->what()), "Неверная длина данных команды: " + std::to_string(size) + " байт");
  }
}

// The log's masks read frames as they are, whole or cut short, so the data goes only as far as
// both the length byte and the bytes reach.
TEST(PrinterFrame, TheDataOfAFrameCutShortGoesAsFarAsItReaches) {
  struct Case {
    const char* frame;
    const char* data;
  } cases[] = {
      {"02 05 10 1E 00 00 00 0B", "10 1E 00 00 00"},
      {"02 05 10 1E 00", "10 1E 00"},           // cut inside the data
      {"02 02 10 00 12 55 66", "10 00"},        // bytes after the check byte
      {"02 00 00", ""},
      {"02 05", ""},                            // no data byte arrived
      {"06 05 10 1E 00 00 00 0B", ""},          // no STX: no frame
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TPrinterFrame::Data(Hex(c.frame)), Hex(c.data)) << c.frame;
  EXPECT_EQ(TPrinterFrame::CheckByteAt(Hex("02 05 10 1E")), 7u);
  EXPECT_EQ(TPrinterFrame::CommandCode(Hex("02 05")), 0);
}

TEST(PrinterFrame, AnAnswerWithoutCodeAndErrorByteIsALengthFault) {
  for (const char* data : {"", "10"}) {
    const auto e = Raised([&] { TPrinterFrame::SplitAnswer(Hex(data)); });
    ASSERT_TRUE(e) << data;
    EXPECT_EQ(e->Code, E_ANSWERLENGTH) << data;
  }
  const TPrinterFrame::TAnswer fields = TPrinterFrame::SplitAnswer(Hex("11 00"));
  EXPECT_EQ(fields.Code, 0x11);
  EXPECT_EQ(fields.Error, 0);
  EXPECT_TRUE(fields.Payload.empty());
}
