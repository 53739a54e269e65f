// Talks to a register through the local driver, for scripts and for people:
//
//   linkcli send --com N [--baud BPS] [--byte-timeout MS] [--timeout MS] [--frame] HEX...
//       sends one command (its data bytes; with --frame, a whole frame as it stands) and
//       prints the bytes exchanged as the driver saw them, the result code with its text and
//       the answer frame
//   linkcli hold --com N [--seconds S]
//       opens the port and keeps it until its input ends or S seconds (60) have passed
//   linkcli ports
//       the serial ports the system lists
//
// Exit code: 0 when the command succeeded, 1 when it failed, 2 for bad arguments.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/CodePage.h"
#include "fakes/FakeControl.h"
#include "link/DriverError.h"
#include "link/LocalDriver.h"
#include "link/untLogger.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: linkcli send --com N [--baud BPS] [--byte-timeout MS] [--timeout MS] [--frame] HEX...\n"
               "       linkcli hold --com N [--seconds S]\n"
               "       linkcli ports\n");
  return 2;
}

std::string BuildFrame(const std::string& data) {
  std::string frame = "\x02";
  frame += static_cast<char>(data.size());
  frame += data;
  uint8_t x = 0;
  for (size_t i = 1; i < frame.size(); ++i) x ^= static_cast<uint8_t>(frame[i]);
  frame += static_cast<char>(x);
  return frame;
}

void PrintResult(int32_t code, const std::string& text1251) {
  std::cout << "result: " << code << " " << cp::Cp1251ToUtf8(text1251) << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string verb = argv[1];
  int com = 0, baud = 4800, byteTimeout = 100, timeout = 10000, seconds = 60;
  bool rawFrame = false;
  std::string hex;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto number = [&]() {
      if (i + 1 >= argc) std::exit(Usage());
      return std::atoi(argv[++i]);
    };
    if (a == "--com") com = number();
    else if (a == "--baud") baud = number();
    else if (a == "--byte-timeout") byteTimeout = number();
    else if (a == "--timeout") timeout = number();
    else if (a == "--seconds") seconds = number();
    else if (a == "--frame") rawFrame = true;
    else if (a.rfind("--", 0) == 0) return Usage();
    else hex += a + " ";
  }

  TLocalDriver driver;
  if (verb == "ports") {
    std::cout << driver.GetPortNames();
    return 0;
  }
  if (com <= 0) return Usage();
  driver.ComNumber = com;
  driver.BaudRate = baud;
  driver.ByteTimeout = byteTimeout;

  if (verb == "hold") {
    try {
      driver.OpenPort();
    } catch (const EDriverError& e) {
      PrintResult(e.Code, e.what());
      return 1;
    }
    std::cout << "held COM" << com << std::endl;
    // Until the input ends (the caller closes its end of the pipe) or the time is up.
    std::thread([] {
      std::string line;
      while (std::getline(std::cin, line)) {
      }
      std::exit(0);
    }).detach();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
  }
  if (verb != "send") return Usage();

  std::string data;
  if (!fakereg::ParseHex(hex, data) || data.empty()) {
    std::fprintf(stderr, "linkcli: bad hex bytes: %s\n", hex.c_str());
    return 2;
  }
  const std::string frame = rawFrame ? data : BuildFrame(data);

  // The protocol's own "-> " and "<- " lines are the bytes as the driver saw them.
  SetLogEnabled(true);
  logging::MemorySink sink;
  int32_t code = 0;
  std::string text = TPrinterError::GetErrorText(0);
  try {
    driver.OpenPort();
    driver.SendCommand(timeout, frame);
  } catch (const EDriverError& e) {
    code = e.Code;
    text = e.what();
  }
  SetLogEnabled(false);
  for (const logging::Record& r : sink.Records()) {
    if (r.category == "TPrinterProtocol" && (r.message.rfind("-> ", 0) == 0 || r.message.rfind("<- ", 0) == 0))
      std::cout << r.message << "\n";
    else if (r.level == logging::Level::Error)
      std::cout << "(" << r.category << ": " << cp::Cp1251ToUtf8(r.message) << ")\n";
  }
  if (code == 0 && driver.Answer.size() >= 4) {
    // The error byte of the answer is the register's result.
    code = static_cast<uint8_t>(driver.Answer[3]);
    text = TPrinterError::GetErrorText(code);
  }
  PrintResult(code, text);
  std::cout << "answer: " << fakereg::ToHex(driver.Answer) << std::endl;
  return code == 0 ? 0 : 1;
}
