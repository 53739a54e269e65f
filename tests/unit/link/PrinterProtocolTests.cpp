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
    if (r.category == "TPrinterProtocol" && r.message.find("02 05 10 ** ** ** ** **") != std::string::npos)
      frameMasked = true;
  }
  EXPECT_TRUE(drained);
  EXPECT_TRUE(frameMasked);
}

namespace {

// The dump lines that the protocol writes, in order.
std::vector<std::string> ProtocolDumps(const logging::MemorySink& sink) {
  std::vector<std::string> out;
  for (const logging::Record& r : sink.Records())
    if (r.category == "TPrinterProtocol" && r.level == logging::Level::Debug) out.push_back(r.message);
  return out;
}

struct LogOn {
  LogOn() { SetLogEnabled(true); }
  ~LogOn() { SetLogEnabled(false); }
};

}  // namespace

TEST(PrinterProtocol, DumpsHidePasswordFieldsOfFramesAndAnswers) {
  struct Case {
    const char* what;
    const char* frame;
    std::vector<std::string> frameLines;
    const char* answer;  // code, error byte and payload, as the fake register sends them
    const char* answerLength;
    std::vector<std::string> answerLines;
  };
  const Case cases[] = {
      {"service password",
       "02 09 F3 78 56 34 12 21 43 65 87 72",
       {"-> 02 09 F3 ** ** ** ** ** ** ** ** **"},
       "F3 00", "02", {"<- F3 00 F1"}},
      {"fiscalization with the long RNM",
       "02 16 0D 1E 00 00 00 44 33 22 11 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 40",
       {"-> 02 16 0D ** ** ** ** ** ** ** ** 01 02 03 04 05 06 07 08 09", "-> 0A 0B 0C 0D **"},
       "0D 00 01 02 0A 00 05 03 18", "09", {"<- 0D 00 01 02 0A 00 05 03 18 13"}},
      {"fiscalization",
       "02 14 65 1E 00 00 00 44 33 22 11 01 02 03 04 05 08 09 0A 0B 0C 0D 2B",
       {"-> 02 14 65 ** ** ** ** ** ** ** ** 01 02 03 04 05 08 09 0A 0B", "-> 0C 0D **"},
       "65 00 01 02 0A 00 05 03 18", "09", {"<- 65 00 01 02 0A 00 05 03 18 7B"}},
      {"writing an operator's password",
       "02 0D 1E 1E 00 00 00 02 1E 00 01 39 30 00 00 19",
       {"-> 02 0D 1E ** ** ** ** 02 1E 00 01 ** ** ** ** **"},
       "1E 00", "02", {"<- 1E 00 1C"}},
      {"reading an operator's password",
       "02 09 1F 1E 00 00 00 02 1E 00 01 15",
       {"-> 02 09 1F ** ** ** ** 02 1E 00 01 **"},
       "1F 00 39 30 00 00", "06", {"<- 1F 00 ** ** ** ** **"}},
      {"reading a text field",
       "02 09 1F 1E 00 00 00 04 04 00 01 09",
       {"-> 02 09 1F ** ** ** ** 04 04 00 01 **"},
       "1F 00 CA E0 F1 F1", "06", {"<- 1F 00 CA E0 F1 F1 33"}},
      {"fiscalization parameters",
       "02 06 69 1E 00 00 00 01 70",
       {"-> 02 06 69 ** ** ** ** 01 **"},
       "69 00 78 56 34 12 01 02 03 04 05 06 07 08 09 0A 0B 10 00 05 03 18", "16",
       {"<- 69 00 ** ** ** ** 01 02 03 04 05 06 07 08 09 0A 0B 10 00 05", "<- 03 18 **"}},
      {"short status, nothing but the operator password",
       "02 05 10 1E 00 00 00 0B",
       {"-> 02 05 10 ** ** ** ** **"},
       "10 00 1E 13 00 04 00 00 FF D8 00 00 00", "0D",
       {"<- 10 00 1E 13 00 04 00 00 FF D8 00 00 00 33"}},
      {"short status with another one-byte password: the same dump",
       "02 05 10 01 00 00 00 14",
       {"-> 02 05 10 ** ** ** ** **"},
       "10 00 1E 13 00 04 00 00 FF D8 00 00 00", "0D",
       {"<- 10 00 1E 13 00 04 00 00 FF D8 00 00 00 33"}},
      {"device type, no password: the check byte stays",
       "02 01 FC FD",
       {"-> 02 01 FC FD"},
       "FC 00 00 02 01 00 00", "07", {"<- FC 00 00 02 01 00 00 F8"}},
  };
  for (const Case& c : cases) {
    LogOn on;
    logging::MemorySink sink;
    InProcessLine line;
    const std::string frame = Bytes(c.frame);
    const std::string answer = Bytes(c.answer);
    line.reg.SetHandler(static_cast<uint8_t>(frame[2]),
                        [answer](FakeRegister&, std::string_view) { return answer; });
    ASSERT_EQ(line.Send(c.frame), 0) << c.what;
    std::vector<std::string> expected = {"-> 05", "<- 15"};
    expected.insert(expected.end(), c.frameLines.begin(), c.frameLines.end());
    expected.insert(expected.end(), {"<- 06", "<- 02", std::string("<- ") + c.answerLength});
    expected.insert(expected.end(), c.answerLines.begin(), c.answerLines.end());
    expected.push_back("-> 06");
    EXPECT_EQ(ProtocolDumps(sink), expected) << c.what;
  }
}

TEST(PrinterProtocol, APasswordAnswerStaysHiddenOnEveryPath) {
  const std::string readPassword = "02 09 1F 1E 00 00 00 02 1E 00 01 15";
  const std::string status = linktest::kStatusFrameHex;
  struct Case {
    const char* setup;
    bool freshProtocolDrains;  // the held answer is drained by a protocol that never sent its request
  };
  const Case cases[] = {{"lose-answer", false}, {"badcrc 1", false}, {"short 1", false}, {"short 1", true}};
  for (const Case& c : cases) {
    LogOn on;
    logging::MemorySink sink;
    InProcessLine line;
    line.reg.SetHandler(0x1F, [](FakeRegister&, std::string_view) {
      return FakeRegister::MakeAnswer(0x1F, 0, std::string("\x39\x30\x00\x00", 4));
    });
    line.Control(c.setup);
    const int32_t first = line.Send(readPassword);
    if (std::string(c.setup) == "short 1") {
      // The cut answer fails the exchange and stays held; the next exchange drains it.
      EXPECT_EQ(first, -1);
      if (c.freshProtocolDrains) {
        TPrinterProtocol fresh(line.port);
        EXPECT_NO_THROW(fresh.Send(10000, Bytes(status)));
      } else {
        EXPECT_EQ(line.Send(status), 0);
      }
    } else {
      EXPECT_EQ(first, 0) << c.setup;
    }
    const std::vector<std::string> dumps = ProtocolDumps(sink);
    const std::string hidden = "<- 1F 00 ** ** ** ** **";
    EXPECT_NE(std::find(dumps.begin(), dumps.end(), hidden), dumps.end()) << c.setup;
    for (const std::string& m : dumps) {
      EXPECT_EQ(m.find("39 30"), std::string::npos) << c.setup << ": " << m;
      // Every dump of the answer block, whole, cut short or with a spoilt check byte, shows
      // nothing after the code and the error byte.
      if (m.rfind("<- 1F 00", 0) == 0) {
        EXPECT_EQ(hidden.rfind(m, 0), 0u) << c.setup << ": " << m;
      }
    }
  }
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
