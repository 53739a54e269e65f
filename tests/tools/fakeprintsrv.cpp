// A print server for scripts: the fake print server over the fake register, on the loopback.
//
//   fakeprintsrv [--port N]
//       prints "port N" once it listens, serves until its input ends (or 290 s have passed),
//       then prints every request line it got as "req <line>"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "fakes/FakePrintServer.h"
#include "fakes/FakeRegister.h"

int main(int argc, char** argv) {
  uint16_t port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      port = static_cast<uint16_t>(std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: fakeprintsrv [--port N]\n");
      return 2;
    }
  }
  fakereg::FakeRegister reg;
  fakereg::FakePrintServer server(reg);
  try {
    port = server.Start(port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fakeprintsrv: %s\n", e.what());
    return 1;
  }
  std::printf("port %u\n", static_cast<unsigned>(port));
  std::fflush(stdout);
  // The input is the lifeline: the script ends the server by closing it.
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  server.Stop();
  for (const std::string& r : server.Requests()) std::printf("req %s\n", r.c_str());
  return 0;
}
