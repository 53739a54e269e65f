#pragma once
// A structured-exception frame of this program's own around a call into code it does not
// control (a plug-in): an access violation, a RaiseException, or an exception of code built
// with another compiler or class library inside that call ends the call, and the program goes
// on behind it. The toolchain (GCC for 32-bit Windows, DWARF-2 exceptions) has no __try and
// its catch (...) sees none of these.
//
// The frame is an exception registration record chained at fs:[0] for the length of the call,
// as the system's dispatcher walks them (32-bit x86 only). Its handler acts only when no
// handler inside the call took the exception: the callee's own __try/__except and C++ catch
// blocks (of a compiler that raises C++ exceptions as structured ones) keep working, which a
// vectored handler, called first for every exception of every thread, would break. Then, as
// an __except block does, it lets the system unwind the frames inside the call (their
// handlers run their clean-up) and resumes behind the call with the registers saved when it
// began. Non-continuable exceptions are ended the same way, since nothing is continued.
//
// What the body leaves undone stays undone: it must hold nothing that needs to be given back
// when it is cut short (locks of the caller stay the caller's, they are released normally
// after the call). It must not let a C++ exception out either: the frame has no unwind
// information, so the body is noexcept and catches what its callee throws itself.
#include <cstdint>
#include <string>
#include <type_traits>

namespace platform {

// What ended a call: the exception code (C0000005h for an access violation) and the address
// of the instruction that raised it.
struct TMachineFault {
  uint32_t Code = 0;
  const void* Address = nullptr;
  // "исключение C0000005h по адресу 0x12345678"
  std::string Text() const;
};

// Runs body(context) inside the frame: true when it returned, false when a structured
// exception that nothing inside handled ended it (fault then says which).
bool RunInFaultFrame(void (*body)(void*) noexcept, void* context, TMachineFault& fault) noexcept;

template <class F>
bool RunInFaultFrame(F& body, TMachineFault& fault) noexcept {
  static_assert(std::is_nothrow_invocable_v<F&>, "the body of a fault frame must not throw");
  return RunInFaultFrame([](void* context) noexcept { (*static_cast<F*>(context))(); }, &body, fault);
}

}  // namespace platform
