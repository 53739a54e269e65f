#include "link/PrinterDriver.h"

#include <cstdio>

#include "link/DriverError.h"

std::string TPrinterDriver::GetDescription() {
  // The driver holds bits per second; the speed is shown as such ("COM1:4800"), which is the
  // text the baud-rate index form gives for the same line.
  char buf[64];
  std::snprintf(buf, sizeof buf, "COM%d:%d", ComNumber, BaudRate);
  return buf;
}

std::string TPrinterDriver::GetServerVersion() { return "недоступна"; }

std::string TPrinterDriver::GetPortNames() {
  std::string text;
  for (int i = 1; i <= 256; ++i) text += "COM " + std::to_string(i) + "\r\n";
  return text;
}

int32_t BaudRateToBps(int32_t index) {
  static const int32_t rates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
  if (index >= 0 && index < 7) return rates[index];
  return 4800;
}
