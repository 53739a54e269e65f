#pragma once
// The container's side of a placed control, for the tests of the driver control under Wine:
// a site that is the client site, the in-place site, the frame and the ambient properties at
// once (UserMode as the test sets it) and records the calls the control makes; sinks that
// record what they hear; and a memory device context whose pixels a test reads, with the
// check of the control's 40 x 40 picture in it. Declared at namespace scope with
// STDMETHODCALLTYPE on every method (see the Wine notes on hand-declared COM interfaces). The
// objects live on the test's stack: their references never free them.
#ifdef _WIN32
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace tamok_test {

class TControlSite final : public IOleClientSite,
                           public IOleInPlaceSite,
                           public IOleInPlaceFrame,
                           public IDispatch {
 public:
  TControlSite(HWND window, bool userMode) : Window(window), UserMode(userMode) {}

  HWND Window;
  bool UserMode;
  bool CanActivate = true;        // the answer of CanInPlaceActivate
  RECT Position{8, 8, 108, 58};   // the control's place in Window
  std::vector<std::string> Calls;
  IOleInPlaceActiveObject* ActiveObject = nullptr;  // as the frame was told, not counted
  LONG Refs = 1;

  bool Called(const std::string& call) const {
    for (const std::string& c : Calls)
      if (c == call) return true;
    return false;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
      *ppv = static_cast<IOleClientSite*>(this);
    else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceSite))
      *ppv = static_cast<IOleInPlaceSite*>(this);
    else if (IsEqualIID(riid, IID_IOleInPlaceUIWindow) || IsEqualIID(riid, IID_IOleInPlaceFrame))
      *ppv = static_cast<IOleInPlaceFrame*>(this);
    else if (IsEqualIID(riid, IID_IDispatch))
      *ppv = static_cast<IDispatch*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++Refs); }
  ULONG STDMETHODCALLTYPE Release() override { return ULONG(--Refs); }

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return Note("SaveObject", S_OK); }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return Note("ShowObject", S_OK); }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = Window;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override {
    return Note("CanInPlaceActivate", CanActivate ? S_OK : S_FALSE);
  }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return Note("OnInPlaceActivate", S_OK); }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return Note("OnUIActivate", S_OK); }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                             LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    Note("GetWindowContext", S_OK);
    if (frame) {
      *frame = static_cast<IOleInPlaceFrame*>(this);
      AddRef();
    }
    if (doc) *doc = nullptr;
    if (pos) *pos = Position;
    if (clip) *clip = Position;
    if (info) {
      info->fMDIApp = FALSE;
      info->hwndFrame = Window;
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return Note("OnUIDeactivate", S_OK); }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return Note("OnInPlaceDeactivate", S_OK); }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow, IOleInPlaceFrame
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
    ActiveObject = object;
    return Note(object ? "SetActiveObject" : "SetActiveObject(none)", S_OK);
  }
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IDispatch: the ambient properties
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (id != DISPID_AMBIENT_USERMODE) return DISP_E_MEMBERNOTFOUND;
    Note("UserMode", S_OK);
    if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    VariantInit(result);
    V_VT(result) = VT_BOOL;
    V_BOOL(result) = UserMode ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 private:
  HRESULT Note(const char* call, HRESULT hr) {
    Calls.push_back(call);
    return hr;
  }
};

// The IUnknown of a stand-in that answers one interface.
template <class I>
class TOneInterface : public I {
 public:
  explicit TOneInterface(const IID& iid) : iid_(iid) {}
  virtual ~TOneInterface() = default;
  LONG Refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, iid_)) return E_NOINTERFACE;
    *ppv = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++Refs); }
  ULONG STDMETHODCALLTYPE Release() override { return ULONG(--Refs); }

 private:
  const IID iid_;
};

class TNotifySink final : public TOneInterface<IPropertyNotifySink> {
 public:
  TNotifySink() : TOneInterface(IID_IPropertyNotifySink) {}
  std::vector<DISPID> Changed;
  HRESULT STDMETHODCALLTYPE OnChanged(DISPID id) override {
    Changed.push_back(id);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID) override { return S_OK; }
};

