#pragma once
// The table rows of the engine's command tests: an operation with the request it must send,
// and an operation with the bad input it must refuse before any exchange.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/FiscalPrinter.h"

namespace tamok_test {

using Op = int32_t (TFiscalPrinter::*)();

struct RequestCase {
  const char* name;
  std::function<void(TFiscalPrinter&)> setup;
  Op op;
  std::string data;  // the data field of the one request
};

struct InvalidCase {
  const char* property;
  std::function<void(TFiscalPrinter&)> setup;
  Op op;
};

}  // namespace tamok_test
