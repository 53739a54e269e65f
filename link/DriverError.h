#pragma once
// Result codes of the driver, the exception that carries a driver-side failure up to the
// engine, and the name tables that turn numbers from the register into Russian texts.
// Every text here is Windows-1251.
#include <cstdint>
#include <stdexcept>
#include <string>

// Driver result codes (the register's own error bytes are 1..255).
enum : int32_t {
  E_NOERROR = 0,
  E_NOHARDWARE = -1,         // "Нет связи"
  E_PORTNOTAVAILABLE = -2,   // "СOM порт не доступен"
  E_PORTBUSY = -3,           // "СOM порт занят другим приложением"
  E_ANSWERLENGTH = -7,       // "Неверная длина ответа"
  E_UNKNOWN = -8,            // the failure's own message
  E_INVALIDPARAM = -9,       // "Неверное значение свойства %s."
  E_NOTSUPPORTED = -12,      // "Не поддерживается в данной версии драйвера"
  E_CONNECTIONERROR = -16,   // "Ошибка подключения"
  E_USERBREAK = -30,         // "Прервано пользователем"
  E_PAYMENTOK = -31,         // "Оплата выполнена успешно"
  E_PAYMENTERROR = -33,      // the payment component's text
  E_NOPAPER = -34,           // the current submode text
  E_RESETFAILED = -35,       // "Не удалось сбросить ККМ"
};

class EDriverError : public std::runtime_error {
 public:
  EDriverError(int32_t code, const std::string& message) : std::runtime_error(message), Code(code) {}
  int32_t Code;
};

[[noreturn]] void RaiseError(int32_t code, const std::string& message);
bool Succeeded(int32_t code);

// Texts of the driver's own codes (the resource strings).
std::string GetDriverText(int32_t code);
// Raises the driver code with its own text.
[[noreturn]] void RaiseDriverError(int32_t code);

class TPrinterError {
 public:
  static std::string GetErrorText(int32_t code);
};

std::string GetModeName(uint8_t mode);
std::string GetSubmodeName(int32_t submode);
std::string GetDeviceName(int32_t code);
std::string GetCashRegisterName(int32_t number);
std::string GetOperatingRegisterName(int32_t number);
std::string GetCommandName(int32_t code);
std::string BaudRateToStr(int32_t index);
