#pragma once
// Small helpers that every window of the settings interface uses: the COM owners (from the
// platform), UTF-16 text of windows, and the conversions between the driver's Windows-1251
// texts (exception messages) and the UTF-16 of the windows.
#include <windows.h>
#include <oleauto.h>

#include <cstdarg>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "Units/CodePage.h"
#include "platform/win32/ComOwners.h"

namespace ui {

// The COM owners of the whole server.
using platform::TBstr;
using platform::TComPtr;

// The driver's texts are Windows-1251; windows show UTF-16.
inline std::wstring Wide(std::string_view cp1251) { return cp::Cp1251ToWide(cp1251); }
inline std::string Narrow(std::wstring_view text) { return cp::WideToCp1251(text); }

// printf-style formatting into UTF-16.
std::wstring Format(const wchar_t* format, ...);

std::wstring WindowText(HWND window);
// The text of a dialog item; empty when the item does not exist.
std::wstring ItemText(HWND dialog, int id);

// An exception of the settings interface itself; its message is Windows-1251, as the
// driver's own messages are.
class EUiError : public std::runtime_error {
 public:
  explicit EUiError(const std::string& message) : std::runtime_error(message) {}
  explicit EUiError(std::wstring_view message) : std::runtime_error(Narrow(message)) {}
};

// Ends a handler silently: the user has already been told (the form's wrapper shows nothing).
class EAbort : public EUiError {
 public:
  explicit EAbort(const std::string& message) : EUiError(message) {}
};

// A failed HRESULT of an interface call, with the text of the thread's error information
// (or of the system) as the message.
class EOleError : public EUiError {
 public:
  EOleError(HRESULT hr, const std::string& message) : EUiError(message), Code(hr) {}
  HRESULT Code;
};
// Raises EOleError for a failure code; returns hr otherwise.
HRESULT OleCheck(HRESULT hr);

// The message of any exception as UTF-16.
std::wstring ExceptionText(const std::exception& e);

// Removes trailing blanks, line ends and zero characters.
std::wstring TrimRight(std::wstring_view text);

// Decimal text to a 32-bit integer as the settings fields need it: optional sign, digits only,
// no blanks, within range. False for anything else (the empty text too).
bool TryStrToInt(std::wstring_view text, int32_t& value);
// Raises the conversion error "'%s' не является целым числом." for text that is not an
// integer.
int32_t StrToInt(std::wstring_view text);
// The same, with the name of the field in front:
// "Неверное значение поля '<name>'." CR LF "'<text>' не является целым числом."
int32_t FieldToInt(std::wstring_view fieldName, std::wstring_view text);

// Tells in a message box owned by owner that the dialog of that caption is not built yet
// (the entry points of the dialogs still to come).
void ShowNotBuiltYet(HWND owner, const wchar_t* caption);

}  // namespace ui
