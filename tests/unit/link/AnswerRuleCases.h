#pragma once
// Answers that a server hands over whole, each with the result the frame rule gives it: the
// register server's drivers and the print server's driver take the same table, and so does
// the rule itself. Every answer belongs to the short status query (10h).
#include <cstdint>

#include "link/DriverError.h"

namespace linktest {

struct AnswerRuleCase {
  const char* answer;  // hexadecimal pairs
  int32_t code;        // 0: taken
};

inline const AnswerRuleCase kAnswerRuleCases[] = {
    {"", E_ANSWERLENGTH},
    {"02 02", E_ANSWERLENGTH},              // no room for a check byte
    {"01 00 00", E_NOHARDWARE},             // no STX, however short
    {"03 02 10 00 12", E_NOHARDWARE},       // no STX
    {"01 05 10 00 15", E_NOHARDWARE},       // no STX, and a length byte beyond the frame
    {"02 05 10 00 15", E_ANSWERLENGTH},     // a length byte beyond the frame
    {"02 01 10 00 13", E_ANSWERLENGTH},     // a length byte short of the frame
    {"02 02 10 00 13", E_NOHARDWARE},       // a wrong check byte
    {"02 00 01", E_NOHARDWARE},             // a wrong check byte on a frame without data
    {"02 00 00", E_ANSWERLENGTH},           // whole, but no code and no error byte
    {"02 01 10 11", E_ANSWERLENGTH},        // whole, but no error byte
    {"02 02 10 00 12", 0},                  // code and error byte, no payload
    {"02 03 10 00 1E 0D", 0},               // with a payload
};

}  // namespace linktest
