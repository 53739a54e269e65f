/*
 * Implements an OLE control that a container can site, activate in place, draw, save and watch
 * through a connection point. DoVerb is the main way in: it leads to ActivateInPlace, which
 * negotiates with the site, creates the view's window and, if asked, takes the user interface;
 * UIDeactivate and InPlaceDeactivate undo this in the reverse order. The site, the ambient user
 * mode and the hidden flag are shared state, and ShowView turns the last two into the window's
 * visibility. Drawing needs no window. The saved state is a fixed eight-byte mark, because the
 * control has no data of its own to keep.
 */
#include "automation/ActiveXControl.h"

#include <cstring>
#include <new>

#include "automation/ComServer.h"
#include "ui/ActiveXView.h"

namespace {

constexpr const wchar_t* kSource = L"Addin.Tamok";

// Passes the body of an interface method to comserver::Guarded with the interface and source
// names. Entry is noexcept, so an exception that got past it would end the process. Methods that
// allocate or throw belong inside it.
template <class F>
HRESULT Entry(REFIID iid, F&& work) noexcept {
  return comserver::Guarded(iid, kSource, work);
}

// ---- the persisted state --------------------------------------------------------------------

// "TMKX" and the format's version (little-endian); nothing else belongs to the control.
constexpr BYTE kStateMagic[4] = {'T', 'M', 'K', 'X'};
// Written out, the whole state is 54h 4Dh 4Bh 58h 01h 00h 00h 00h. ReadState accepts this version
// alone, so a new number makes forms saved earlier unreadable unless the reader is extended.
constexpr DWORD kStateVersion = 1;
// Four bytes of mark and four of version. WriteState, ReadState and GetSizeMax all depend on this
// size.
constexpr ULONG kStateSize = 8;
// The control's stream in a storage.
constexpr const wchar_t* kStorageStream = L"Contents";

HRESULT WriteState(IStream* stream) {
  BYTE data[kStateSize];
  std::memcpy(data, kStateMagic, sizeof kStateMagic);
  // Shifting byte by byte fixes the order in the stream independently of how the processor stores
  // a DWORD.
  for (int i = 0; i < 4; ++i) data[4 + i] = BYTE(kStateVersion >> (8 * i));
  ULONG written = 0;
  const HRESULT hr = stream->Write(data, kStateSize, &written);
  if (FAILED(hr)) return hr;
  // A stream may report success and still take fewer bytes; that counts as a full medium, not as a
  // saved state.
  return written == kStateSize ? S_OK : STG_E_MEDIUMFULL;
}

// Reads exactly the control's bytes, so that a container reading a form of several controls
// from one stream finds the next one where it begins.
HRESULT ReadState(IStream* stream) {
  BYTE data[kStateSize] = {};
  ULONG read = 0;
  const HRESULT hr = stream->Read(data, kStateSize, &read);
  if (FAILED(hr)) return hr;
  // Read may succeed with fewer bytes at the end of a stream, so the count is checked before the
  // mark is compared.
  if (read != kStateSize || std::memcmp(data, kStateMagic, sizeof kStateMagic) != 0)
    return CTL_E_INVALIDFILEFORMAT;
  DWORD version = 0;
  for (int i = 0; i < 4; ++i) version |= DWORD(data[4 + i]) << (8 * i);
  return version == kStateVersion ? S_OK : CTL_E_INVALIDFILEFORMAT;
}

// ---- extents --------------------------------------------------------------------------------

struct TScreenDpi {
  // 96 stays in force when there is no screen context or the device reports no positive value, so
  // the conversions never divide by zero.
  int X = 96, Y = 96;
  TScreenDpi() {
    if (HDC screen = GetDC(nullptr)) {
      if (int x = GetDeviceCaps(screen, LOGPIXELSX); x > 0) X = x;
      if (int y = GetDeviceCaps(screen, LOGPIXELSY); y > 0) Y = y;
      ReleaseDC(nullptr, screen);
    }
  }
};

constexpr int kHimetricPerInch = 2540;

// The view's 40 x 40 pixels in the 0.01 mm that OLE measures extents in.
SIZEL ViewExtent() {
  const TScreenDpi dpi;
  return {MulDiv(ui::TActiveXView::kSize, kHimetricPerInch, dpi.X),
          MulDiv(ui::TActiveXView::kSize, kHimetricPerInch, dpi.Y)};
}

// A size that comes to the view's pixels, rounded as the container rounds them.
bool IsViewExtent(const SIZEL& size) {
  const TScreenDpi dpi;
  return MulDiv(size.cx, dpi.X, kHimetricPerInch) == ui::TActiveXView::kSize &&
         MulDiv(size.cy, dpi.Y, kHimetricPerInch) == ui::TActiveXView::kSize;
}

// ---- enumerators ----------------------------------------------------------------------------

struct TConnectionItems {
  using Item = CONNECTDATA;
  // The enumerator copies through this both when it is built and when it hands an item out, so
  // each copy holds its own reference until it is freed.
  static HRESULT Copy(const Item& from, Item& to) {
    to = from;
    if (to.pUnk) to.pUnk->AddRef();
    return S_OK;
  }
  static void Free(Item& item) {
    if (item.pUnk) item.pUnk->Release();
    item.pUnk = nullptr;
  }
};

struct TPointItems {
  using Item = IConnectionPoint*;
  static HRESULT Copy(const Item& from, Item& to) {
    to = from;
    if (to) to->AddRef();
    return S_OK;
  }
  static void Free(Item& item) {
    if (item) item->Release();
    item = nullptr;
  }
};

// Verb names are the caller's to free with the task allocator.
struct TVerbItems {
  using Item = OLEVERB;
  static HRESULT Copy(const Item& from, Item& to) {
    to = from;
    if (!from.lpszVerbName) return S_OK;
    // The size includes the closing zero: a name of 12 characters takes 13 * 2 = 26 bytes.
    const size_t bytes = (std::wcslen(from.lpszVerbName) + 1) * sizeof(wchar_t);
    to.lpszVerbName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    // The copied pointer has been overwritten with null by now, so a failed copy never leaves the
    // caller holding the source's name.
    if (!to.lpszVerbName) return E_OUTOFMEMORY;
    std::memcpy(to.lpszVerbName, from.lpszVerbName, bytes);
    return S_OK;
  }
  static void Free(Item& item) {
    CoTaskMemFree(item.lpszVerbName);
    item.lpszVerbName = nullptr;
  }
};

// An enumerator over copies of the items taken when it is made: a sink that unadvises while a
// caller walks the connections changes nothing for that caller.
template <class IEnum, class Traits>
class TEnum final : public IEnum {
 public:
  using Item = typename Traits::Item;

