#pragma once
// The Ethernet adapter's byte port: the five functions of the adapter library "Escape.dll"
// behind TSerialPort. The library is loaded on first use from the folder of this module, by
// its full path, and stays loaded for the life of the process.
//
// A time-out of the library (its result 41) counts as a byte that did not come: ReadByte
// answers false and a block read fails with -1, as on a serial line, so the frame protocol
// counts unanswered ENQs and missing acknowledgements by its own limits. Every other failure
// of the library, and a library that cannot be loaded, is -8 with the library's text.
#include <cstdint>
#include <string>

#include "link/SerialPort.h"

// The library's entry points; all use the C calling convention and return 0 on success.
struct TEthDrvFunctions {
  int32_t (*Create)(char* address, uint16_t port) = nullptr;
  int32_t (*Destroy)() = nullptr;
  int32_t (*Send)(char* data, uint8_t count, uint32_t timeoutMs) = nullptr;
  int32_t (*Recv)(char* data, uint8_t count, uint32_t timeoutMs) = nullptr;
  int32_t (*Purge)(uint32_t flags) = nullptr;
};

// The library's result codes that the port treats apart.
enum : int32_t {
  ETHDRV_RSLT_OK = 0,
  ETHDRV_RSLT_TIMEOUT = 41,
};

class TEscapeLibrary {
 public:
  // The library file beside this module; loaded on first call, retried on every call while
  // it cannot be loaded. All five exports must be present, or the library counts as not
  // loaded (-8 naming the missing export).
  static const TEthDrvFunctions& Functions();
  static bool Loaded();
  // Text of a library result (the system's message for codes the library has no text for).
  static std::string ResultText(int32_t code);
  static const char* const FileName;  // "Escape.dll"
  static const char* const ExportNames[5];
};

class TEscapePort : public TSerialPort {
 public:
  // functions: a table to use instead of the library (tests); nullptr for the library.
  explicit TEscapePort(const TEthDrvFunctions* functions = nullptr);
  ~TEscapePort() override;

  std::string Address;  // the adapter's IP address
  uint16_t Port = 0;    // the adapter's UDP port

  // Destroys the adapter connection (result ignored) and creates it anew, on every call.
  void Open() override;
  void Close() override;
  void Purge() override;
  void Write(const std::string& data) override;
  void Read(int32_t count, std::string& data) override;
  bool ReadByte(uint8_t& value) override;

  // The library passes counts as one byte: longer blocks go in parts of this size, each
  // with its share of the time-out.
  static constexpr int32_t MaxChunk = 255;

 private:
  const TEthDrvFunctions& Fn();
  void Check(int32_t result);
  // false on the library's time-out; raises on every other failure.
  bool ReadBlock(int32_t count, std::string& data);

  const TEthDrvFunctions* injected_;
};
