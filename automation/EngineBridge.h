#pragma once
// How the automation object reaches the engine. The engine grows issue by issue; the members of
// the automation interface find its operations and properties by name at compile time, and the
// few engine services the object itself needs (setting a result, creating the engine, loading
// its parameters) are reached through the small templates below, so that the object builds
// against whatever the engine offers today.
#include <concepts>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>

#include "link/DriverError.h"
#include "onec/DispItem.h"

#if __has_include("engine/FiscalPrinter.h")
#include "engine/FiscalPrinter.h"
#define TAMOK_HAVE_ENGINE 1
#else
// No engine in this tree yet: an empty one, so that every operation answers -12.
class TFiscalPrinter {
 public:
  int32_t ResultCode = 0;
  std::string ResultCodeDescription;
};
#define TAMOK_HAVE_ENGINE 0
#endif

namespace bridge {

template <class E>
void SetResult(E& e, int32_t code, const std::string& text) {
  if constexpr (requires { e.ResultCode = code; }) e.ResultCode = code;
  if constexpr (requires { e.ResultCodeDescription = text; }) e.ResultCodeDescription = text;
}

// -12 "Не поддерживается в данной версии драйвера": an operation of a part not built yet.
template <class E>
int32_t NotSupported(E& e) {
  if constexpr (requires { { e.NotSupported() } -> std::convertible_to<int32_t>; }) {
    return static_cast<int32_t>(e.NotSupported());
  } else {
    SetResult(e, E_NOTSUPPORTED, GetDriverText(E_NOTSUPPORTED));
    return E_NOTSUPPORTED;
  }
}

// 0 "Ошибок нет".
template <class E>
int32_t ClearResult(E& e) {
  if constexpr (requires { { e.ClearResult() } -> std::convertible_to<int32_t>; }) {
    return static_cast<int32_t>(e.ClearResult());
  } else {
    if constexpr (requires { e.ClearResult(); }) e.ClearResult();
    else SetResult(e, E_NOERROR, GetDriverText(E_NOERROR));
    return E_NOERROR;
  }
}

// The engine's handling of an exception that reached the object: the code it gives.
template <class E>
int32_t HandleException(E& e, const std::exception& ex) {
  if constexpr (requires { { e.HandleException(ex) } -> std::convertible_to<int32_t>; }) {
    return static_cast<int32_t>(e.HandleException(ex));
  } else {
    if (auto* d = dynamic_cast<const EDriverError*>(&ex)) {
      SetResult(e, d->Code, d->what());
      return d->Code;
    }
    SetResult(e, E_UNKNOWN, ex.what());
    return E_UNKNOWN;
  }
}

// The engine, given the object that owns it when its constructor takes one.
template <class E, class Owner>
std::unique_ptr<E> CreateEngine(Owner* owner) {
  if constexpr (std::is_constructible_v<E, Owner*>) return std::make_unique<E>(owner);
  else return std::make_unique<E>();
}

// The saved parameters with the logical devices, as the member LoadParams loads them; the
// result does not matter here.
template <class E>
void LoadParams(E& e) {
  if constexpr (requires { e.LoadParams(true); }) e.LoadParams(true);
  else if constexpr (requires { e.LoadParams(); }) e.LoadParams();
}

// The engine's own method and property lists when it keeps them, else nullptr.
template <class E>
TDispItems* EngineMethodItems(E& e) {
  if constexpr (requires { { e.MethodItems } -> std::convertible_to<TDispItems&>; })
    return &e.MethodItems;
  else return nullptr;
}
template <class E>
TDispItems* EnginePropertyItems(E& e) {
  if constexpr (requires { { e.PropertyItems } -> std::convertible_to<TDispItems&>; })
    return &e.PropertyItems;
  else return nullptr;
}

}  // namespace bridge
