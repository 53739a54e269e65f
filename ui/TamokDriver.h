#pragma once
// The settings interface reads and writes the driver only through its automation interface
// ITamok48. TDriver wraps a counted ITamok48 reference with typed property access: every
// failed HRESULT becomes an EOleError (the caller's handler shows it), texts cross as UTF-16.
//
//   TDriver d(itamok);
//   d.Set(&tlb::ITamok48::put_ComNumber, 3);
//   int32_t r = d.Call(&tlb::ITamok48::Connect);
//   std::wstring text = d.Get(&tlb::ITamok48::get_UDescription);
#include "TamokInterfaces.h"
#include "ui/UiUtil.h"

namespace ui {

using ITamok48 = tlb::ITamok48;

class TDriver {
 public:
  TDriver() = default;
  explicit TDriver(ITamok48* driver) : p_(driver) {}

  ITamok48* Get() const { return p_.Get(); }
  explicit operator bool() const { return static_cast<bool>(p_); }

  // Methods: the result code.
  int32_t Call(HRESULT (STDMETHODCALLTYPE ITamok48::*method)(long*)) const {
    long r = 0;
    OleCheck((Ref()->*method)(&r));
    return static_cast<int32_t>(r);
  }

  // Properties.
  int32_t Get(HRESULT (STDMETHODCALLTYPE ITamok48::*get)(long*)) const {
    long v = 0;
    OleCheck((Ref()->*get)(&v));
    return static_cast<int32_t>(v);
  }
  uint32_t Get(HRESULT (STDMETHODCALLTYPE ITamok48::*get)(unsigned long*)) const {
    unsigned long v = 0;
    OleCheck((Ref()->*get)(&v));
    return static_cast<uint32_t>(v);
  }
  bool Get(HRESULT (STDMETHODCALLTYPE ITamok48::*get)(VARIANT_BOOL*)) const {
    VARIANT_BOOL v = VARIANT_FALSE;
    OleCheck((Ref()->*get)(&v));
    return v != VARIANT_FALSE;
  }
  std::wstring Get(HRESULT (STDMETHODCALLTYPE ITamok48::*get)(BSTR*)) const {
    TBstr v;
    OleCheck((Ref()->*get)(v.Out()));
    return v.Text();
  }
  void Set(HRESULT (STDMETHODCALLTYPE ITamok48::*put)(long), int32_t value) const {
    OleCheck((Ref()->*put)(value));
  }
  void Set(HRESULT (STDMETHODCALLTYPE ITamok48::*put)(VARIANT_BOOL), bool value) const {
    OleCheck((Ref()->*put)(value ? VARIANT_TRUE : VARIANT_FALSE));
  }
  void Set(HRESULT (STDMETHODCALLTYPE ITamok48::*put)(BSTR), std::wstring_view value) const {
    TBstr v(value);
    OleCheck((Ref()->*put)(v.Get()));
  }

  int32_t ResultCode() const { return Get(&ITamok48::get_ResultCode); }
  std::wstring ResultCodeDescription() const { return Get(&ITamok48::get_ResultCodeDescription); }
  // "%d: %s" of ResultCode and ResultCodeDescription: how a device action's outcome is shown.
  std::wstring ResultText() const;

 private:
  ITamok48* Ref() const {
    if (!p_) throw EUiError(L"Нет объекта драйвера");
    return p_.Get();
  }
  TComPtr<ITamok48> p_;
};

// The driver's ParentWnd is a window of the settings interface for the length of one call (the
// tables, the payment settings), and what it was before afterwards: that window goes away with
// its form, and the host's own calls must not find it there.
class TParentWndScope {
 public:
  TParentWndScope(const TDriver& driver, HWND window);
  ~TParentWndScope();
  TParentWndScope(const TParentWndScope&) = delete;
  TParentWndScope& operator=(const TParentWndScope&) = delete;

 private:
  const TDriver& driver_;
  int32_t saved_;
};

// A non-zero code raises EDriverError with that code and the driver's ResultCodeDescription;
// 0 does nothing.
void RaiseInterfaceError(const TDriver& driver, int32_t code);

// The ITamok48 of an object given as IUnknown or IDispatch; raises EOleError when it has none.
TComPtr<ITamok48> QueryDriver(IUnknown* object);

}  // namespace ui
