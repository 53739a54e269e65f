#pragma once
// A stand-in for the Ethernet adapter library: the five functions of TEthDrvFunctions, wired
// to the in-process fake register on a virtual clock (through an InProcessPort), so the
// adapter driver can be run in both builds without a network. The functions are plain C
// functions, so the library is one per process, like the real one; Attach it before use and
// Detach it after.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fakes/FakePorts.h"
#include "link/EscapePort.h"

namespace fakereg {

class FakeEscapeLibrary {
 public:
  // The table to hand to TEscapePort / TEscapeDriver.
  static const TEthDrvFunctions* Table();

  // Relays to this link from now on; clears the call log and any forced results.
  static void Attach(FakeRegisterLink& link);
  static void Detach();

  // Every call, in order: "Create 127.0.0.1 1000", "Destroy", "Send 8 8000", "Recv 1 2000",
  // "Purge 3".
  static std::vector<std::string> Calls();
  static void ClearCalls();
  // The next calls of that function ("Create", "Send", "Recv", "Purge", "Destroy") return
  // these results instead of doing their work, one per call.
  static void ForceResults(const std::string& function, std::vector<int32_t> results);
  // Every Recv times out (a silent adapter).
  static void SetSilent(bool on);
  static bool Created();
  static Nanos Now();
};

}  // namespace fakereg
