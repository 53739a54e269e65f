// The fake register server as a program: the socket protocol of the server drivers on a
// loopback port, relaying SendData to an in-process fake register. Portable, so the native
// build serves Wine clients and the Windows build serves native ones.
//
//   fakevardo [--port N] [--seconds N]
//
// Prints "port <n>" when it listens, then takes lines on standard input, each answered by
// "ok" (or "error <text>"):
//   kill      end the listener and every connection, as a server that died
//   start     listen again on the same port
//   calls     print the calls logged so far, one "call <line>" each, before "ok"
//   quit      end (so does the end of input, or --seconds passing: default 600)
#include "fakes/FakeVardo.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "fakes/FakeRegister.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
  int port = 0;
  int seconds = 600;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--port" || a == "--seconds") && i + 1 < argc) {
      (a == "--port" ? port : seconds) = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: fakevardo [--port N] [--seconds N]\n");
      return 2;
    }
  }
  fakereg::FakeRegister reg;
  fakevardo::FakeVardo model(&reg);
  fakevardo::FakeVardoTcpServer server(model);
  try {
    port = server.Start(static_cast<uint16_t>(port));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fakevardo: %s\n", e.what());
    return 1;
  }
  std::printf("port %d\n", port);
  std::fflush(stdout);

  // The deadline ends the process even when nobody closes its input.
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::fprintf(stderr, "fakevardo: time is up\n");
    std::_Exit(3);
  }).detach();

  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      if (line == "kill") {
        server.Stop();
      } else if (line == "start") {
        server.Start(static_cast<uint16_t>(port));
      } else if (line == "calls") {
        for (const std::string& call : model.Calls()) std::printf("call %s\n", call.c_str());
      } else if (line == "quit") {
        break;
      } else if (!line.empty()) {
        std::printf("error unknown command\n");
        std::fflush(stdout);
        continue;
      }
      std::printf("ok\n");
    } catch (const std::exception& e) {
      std::printf("error %s\n", e.what());
    }
    std::fflush(stdout);
  }
  server.Stop();
  return 0;
}
