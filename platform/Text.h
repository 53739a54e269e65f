#pragma once
// Text helpers that every layer shares: the characters cut off a text's ends, the strict
// decimal integer and the hexadecimal digits. They stand on the ground floor so that the
// settings files of this layer and the INI files of the class library use the same ones as the
// link, the engine and the windows.
//
// Which characters a trim cuts is the caller's: each source pads its texts in its own way (a
// register's name field with blanks, a file's lines with blanks and line ends, a table file
// with any control character), and the caller names the set. The trims give views into the
// text they were given.
//
// The integer is written in decimal with an optional "+" or "-" and nothing else: no blanks
// (a caller that allows them trims first), no other base, and a value beyond the type's range
// is no number.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace str {

// Blanks of a line: space and tab.
inline constexpr std::string_view kBlanks = " \t";
// Blanks and line ends.
inline constexpr std::string_view kWhiteSpace = " \t\r\n";

namespace detail {

constexpr std::array<char, 33> ControlAndBlank() {
  std::array<char, 33> set{};
  for (size_t i = 0; i < set.size(); ++i) set[i] = static_cast<char>(i);
  return set;
}
inline constexpr std::array<char, 33> kControlAndBlank = ControlAndBlank();

template <class C>
std::basic_string_view<C> TrimRight(std::basic_string_view<C> s, std::basic_string_view<C> set) {
  const size_t last = s.find_last_not_of(set);
  return last == s.npos ? s.substr(0, 0) : s.substr(0, last + 1);
}

template <class C>
std::basic_string_view<C> Trim(std::basic_string_view<C> s, std::basic_string_view<C> set) {
  const size_t first = s.find_first_not_of(set);
  return first == s.npos ? s.substr(0, 0) : TrimRight(s.substr(first), set);
}

template <class T, class C>
constexpr std::optional<T> ParseDecimal(std::basic_string_view<C> s) {
  static_assert(std::is_signed_v<T>);
  using U = std::make_unsigned_t<T>;
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == C('-') || s[i] == C('+'))) negative = s[i++] == C('-');
  if (i == s.size()) return std::nullopt;
  const U largest = U(std::numeric_limits<T>::max());
  const U limit = negative ? largest + 1 : largest;
  U value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < C('0') || s[i] > C('9')) return std::nullopt;
    const U digit = U(s[i] - C('0'));
    if (value > (limit - digit) / 10) return std::nullopt;
    value = U(value * 10 + digit);
  }
  return negative ? T(U(0) - value) : T(value);
}

}  // namespace detail

// Every control character and the blank (00h to 20h), as the class library's Trim cuts them.
inline constexpr std::string_view kControlAndBlank(detail::kControlAndBlank.data(),
                                                   detail::kControlAndBlank.size());

// The text without the characters of set at both ends, or at its end only.
inline std::string_view Trim(std::string_view s, std::string_view set) {
  return detail::Trim(s, set);
}
inline std::string_view TrimRight(std::string_view s, std::string_view set) {
  return detail::TrimRight(s, set);
}
inline std::wstring_view Trim(std::wstring_view s, std::wstring_view set) {
  return detail::Trim(s, set);
}
inline std::wstring_view TrimRight(std::wstring_view s, std::wstring_view set) {
  return detail::TrimRight(s, set);
}

// The strict decimal integer (see above); nullopt for anything else.
constexpr std::optional<int32_t> ParseInt32(std::string_view s) {
  return detail::ParseDecimal<int32_t>(s);
}
constexpr std::optional<int32_t> ParseInt32(std::wstring_view s) {
  return detail::ParseDecimal<int32_t>(s);
}
constexpr std::optional<int64_t> ParseInt64(std::string_view s) {
  return detail::ParseDecimal<int64_t>(s);
}

// The one hexadecimal encoder of the renderings and the dumps: the byte's two upper-case
// digits appended to out.
inline void AppendHex(std::string& out, uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0F]);
}

// A hexadecimal digit of either case as its value; -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace str