  // A new enumerator holding one reference.
  static IEnum* Make(const std::vector<Item>& items, const IID& iid, size_t position = 0) {
    // May throw when memory runs out, so callers run it inside Entry.
    return new TEnum(items, iid, position);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Answers only for IUnknown and for the one interface the enumerator was made with.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, iid_)) return E_NOINTERFACE;
    *ppv = static_cast<IEnum*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return ULONG(n);
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* out, ULONG* fetched) override {
    return Entry(iid_, [&]() -> HRESULT {
      if (fetched) *fetched = 0;
      // The count may be left out only when a single item is asked for; otherwise the caller could
      // not tell how many slots were filled.
      if (!out || (count != 1 && !fetched)) return E_POINTER;
      ULONG n = 0;
      for (; n < count && position_ < items_.size(); ++n, ++position_) {
        const HRESULT hr = Traits::Copy(items_[position_], out[n]);
        if (FAILED(hr)) {
          // All or nothing: the items already handed out are freed and the position goes back, so
          // the caller owns nothing and may ask again.
          for (ULONG i = 0; i < n; ++i) Traits::Free(out[i]);
          position_ -= n;
          return hr;
        }
      }
      if (fetched) *fetched = n;
      // S_FALSE marks a short answer: asking for 3 with 1 left fills one slot, sets the count to 1
      // and returns S_FALSE.
      return n == count ? S_OK : S_FALSE;
    });
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    const size_t left = items_.size() - position_;
    // Stops at the end and does not add past it. Skipping 5 with 2 left moves by 2 and returns
    // S_FALSE.
    position_ += count < left ? count : left;
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position_ = 0;
    return S_OK;
  }
  // Copies this enumerator's own items and position, so the clone continues from the same place
  // even if the live list has changed since.
  HRESULT STDMETHODCALLTYPE Clone(IEnum** clone) override {
    return Entry(iid_, [&]() -> HRESULT {
      if (!clone) return E_POINTER;
      *clone = Make(items_, iid_, position_);
      return S_OK;
    });
  }

 private:
  TEnum(const std::vector<Item>& items, const IID& iid, size_t position) : iid_(iid), position_(position) {
    // Reserving first means push_back cannot throw between taking a reference and storing it.
    items_.reserve(items.size());
    for (const Item& item : items) {
      Item copy{};
      if (FAILED(Traits::Copy(item, copy))) {
        // The destructor does not run for an object whose constructor throws, so the copies made
        // so far are released here.
        FreeItems();
        throw std::bad_alloc();
      }
      items_.push_back(copy);
    }
    // Comes last, so that only a finished enumerator is counted; the destructor makes the matching
    // call.
    comserver::ObjectCreated();
  }
  ~TEnum() {
    FreeItems();
    comserver::ObjectDestroyed();
  }
  void FreeItems() {
    for (Item& item : items_) Traits::Free(item);
    items_.clear();
  }

  const IID iid_;
  std::vector<Item> items_;
  size_t position_;
  LONG refs_ = 1;
};

