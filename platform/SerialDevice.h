#pragma once
// A serial port of this computer as the system offers it, COM1 being number 1: on Windows the
// communications API on "\\.\COMn"; natively termios on "$TAMOK_DOSDEVICES/comN" when that
// variable is set (the layout of a Wine prefix's dosdevices folder, so one link serves both
// builds), else on /dev/ttyS(N-1). The line is 8N1 without flow control or modem lines, and
// held exclusively (natively TIOCEXCL and an advisory lock).
//
// Reads follow the rules of the Windows communications time-outs on both systems: a read ends
// when its bytes have come, when its total time has passed, or when the gap allowed between
// two of its bytes has passed (counted from its first byte on). A write gets its time per byte.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// The line's error state as the system reported it when it was read (and cleared): the
// Windows CE_* bits. Natively the line keeps none: framing and parity errors come as bytes.
struct SerialLineErrors {
  bool Readable = true;  // false: the state itself could not be read
  uint32_t Mask = 0;
};

// A failed operation of a serial device. NotAvailable: the device cannot be opened; Busy:
// another program holds it; Failed: the system refused an operation of an opened device (Code
// is the system's error, the message its text; LineErrors the line's state read at the time).
class SerialError : public std::runtime_error {
 public:
  enum class Kind { NotAvailable, Busy, Failed };
  SerialError(Kind kind, uint32_t code, const std::string& message,
              SerialLineErrors lineErrors = {})
      : std::runtime_error(message), ErrorKind(kind), Code(code), LineErrors(lineErrors) {}
  Kind ErrorKind;
  uint32_t Code;
  SerialLineErrors LineErrors;
};

struct SerialTimeouts {
  uint32_t ReadGapMs = 0;       // the largest gap between two bytes of one read; 0: none
  uint32_t ReadTotalMs = 1;     // the whole read
  uint32_t WriteMsPerByte = 1;  // a write gets this for each of its bytes
};

// One device, closed until opened; it closes itself when destroyed. An operation on a closed
// device fails as the system fails it on an invalid handle. Not for use by two threads at once.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  virtual bool IsOpen() const = 0;
  // The system's handle (Windows) or file descriptor; all bits set while closed.
  virtual intptr_t Handle() const = 0;
  // Opening an open device does nothing. A device that opened but could not be set up is
  // closed again before the error is thrown.
  virtual void Open(int32_t number, int32_t bitsPerSecond) = 0;
  virtual void Close() = 0;
  // Drops what the line has received (on Windows also what waits to be sent).
  virtual void Purge() = 0;
  // Windows keeps the time-outs in the device: this hands them over (an unchanged set costs no
  // system call). The native device keeps none and takes those given to each read and write.
  virtual void SetTimeouts(const SerialTimeouts& timeouts) = 0;
  // Reads up to count bytes into data; false when the time ran out first (data holds what came).
  virtual bool Read(size_t count, std::string& data, const SerialTimeouts& timeouts) = 0;
  // Throws Failed when the system refuses or when the time runs out.
  virtual void ReadAll(size_t count, std::string& data, const SerialTimeouts& timeouts) = 0;
  virtual void Write(std::string_view data, const SerialTimeouts& timeouts) = 0;
  // Reads and clears the line's error state.
  virtual SerialLineErrors TakeLineErrors() = 0;
};

std::unique_ptr<SerialDevice> CreateSerialDevice();

}  // namespace platform
