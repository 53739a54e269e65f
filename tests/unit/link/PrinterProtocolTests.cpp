// The frame protocol against the in-process fake register on a virtual clock: every fault
// scenario with its exact byte transcript, and the timing rules, without real waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fakes/FakeControl.h"
#include "fakes/FakePorts.h"
#include "link/DriverError.h"
#include "link/PrinterProtocol.h"
#include "link/untLogger.h"
#include "unit/link/LinkScenarios.h"

using namespace fakereg;

namespace {

constexpr Nanos kMs = 1'000'000;

std::string Bytes(const std::string& hex) {
  std::string b;
  EXPECT_TRUE(ParseHex(hex, b)) << hex;
  return b;
}

struct InProcessLine {
  explicit InProcessLine(int32_t bps = 4800, int32_t byteTimeout = 100) : link(reg), port(link), protocol(port) {
    link.SetBaudRate(bps);
    port.ByteTimeout = byteTimeout;
    port.Open();
  }
  // The result code of one exchange.
  int32_t Send(const std::string& frameHex, int32_t timeout = 10000) {
    try {
      protocol.Send(timeout, Bytes(frameHex));
      return 0;
    } catch (const EDriverError& e) {
      return e.Code;
    }
  }
  std::vector<std::string> Transcript() { return FakeRegisterLink::FormatTranscript(link.Transcript()); }
  void Control(const std::string& line) {
    const auto reply = RunControl(link, line);
    ASSERT_EQ(reply.back(), "ok") << line;
  }

  FakeRegister reg;
  FakeRegisterLink link;
  InProcessPort port;
  TPrinterProtocol protocol;
};

}  // namespace

TEST(PrinterProtocol, CalcCRCIsTheXorOfAllBytes) {
  struct Case {
    std::string hex;
    uint8_t crc;
  } cases[] = {{"", 0x00}, {"01 10", 0x11}, {"05 10 1E 00 00 00", 0x0B}, {"FF FF", 0x00}, {"01 FC", 0xFD}};
  for (const Case& c : cases) EXPECT_EQ(TPrinterProtocol::CalcCRC(Bytes(c.hex)), c.crc) << c.hex;
}

TEST(PrinterProtocol, StartsWithTheDefaultLimits) {
  fakereg::ScriptedPort port;
  TPrinterProtocol p(port);
  EXPECT_EQ(p.Port, &port);
  EXPECT_EQ(p.NakCount, 0);
  EXPECT_EQ(p.MaxSendAttempts, 3);
  EXPECT_EQ(p.MaxAnswerReads, 3);
  EXPECT_EQ(p.MaxEnqAttempts, 3);
}

class ProtocolScenario : public testing::TestWithParam<linktest::LinkScenario> {};