// The verbs a container lists for the control: the settings.
const std::vector<OLEVERB>& Verbs() {
  // The text is a literal and must not be freed. The cast only satisfies the structure's type:
  // TVerbItems gives each receiver an allocated copy.
  static const std::vector<OLEVERB> verbs{
      {OLEIVERB_PROPERTIES, const_cast<LPOLESTR>(L"&Свойства..."), 0, OLEVERBATTRIB_ONCONTAINERMENU}};
  return verbs;
}

}  // namespace

// ---- the connection point of IPropertyNotifySink -------------------------------------------

// Part of the control: its references are the control's.
class TActiveXControl::TNotifyPoint final : public IConnectionPoint {
 public:
  explicit TNotifyPoint(TActiveXControl& owner) : owner_(owner) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The point has an identity of its own: it does not answer for the control's interfaces. A
    // client gets back to the control through GetConnectionPointContainer.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IConnectionPoint)) return E_NOINTERFACE;
    *ppv = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  // A client that holds only the connection point keeps the whole control alive, which also keeps
  // owner_ valid.
  ULONG STDMETHODCALLTYPE AddRef() override { return owner_.Self()->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return owner_.Self()->Release(); }

  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = IID_IPropertyNotifySink;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override {
    if (!container) return E_POINTER;
    *container = static_cast<IConnectionPointContainer*>(&owner_);
    (*container)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override {
    return Entry(IID_IConnectionPoint, [&]() -> HRESULT {
      if (cookie) *cookie = 0;
      if (!sink || !cookie) return E_POINTER;
      ui::TComPtr<IPropertyNotifySink> notify;
      if (FAILED(sink->QueryInterface(IID_IPropertyNotifySink, notify.OutVoid())) || !notify)
        return CONNECT_E_CANNOTCONNECT;
      // Cookies count up from 1. After the counter wraps, 0 is passed over, because Advise sets
      // the cookie to 0 to mean no connection.
      if (++next_ == 0) ++next_;  // 0 is no cookie
      sinks_.push_back({next_, std::move(notify)});
      *cookie = next_;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->Cookie != cookie) continue;
      // The sink may release the control; it goes after the list is whole again.
      ui::TComPtr<IPropertyNotifySink> gone = std::move(it->Sink);
      sinks_.erase(it);
      return S_OK;
    }
    return CONNECT_E_NOCONNECTION;
  }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override {
    return Entry(IID_IConnectionPoint, [&]() -> HRESULT {
      if (!connections) return E_POINTER;
      *connections = nullptr;
      std::vector<CONNECTDATA> items;
      // These are borrowed pointers; sinks_ holds the references until the enumerator's
      // constructor has taken its own.
      for (const TSink& s : sinks_) items.push_back({s.Sink.Get(), s.Cookie});
      *connections = TEnum<IEnumConnections, TConnectionItems>::Make(items, IID_IEnumConnections);
      return S_OK;
    });
  }

 private:
  struct TSink {
    DWORD Cookie;
    ui::TComPtr<IPropertyNotifySink> Sink;
  };
  TActiveXControl& owner_;
  std::vector<TSink> sinks_;
  DWORD next_ = 0;
};

// ---- lifetime and queries -------------------------------------------------------------------

TActiveXControl::TActiveXControl(const CLSID& clsid)
    : clsid_(clsid), notifyPoint_(std::make_unique<TNotifyPoint>(*this)) {}

TActiveXControl::~TActiveXControl() {
  // The view's window first, while the container's window may still be there.
  view_.reset();
  // The bitmap that Draw loaded and kept; the control owns it.
  if (picture_) DeleteObject(picture_);
}

// Maps an interface id to the matching base of this object and adds no reference, so the caller
// must do that. Each cast has to name the exact interface: the bases have separate tables, and a
// void pointer to the wrong one would call the wrong methods. Null means the interface is not
// offered.
void* TActiveXControl::ControlInterface(REFIID riid) noexcept {
  if (IsEqualIID(riid, IID_IOleObject)) return static_cast<IOleObject*>(this);
  // IOleWindow is a base of both in-place interfaces, so one of them has to be chosen to answer
  // for it.
  if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceObject))
    return static_cast<IOleInPlaceObject*>(this);
  if (IsEqualIID(riid, IID_IOleInPlaceActiveObject)) return static_cast<IOleInPlaceActiveObject*>(this);
  if (IsEqualIID(riid, IID_IOleControl)) return static_cast<IOleControl*>(this);
  if (IsEqualIID(riid, IID_IViewObject) || IsEqualIID(riid, IID_IViewObject2))
    return static_cast<IViewObject2*>(this);
  // IPersistStreamInit begins with the methods of IPersistStream, in the same order, and
  // containers that save into a stream ask for either.
  if (IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistStreamInit) ||
      IsEqualIID(riid, IID_IPersistStream))
    return static_cast<IPersistStreamInit*>(this);
  if (IsEqualIID(riid, IID_IPersistPropertyBag)) return static_cast<IPersistPropertyBag*>(this);
  if (IsEqualIID(riid, IID_IPersistStorage)) return static_cast<IPersistStorage*>(this);
  if (IsEqualIID(riid, IID_IConnectionPointContainer)) return static_cast<IConnectionPointContainer*>(this);
  return nullptr;
}

