#pragma once
// Small helpers shared by the engine, the drivers and the settings pages: little-endian fields
// of command and answer strings, hexadecimal and decimal renderings, the register's own
// encodings (date and time bytes, the exchange time-out byte, the model index), bits, and the
// date-time value. Byte strings are 8-bit strings; positions are counted from 1.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/StringUtils.h"

namespace platform {
class SettingsStore;
}

// ---- Date and time ---------------------------------------------------------------------
// Days since 30 December 1899; the time of day is the fraction of a day. Days before that
// date are negative, their time of day still counts forward (-1.25 is 29 Dec 1899, 06:00).
using TDateTime = double;

inline constexpr int64_t MSecsPerDay = 86400000;

struct TDateTimeParts {
  int Year = 1899;
  int Month = 12;
  int Day = 30;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int MSec = 0;
};

bool IsLeapYear(int year);
// 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// Year 1..9999, month 1..12, day within the month (Gregorian leap years).
bool IsValidDate(int year, int month, int day);
// Hour < 24, minute < 60, second < 60, millisecond < 1000, none negative.
bool IsValidTime(int hour, int minute, int second, int msec);

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
// These raise EDriverError E_UNKNOWN for an impossible date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec = 0);
// Joins a date (whole days) and a time of day (fraction) the way the value counts them.
TDateTime CombineDateTime(TDateTime date, TDateTime time);

// Rounded to the millisecond. Raises EDriverError E_UNKNOWN for a value that is not finite or
// lies outside the years 1..9999.
TDateTimeParts DecodeDateTime(TDateTime value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// Whole days and the time of day of a value.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
// The computer's local date and time.
TDateTime Now();

// ---- Binary fields, least significant byte first ----------------------------------------

// count bytes of the value for count 1..8; any other count gives an empty string.
std::string IntToBin(int64_t value, int count);
// count bytes of the value (note the argument order); beyond 8 bytes the sign is repeated,
// a count below 1 gives an empty string.
std::string Int64ToBin(int count, int64_t value);
std::string WordToBin(uint16_t value);
std::string LongToBin(uint32_t value);
std::string Int64ToBin5(int64_t value);
// The count bytes (at most 8) from position as an unsigned field; 0 when position is below 1
// or beyond the end, or when fewer than count bytes remain.
int64_t BinToInt(std::string_view data, int position, int count);
// 0 when the field does not lie wholly inside the data.
uint16_t GetWord(std::string_view data, int position);
uint32_t GetLong(std::string_view data, int position);

using TBytes3 = std::array<uint8_t, 3>;
// Bytes beyond the end read as 0.
TBytes3 GetBytes3(std::string_view data, int position);
// Day, month, year - 2000 at position; an impossible date, or fewer than 3 bytes, gives 0.
TDateTime GetDate(std::string_view data, int position);
// Hour, minute, second at position; an impossible time, or fewer than 3 bytes, gives 0.
TDateTime GetTime(std::string_view data, int position);
// Day, month, year - 2000, hour, minute, second; raises EDriverError E_UNKNOWN for an
// impossible date or time, or fewer than 6 bytes.
TDateTime GetDateTime6(std::string_view data);
// The text cut to length bytes, or padded to length with zero bytes.
std::string PadOrCut(std::string_view text, int length);

// ---- Hexadecimal and decimal renderings -----------------------------------------------

// Upper-case pairs without separators: 02 1F A0 gives "021FA0".
std::string HexString(std::string_view data);
// A frame for the log: " | " after the 1st to 4th byte and before the last, else one blank.
std::string HexDumpFramed(std::string_view data);
// Bytes from hexadecimal text; a blank ends a one-digit group; stops at the first group that
// is not hexadecimal and gives what was read before it.
std::string HexToStr(std::string_view text);
// "1;2;3"
std::string BytesToDecList(std::string_view data);
// Each number followed by ";" becomes one byte (its low 8 bits); a number after the last ";"
// is ignored; stops at the first field that is not a number.
std::string DecListToBytes(std::string_view text);
// Values below 10^12 with at least 12 digits (leading zeros, minus sign before them); others
// give an empty text.
std::string Int64ToStr12(int64_t value);
// Values 0..9 999 999 999 in decimal; others give an empty text.
std::string Int64ToStr10(int64_t value);
// "%.2f" / "%.3f" with a point, whatever the locale.
std::string FloatToStr2(double value);
std::string FloatToStr3(double value);
// "hh:nn:ss" of the time of day.
std::string TimeToStr(TDateTime value);
// Halves away from zero; NaN gives 0, values beyond the 64-bit range the nearest bound.
int64_t RoundValue(double value);
// value / divisor (divisor > 0) in integers, halves away from zero.
int64_t DivideRounded(int64_t value, int64_t divisor);
// Money is a 64-bit integer holding the amount times MoneyScale (four decimal places). It is
// the scale of the COM currency too, so that an amount crosses the COM boundary unchanged.
inline constexpr int64_t MoneyScale = 10000;
// A floating amount as currency holds it: ten-thousandths, to the nearest, halves to even (as
// a double becomes currency across COM). False for an amount that is not finite or lies
// beyond the currency's range; money is then unchanged.
bool DoubleToMoney(double amount, int64_t& money);
int32_t Min(int32_t a, int32_t b);

// ---- Register encodings ----------------------------------------------------------------

// Exchange time-out byte to milliseconds: 0..150 as is, 151..249 in steps of 150 ms from
// 300, 250..255 in steps of 15 s from 30 s.
int32_t DecodeTimeoutByte(uint8_t value);
// The inverse; milliseconds outside 0..105000 are clamped to that range first.
uint8_t EncodeTimeoutByte(int32_t milliseconds);
// The model index from the device-type answer; 0 for an unknown device.
int32_t GetModelIndex(int32_t model, int32_t deviceType, int32_t deviceSubtype,
                      int32_t protocolSubversion, int32_t protocolVersion);
// Characters per print line for a model index (its low 7 bits).
int32_t GetLineWidth(int32_t modelIndex);

// ---- Bits ----------------------------------------------------------------------------

// Sets bit 0..7 of the byte; other bit numbers change nothing.
void SetBit(uint8_t& value, int bit);
// True when bit 0..63 of the value is set; other bit numbers give false.
bool TestBit(int64_t value, int bit);
// Bit 7 becomes bit 0 and so on.
uint8_t ReverseBits(uint8_t value);
std::string ReverseBitsStr(std::string_view data);

// ---- System names, errors, settings ----------------------------------------------------

// Network name of the computer; empty on failure.
std::string GetLocalComputerName();
// Title of the top-level window of the active window; empty without one.
std::string GetActiveWindowTitle();

// EDriverError E_INVALIDPARAM "Неверное значение свойства %s." naming the property.
[[noreturn]] void RaiseInvalidPropertyValue(const std::string& propertyName);

// Deletes the key with every subkey below it, depth first in the order the store lists them.
// A key that cannot be opened is left alone (false). The first form works on the current
// user's settings.
bool DeleteRegKeyTree(const std::string& keyPath);
bool DeleteRegKeyTree(platform::SettingsStore& store, const std::string& keyPath);