TEST_P(ProtocolScenario, GivesTheResultAndTheTranscript) {
  const linktest::LinkScenario& s = GetParam();
  InProcessLine line;
  for (const std::string& c : s.setup) line.Control(c);
  EXPECT_EQ(line.Send(linktest::kStatusFrameHex), s.code);
  EXPECT_EQ(line.Transcript(), s.transcript);
  EXPECT_EQ(line.protocol.NakCount, s.nakDelta);
  if (s.code == 0) {
    EXPECT_EQ(ToHex(line.protocol.Answer), linktest::kAnswerHex);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, ProtocolScenario, testing::ValuesIn(linktest::LinkScenarios()),
                         [](const testing::TestParamInfo<linktest::LinkScenario>& i) { return i.param.name; });

TEST(PrinterProtocol, TheNextExchangeDrainsAnAnswerCutShort) {
  InProcessLine line;
  line.Control("short 1");
  EXPECT_EQ(line.Send(linktest::kStatusFrameHex), -1);
  line.link.ClearTranscript();
  EXPECT_EQ(line.Send(linktest::kStatusFrameHex), 0);
  EXPECT_EQ(line.Transcript(), (std::vector<std::string>{
                                   linktest::kHostEnq, linktest::kRegAck, linktest::kAnswer, linktest::kHostAck,
                                   linktest::kHostEnq, linktest::kRegEnqNak, linktest::kFrame, linktest::kRegAck,
                                   linktest::kAnswer, linktest::kHostAck}));
  EXPECT_EQ(line.reg.Requests().size(), 2u);
}

TEST(PrinterProtocol, GarbageBeforeTheEnqAnswerCostsOneResend) {
  InProcessLine line;
  line.Control("garbage 55");
  EXPECT_EQ(line.Send(linktest::kStatusFrameHex), 0);
  EXPECT_EQ(line.protocol.NakCount, 1);
  EXPECT_EQ(ToHex(line.protocol.Answer), linktest::kAnswerHex);
}

TEST(PrinterProtocol, AcceptsAnAnswerOfLengthZero) {
  InProcessLine line;
  line.reg.SetHandler(0xF0, [](FakeRegister&, std::string_view) { return std::string(); });
  EXPECT_EQ(line.Send("02 01 F0 F1"), 0);
  EXPECT_EQ(ToHex(line.protocol.Answer), "02 00 00");
}

TEST(PrinterProtocol, ALongAnswerAtLowSpeedGetsTimeByItsLength) {
  // 2400 bit/s: a 60-byte block needs 250 ms, far more than one byte time-out of 100 ms.
  InProcessLine line(2400, 100);
  line.reg.SetHandler(0x11, [](FakeRegister&, std::string_view) {
    return FakeRegister::MakeAnswer(0x11, 0, std::string(57, '\x07'));
  });
  EXPECT_EQ(line.Send("02 05 11 1E 00 00 00 0A"), 0);
  EXPECT_EQ(line.protocol.Answer.size(), 62u);
  // Per byte of the block (59 data bytes and the check byte), and one more.
  EXPECT_NE(std::find(line.port.Timeouts().begin(), line.port.Timeouts().end(), 100 * 61),
            line.port.Timeouts().end());
}

TEST(PrinterProtocol, ADeadLineEndsThroughTheGapBetweenBytes) {
  InProcessLine line(2400, 100);
  line.reg.SetHandler(0x11, [](FakeRegister&, std::string_view) {
    return FakeRegister::MakeAnswer(0x11, 0, std::string(200, '\x07'));
  });
  line.Control("short 1 150");
  const Nanos start = line.port.Now();
  EXPECT_EQ(line.Send("02 05 11 1E 00 00 00 0A"), -1);
  // The bytes that came take about 220 ms at 2400 bit/s; then one byte time-out, not the
  // 20 s the whole block could have had.
  EXPECT_LT(line.port.Now() - start, 1000 * kMs);
}

TEST(PrinterProtocol, ASilentLineFailsAfterThreeByteTimeouts) {
  InProcessLine line(4800, 100);
  line.Control("silence");
  const Nanos start = line.port.Now();
  EXPECT_EQ(line.Send(linktest::kStatusFrameHex), -1);
  const Nanos took = line.port.Now() - start;
  EXPECT_GE(took, 300 * kMs);
  EXPECT_LT(took, 310 * kMs);
}

TEST(PrinterProtocol, TheCommandTimeoutGovernsTheWaitForTheAnswer) {
  struct Case {
    int slowMs;
    int timeout;
    int code;
  } cases[] = {{2000, 10000, 0}, {50, 10000, 0}};
  for (const Case& c : cases) {
    InProcessLine line(4800, 100);
    line.Control("slow " + std::to_string(c.slowMs));
    EXPECT_EQ(line.Send(linktest::kStatusFrameHex, c.timeout), c.code) << c.slowMs;
    EXPECT_EQ(line.Transcript().size(), 6u) << c.slowMs;
  }
}

TEST(PrinterProtocol, AnAnswerLaterThanTheTimeoutEndsWithAResult) {
  InProcessLine line(4800, 100);
  line.Control("slow 3000");
  const Nanos start = line.port.Now();
  const int32_t code = line.Send(linktest::kStatusFrameHex, 500);
  EXPECT_TRUE(code == 0 || code == -1) << code;
  EXPECT_LT(line.port.Now() - start, 10'000 * kMs);
}

TEST(PrinterProtocol, ZeroTimeoutsStillEnd) {
  InProcessLine line(4800, 0);
  line.Control("silence");
  EXPECT_EQ(line.Send(linktest::kStatusFrameHex, 0), -1);
}

TEST(PrinterProtocol, SmallerLimitsFailSooner) {
  struct Case {
    const char* setup;
    int maxSend, maxReads, maxEnq;
    int code;
  } cases[] = {
      {"nak 1", 1, 3, 3, -1},       {"nak 1", 2, 3, 3, 0},       {"hold-stale 1", 3, 1, 3, -1},
      {"hold-stale 2", 3, 3, 3, 0}, {"mute-enq 1", 3, 3, 1, -1}, {"mute-enq 1", 3, 3, 2, 0},
  };
  for (const Case& c : cases) {
    InProcessLine line;
    line.Control(c.setup);
    line.protocol.MaxSendAttempts = c.maxSend;
    line.protocol.MaxAnswerReads = c.maxReads;
    line.protocol.MaxEnqAttempts = c.maxEnq;
    EXPECT_EQ(line.Send(linktest::kStatusFrameHex), c.code)
        << c.setup << " " << c.maxSend << "/" << c.maxReads << "/" << c.maxEnq;
  }
}

TEST(PrinterProtocol, NakCountAddsUpOverExchanges) {
  InProcessLine line;
  line.Control("nak 1");
  EXPECT_EQ(line.Send(linktest::kStatusFrameHex), 0);
  line.Control("nak 2");
  EXPECT_EQ(line.Send(linktest::kStatusFrameHex), 0);
  EXPECT_EQ(line.protocol.NakCount, 3);
}

TEST(PrinterProtocol, LogsDrainedAnswersAndMasksPasswords) {
  SetLogEnabled(true);
  logging::MemorySink sink;
  InProcessLine line;
  line.Control("hold-stale 1");
  EXPECT_EQ(line.Send(linktest::kStatusFrameHex), 0);
  SetLogEnabled(false);
  bool drained = false, frameMasked = false;
  for (const logging::Record& r : sink.Records()) {
    if (r.message.find("command 80h, error 00h") != std::string::npos) {
      drained = true;
      EXPECT_EQ(r.level, logging::Level::Error);
    }
    EXPECT_EQ(r.message.find("1E 00 00 00"), std::string::npos) << r.message;
    if (r.category == "TPrinterProtocol" && r.message.find("02 05 10 ** ** ** ** 0B") != std::string::npos)
      frameMasked = true;
  }
  EXPECT_TRUE(drained);
  EXPECT_TRUE(frameMasked);
}

TEST(PrinterProtocol, AnyBytesFromTheLineEndWithAResult) {
  // A cheap cousin of the fuzz target: random lines, each must end in 0 or -1.
  std::mt19937 rng(12345);
  const std::string frame = Bytes(linktest::kStatusFrameHex);
  for (int i = 0; i < 2000; ++i) {
    std::string bytes(rng() % 64, '\0');
    for (char& c : bytes) {
      const uint32_t r = rng();
      // Mostly the protocol's own bytes, so that deep paths are reached.
      static const char kUseful[] = {0x02, 0x05, 0x06, 0x15, 0x00, 0x03};
      c = (r & 1) ? kUseful[(r >> 1) % sizeof kUseful] : static_cast<char>(r >> 8);
    }
    ScriptedPort port(bytes);
    TPrinterProtocol p(port);
    try {
      p.Send(100, frame);
    } catch (const EDriverError& e) {
      ASSERT_EQ(e.Code, -1);
    }
  }
}
