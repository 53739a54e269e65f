#include "platform/win32/MachineFault.h"

#include <windows.h>

#include <cstddef>
#include <cstdio>

#if !defined(__i386__)
#error "The fault frame is written for 32-bit x86, where frames are chained at fs:[0]."
#endif

namespace {

// The registration record as the dispatcher reads it (Next, Handler), then what the handler
// needs to resume behind the call. The offsets are those the assembly below uses.
struct TFaultFrame {
  TFaultFrame* Next;    // +0
  void* Handler;        // +4
  uint32_t Esp;         // +8   the stack of the guarded call, its callee-saved registers
  uint32_t Ebp;         // +12
  uint32_t Ebx;         // +16
  uint32_t Esi;         // +20
  uint32_t Edi;         // +24
  uint32_t Resume;      // +28  where the call goes on after a fault
  uint32_t Code;        // +32
  const void* Address;  // +36
};
static_assert(offsetof(TFaultFrame, Resume) == 28 && offsetof(TFaultFrame, Address) == 36);

}  // namespace

extern "C" {
// body(context) with the frame in the chain: 0 when the body returned, 1 after a fault.
int __cdecl tamok_fault_call(void (*body)(void*) noexcept, void* context, TFaultFrame* frame);
// Lets the system unwind the frames inside the call, then resumes behind it; never returns.
[[noreturn]] void __cdecl tamok_fault_unwind_resume(TFaultFrame* frame, EXCEPTION_RECORD* record);

EXCEPTION_DISPOSITION __cdecl tamok_fault_handler(EXCEPTION_RECORD* record, void* establisher, CONTEXT*,
                                                  void*) noexcept {
  // Called again while the frames above this one are unwound by someone else (a handler
  // further out took the exception): nothing to do then.
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  auto* frame = static_cast<TFaultFrame*>(establisher);
  frame->Code = record->ExceptionCode;
  frame->Address = record->ExceptionAddress;
  tamok_fault_unwind_resume(frame, record);
}
}

// The resumption restores every register the calling convention keeps (the C++ code around
// the call relies on them), whatever the body and the unwinding did to them; RtlUnwind itself
// is known not to keep them all, so the frame's address waits on the stack across it.
asm(R"(
  .text
  .globl _tamok_fault_call
  .def _tamok_fault_call; .scl 2; .type 32; .endef
_tamok_fault_call:
  pushl %ebp
  movl %esp, %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 16(%ebp), %eax
  movl %fs:0, %ecx
  movl %ecx, 0(%eax)
  movl $_tamok_fault_handler, 4(%eax)
  movl %esp, 8(%eax)
  movl %ebp, 12(%eax)
  movl %ebx, 16(%eax)
  movl %esi, 20(%eax)
  movl %edi, 24(%eax)
  movl $.Ltamok_fault_resumed, 28(%eax)
  movl %eax, %fs:0
  andl $-16, %esp
  subl $12, %esp
  pushl 12(%ebp)
  call *8(%ebp)
  leal -12(%ebp), %esp
  movl 16(%ebp), %eax
  movl 0(%eax), %ecx
  movl %ecx, %fs:0
  xorl %eax, %eax
  jmp .Ltamok_fault_done
.Ltamok_fault_resumed:
  movl 16(%ebp), %ecx
  movl 0(%ecx), %edx
  movl %edx, %fs:0
  movl $1, %eax
.Ltamok_fault_done:
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret

  .globl _tamok_fault_unwind_resume
  .def _tamok_fault_unwind_resume; .scl 2; .type 32; .endef
_tamok_fault_unwind_resume:
  movl 4(%esp), %eax
  movl 8(%esp), %edx
  pushl %eax
  pushl $0
  pushl %edx
  pushl $0
  pushl %eax
  call _RtlUnwind@16
  popl %eax
  movl 16(%eax), %ebx
  movl 20(%eax), %esi
  movl 24(%eax), %edi
  movl 12(%eax), %ebp
  movl 8(%eax), %esp
  jmp *28(%eax)
)");

namespace platform {

std::string TMachineFault::Text() const {
  char text[64];
  std::snprintf(text, sizeof text, "исключение %.8lXh по адресу 0x%.8lX", static_cast<unsigned long>(Code),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(Address)));
  return text;
}

bool RunInFaultFrame(void (*body)(void*) noexcept, void* context, TMachineFault& fault) noexcept {
  TFaultFrame frame{};
  if (tamok_fault_call(body, context, &frame) == 0) return true;
  fault.Code = frame.Code;
  fault.Address = frame.Address;
  return false;
}

}  // namespace platform
