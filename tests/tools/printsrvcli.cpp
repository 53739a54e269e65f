// A print-server client for scripts: the print-server driver sends one status query.
//
//   printsrvcli HOST PORT
//       opens port 1 at 4800 bit/s at the server, sends the short status query, closes the
//       port; prints "result <code> <text>" and, on success, "answer <hex>"
//
// Exit code: 0 when the command succeeded, 1 when it failed, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/DriverError.h"
#include "link/PacketDriver.h"
#include "link/untUtil.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: printsrvcli HOST PORT\n");
    return 2;
  }
  TPacketDriver driver;
  driver.ComputerName = argv[1];
  driver.TCPPort = std::atoi(argv[2]);
  driver.ComNumber = 1;
  driver.BaudRate = 4800;
  driver.ByteTimeout = 100;
  try {
    driver.OpenPort();
    driver.SendCommand(10000, HexToStr("0205101E0000000B"));
    const std::string answer = driver.Answer;
    driver.ClosePort();
    std::printf("result 0\nanswer %s\n", HexString(answer).c_str());
    return 0;
  } catch (const EDriverError& e) {
    std::printf("result %d %s\n", static_cast<int>(e.Code), e.what());
  } catch (const std::exception& e) {
    std::printf("result -8 %s\n", e.what());
  }
  return 1;
}
