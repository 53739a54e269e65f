#include "ui/UiUtil.h"

#include <cwchar>
#include <vector>

#include "link/DriverError.h"
#include "platform/Text.h"

namespace ui {

std::wstring Format(const wchar_t* format, ...) {
  std::vector<wchar_t> buf(256);
  for (;;) {
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buf.data(), buf.size(), format, args);
    va_end(args);
    if (n >= 0 && static_cast<size_t>(n) < buf.size()) return std::wstring(buf.data(), size_t(n));
    if (buf.size() > (1u << 20)) return std::wstring();
    buf.resize(buf.size() * 4);
  }
}

std::wstring WindowText(HWND window) {
  if (!window) return std::wstring();
  int n = GetWindowTextLengthW(window);
  std::wstring text(size_t(n) + 1, L'\0');
  n = GetWindowTextW(window, text.data(), n + 1);
  text.resize(size_t(n < 0 ? 0 : n));
  return text;
}

std::wstring ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

HRESULT OleCheck(HRESULT hr) {
  if (SUCCEEDED(hr)) return hr;
  std::wstring text;
  TComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Out()) == S_OK && info) {
    TBstr description;
    if (SUCCEEDED(info->GetDescription(description.Out()))) text = description.Text();
  }
  if (text.empty()) {
    wchar_t* message = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, DWORD(hr), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (message) {
      text = TrimRight(message);
      LocalFree(message);
    }
  }
  if (text.empty()) text = Format(L"Ошибка OLE %08X", unsigned(hr));
  throw EOleError(hr, Narrow(text));
}

std::wstring ExceptionText(const std::exception& e) { return Wide(e.what()); }

std::wstring TrimRight(std::wstring_view text) {
  return std::wstring(str::TrimRight(text, std::wstring_view(L" \t\r\n\0", 5)));
}

bool TryStrToInt(std::wstring_view text, int32_t& value) {
  const std::optional<int32_t> number = str::ParseInt32(text);
  if (number) value = *number;
  return number.has_value();
}

int32_t StrToInt(std::wstring_view text) {
  int32_t value = 0;
  if (!TryStrToInt(text, value))
    throw EUiError(Format(L"'%ls' не является целым числом.", std::wstring(text).c_str()));
  return value;
}

int32_t FieldToInt(std::wstring_view fieldName, std::wstring_view text) {
  int32_t value = 0;
  if (!TryStrToInt(text, value))
    throw EUiError(Format(L"Неверное значение поля '%ls'.\r\n'%ls' не является целым числом.",
                          std::wstring(fieldName).c_str(), std::wstring(text).c_str()));
  return value;
}

void ShowNotBuiltYet(HWND owner, const wchar_t* caption) {
  std::wstring text =
      Format(L"Окно «%ls» в этой версии драйвера ещё не создано.", caption ? caption : L"");
  MessageBoxW(owner, text.c_str(), L"Тамок", MB_OK | MB_ICONINFORMATION);
}

}  // namespace ui
