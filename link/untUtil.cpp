#include "link/untUtil.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>

#include "link/DriverError.h"
#include "platform/Platform.h"
#include "platform/Text.h"

// ---- Date and time ---------------------------------------------------------------------

namespace {

// Day number 0 of the date-time value, counted from 1 January 1970.
constexpr int64_t kDay0FromUnixEpoch = -25569;
constexpr int64_t kFirstDay = -693593;  // 1 January 0001
constexpr int64_t kLastDay = 2958465;   // 31 December 9999

// Days from 1 January 1970 of a Gregorian date (proleptic, any year).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

[[noreturn]] void RaiseDateError(const std::string& what) {
  throw EDriverError(E_UNKNOWN, what);
}

std::string DateText(int year, int month, int day) {
  return std::to_string(day) + "." + std::to_string(month) + "." + std::to_string(year);
}

// Splits a value into its day number and the milliseconds of its time of day, rounded to the
// millisecond (a value a hair below midnight belongs to the next day).
bool SplitValue(TDateTime value, int64_t& dayNumber, int64_t& msec) {
  if (!std::isfinite(value) || std::fabs(value) > 1e7) return false;  // far beyond 9999
  const double days = std::trunc(value);
  dayNumber = static_cast<int64_t>(days);
  msec = std::llround(std::fabs(value - days) * static_cast<double>(MSecsPerDay));
  if (msec >= MSecsPerDay) {
    msec -= MSecsPerDay;
    ++dayNumber;
  }
  return true;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int msec) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         msec >= 0 && msec < 1000;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (!IsValidDate(year, month, day)) return false;
  result = static_cast<TDateTime>(DaysFromCivil(year, month, day) - kDay0FromUnixEpoch);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (!IsValidTime(hour, minute, second, msec)) return false;
  const int64_t ms = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec;
  result = static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result))
    RaiseDateError("Неверная дата: " + DateText(year, month, day));
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime result = 0;
  if (!TryEncodeTime(hour, minute, second, msec, result))
    RaiseDateError("Неверное время: " + std::to_string(hour) + ":" + std::to_string(minute) +
                   ":" + std::to_string(second) + "." + std::to_string(msec));
  return result;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec) {
  return CombineDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

TDateTime CombineDateTime(TDateTime date, TDateTime time) {
  // Before day 0 the time of day still counts forward, so it moves the value towards zero.
  const double days = std::trunc(date);
  const double fraction = std::fabs(time - std::trunc(time));
  return days < 0 ? days - fraction : days + fraction;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  int64_t dayNumber = 0;
  int64_t msec = 0;
  if (!SplitValue(value, dayNumber, msec) || dayNumber < kFirstDay || dayNumber > kLastDay)
    RaiseDateError("Неверное значение даты и времени");
  TDateTimeParts parts;
  CivilFromDays(dayNumber + kDay0FromUnixEpoch, parts.Year, parts.Month, parts.Day);
  parts.Hour = static_cast<int>(msec / 3600000);
  parts.Minute = static_cast<int>(msec / 60000 % 60);
  parts.Second = static_cast<int>(msec / 1000 % 60);
  parts.MSec = static_cast<int>(msec % 1000);
  return parts;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  const TDateTimeParts parts = DecodeDateTime(value);
  year = parts.Year;
  month = parts.Month;
  day = parts.Day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  const TDateTimeParts parts = DecodeDateTime(value);
  hour = parts.Hour;
  minute = parts.Minute;
  second = parts.Second;
  msec = parts.MSec;
}

TDateTime DateOf(TDateTime value) { return std::trunc(value); }

TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto msec =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
      1000;
  std::tm local{};
#ifdef _WIN32
  // The C runtime of Windows keeps this buffer per thread.
  if (const std::tm* p = std::localtime(&seconds)) local = *p;
#else
  localtime_r(&seconds, &local);
#endif
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                        static_cast<int>(msec < 0 ? 0 : msec));
}

// ---- Binary fields ----------------------------------------------------------------------

namespace {

uint8_t ByteAt(std::string_view data, int position) {
  if (position < 1 || static_cast<size_t>(position) > data.size()) return 0;
  return static_cast<uint8_t>(data[position - 1]);
}

}  // namespace

std::string IntToBin(int64_t value, int count) {
  if (count < 1 || count > 8) return std::string();
  return Int64ToBin(count, value);
}

