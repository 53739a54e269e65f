// Arbitrary bytes from the line, as the answers the frame protocol reads: every exchange must
// end, with success or -1 "Нет связи", and a success must hand on a well-formed frame.
// The first input byte sets the protocol's three limits (1..4 each).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fakes/FakePorts.h"
#include "link/DriverError.h"
#include "link/PrinterProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t limits = data[0];
  fakereg::ScriptedPort port(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  port.ByteTimeout = 100;
  TPrinterProtocol protocol(port);
  protocol.MaxSendAttempts = 1 + (limits & 3);
  protocol.MaxAnswerReads = 1 + ((limits >> 2) & 3);
  protocol.MaxEnqAttempts = 1 + ((limits >> 4) & 3);
  static const std::string frame("\x02\x05\x10\x1E\x00\x00\x00\x0B", 8);
  try {
    protocol.Send(100, frame);
  } catch (const EDriverError& e) {
    if (e.Code != E_NOHARDWARE) std::abort();
    return 0;
  }
  const std::string& a = protocol.Answer;
  if (a.size() < 3 || a[0] != 0x02 || static_cast<uint8_t>(a[1]) + 3u != a.size()) std::abort();
  if (TPrinterProtocol::CalcCRC(std::string_view(a).substr(1, a.size() - 1)) != 0) std::abort();
  return 0;
}
