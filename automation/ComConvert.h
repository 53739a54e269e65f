#pragma once
// Values across the COM boundary: BOOL as -1/0, text as UTF-16 converted to and from the
// driver's Windows-1251 by its own tables (never through the ANSI code page), money as
// currency, whose units of 1/10000 are the engine's MoneyScale (a floating value is rounded to
// the nearest unit, ties to even), dates and doubles unchanged.
#include <windows.h>
#include <oleauto.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "link/untUtil.h"
#include "platform/CodePage.h"

namespace conv {

// ---- engine value -> COM ------------------------------------------------------------------

inline BSTR MakeBstr(std::string_view text1251) {
  std::u16string w = cp::Cp1251ToUtf16(text1251);
  BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(w.data()), static_cast<UINT>(w.size()));
  if (!b) throw std::bad_alloc();
  return b;
}

inline int64_t MoneyUnits(double amount) {
  int64_t money = 0;
  if (!DoubleToMoney(amount, money)) throw std::range_error("Currency value out of range");
  return money;
}

template <class C, class V>
C ToCom(const V& v) {
  if constexpr (std::is_same_v<C, BSTR>) {
    if constexpr (std::is_convertible_v<const V&, std::string_view>) return MakeBstr(v);
    else return MakeBstr(std::to_string(v));
  } else if constexpr (std::is_same_v<C, VARIANT_BOOL>) {
    bool on;
    if constexpr (std::is_same_v<V, bool>) on = v;
    else if constexpr (std::is_unsigned_v<V>) on = v != 0;
    else on = v >= 1;  // a flag of 1 or more is true
    return on ? VARIANT_TRUE : VARIANT_FALSE;
  } else if constexpr (std::is_same_v<C, CY>) {
    CY cy;
    if constexpr (std::is_floating_point_v<V>) cy.int64 = MoneyUnits(v);
    else cy.int64 = static_cast<int64_t>(v);
    return cy;
  } else {
    return static_cast<C>(v);
  }
}

template <class C>
C Empty() {
  if constexpr (std::is_same_v<C, BSTR>) return MakeBstr("");
  else if constexpr (std::is_same_v<C, CY>) { CY cy; cy.int64 = 0; return cy; }
  else return static_cast<C>(0);
}

// ---- COM -> engine value ------------------------------------------------------------------

inline std::string FromBstr(BSTR b) {
  if (!b) return std::string();
  return cp::Utf16ToCp1251(std::u16string_view(reinterpret_cast<const char16_t*>(b), SysStringLen(b)));
}
inline bool FromBool(VARIANT_BOOL v) { return v != 0; }

// The value a setter of the engine receives.
template <class N, class C>
N FromCom(const C& v) {
  if constexpr (std::is_same_v<N, std::string>) return FromBstr(v);
  else if constexpr (std::is_same_v<C, CY>) {
    if constexpr (std::is_floating_point_v<N>) return static_cast<N>(v.int64) / double(MoneyScale);
    else return static_cast<N>(v.int64);
  } else if constexpr (std::is_same_v<N, bool>) return v != 0;
  else return static_cast<N>(v);
}

// Stores into an engine field (or a kept value) of whatever type it has.
template <class F>
void StoreBool(F& field, VARIANT_BOOL v) {
  field = static_cast<F>(v != 0 ? 1 : 0);  // any non-zero value stores true
}
template <class F, class C>
void StoreNumber(F& field, C v) {
  field = static_cast<F>(v);
}
template <class F>
void StoreText(F& field, BSTR v) {
  field = FromBstr(v);
}
template <class F>
void StoreCurrency(F& field, CY v) {
  if constexpr (std::is_floating_point_v<F>) field = static_cast<F>(static_cast<double>(v.int64) / MoneyScale);
  else field = static_cast<F>(v.int64);
}

// Text form of a name kept by the engine, for the name lookup.
inline std::string ToText(const std::string& s) { return s; }

// ---- the value's text on the exit line of the call log ------------------------------------

inline std::string LogI4(long v) { return std::to_string(v); }
inline std::string LogUI4(unsigned long v) { return std::to_string(v); }
inline std::string LogBOOL(VARIANT_BOOL v) { return v ? "True" : "False"; }
inline std::string LogBSTR(BSTR v) { return FromBstr(v); }
inline std::string LogCY(CY v) {
  int64_t u = v.int64;
  bool neg = u < 0;
  uint64_t a = neg ? uint64_t(0) - uint64_t(u) : uint64_t(u);
  std::string s = std::to_string(a / MoneyScale);
  if (unsigned frac = unsigned(a % MoneyScale)) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%04u", frac);
    std::string f(buf);
    while (f.back() == '0') f.pop_back();
    s += f;
  }
  return neg ? "-" + s : s;
}
inline std::string LogR8(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}
inline std::string LogDATE(DATE v) {
  SYSTEMTIME st;
  if (!VariantTimeToSystemTime(v, &st)) return LogR8(v);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02u.%02u.%04u %02u:%02u:%02u", st.wDay, st.wMonth, st.wYear,
                st.wHour, st.wMinute, st.wSecond);
  return buf;
}
template <class T>
std::string LogEnum(T v) {
  return std::to_string(static_cast<long>(v));
}

}  // namespace conv
