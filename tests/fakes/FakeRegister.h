#pragma once
// The fake register's model: its state and one handler per command code. A handler gets the
// command's data field (code, password, fields) and returns the answer's data field (code,
// error byte, payload). The frame protocol around it lives in FakeRegisterLink.
//
// The commands come in groups, each in a file of its own (FakeRegisterStatus.cpp: FCh and
// 10h); a group registers its handlers in RegisterBuiltInCommands.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace fakereg {

// Error bytes of the register used by the built-in handlers.
inline constexpr uint8_t kErrUnknownCommand = 0x37;  // "Команда не поддерживается ..."
inline constexpr uint8_t kErrBadPassword = 0x4F;     // "Неверный пароль"

struct ServiceState;  // FakeRegisterService.h
struct ReceiptsState;  // FakeRegisterReceipts.h
struct QueriesState;   // FakeRegisterQueries.h
struct EKLZGroupState;  // FakeRegisterEKLZ.cpp
struct GraphicsState;  // FakeRegisterGraphics.h

struct RegisterState {
  // Device type (FCh).
  uint8_t MajorType = 0;
  uint8_t MinorType = 0;
  uint8_t MajorProtocol = 1;
  uint8_t MinorProtocol = 6;
  uint8_t Model = 0;
  uint8_t CodePage = 0;
  std::string Description = "FAKE";  // 1251

  // Short status (10h).
  uint16_t ECRFlags = 0x0013;  // both rolls present, decimal point (summ factor 100)
  uint8_t Mode = 4;            // shift closed
  uint8_t Submode = 0;
  uint16_t Operations = 0;
  uint8_t BatteryRaw = 0xFF;   // 5.0 V
  uint8_t PowerRaw = 0xD8;     // 24.0 V
  uint8_t FMResult = 0;
  uint8_t EKLZResult = 0;

  // Passwords by operator number 1..30 (30: system administrator); index 0 is unused.
  std::array<uint32_t, 31> Passwords{};

  // Tables, clock and the other state of the service group.
  std::shared_ptr<ServiceState> ServiceData;
  // Receipts, shift, fiscal memory and the paper tape of the receipt group.
  std::shared_ptr<ReceiptsState> ReceiptsData;
  // Identity, fonts and IBM status of the query group (the full status and its neighbours).
  std::shared_ptr<QueriesState> QueriesData;
  // The EKLZ and the slip printer (FakeRegisterEKLZ.h).
  std::shared_ptr<EKLZGroupState> EKLZGroupData;
  // Graphics memory, drawn ranges, barcodes and dot lines of the graphics group.
  std::shared_ptr<GraphicsState> GraphicsData;

  RegisterState();
};

class FakeRegister;
using CommandHandler = std::function<std::string(FakeRegister&, std::string_view request)>;

class FakeRegister {
 public:
  FakeRegister();

  RegisterState State;

  // Runs one command: the answer's data field. Unknown codes give error 37h.
  std::string Execute(std::string_view request);

  void SetHandler(uint8_t code, CommandHandler handler);
  bool HasHandler(uint8_t code) const { return handlers_.count(code) != 0; }

  // The next `count` commands with this code answer with the error byte instead.
  void ForceError(uint8_t code, uint8_t error, int count = 1);

  // Every request executed, in order.
  std::vector<std::string> Requests() const;
  void ClearRequests();

  // ---- helpers for handlers ----
  static std::string MakeAnswer(uint8_t code, uint8_t error, std::string_view payload = {});
  // The operator whose password stands in bytes 1..4 of the request; 0 when none matches
  // or the request is too short.
  int OperatorOf(std::string_view request) const;

 private:
  std::map<uint8_t, CommandHandler> handlers_;
  std::map<uint8_t, std::pair<uint8_t, int>> forced_;
  std::vector<std::string> requests_;
  mutable std::mutex mutex_;
};

// Little-endian field helpers for handlers.
std::string Le16(uint16_t value);
std::string Le32(uint32_t value);

// ---- command groups ----
void RegisterStatusCommands(FakeRegister& reg);    // FakeRegisterStatus.cpp
void RegisterQueryCommands(FakeRegister& reg);     // FakeRegisterQueries.cpp
void RegisterServiceCommands(FakeRegister& reg);   // FakeRegisterService.cpp
void RegisterReceiptCommands(FakeRegister& reg);   // FakeRegisterReceipts.cpp
void RegisterEKLZCommands(FakeRegister& reg);      // FakeRegisterEKLZ.cpp
void RegisterGraphicsCommands(FakeRegister& reg);  // FakeRegisterGraphics.cpp
void RegisterBuiltInCommands(FakeRegister& reg);   // every group; called by the constructor

}  // namespace fakereg