HWND TActiveXControl::ViewWindow() const { return view_ ? view_->Handle() : nullptr; }

// ---- ambient properties and the view --------------------------------------------------------

void TActiveXControl::ReadAmbientUserMode(IOleClientSite* site) {
  // Without a site, or when the site does not answer, the control takes itself to be in user mode,
  // which keeps the view hidden.
  bool mode = true;
  ui::TComPtr<IDispatch> ambient;
  if (site && SUCCEEDED(site->QueryInterface(IID_IDispatch, ambient.OutVoid())) && ambient) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    // The answer is converted in place, so a container that returns a number instead of a boolean
    // is understood as well.
    if (SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                  &none, &value, nullptr, nullptr)) &&
        SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BOOL)))
      mode = V_BOOL(&value) != VARIANT_FALSE;
    VariantClear(&value);
  }
  // Stored before ShowView, which reads it. This also covers a container that switches between
  // design and user mode while the view exists.
  userMode_ = mode;
  ShowView();
}

void TActiveXControl::ShowView() {
  // Visible only in design mode and while no hide verb is in force. SW_SHOWNA shows the window
  // without taking activation from the container.
  if (HWND view = ViewWindow()) ShowWindow(view, !userMode_ && !hidden_ ? SW_SHOWNA : SW_HIDE);
}

