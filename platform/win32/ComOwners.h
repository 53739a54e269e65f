#pragma once
// The owners of what COM hands out: a counted interface reference and a BSTR. Every file that
// holds either uses these, so that each reference is released and each string freed once, on
// every path, exceptions included.
//
// Both adopt what the caller already owns (Attach, or the slot of Out for an out parameter)
// and hand it on without a release (Detach): a COM method gives its result away that way.
#include <windows.h>
#include <oleauto.h>

#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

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
  // A copy of the text; raises std::bad_alloc when the system has no memory for it.
  explicit TBstr(std::wstring_view text)
      : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
    if (!b_) throw std::bad_alloc();
  }
  TBstr(TBstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  TBstr& operator=(TBstr&& o) noexcept {
    Attach(std::exchange(o.b_, nullptr));
    return *this;
  }
  TBstr(const TBstr&) = delete;
  TBstr& operator=(const TBstr&) = delete;
  ~TBstr() { SysFreeString(b_); }

  // Adopts a string the caller already owns.
  static TBstr Adopt(BSTR b) noexcept {
    TBstr owner;
    owner.b_ = b;
    return owner;
  }
  void Attach(BSTR b) noexcept {
    SysFreeString(b_);
    b_ = b;
  }
  BSTR Detach() noexcept { return std::exchange(b_, nullptr); }
  // For out parameters: frees what is held and gives the slot.
  BSTR* Out() noexcept {
    Attach(nullptr);
    return &b_;
  }
  BSTR Get() const noexcept { return b_; }
  std::wstring Text() const { return b_ ? std::wstring(b_, SysStringLen(b_)) : std::wstring(); }

 private:
  BSTR b_ = nullptr;
};

}  // namespace platform