std::string Int64ToBin(int count, int64_t value) {
  if (count < 1) return std::string();
  std::string result(static_cast<size_t>(count), value < 0 ? '\xFF' : '\0');
  const uint64_t bits = static_cast<uint64_t>(value);
  for (int i = 0; i < count && i < 8; ++i) result[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return result;
}

std::string WordToBin(uint16_t value) { return Int64ToBin(2, value); }

std::string LongToBin(uint32_t value) { return Int64ToBin(4, value); }

std::string Int64ToBin5(int64_t value) { return Int64ToBin(5, value); }

int64_t BinToInt(std::string_view data, int position, int count) {
  if (count > 8) count = 8;
  if (count < 1 || position < 1 || static_cast<size_t>(position) > data.size()) return 0;
  if (data.size() - (position - 1) < static_cast<size_t>(count)) return 0;
  uint64_t result = 0;
  for (int i = 0; i < count; ++i)
    result |= static_cast<uint64_t>(static_cast<uint8_t>(data[position - 1 + i])) << (8 * i);
  return static_cast<int64_t>(result);
}

uint16_t GetWord(std::string_view data, int position) {
  return static_cast<uint16_t>(BinToInt(data, position, 2));
}

uint32_t GetLong(std::string_view data, int position) {
  return static_cast<uint32_t>(BinToInt(data, position, 4));
}

TBytes3 GetBytes3(std::string_view data, int position) {
  return {ByteAt(data, position), ByteAt(data, position + 1), ByteAt(data, position + 2)};
}

namespace {

bool FieldInside(std::string_view data, int position, int count) {
  return position >= 1 && static_cast<size_t>(position) <= data.size() &&
         data.size() - (position - 1) >= static_cast<size_t>(count);
}

}  // namespace

TDateTime GetDate(std::string_view data, int position) {
  if (!FieldInside(data, position, 3)) return 0;
  const TBytes3 b = GetBytes3(data, position);
  TDateTime result = 0;
  if (!TryEncodeDate(2000 + b[2], b[1], b[0], result)) return 0;
  return result;
}

TDateTime GetTime(std::string_view data, int position) {
  if (!FieldInside(data, position, 3)) return 0;
  const TBytes3 b = GetBytes3(data, position);
  TDateTime result = 0;
  if (!TryEncodeTime(b[0], b[1], b[2], 0, result)) return 0;
  return result;
}

TDateTime GetDateTime6(std::string_view data) {
  if (data.size() < 6) RaiseDateError("Неверная длина даты и времени");
  const auto b = [&](int i) { return static_cast<int>(static_cast<uint8_t>(data[i])); };
  return EncodeDateTime(2000 + b(2), b(1), b(0), b(3), b(4), b(5));
}

std::string PadOrCut(std::string_view text, int length) {
  if (length < 1) return std::string();
  std::string result(text.substr(0, static_cast<size_t>(length)));
  result.resize(static_cast<size_t>(length), '\0');
  return result;
}

// ---- Renderings -------------------------------------------------------------------------

namespace {

bool IsBlank(char c) { return static_cast<uint8_t>(c) <= ' '; }

std::string Fixed(double value, int precision) {
  char buffer[512];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                               precision);
  if (r.ec != std::errc()) return std::string();
  return std::string(buffer, r.ptr);
}

std::string TwoDigits(int value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string HexString(std::string_view data) {
  std::string result;
  result.reserve(data.size() * 2);
  for (char c : data) str::AppendHex(result, static_cast<uint8_t>(c));
  return result;
}

std::string HexDumpFramed(std::string_view data) {
  // STX, length, command and error code stand apart, and so does the check byte.
  std::string result;
  const size_t n = data.size();
  for (size_t i = 0; i < n; ++i) {
    str::AppendHex(result, static_cast<uint8_t>(data[i]));
    const size_t number = i + 1;
    if (number == n) break;
    result += number <= 4 || number == n - 1 ? " | " : " ";
  }
  return result;
}

std::string HexToStr(std::string_view text) {
  std::string result;
  std::string group;
  const auto flush = [&]() {
    int value = 0;
    for (char c : group) {
      const int digit = str::HexDigitValue(c);
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    result.push_back(static_cast<char>(value));
    group.clear();
    return true;
  };
  for (char c : text) {
    if (IsBlank(c)) {
      if (!group.empty() && !flush()) return result;
      continue;
    }
    group.push_back(c);
    if (group.size() == 2 && !flush()) return result;
  }
  if (!group.empty()) flush();
  return result;
}

std::string BytesToDecList(std::string_view data) {
  std::string result;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i > 0) result.push_back(';');
    result += std::to_string(static_cast<uint8_t>(data[i]));
  }
  return result;
}

std::string DecListToBytes(std::string_view text) {
  std::string result;
  size_t start = 0;
  for (size_t semicolon = text.find(';'); semicolon != std::string_view::npos;
       semicolon = text.find(';', start)) {
    const std::string_view item = text.substr(start, semicolon - start);
    const std::optional<int32_t> value = str::ParseInt32(str::Trim(item, str::kControlAndBlank));
    if (!value) break;
    result.push_back(static_cast<char>(*value & 0xFF));
    start = semicolon + 1;
  }
  return result;
}

std::string Int64ToStr12(int64_t value) {
  if (value >= 1000000000000LL) return std::string();
  const bool negative = value < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  if (digits.size() < 12) digits.insert(0, 12 - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

std::string Int64ToStr10(int64_t value) {
  if (value < 0 || value > 9999999999LL) return std::string();
  return std::to_string(value);
}

std::string FloatToStr2(double value) { return Fixed(value, 2); }

std::string FloatToStr3(double value) { return Fixed(value, 3); }

std::string TimeToStr(TDateTime value) {
  int64_t dayNumber = 0;
  int64_t msec = 0;
  if (!SplitValue(value, dayNumber, msec)) RaiseDateError("Неверное значение времени");
  const int seconds = static_cast<int>(msec / 1000);
  return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
         TwoDigits(seconds % 60);
}

int64_t RoundValue(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::trunc(value > 0 ? value + 0.5 : value - 0.5);
  // 2^63 is exact in a double; the conversion is defined only inside the range.
  if (rounded >= 9223372036854775808.0) return INT64_MAX;
  if (rounded < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(rounded);
}

int64_t DivideRounded(int64_t value, int64_t divisor) {
  int64_t q = value / divisor;
  const int64_t r = value % divisor;
  if (2 * (r < 0 ? -r : r) >= divisor) q += (value < 0) ? -1 : 1;
  return q;
}

bool DoubleToMoney(double amount, int64_t& money) {
  const double units = amount * MoneyScale;
  if (!std::isfinite(units) || std::fabs(units) >= 9.2e18) return false;
  money = std::llrint(units);  // the default rounding mode rounds ties to even
  return true;
}

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

// ---- Register encodings -----------------------------------------------------------------

int32_t DecodeTimeoutByte(uint8_t value) {
  if (value <= 150) return value;
  if (value <= 249) return (value - 149) * 150;
  return (value - 248) * 15000;
}

uint8_t EncodeTimeoutByte(int32_t milliseconds) {
  // Out-of-range values are clamped: sent as their low byte they would become a time-out
  // unrelated to the one asked for (200000 ms as 64 ms).
  if (milliseconds < 0) milliseconds = 0;
  if (milliseconds > 105000) milliseconds = 105000;
  int64_t code = 0;
  if (milliseconds <= 150)
    code = milliseconds;
  else if (milliseconds <= 15000)
    code = RoundValue(milliseconds / 150.0) + 149;
  else
    code = RoundValue(milliseconds / 15000.0) + 248;
  return static_cast<uint8_t>(code & 0xFF);
}

int32_t GetModelIndex(int32_t model, int32_t deviceType, int32_t deviceSubtype,
                      int32_t protocolSubversion, int32_t protocolVersion) {
  if (deviceType == 5 && deviceSubtype == 0 && model == 0) return 16;
  if (deviceType != 0 || deviceSubtype != 0) return 0;
  switch (model) {
    case 0: return protocolVersion == 1 && protocolSubversion >= 4 ? 2 : 1;
    case 1: return 3;
    case 2: return 4;
    case 3: return 5;
    case 4: return 6;
    case 5: return 7;
    case 6: return 9;
    case 7: return 10;
    case 8: return 12;
    case 9: return 13;
    case 10: return 15;
    case 11: return 8;
    case 12: return 14;
    case 14: return 11;
    case 250: return 17;
    default: return 0;
  }
}

int32_t GetLineWidth(int32_t modelIndex) {
  switch (modelIndex & 0x7F) {
    case 1: case 2: case 3: case 6: case 12: return 36;
    case 4: return 24;
    case 5: return 20;
    case 7: case 8: case 14: case 15: return 40;
    case 9: return 32;
    case 10: case 11: return 50;
    case 13: return 48;
    default: return 40;
  }
}

// ---- Bits -------------------------------------------------------------------------------

void SetBit(uint8_t& value, int bit) {
  if (bit >= 0 && bit <= 7) value = static_cast<uint8_t>(value | (1u << bit));
}

bool TestBit(int64_t value, int bit) {
  if (bit < 0 || bit > 63) return false;
  return (static_cast<uint64_t>(value) >> bit) & 1u;
}

uint8_t ReverseBits(uint8_t value) {
  uint8_t result = 0;
  for (int i = 0; i < 8; ++i)
    if (value & (1u << i)) result = static_cast<uint8_t>(result | (0x80u >> i));
  return result;
}

std::string ReverseBitsStr(std::string_view data) {
  std::string result(data);
  for (char& c : result) c = static_cast<char>(ReverseBits(static_cast<uint8_t>(c)));
  return result;
}

// ---- System names, errors, settings -----------------------------------------------------

std::string GetLocalComputerName() { return platform::LocalComputerName(); }

std::string GetActiveWindowTitle() { return platform::ActiveWindowTitle(); }

void RaiseInvalidPropertyValue(const std::string& propertyName) {
  throw EDriverError(E_INVALIDPARAM, "Неверное значение свойства " + propertyName + ".");
}

bool DeleteRegKeyTree(const std::string& keyPath) {
  return DeleteRegKeyTree(platform::CurrentUserSettings(), keyPath);
}

bool DeleteRegKeyTree(platform::SettingsStore& store, const std::string& keyPath) {
  std::vector<std::string> subkeys;
  {
    const std::unique_ptr<platform::SettingsKey> key = store.OpenKey(keyPath, false);
    if (!key) return false;
    subkeys = key->GetKeyNames();
  }
  std::string prefix = keyPath;
  if (!prefix.empty() && prefix.back() != '\\') prefix.push_back('\\');
  for (const std::string& name : subkeys) DeleteRegKeyTree(store, prefix + name);
  return store.DeleteKeyTree(keyPath);
}