class TAdviseSink final : public TOneInterface<IAdviseSink> {
 public:
  TAdviseSink() : TOneInterface(IID_IAdviseSink) {}
  int Closed = 0;
  int ViewChanged = 0;
  void STDMETHODCALLTYPE OnDataChange(FORMATETC*, STGMEDIUM*) override {}
  void STDMETHODCALLTYPE OnViewChange(DWORD, LONG) override { ++ViewChanged; }
  void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
  void STDMETHODCALLTYPE OnSave() override {}
  void STDMETHODCALLTYPE OnClose() override { ++Closed; }
};

// A device context of its own over a 32-bit picture, filled with one colour; needs no display.
class TMemoryPicture {
 public:
  TMemoryPicture(int width, int height, COLORREF fill) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row 0 first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    if (dc_ && bitmap_) {
      old_ = SelectObject(dc_, bitmap_);
      RECT all{0, 0, width, height};
      HBRUSH brush = CreateSolidBrush(fill);
      FillRect(dc_, &all, brush);
      DeleteObject(brush);
    }
  }
  ~TMemoryPicture() {
    if (old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
  }
  TMemoryPicture(const TMemoryPicture&) = delete;
  TMemoryPicture& operator=(const TMemoryPicture&) = delete;

  bool Ready() const { return bits_ != nullptr; }
  HDC Dc() const { return dc_; }
  COLORREF Pixel(int x, int y) const {
    GdiFlush();
    if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
    const DWORD p = bits_[size_t(y) * size_t(width_) + size_t(x)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  DWORD* bits_ = nullptr;
};

inline std::string ColorText(COLORREF c) {
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d,%d)", int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c)));
  return text;
}

// Where the control's 40 x 40 picture at left, top of picture differs from what it must be:
// the 3-D frame (highlight on the top and left, shadow on the bottom and right), the button
// face inside, and the module's bitmap "TAMOK" of module centred in the face. One line per
// fault (at most a few of each kind); empty when the picture is right.
inline std::vector<std::string> ViewPictureFaults(const TMemoryPicture& picture, int left, int top,
                                                  HMODULE module) {
  constexpr int kSize = 40;
  std::vector<std::string> faults;
  int reported = 0;
  auto expect = [&](int x, int y, COLORREF want, const char* what) {
    const COLORREF got = picture.Pixel(left + x, top + y);
    if (got == want || reported >= 12) return;
    ++reported;
    faults.push_back(std::string(what) + " at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                     ColorText(got) + ", want " + ColorText(want));
  };
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW),
                 face = GetSysColor(COLOR_BTNFACE);
  for (int i = 0; i < kSize - 1; ++i) {
    expect(i, 0, light, "top edge");
    expect(0, i + 1, light, "left edge");
    expect(kSize - 1, i, shadow, "right edge");
    expect(i + 1, kSize - 1, shadow, "bottom edge");
  }
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(module, L"TAMOK", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  BITMAP bm{};
  if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm)) {
    faults.push_back("the module has no bitmap TAMOK");
    if (bitmap) DeleteObject(bitmap);
    return faults;
  }
  // Centred in the 38 x 38 face, as the view rounds it.
  const int bx = 1 + (38 - bm.bmWidth + 1) / 2, by = 1 + (38 - bm.bmHeight + 1) / 2;
  TMemoryPicture wanted(bm.bmWidth, bm.bmHeight, RGB(0, 0, 0));
  HDC source = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(source, bitmap);
  BitBlt(wanted.Dc(), 0, 0, bm.bmWidth, bm.bmHeight, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(bitmap);
  std::set<COLORREF> colours;
  for (int y = 1; y < kSize - 1; ++y)
    for (int x = 1; x < kSize - 1; ++x) {
      const bool inBitmap = x >= bx && x < bx + bm.bmWidth && y >= by && y < by + bm.bmHeight;
      if (!inBitmap) {
        expect(x, y, face, "face");
        continue;
      }
      const COLORREF want = wanted.Pixel(x - bx, y - by);
      colours.insert(want);
      expect(x, y, want, "bitmap");
    }
  if (colours.size() < 3) faults.push_back("the bitmap TAMOK has fewer than three colours");
  return faults;
}

}  // namespace tamok_test
#endif
