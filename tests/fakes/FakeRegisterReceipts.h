#pragma once
// The fake register's receipts, reports and documents: the receipt state machine (80h..8Dh),
// cash in and out (50h, 51h), the full status (11h), the shift reports (40h..43h, 2Ch, 27h),
// the fiscal memory (60h..69h), documents and paper (52h..54h, E0h, E2h..E4h, 28h, 29h,
// 2Bh, 2Fh, B0h) and the print buffer (C6h..CAh).
//
// Amounts are counted in the register's money unit, as the commands carry them: hundredths
// while the point-position flag (ECRFlags bit 4) is set, whole units otherwise. The shift
// totals live in the service group's cash registers (1Ah), numbered as the register's own:
//   121 + 4 * (department - 1) + type   sales by department      185 + type  discounts
//   189 + type  charges                 193 / 197 / 201 / 205 + type  payments 1..4
//   209 + 4 * tax + type  tax turnover  225 + 4 * tax + type  tax sums
//   241 cash in the drawer              242 cash in               243 cash out
// where type is the receipt type: 0 sale, 1 buy, 2 return of a sale, 3 return of a buy.
//
// Modes: 4 shift closed, 2 shift open (the first document opens it), 3 shift over 24 hours,
// 8 an open document (the high four bits: the receipt type, 4 a non-fiscal document).
// Errors: 4Fh no such password (reports and fiscal memory want operator 29 or 30), 4Ah a
// receipt is open, 55h no receipt is open, 59h the receipt is another operator's, 45h the
// payments fall short, 4Dh the cashless payments exceed the total, 46h not enough cash,
// 5Ah a discount over the subtotal, 4Eh the shift is over 24 hours, 3Dh no shift is open,
// 73h a command the mode does not allow, 6Bh/58h/50h the printer is out of paper, waits for
// the continue command or still prints.
//
// What the register prints goes on its paper tape, one 1251 text per line.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fakereg {

class FakeRegister;

// Error bytes of the receipt group.
inline constexpr uint8_t kErrNoSerialNumber = 0x1B;       // "Заводской номер не введен"
inline constexpr uint8_t kErrNoFMData = 0x19;             // "Нет данных в ФП"
inline constexpr uint8_t kErrShiftNotOpen = 0x3D;         // "Смена не открыта - операция невозможна"
inline constexpr uint8_t kErrPaymentShort = 0x45;         // "Cумма всех типов оплаты меньше итога чека"
inline constexpr uint8_t kErrNotEnoughCash = 0x46;        // "Не хватает наличности в кассе"
inline constexpr uint8_t kErrTotalOverflow = 0x48;        // "Переполнение итога чека"
inline constexpr uint8_t kErrReceiptOpen = 0x4A;          // "Открыт чек - операция невозможна"
inline constexpr uint8_t kErrCashlessOverTotal = 0x4D;    // "Вносимая безналичной оплатой сумма больше суммы чека"
inline constexpr uint8_t kErrShiftOver24h = 0x4E;         // "Смена превысила 24 часа"
inline constexpr uint8_t kErrPrinting = 0x50;             // "Идет печать предыдущей команды"
inline constexpr uint8_t kErrReceiptClosed = 0x55;        // "Чек закрыт - операция невозможна"
inline constexpr uint8_t kErrNothingToRepeat = 0x56;      // "Нет документа для повтора"
inline constexpr uint8_t kErrAwaitingContinue = 0x58;     // "Ожидание команды продолжения печати"
inline constexpr uint8_t kErrOtherOperator = 0x59;        // "Документ открыт другим оператором"
inline constexpr uint8_t kErrDiscountOverSubtotal = 0x5A; // "Скидка превышает накопления в чеке"
inline constexpr uint8_t kErrNegativeTotal = 0x5F;        // "Отрицательный итог чека"
inline constexpr uint8_t kErrMultiplyOverflow = 0x60;     // "Переполнение при умножении"
inline constexpr uint8_t kErrDepartment = 0x63;           // "Переполнение диапазона отдела"
inline constexpr uint8_t kErrNoPaper = 0x6B;              // "Нет чековой ленты"
inline constexpr uint8_t kErrWrongSubmode = 0x72;         // "Команда не поддерживается в данном подрежиме"
inline constexpr uint8_t kErrWrongMode = 0x73;            // "Команда не поддерживается в данном режиме"
inline constexpr uint8_t kErrNegativeCharge = 0x8C;       // "Отрицательный итог надбавки в чеке"
inline constexpr uint8_t kErrNegativeDiscount = 0x8D;     // "Отрицательный итог скидки в чеке"

// One closed shift in the fiscal memory.
struct ShiftRecord {
  uint16_t Number = 0;
  std::array<uint8_t, 3> Date{};         // day, month, year - 2000
  std::array<int64_t, 4> Totals{};       // by receipt type, in the money unit
};

struct Fiscalization {
  uint32_t TaxPassword = 0;
  int64_t RNM = 0;
  int64_t INN = 0;
  uint16_t Session = 0;  // the shift after which it was made
  std::array<uint8_t, 3> Date{};
};

struct ReceiptsState {
  uint16_t DocumentNumber = 0;  // the last document printed
  uint16_t SessionNumber = 0;   // the last closed shift
  uint8_t ResumeMode = 4;       // the mode a test run (mode 10) returns to

  // The open receipt: amounts in the money unit.
  int ReceiptOperator = 0;
  int Lines = 0;
  int64_t Subtotal = 0;
  int64_t Discounts = 0;
  int64_t Charges = 0;
  std::array<int64_t, 17> DepartmentAmounts{};  // department 0 counts as 1
  std::array<int64_t, 4> TaxTurnover{};

  // The last closed receipt.
  int64_t LastTotal = 0;
  int64_t LastChange = 0;

  // Tax groups 1..4: rates in hundredths of a percent (included in the prices) and names.
  std::array<int32_t, 4> TaxRates = {1800, 1000, 0, 0};
  std::array<std::string, 4> TaxNames = {"НДС 18%", "НДС 10%", "НДС 0%", "БЕЗ НДС"};

  // Identity and fiscal memory.
  uint32_t SerialNumber = 0xFFFFFFFFu;  // not entered
  std::vector<Fiscalization> Fiscalizations;
  std::vector<ShiftRecord> FiscalMemory;

  // Paper: every line printed, and the lines of the last document (for 8Ch).
  std::vector<std::string> Tape;
  std::vector<std::string> LastDocument;
  size_t DocumentStart = 0;
  size_t Width = 36;
  std::vector<std::string> Cliche = {"МАГАЗИН \"ТЕСТ\"", "г. Москва"};
  std::vector<std::string> Trailer = {"СПАСИБО ЗА ПОКУПКУ"};

  // The print buffer (C6h..CAh): a Z report kept instead of printed.
  std::vector<std::string> PrintBuffer;

  int DrawerOpens = 0;
  uint8_t ModeBeforeDocument = 2;  // mode of the register before a non-fiscal document
};

// The receipt state of the register (created by RegisterReceiptCommands).
ReceiptsState& Receipts(FakeRegister& reg);

// An amount in the money unit as the tape shows it ("12.34" or "12").
std::string FormatAmount(int64_t amount, bool hundredths);

}  // namespace fakereg
