#pragma once
// The cash-monitoring link's settings of the driver object, as the cash page of the extended
// parameters reaches them: an interface of the driver object inside the process only (it is
// not in the type library and never crosses a process). The page edits a copy of the very
// settings the engine's link works with and hands the copy back, so the link, the file and
// the engine's later saves all keep what the user typed.
#include <windows.h>
#include <unknwn.h>

class TCashParams;

namespace ui {

// {8B109105-2CC9-424D-800C-3B4B9D47D839}
inline constexpr GUID IID_ICashSettings = {
    0x8b109105, 0x2cc9, 0x424d, {0x80, 0x0c, 0x3b, 0x4b, 0x9d, 0x47, 0xd8, 0x39}};

struct ICashSettings : public IUnknown {
  // Copies the engine's settings into *params, the item shown (ItemIndex) included. S_FALSE
  // when the driver has no cash-monitoring link (params unchanged).
  virtual HRESULT STDMETHODCALLTYPE GetCashParams(TCashParams* params) = 0;
  // The engine's settings become a copy of *params (ItemIndex included) and are saved to
  // their file. A failed save gives an error code with its message in the thread's error
  // information; the engine keeps the new settings.
  virtual HRESULT STDMETHODCALLTYPE SetCashParams(const TCashParams* params) = 0;
};

}  // namespace ui