// Brings the control in place if it is not yet, then takes the user interface if asked. While
// view_ exists inPlaceSite_ is set too, which is why the second part uses it unchecked. A repeated
// call with the view present skips the negotiation and ignores rect.
HRESULT TActiveXControl::ActivateInPlace(IOleClientSite* activeSite, LPCRECT rect, bool uiActivate) {
  if (!view_) {
    // The site given with the verb goes before the one set earlier.
    IOleClientSite* site = activeSite ? activeSite : clientSite_.Get();
    if (!site) return E_UNEXPECTED;
    ui::TComPtr<IOleInPlaceSite> inPlace;
    if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, inPlace.OutVoid())) || !inPlace) return E_NOINTERFACE;
    // The site refuses with S_FALSE, which is a success code, so the test is against S_OK.
    if (inPlace->CanInPlaceActivate() != S_OK) return E_FAIL;
    HRESULT hr = inPlace->OnInPlaceActivate();
    // A site that fails here has not accepted the activation, so no OnInPlaceDeactivate is owed to
    // it.
    if (FAILED(hr)) return hr;
    // From here the site counts the control as in place: a failure tells it otherwise.
    inPlaceSite_ = inPlace;
    // Called on a failure code and on an exception alike. The window and the frame references go
    // first and the site is told last, through the local pointer, because the member is already
    // empty.
    auto undo = [&] {
      view_.reset();
      frame_.Reset();
      uiWindow_.Reset();
      inPlaceSite_.Reset();
      inPlace->OnInPlaceDeactivate();
    };
    try {
      HWND parent = nullptr;
      RECT pos{}, clip{};
      OLEINPLACEFRAMEINFO frameInfo{};
      frameInfo.cb = sizeof frameInfo;
      hr = inPlace->GetWindow(&parent);
      if (SUCCEEDED(hr)) hr = inPlace->GetWindowContext(frame_.Out(), uiWindow_.Out(), &pos, &clip, &frameInfo);
      if (SUCCEEDED(hr)) {
        // A rectangle given with the verb replaces the position from the window context.
        if (rect) pos = *rect;
        // Read before the window is made, so ShowView does nothing yet; the call after the error
        // check applies the mode.
        ReadAmbientUserMode(clientSite_ ? clientSite_.Get() : site);
        view_ = std::make_unique<ui::TActiveXView>(parent, pos.left, pos.top, false);
        // The view object can exist without a window, and that counts as a failed activation.
        if (!view_->Handle()) hr = E_FAIL;
      }
    } catch (...) {
      undo();
      throw;
    }
    if (FAILED(hr)) {
      undo();
      return hr;
    }
    ShowView();
  }
  if (uiActivate && !uiActive_) {
    // Set before the site is called, so a nested request for the user interface does not repeat
    // these steps.
    uiActive_ = true;
    inPlaceSite_->OnUIActivate();
    const wchar_t* name = hostName_.empty() ? nullptr : hostName_.c_str();
    auto* active = static_cast<IOleInPlaceActiveObject*>(this);
    if (frame_) frame_->SetActiveObject(active, name);
    if (uiWindow_) uiWindow_->SetActiveObject(active, name);
    // No tools of its own: the control asks for no border space.
    if (frame_) frame_->SetBorderSpace(nullptr);
    if (uiWindow_) uiWindow_->SetBorderSpace(nullptr);
  }
  return S_OK;
}

