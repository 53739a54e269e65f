#include "ui/ActiveXView.h"

#include <cmath>

namespace ui {

namespace {

constexpr const wchar_t* kClass = L"TamokActiveXView";

ATOM RegisterViewClass(WNDPROC proc) {
  static ATOM atom = [proc] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // No CS_HREDRAW / CS_VREDRAW: a resize does not repaint the whole window by itself.
    wc.style = 0;
    wc.lpfnWndProc = proc;
    wc.hInstance = ResourceModule();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    return RegisterClassExW(&wc);
  }();
  return atom;
}

}  // namespace

HMODULE ResourceModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ResourceModule), &module);
  return module;
}

HBITMAP TActiveXView::LoadPicture() {
  return static_cast<HBITMAP>(LoadImageW(ResourceModule(), L"TAMOK", IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

TActiveXView::TActiveXView(HWND parent, int x, int y, bool visible) {
  bitmap_ = LoadPicture();
  RegisterViewClass(WindowProc);
  handle_ = CreateWindowExW(0, kClass, L"", WS_CHILD | (visible ? WS_VISIBLE : 0), x, y, kSize, kSize,
                            parent, nullptr, ResourceModule(), this);
}

TActiveXView::~TActiveXView() {
  if (handle_) DestroyWindow(handle_);
  if (bitmap_) DeleteObject(bitmap_);
}

void TActiveXView::Paint(HDC dc, const RECT& rect, HBITMAP bitmap) {
  RECT r = rect;
  // The frame: highlight on the top and left, shadow on the bottom and right.
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ old = SelectObject(dc, light);
  MoveToEx(dc, r.left, r.bottom - 1, nullptr);
  LineTo(dc, r.left, r.top);
  LineTo(dc, r.right - 1, r.top);
  SelectObject(dc, shadow);
  LineTo(dc, r.right - 1, r.bottom - 1);
  LineTo(dc, r.left, r.bottom - 1);
  SelectObject(dc, old);
  DeleteObject(light);
  DeleteObject(shadow);
  InflateRect(&r, -1, -1);
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  if (!bitmap) return;
  BITMAP bm{};
  GetObjectW(bitmap, sizeof bm, &bm);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int left = int(std::lround(r.left + w / 2.0 - bm.bmWidth / 2.0));
  const int top = int(std::lround(r.top + h / 2.0 - bm.bmHeight / 2.0));
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
  BitBlt(dc, left, top, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, oldBitmap);
  DeleteDC(memory);
}

LRESULT CALLBACK TActiveXView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TActiveXView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      break;
    }
    case WM_WINDOWPOSCHANGING: {
      // Always 40 x 40.
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      pos->cx = kSize;
      pos->cy = kSize;
      break;
    }
    case WM_WINDOWPOSCHANGED: InvalidateRect(window, nullptr, TRUE); break;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT client{};
      GetClientRect(window, &client);
      if (self) self->Paint(dc, client);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: {
      // A container's picture of the window, or a test's, into a device context of its own.
      RECT client{};
      GetClientRect(window, &client);
      if (self) self->Paint(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
    case WM_NCDESTROY:
      if (self) self->handle_ = nullptr;
      break;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace ui
