#pragma once
// TActiveXView: the small window that stands for the driver control where a container shows
// it at design time: always 40 x 40 pixels, a one-pixel 3-D frame, the button face, and the
// module's bitmap "TAMOK" centred. The same picture is what the control draws into a
// container's device context (IViewObject::Draw), so the painting is also there without a
// window.
#include <windows.h>

namespace ui {

class TActiveXView {
 public:
  static constexpr int kSize = 40;
  // Creates the view as a child of parent at x, y; a view that is not visible waits for
  // ShowWindow (the control at run time, when it is invisible).
  TActiveXView(HWND parent, int x, int y, bool visible = true);
  ~TActiveXView();
  TActiveXView(const TActiveXView&) = delete;
  TActiveXView& operator=(const TActiveXView&) = delete;

  HWND Handle() const { return handle_; }
  // The bitmap; nullptr when the module has none.
  HBITMAP Bitmap() const { return bitmap_; }
  // Draws the view into dc over the client rectangle.
  void Paint(HDC dc, const RECT& client) const { Paint(dc, client, bitmap_); }
  // The picture over rect: the frame, the fill, and bitmap centred (none: frame and fill).
  static void Paint(HDC dc, const RECT& rect, HBITMAP bitmap);
  // The module's bitmap "TAMOK", owned by the caller; nullptr when the module has none.
  static HBITMAP LoadPicture();

 private:
  static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
  HWND handle_ = nullptr;
  HBITMAP bitmap_ = nullptr;
};

// The module whose resources the settings interface uses (the DLL it is linked into).
HMODULE ResourceModule();

}  // namespace ui
