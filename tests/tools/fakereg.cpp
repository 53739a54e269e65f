// The fake register as a program: serves the frame protocol on a pty (or a TCP port) and
// takes control lines (FakeControl.h) on a loopback port, so that scripts and tests in other
// processes, Windows ones under Wine included, can arm faults and read the transcript.
//
//   fakereg [--link PATH] [--tcp PORT] [--control PORT] [--baud BPS|auto] [--own-port N]
//           [--silent] [--fault LINE]... [--transcript FILE] [--ready-file FILE] [--seconds N]
//
// It prints "pty <slave>" (or "tcp <port>"), "control <port>" and "ready", then serves until
// SIGINT or SIGTERM, or for at most --seconds (default 3600). With --baud auto (the default)
// it paces the line at the speed the host set; with a number it runs at that speed only: a
// host at another speed is neither understood nor hears it, and a 14h accepted for its own
// port (--own-port, 0 unless given) moves it to the new speed. --silent: it never answers.
// The same knobs are control lines (FakeControl.h); FakeTransports.h describes them.
#ifdef _WIN32
#include <cstdio>
int main() {
  std::fprintf(stderr, "fakereg runs natively; under Wine use the native build's fakereg\n");
  return 2;
}
#else
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fakes/FakeControl.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterLink.h"
#include "fakes/FakeTransports.h"

using namespace fakereg;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: fakereg [--link PATH] [--tcp PORT] [--control PORT] [--baud BPS|auto]\n"
               "               [--own-port N] [--silent] [--fault LINE]... [--transcript FILE]\n"
               "               [--ready-file FILE] [--seconds N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string linkPath, transcriptFile, readyFile, baud = "auto";
  int tcpPort = -1, controlPort = 0, seconds = 3600;
  std::vector<std::string> faults;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "fakereg: %s needs a value\n", a.c_str());
        std::exit(Usage());
      }
      return argv[++i];
    };
    if (a == "--link") linkPath = next();
    else if (a == "--tcp") tcpPort = std::atoi(next().c_str());
    else if (a == "--control") controlPort = std::atoi(next().c_str());
    else if (a == "--baud") baud = next();
    else if (a == "--fault") faults.push_back(next());
    else if (a == "--own-port") faults.push_back("own-port " + next());
    else if (a == "--silent") faults.push_back("silence");
    else if (a == "--transcript") transcriptFile = next();
    else if (a == "--ready-file") readyFile = next();
    else if (a == "--seconds") seconds = std::atoi(next().c_str());
    else if (a == "--pty") {
    } else return Usage();
  }

  // Signals are taken synchronously below, so every thread must leave them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  FakeRegister reg;
  FakeRegisterLink link(reg);
  const bool follow = baud == "auto";
  faults.insert(faults.begin(), "baud " + baud);
  for (const std::string& f : faults) {
    const auto reply = RunControl(link, f);
    if (reply.back() != "ok") {
      std::fprintf(stderr, "fakereg: %s: %s\n", f.c_str(), reply.back().c_str());
      return 2;
    }
  }

  std::string where;
  try {
    PtyTransport pty(link);
    TcpLineTransport tcp(link);
    ControlServer control(link);
    if (tcpPort >= 0) {
      where = "tcp " + std::to_string(tcp.Start(tcpPort));
    } else {
      pty.Start(follow);
      if (!linkPath.empty()) pty.MakeLink(linkPath);
      where = "pty " + pty.SlavePath();
    }
    const int port = control.Start(controlPort);
    std::cout << where << "\ncontrol " << port << "\nready" << std::endl;
    if (!readyFile.empty()) {
      const std::string tmp = readyFile + ".tmp";
      std::ofstream(tmp) << where << "\ncontrol " << port << "\n";
      std::rename(tmp.c_str(), readyFile.c_str());
    }

    timespec limit{seconds > 0 ? seconds : 3600, 0};
    siginfo_t info;
    sigtimedwait(&stopSignals, &info, &limit);

    control.Stop();
    tcp.Stop();
    pty.Stop();
    if (!linkPath.empty()) ::unlink(linkPath.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fakereg: %s\n", e.what());
    return 1;
  }
  if (!transcriptFile.empty()) {
    std::ofstream out(transcriptFile);
    for (const std::string& l : FakeRegisterLink::FormatTranscript(link.Transcript(), true)) out << l << "\n";
  }
  return 0;
}
#endif
