// A client of the register server through the engine (connection type 1), for scripts:
//
//   vardocli HOST PORT
//
// Reads lines from standard input and prints "result <code>" for each:
//   cmd <hex>     one register command (data field: code, password, fields)
//   lock          LockPort;   unlock   UnlockPort
//   version       prints "version <text>" before the result
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "engine/FiscalPrinter.h"
#include "fakes/ScriptedDriver.h"
#include "link/PrinterDriver.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vardocli HOST PORT\n");
    return 2;
  }
  auto engine = std::make_unique<TFiscalPrinter>();
  engine->ConnectionType = CT_TCP;
  engine->UseIPAddress = true;
  engine->IPAddress = argv[1];
  engine->TCPPort = std::atoi(argv[2]);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int32_t result = 0;
    if (line.rfind("cmd ", 0) == 0) {
      result = engine->ExecuteCommand(tamok_test::Hex(line.substr(4)));
    } else if (line == "lock") {
      result = engine->LockPort();
    } else if (line == "unlock") {
      result = engine->UnlockPort();
    } else if (line == "version") {
      std::printf("version %s\n", engine->GetServerVersion().c_str());
    } else if (line == "quit") {
      break;
    } else {
      result = -9;
    }
    std::printf("result %d\n", int(result));
    std::fflush(stdout);
  }
  return 0;
}
