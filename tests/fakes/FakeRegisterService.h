#pragma once
// The fake register's service group: its internal tables (structure 2Dh, field structure 2Eh,
// read 1Fh, write 1Eh, initialisation 24h), the clock (time 21h, date 22h with its
// confirmation 23h), exchange parameters (14h, 15h), plain printing (12h, 17h, 18h), beep,
// test run, cutter, presenter, screen, registers, the long serial number, the technological
// reset and the service centre's password (F3h).
//
// Commands with an operator password answer 4Fh "Неверный пароль" when it belongs to no
// operator; writing tables, the clock, the exchange parameters and the point position want
// an administrator (operators 29 and 30). Table 2's password field is the register's own
// password list (RegisterState::Passwords), so a password written there is the one the next
// command must carry.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeRegister.h"

namespace fakereg {

// Error bytes of the service group.
inline constexpr uint8_t kErrBadParameters = 0x33;     // "Некорректные параметры в команде"
inline constexpr uint8_t kErrSerialAlreadySet = 0x12;  // "Заводской номер уже введен"
inline constexpr uint8_t kErrTableUndefined = 0x5D;    // "Таблица не определена"
inline constexpr uint8_t kErrBadOperation = 0x5E;      // "Некорректная операция"
inline constexpr uint8_t kErrFieldReadOnly = 0x7A;     // "Поле не редактируется"
inline constexpr uint8_t kErrDateMismatch = 0x7C;      // "Не совпадает дата"
inline constexpr uint8_t kErrBadDateFormat = 0x7D;     // "Неверный формат даты"

struct TableField {
  std::string Name;  // 1251, at most 40 bytes
  bool IsText = false;
  uint8_t Size = 1;
  int64_t Min = 0;  // number fields only
  int64_t Max = 0;
  bool Editable = true;
};

struct DeviceTable {
  std::string Name;  // 1251, at most 40 bytes
  uint16_t Rows = 1;
  std::vector<TableField> Fields;  // field n is Fields[n - 1]
  // Values as the register stores them: Size bytes each, [row - 1][field - 1].
  std::vector<std::vector<std::string>> Values;

  // A table whose every value is 0 (numbers) or zero bytes (texts).
  static DeviceTable Make(std::string name, uint16_t rows, std::vector<TableField> fields);
  void SetNumber(uint16_t row, uint8_t field, int64_t value);
  void SetText(uint16_t row, uint8_t field, const std::string& text);
  int64_t Number(uint16_t row, uint8_t field) const;
  // The text up to its first zero byte.
  std::string Text(uint16_t row, uint8_t field) const;
};

struct PrintedLine {
  uint8_t Code;   // 12h wide, 17h plain, 18h document title
  uint8_t Flags;  // print flags (the document title prints on the receipt ribbon)
  std::string Text;
};

struct ServiceState {
  ServiceState();

  // Table 1 "Тип и режим кассы", 2 "Пароли кассиров и администраторов", 4 "Текст в чеке",
  // 5 "Наименования типов оплаты", 6 "Налоговые ставки". Table 2 field 1 reads and writes RegisterState::Passwords.
  std::map<uint8_t, DeviceTable> Tables;
  // The tables as InitTable (24h) leaves them.
  static std::map<uint8_t, DeviceTable> DefaultTables();

  // Clock: day, month, year - 2000 / hour, minute, second.
  std::array<uint8_t, 3> Date = {15, 6, 24};
  std::array<uint8_t, 3> Time = {12, 0, 0};
  // A date set by 22h that waits for the same date in 23h.
  std::optional<std::array<uint8_t, 3>> PendingDate;

  // Exchange parameters by port number: baud-rate index and time-out code.
  std::map<uint8_t, std::pair<uint8_t, uint8_t>> ExchangeParams;

  uint32_t SCPassword = 0;  // the service centre's password
  std::string LongSerial = std::string(7, '\xFF');  // 7 bytes, all FFh: not entered
  std::string LongRNM = std::string(7, '\xFF');
  std::map<uint8_t, int64_t> CashRegisters;       // in the money unit, 6 bytes
  std::map<uint8_t, uint16_t> OperationRegisters;

  std::vector<PrintedLine> Printed;
  std::vector<uint8_t> Cuts;  // the cut type byte of every 25h
  int Beeps = 0;
  int TestRuns = 0;
  int Resets = 0;        // technological resets (16h)
  int TableInits = 0;    // 24h
  bool ScreenOpen = false;
  bool PresenterKept = false;
};

// The service state of the register (created by RegisterServiceCommands).
ServiceState& Service(FakeRegister& reg);

}  // namespace fakereg
