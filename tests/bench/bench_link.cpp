// How close the local driver comes to the fastest host the protocol allows: many short-status
// exchanges against the fake register paced at 115200 bit/s, by the driver and by a floor host
// that does nothing but blocking exact reads and writes of the same bytes (ENQ, NAK, frame,
// ACK, answer, ACK) on the same port, in alternating blocks of the same run. It reports both
// against the wire time of those bytes (ten bits a byte) and the driver's time as a multiple of
// the floor's. Also the CPU time of one exchange on an unpaced in-process link, which is the
// protocol's own cost.
//
//   bench_link [--count N] [--com N]
//
// Natively it starts the fake register on a pty itself. Under Wine, start the native fakereg
// on a pty linked as a COM port of the prefix and name it:
//   fakereg --baud 115200 --link "$WINEPREFIX/dosdevices/com5" &
//   wine bench_link.exe --com 5
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "fakes/FakePorts.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterLink.h"
#include "link/DriverError.h"
#include "link/LocalDriver.h"
#include "link/PrinterProtocol.h"
#include "platform/SerialDevice.h"

#ifndef _WIN32
#include <unistd.h>

#include "fakes/FakeTransports.h"
#endif

namespace {

const std::string kFrame("\x02\x05\x10\x1E\x00\x00\x00\x0B", 8);
constexpr int kBytesPerExchange = 1 + 1 + 8 + 1 + 16 + 1;
constexpr int kBps = 115200;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One block of exchanges by the driver: seconds each; failed exchanges counted.
double DriverBlock(TLocalDriver& driver, int count, int& failures) {
  auto exchange = [&] {
    try {
      driver.OpenPort();
      driver.SendCommand(10000, kFrame);
      if (driver.Answer.size() != 16) ++failures;
    } catch (const EDriverError&) {
      ++failures;
    }
  };
  for (int i = 0; i < 5; ++i) exchange();  // the port opened, first bytes through
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) exchange();
  const double each = Seconds(std::chrono::steady_clock::now() - start) / count;
  driver.ClosePort();
  return each;
}

// The same exchanges by the floor host: each byte count known, read whole in one blocking call.
double FloorBlock(int com, int count, int& failures) {
  const std::unique_ptr<platform::SerialDevice> device = platform::CreateSerialDevice();
  device->Open(com, kBps);
  platform::SerialTimeouts timeouts;
  timeouts.ReadGapMs = 100;
  timeouts.ReadTotalMs = 1000;
  timeouts.WriteMsPerByte = 10;
  device->SetTimeouts(timeouts);
  std::string reply;
  auto exchange = [&] {
    try {
      device->Write("\x05", timeouts);
      device->ReadAll(1, reply, timeouts);  // NAK: nothing held
      device->Write(kFrame, timeouts);
      device->ReadAll(1, reply, timeouts);  // ACK
      device->ReadAll(16, reply, timeouts);
      device->Write("\x06", timeouts);
      if (reply.size() != 16) ++failures;
    } catch (const std::exception&) {
      ++failures;
    }
  };
  for (int i = 0; i < 5; ++i) exchange();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) exchange();
  const double each = Seconds(std::chrono::steady_clock::now() - start) / count;
  device->Close();
  return each;
}

int PacedRun(int com, int count) {
  TLocalDriver driver;
  driver.ComNumber = com;
  driver.BaudRate = kBps;
  driver.ByteTimeout = 100;
  // Alternating blocks, so that the load of the machine meets both alike.
  constexpr int kRounds = 5;
  const int block = count / kRounds > 0 ? count / kRounds : 1;
  double driverTime = 0, floorTime = 0;
  int driverFailures = 0, floorFailures = 0;
  for (int round = 0; round < kRounds; ++round) {
    floorTime += FloorBlock(com, block, floorFailures);
    driverTime += DriverBlock(driver, block, driverFailures);
  }
  const double driverEach = driverTime / kRounds, floorEach = floorTime / kRounds;
  const double wire = kBytesPerExchange * 10.0 / kBps;
  std::printf("paced at %d bit/s: %d exchanges each, wire time %.3f ms\n", kBps, block * kRounds, wire * 1e3);
  std::printf("  floor host (blocking exact reads and writes): %.3f ms each, %.3f x wire%s\n", floorEach * 1e3,
              floorEach / wire, floorFailures ? " (with failures)" : "");
  std::printf("  driver: %.3f ms each, %.3f x wire%s\n", driverEach * 1e3, driverEach / wire,
              driverFailures ? " (with failures)" : "");
  std::printf("  driver / floor: %.3f\n", driverEach / floorEach);
  if (driverFailures || floorFailures)
    std::printf("  %d exchanges of the driver and %d of the floor host failed\n", driverFailures, floorFailures);
  return driverFailures || floorFailures ? 1 : 0;
}

void UnpacedRun(int count) {
  fakereg::FakeRegister reg;
  fakereg::FakeRegisterLink link(reg);
  fakereg::InProcessPort port(link);
  port.ByteTimeout = 100;
  port.Open();
  TPrinterProtocol protocol(port);
  const std::clock_t start = std::clock();
  for (int i = 0; i < count; ++i) {
    protocol.Send(10000, kFrame);
    if (i % 1000 == 999) link.ClearTranscript();  // the transcript would grow without end
  }
  const double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / count;
  std::printf("unpaced in-process link: %d exchanges, CPU %.2f us each (fake register included)\n", count,
              cpu * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  int count = 500, com = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--count") count = std::atoi(argv[i + 1]);
    else if (a == "--com") com = std::atoi(argv[i + 1]);
  }
  if (count <= 0) count = 500;
  int rc = 0;
  if (com > 0) {
    rc = PacedRun(com, count);
  } else {
#ifndef _WIN32
    fakereg::FakeRegister reg;
    fakereg::FakeRegisterLink link(reg);
    link.SetBaudRate(kBps);
    fakereg::PtyTransport pty(link);
    pty.Start(false);
    const auto dir = std::filesystem::temp_directory_path() / ("tamok-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    pty.MakeLink((dir / "com1").string());
    ::setenv("TAMOK_DOSDEVICES", dir.c_str(), 1);
    rc = PacedRun(1, count);
    pty.Stop();
    std::filesystem::remove_all(dir);
#else
    std::printf("paced run skipped: give --com N of a COM port linked to the native fakereg's pty\n");
#endif
  }
  UnpacedRun(count * 20);
  return rc;
}