// ---- IOleObject -----------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TActiveXControl::SetClientSite(IOleClientSite* site) {
  return Entry(IID_IOleObject, [&]() -> HRESULT {
    clientSite_ = ui::TComPtr<IOleClientSite>(site);
    // A null site, which a container passes when it lets the control go, puts the control back
    // into user mode and hides the view.
    ReadAmbientUserMode(site);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = clientSite_.Get();
  if (*site) (*site)->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TActiveXControl::SetHostNames(LPCOLESTR, LPCOLESTR object) {
  return Entry(IID_IOleObject, [&]() -> HRESULT {
    // Kept for ActivateInPlace, which passes it to the frame and document windows with the active
    // object. The container application's name is not used.
    hostName_ = object ? object : L"";
    return S_OK;
  });
}

// Nothing of the control is ever unsaved, whatever the save option asks.
HRESULT STDMETHODCALLTYPE TActiveXControl::Close(DWORD) {
  return Entry(IID_IOleObject, [&]() -> HRESULT {
    // The window goes before the sinks hear of the closing, so they find the control already
    // inactive.
    InPlaceDeactivate();
    if (adviseHolder_) adviseHolder_->SendOnClose();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE TActiveXControl::GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  *moniker = nullptr;
  return clientSite_ ? clientSite_->GetMoniker(assign, which, moniker) : E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE TActiveXControl::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE TActiveXControl::GetClipboardData(DWORD, IDataObject** data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TActiveXControl::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND,
                                                  LPCRECT rect) {
  return Entry(IID_IOleObject, [&]() -> HRESULT {
    switch (verb) {
      case OLEIVERB_PRIMARY:
      case OLEIVERB_UIACTIVATE:
        return ActivateInPlace(activeSite, rect, true);
      case OLEIVERB_INPLACEACTIVATE:
        return ActivateInPlace(activeSite, rect, false);
      case OLEIVERB_SHOW: {
        // The hide flag outlives activation: the other activating verbs leave a hidden view
        // hidden, and only this verb clears it.
        hidden_ = false;
        const HRESULT hr = ActivateInPlace(activeSite, rect, false);
        // Needed when the view already exists, because ActivateInPlace then returns without
        // touching its visibility.
        ShowView();
        if (SUCCEEDED(hr) && clientSite_) clientSite_->ShowObject();
        return hr;
      }
      case OLEIVERB_HIDE:
        // Gives up the user interface but stays in place: the window is only hidden, and the show
        // verb can bring it back without a new negotiation.
        UIDeactivate();
        hidden_ = true;
        ShowView();
        return S_OK;
      case OLEIVERB_PROPERTIES:
        ShowPropertyFrame();
        return S_OK;
      default: {
        // Unknown negative verbs are refused without effect. A positive one, say 5, activates like
        // the primary verb and returns OLEOBJ_S_INVALIDVERB, a success code that tells the
        // container about the substitution.
        if (verb < 0) return E_NOTIMPL;
        // A verb of the container's own numbering: the primary one, as OLE has it.
        const HRESULT hr = ActivateInPlace(activeSite, rect, true);
        return FAILED(hr) ? hr : OLEOBJ_S_INVALIDVERB;
      }
    }
  });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::EnumVerbs(IEnumOLEVERB** verbs) {
  return Entry(IID_IOleObject, [&]() -> HRESULT {
    if (!verbs) return E_POINTER;
    *verbs = nullptr;
    *verbs = TEnum<IEnumOLEVERB, TVerbItems>::Make(Verbs(), IID_IEnumOLEVERB);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::Update() { return S_OK; }
HRESULT STDMETHODCALLTYPE TActiveXControl::IsUpToDate() { return S_OK; }

HRESULT STDMETHODCALLTYPE TActiveXControl::GetUserClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

// The class's description, as registered.
HRESULT STDMETHODCALLTYPE TActiveXControl::GetUserType(DWORD form, LPOLESTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  // The string comes from the task allocator, and the caller frees it.
  return OleRegGetUserType(clsid_, form, name);
}

// The view is always 40 x 40 pixels: the size is the control's, not the container's.
HRESULT STDMETHODCALLTYPE TActiveXControl::SetExtent(DWORD aspect, SIZEL* size) {
  return Entry(IID_IOleObject, [&]() -> HRESULT {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    // Only the control's own size is accepted: at 96 dpi 1058 by 1058 succeeds, and 2000 by 2000
    // fails with nothing changed.
    return IsViewExtent(*size) ? S_OK : E_FAIL;
  });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::GetExtent(DWORD aspect, SIZEL* size) {
  return Entry(IID_IOleObject, [&]() -> HRESULT {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *size = ViewExtent();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::Advise(IAdviseSink* sink, DWORD* cookie) {
  return Entry(IID_IOleObject, [&]() -> HRESULT {
    if (cookie) *cookie = 0;
    if (!sink || !cookie) return E_POINTER;
    const HRESULT hr = MakeAdviseHolder();
    return FAILED(hr) ? hr : adviseHolder_->Advise(sink, cookie);
  });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::Unadvise(DWORD cookie) {
  // Without a holder no one has ever advised, so no cookie can be valid.
  return adviseHolder_ ? adviseHolder_->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

HRESULT STDMETHODCALLTYPE TActiveXControl::EnumAdvise(IEnumSTATDATA** advises) {
  if (!advises) return E_POINTER;
  *advises = nullptr;
  const HRESULT hr = MakeAdviseHolder();
  return FAILED(hr) ? hr : adviseHolder_->EnumAdvise(advises);
}

// Creates the holder on first use, for Advise or EnumAdvise, and keeps it for later calls.
HRESULT TActiveXControl::MakeAdviseHolder() {
  return adviseHolder_ ? S_OK : CreateOleAdviseHolder(adviseHolder_.Out());
}

HRESULT STDMETHODCALLTYPE TActiveXControl::GetMiscStatus(DWORD aspect, DWORD* status) {
  // Aspects other than the content get 0, with success.
  if (!status) return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? kMiscStatus : 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TActiveXControl::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---- IOleInPlaceObject, IOleInPlaceActiveObject ---------------------------------------------

HRESULT STDMETHODCALLTYPE TActiveXControl::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = ViewWindow();
  // There is a window only between activation and deactivation; outside that the call fails with a
  // null handle.
  return *window ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE TActiveXControl::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE TActiveXControl::InPlaceDeactivate() {
  return Entry(IID_IOleInPlaceObject, [&]() -> HRESULT {
    if (!inPlaceSite_) return S_OK;
    // The user interface goes first, because UIDeactivate still needs the frame, the document
    // window and the site.
    UIDeactivate();
    view_.reset();
    frame_.Reset();
    uiWindow_.Reset();
    // The member is emptied before the site is told, so a nested deactivation finds nothing to do,
    // while the local reference keeps the site alive through the call.
    ui::TComPtr<IOleInPlaceSite> site = std::move(inPlaceSite_);
    site->OnInPlaceDeactivate();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::UIDeactivate() {
  return Entry(IID_IOleInPlaceObject, [&]() -> HRESULT {
    if (!uiActive_) return S_OK;
    // Cleared before the outside calls, so a nested call returns at the check above.
    uiActive_ = false;
    if (uiWindow_) uiWindow_->SetActiveObject(nullptr, nullptr);
    if (frame_) frame_->SetActiveObject(nullptr, nullptr);
    if (inPlaceSite_) inPlaceSite_->OnUIDeactivate(FALSE);
    return S_OK;
  });
}

// The view takes the position; its size stays 40 x 40.
HRESULT STDMETHODCALLTYPE TActiveXControl::SetObjectRects(LPCRECT pos, LPCRECT) {
  if (!pos) return E_POINTER;
  // Without a window there is nothing to move and the call succeeds; the next activation gets its
  // position afresh.
  if (HWND view = ViewWindow())
    SetWindowPos(view, nullptr, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TActiveXControl::ReactivateAndUndo() { return INPLACE_E_NOTUNDOABLE; }

// S_FALSE says the message was not used, so the container goes on to handle it.
HRESULT STDMETHODCALLTYPE TActiveXControl::TranslateAccelerator(LPMSG) { return S_FALSE; }
HRESULT STDMETHODCALLTYPE TActiveXControl::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE TActiveXControl::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE TActiveXControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE TActiveXControl::EnableModeless(BOOL) { return S_OK; }

// ---- IOleControl ----------------------------------------------------------------------------

// No mnemonics, no events: nothing to tell, nothing to hold back.
HRESULT STDMETHODCALLTYPE TActiveXControl::GetControlInfo(CONTROLINFO* info) {
  if (!info) return E_POINTER;
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TActiveXControl::OnMnemonic(MSG*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE TActiveXControl::OnAmbientPropertyChange(DISPID id) {
  return Entry(IID_IOleControl, [&]() -> HRESULT {
    // DISPID_UNKNOWN means that several properties may have changed, so the mode is read again
    // then too.
    if (id == DISPID_AMBIENT_USERMODE || id == DISPID_UNKNOWN) ReadAmbientUserMode(clientSite_.Get());
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::FreezeEvents(BOOL) { return S_OK; }

// ---- IViewObject2 ---------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TActiveXControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc,
                                                LPCRECTL bounds, LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR),
                                                ULONG_PTR) {
  return Entry(IID_IViewObject2, [&]() -> HRESULT {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!dc || !bounds) return E_INVALIDARG;
    // Loaded at the first drawing and kept for later ones. If loading yields nothing, the next
    // call tries again.
    if (!picture_) picture_ = ui::TActiveXView::LoadPicture();
    const RECT r{bounds->left, bounds->top, bounds->right, bounds->bottom};
    ui::TActiveXView::Paint(dc, r, picture_);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC,
                                                       LOGPALETTE** colors) {
  if (!colors) return E_POINTER;
  *colors = nullptr;
  // Says that there is no colour set to report; the pointer is already null.
  return S_FALSE;
}

HRESULT STDMETHODCALLTYPE TActiveXControl::Freeze(DWORD, LONG, void*, DWORD* key) {
  if (key) *key = 0;
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TActiveXControl::Unfreeze(DWORD) { return E_NOTIMPL; }

// The picture never changes: a sink that asks for it first hears once.
HRESULT STDMETHODCALLTYPE TActiveXControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
  return Entry(IID_IViewObject2, [&]() -> HRESULT {
    // There is one place for a view sink: a new one replaces the old, and null ends the
    // connection.
    viewSink_ = ui::TComPtr<IAdviseSink>(sink);
    viewAspects_ = aspects;
    viewFlags_ = flags;
    if (sink && (flags & ADVF_PRIMEFIRST)) sink->OnViewChange(DVASPECT_CONTENT, -1);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
  // Each result is optional, so a caller may ask for just one. The sink is returned with a
  // reference of its own.
  if (aspects) *aspects = viewAspects_;
  if (flags) *flags = viewFlags_;
  if (sink) {
    *sink = viewSink_.Get();
    if (*sink) (*sink)->AddRef();
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TActiveXControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
  return GetExtent(aspect, size);
}

// ---- persistence ----------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TActiveXControl::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

// S_FALSE means unchanged, so a container that asks first may skip saving.
HRESULT STDMETHODCALLTYPE TActiveXControl::IsDirty() { return S_FALSE; }
HRESULT STDMETHODCALLTYPE TActiveXControl::InitNew() { return S_OK; }

HRESULT STDMETHODCALLTYPE TActiveXControl::Load(LPSTREAM stream) {
  return Entry(IID_IPersistStreamInit, [&]() -> HRESULT { return stream ? ReadState(stream) : E_POINTER; });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::Save(LPSTREAM stream, BOOL) {
  // The flag for clearing the changed state is ignored, since no such state is kept.
  return Entry(IID_IPersistStreamInit, [&]() -> HRESULT { return stream ? WriteState(stream) : E_POINTER; });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  size->QuadPart = kStateSize;
  return S_OK;
}

// A property bag holds no value of the control: it has no property that the registry does
// not keep. Whatever the bag holds is someone else's.
HRESULT STDMETHODCALLTYPE TActiveXControl::Load(IPropertyBag* bag, IErrorLog*) { return bag ? S_OK : E_POINTER; }
HRESULT STDMETHODCALLTYPE TActiveXControl::Save(IPropertyBag* bag, BOOL, BOOL) { return bag ? S_OK : E_POINTER; }

// The control writes its storage in Save and never later, so it keeps no storage between.
HRESULT STDMETHODCALLTYPE TActiveXControl::InitNew(IStorage* storage) { return storage ? S_OK : E_POINTER; }

HRESULT STDMETHODCALLTYPE TActiveXControl::Load(IStorage* storage) {
  return Entry(IID_IPersistStorage, [&]() -> HRESULT {
    if (!storage) return E_POINTER;
    ui::TComPtr<IStream> stream;
    const HRESULT hr = storage->OpenStream(kStorageStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Out());
    // A storage without the control's stream is an error for the container to see, not an empty
    // state.
    if (FAILED(hr)) return hr;
    return ReadState(stream.Get());
  });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::Save(IStorage* storage, BOOL) {
  return Entry(IID_IPersistStorage, [&]() -> HRESULT {
    if (!storage) return E_POINTER;
    ui::TComPtr<IStream> stream;
    // STGM_CREATE replaces a stream of that name, so saving again into the same storage works and
    // leaves no old bytes behind.
    const HRESULT hr = storage->CreateStream(kStorageStream, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0,
                                             0, stream.Out());
    if (FAILED(hr)) return hr;
    return WriteState(stream.Get());
  });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::SaveCompleted(IStorage*) { return S_OK; }
HRESULT STDMETHODCALLTYPE TActiveXControl::HandsOffStorage() { return S_OK; }

// ---- IConnectionPointContainer --------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TActiveXControl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  return Entry(IID_IConnectionPointContainer, [&]() -> HRESULT {
    if (!points) return E_POINTER;
    *points = nullptr;
    *points = TEnum<IEnumConnectionPoints, TPointItems>::Make({notifyPoint_.get()}, IID_IEnumConnectionPoints);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TActiveXControl::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  // The one event interface offered; EnumConnectionPoints lists this same point.
  if (!IsEqualIID(riid, IID_IPropertyNotifySink)) return CONNECT_E_NOCONNECTION;
  *point = notifyPoint_.get();
  (*point)->AddRef();
  return S_OK;
}
