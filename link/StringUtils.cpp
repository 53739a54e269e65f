#include "link/StringUtils.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/CodePage.h"
#include "link/DriverError.h"

std::string FormatText(const char* format, ...) {
  char buf[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

std::string Capitalize(std::string_view text) {
  if (text.empty()) return std::string();
  std::string result = cp::LowerCase1251(text);
  result.replace(0, 1, cp::UpperCase1251(result.substr(0, 1)));
  return result;
}

bool IsDigitKey(char key) {
  // 0Ch, not 0Dh (Enter): the numeric fields have always filtered keys this way.
  return key == '\x08' || key == '\x0C' || (key >= '0' && key <= '9');
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string DecodeCharRefs(std::string_view text) {
  // The text decoded so far holds no reference, so the first reference of the whole text is
  // the first one to end: each character is added to the result, and when it completes a
  // reference at the end of the result, that reference becomes its character, which is added
  // the same way (it may complete the next one).
  std::string result;
  result.reserve(text.size());
  auto add = [&result](char c) {
    result.push_back(c);
    while (result.back() == ';') {
      size_t start = result.size() - 1;
      while (start > 0 && IsDigit(result[start - 1])) --start;
      if (start < 2 || result[start - 1] != '#' || result[start - 2] != '&') return;
      const std::string_view digits(result.data() + start, result.size() - 1 - start);
      const std::string reference = result.substr(start - 2);
      if (digits.empty())
        throw EDriverError(E_UNKNOWN, "Нет номера символа в ссылке \"" + reference + "\"");
      int64_t code = 0;
      for (char d : digits) {
        code = code * 10 + (d - '0');
        if (code > INT32_MAX)
          throw EDriverError(E_UNKNOWN,
                             "Номер символа вне допустимого диапазона в ссылке \"" + reference + "\"");
      }
      result.resize(start - 2);
      result.push_back(static_cast<char>(code & 0xFF));
    }
  };
  for (char c : text) add(c);
  return result;
}
