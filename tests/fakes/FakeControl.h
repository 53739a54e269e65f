#pragma once
// Control lines for the fake register, so that a test in another process (a Windows test
// under Wine driving the native fakereg) can arm faults and read the transcript. One line a
// request; the reply is zero or more lines followed by "ok" or by "error <why>".
//
//   reset                 clear faults, held answers and the transcript
//   clear                 clear the transcript only
//   silence [off]         no reply to anything / replies again
//   mute-enq N            the next N ENQs go unanswered
//   mute-frame N          the next N frames go unanswered and are not executed
//   nak N                 the next N frames get NAK
//   badcrc [N]            the next N answers carry a wrong check byte
//   forget-on-nak [N]     an answer the host rejects is not kept for a repeat
//   hold-stale [N]        N answers of earlier commands wait to be collected
//   lose-answer [N]       the next commands run, their answers stay held and are not sent
//   drop-answer [N]       the next commands run, their answers are gone
//   slow MS [N]           the next answers come MS milliseconds late
//   garbage HEX..         these bytes go out before the next reply
//   garbage-ack HEX..     these bytes go out before the next frame's acknowledgement
//   short [N [CUT]]       the next answers lose their last CUT bytes (2)
//   foreign [N]           the next N commands run, another command's answer goes out in place
//                         of each one's, which stays held for the next ENQ
//   error CODE ERR [N]    the next N commands CODE answer with error ERR (both hex)
//   baud BPS|auto         the register runs at BPS bit/s and makes out only a host at that
//                         rate (0: no pacing, any rate); auto: it takes the host's rate
//   own-port N            the register's port the host is on (0): a 14h accepted for it
//                         moves the register to the new rate after its answer
//   speed                 the register's rate (0: none)
//   host-speed            the speed the host set on its side (0: unknown)
//   describe N            the device type's description becomes N letters long
//   transcript [times]    the transcript, one line per entry ("H 05", "R 15", ...)
//   requests              the commands executed, in hex
//   tape                  the paper tape, one printed line per reply line (UTF-8)
//   ping
#include <string>
#include <vector>

#include "fakes/FakeRegisterLink.h"

namespace fakereg {

std::vector<std::string> RunControl(FakeRegisterLink& link, const std::string& line);

// "02 05 10" or "020510" to bytes; false on anything else.
bool ParseHex(const std::string& text, std::string& bytes);
std::string ToHex(std::string_view bytes);  // "02 05 10"

// A client of a control port (both builds: under Wine it reaches the native fakereg over
// loopback). Failures throw std::runtime_error.
class ControlClient {
 public:
  ControlClient() = default;
  ~ControlClient();
  ControlClient(const ControlClient&) = delete;
  ControlClient& operator=(const ControlClient&) = delete;

  void Connect(const std::string& host, int port, int timeoutMs = 5000);
  // The reply lines without the final "ok"; an "error" reply throws.
  std::vector<std::string> Command(const std::string& line, int timeoutMs = 10000);

 private:
  intptr_t socket_ = -1;
  std::string pending_;
};

}  // namespace fakereg
