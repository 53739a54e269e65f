#pragma once
// The fault scenarios of the frame protocol, as data: the control lines that arm the fake
// register, the result the exchange must end with and the exact byte transcript of the line.
// The same table runs against the in-process fake and, end to end, against the fake register
// on a pty (natively, and under Wine through a COM port).
#include <ostream>
#include <string>
#include <vector>

namespace linktest {

// The short status query with password 30, and the fake register's answers to it.
inline const std::string kStatusFrameHex = "02 05 10 1E 00 00 00 0B";
inline const std::string kFrame = "H " + kStatusFrameHex;
inline const std::string kAnswerHex = "02 0D 10 00 1E 13 00 04 00 00 FF D8 00 00 00 33";
inline const std::string kAnswer = "R " + kAnswerHex;
inline const std::string kBadAnswer = "R 02 0D 10 00 1E 13 00 04 00 00 FF D8 00 00 00 CC";
inline const std::string kStale = "R 02 03 80 00 1E 9D";  // a sale's answer nobody collected
inline const std::string kShortAnswer = "R 02 0D 10 00 1E 13 00 04 00 00 FF D8 00 00";
inline const std::string kHostEnq = "H 05", kHostAck = "H 06", kHostNak = "H 15";
inline const std::string kRegEnqNak = "R 15", kRegAck = "R 06", kRegNak = "R 15";

struct LinkScenario {
  const char* name;
  std::vector<std::string> setup;       // control lines for the fake register
  int code;                             // result of the exchange: 0 or a driver code
  std::vector<std::string> transcript;  // the line, entry by entry
  int nakDelta = 0;                     // growth of NakCount
};

// Test names show the scenario, not its bytes.
inline void PrintTo(const LinkScenario& s, std::ostream* os) { *os << s.name; }

inline std::vector<LinkScenario> LinkScenarios() {
  return {
      {"Clean", {}, 0, {kHostEnq, kRegEnqNak, kFrame, kRegAck, kAnswer, kHostAck}},
      {"NakTwiceThenAck",
       {"nak 2"},
       0,
       {kHostEnq, kRegEnqNak, kFrame, kRegNak, kFrame, kRegNak, kFrame, kRegAck, kAnswer, kHostAck},
       2},
      {"NakThreeTimes",
       {"nak 3"},
       -1,
       {kHostEnq, kRegEnqNak, kFrame, kRegNak, kFrame, kRegNak, kFrame, kRegNak},
       3},
      {"TwoStaleAnswersDrained",
       {"hold-stale 2"},
       0,
       {kHostEnq, kRegAck, kStale, kHostAck, kHostEnq, kRegAck, kStale, kHostAck, kHostEnq,
        kRegEnqNak, kFrame, kRegAck, kAnswer, kHostAck}},
      {"ThirdStaleAnswerFails",
       {"hold-stale 3"},
       -1,
       {kHostEnq, kRegAck, kStale, kHostAck, kHostEnq, kRegAck, kStale, kHostAck, kHostEnq, kRegAck,
        kStale, kHostAck}},
      {"ThirdEnqWithoutAnswer", {"silence"}, -1, {kHostEnq, kHostEnq, kHostEnq}},
      {"TwoEnqUnansweredThenNak",
       {"mute-enq 2"},
       0,
       {kHostEnq, kHostEnq, kHostEnq, kRegEnqNak, kFrame, kRegAck, kAnswer, kHostAck}},
      {"NoAcknowledgementOfTheFrame", {"mute-frame 1"}, -1, {kHostEnq, kRegEnqNak, kFrame}},
      {"LostAnswerFetchedByEnq",
       {"lose-answer"},
       0,
       {kHostEnq, kRegEnqNak, kFrame, kRegAck, kHostEnq, kRegAck, kAnswer, kHostAck}},
      {"LostAnswerNotHeld",
       {"drop-answer"},
       -1,
       {kHostEnq, kRegEnqNak, kFrame, kRegAck, kHostEnq, kRegEnqNak}},
      {"BadCheckByteRepeatedAfterEnq",
       {"badcrc 1"},
       0,
       {kHostEnq, kRegEnqNak, kFrame, kRegAck, kBadAnswer, kHostNak, kHostEnq, kRegAck, kAnswer,
        kHostAck}},
      {"BadCheckByteNothingHeld",
       {"badcrc 1", "forget-on-nak 1"},
       -1,
       {kHostEnq, kRegEnqNak, kFrame, kRegAck, kBadAnswer, kHostNak, kHostEnq, kRegEnqNak}},
      {"BadCheckByteThreeTimes",
       {"badcrc 4"},
       -1,
       {kHostEnq, kRegEnqNak, kFrame, kRegAck, kBadAnswer, kHostNak, kHostEnq, kRegAck, kBadAnswer,
        kHostNak, kHostEnq, kRegAck, kBadAnswer, kHostNak, kHostEnq, kRegAck, kBadAnswer, kHostNak}},
      {"ShortAnswer", {"short 1"}, -1, {kHostEnq, kRegEnqNak, kFrame, kRegAck, kShortAnswer}},
      {"NoiseInsteadOfTheAcknowledgement",
       {"garbage-ack AA"},
       -1,
       {kHostEnq, kRegEnqNak, kFrame, "R AA", kRegAck, kAnswer}},
  };
}

}  // namespace linktest
