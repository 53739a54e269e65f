#pragma once
// How the generated members of the automation object name the engine: each takes the engine
// member the table names, with exactly the type the table gives it. An engine member that is
// renamed, or changes its type, stops the build here instead of changing what a member does.
#include <type_traits>

#include "engine/FiscalPrinter.h"

namespace engine_access {

// An engine field of type T (a field of any other type does not bind).
template <class T, class F>
T& Field(F& field) {
  static_assert(std::is_same_v<F, T>, "the engine field has another type than the table says");
  return field;
}

// The result of an engine operation or getter, of type T (or a reference to T).
template <class T, class R>
T Value(R&& result) {
  static_assert(std::is_same_v<std::remove_cvref_t<R>, T>,
                "the engine member gives another type than the table says");
  return static_cast<T>(result);
}

// An engine setter or operation taking one T (by value or by constant reference).
template <class T, class C>
constexpr auto Taking(void (C::*member)(T)) {
  return member;
}
template <class T, class C>
constexpr auto Taking(void (C::*member)(const T&)) {
  return member;
}

}  // namespace engine_access
