#pragma once
// Small owners and helpers that every window of the settings interface uses: a counted COM
// pointer, a BSTR owner, UTF-16 text of windows, and the conversions between the driver's
// Windows-1251 texts (exception messages) and the UTF-16 of the windows.
#include <windows.h>
#include <oleauto.h>

#include <cstdarg>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "Units/CodePage.h"

namespace ui {

// A counted interface reference.
template <class T>
class TComPtr {
 public:
  TComPtr() = default;
  // Takes a new reference of p.
  explicit TComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  TComPtr(const TComPtr& o) : TComPtr(o.p_) {}
  TComPtr(TComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  TComPtr& operator=(TComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~TComPtr() { Reset(); }

  void Reset() noexcept {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  // Adopts a reference the caller already owns.
  void Attach(T* p) noexcept {
    Reset();
    p_ = p;
  }
  T* Detach() noexcept { return std::exchange(p_, nullptr); }
  // For out parameters: releases what is held and gives the slot.
  T** Out() noexcept {
    Reset();
    return &p_;
  }
  void** OutVoid() noexcept { return reinterpret_cast<void**>(Out()); }
  T* Get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Owns one BSTR.
class TBstr {
 public:
  TBstr() = default;
  explicit TBstr(std::wstring_view text)
      : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
    if (!b_) throw std::bad_alloc();
  }
  TBstr(const TBstr&) = delete;
  TBstr& operator=(const TBstr&) = delete;
  ~TBstr() { SysFreeString(b_); }
  BSTR* Out() {
    SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }
  BSTR Get() const { return b_; }
  std::wstring Text() const { return b_ ? std::wstring(b_, SysStringLen(b_)) : std::wstring(); }

 private:
  BSTR b_ = nullptr;
};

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
