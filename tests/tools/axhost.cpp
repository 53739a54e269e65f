// Places the registered driver control Addin.Tamok in the control containers of the system,
// as a program that puts the driver on a form does:
//
//   axhost atl COM     the system's ATL host (atl.dll: AtlAxWinInit, a window of class
//                      "AtlAxWin" whose text is the ProgID, AtlAxGetControl): the control is
//                      placed, says OLEMISC_INVISIBLEATRUNTIME, draws its picture into a memory
//                      device context, runs a command against the fake register on COM<COM>
//                      through its IDispatch, saves a stream that a new control loads, and a
//                      sink on its IPropertyNotifySink point hears the settings page's Apply
//   axhost design      a site of this program's own that answers ambient UserMode false:
//                      the 40 x 40 design-time window with the bitmap, checked by its pixels
//   axhost others      the other control containers that come with the system (the ATL hosts
//                      of other versions, the OLE library's OleCreate with a site): each that
//                      is at hand places the control and gets its picture
//
// Exit code 0 when every check passed; the last line starts with SENTINEL.
#ifndef _WIN32
#include <cstdio>
int main() {
  std::puts("axhost: Windows build only");
  return 0;
}
#else
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fakes/ControlHost.h"

namespace {

using tamok_test::TControlSite;
using tamok_test::TMemoryPicture;
using tamok_test::TNotifySink;

int g_failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAIL %s\n", what.c_str());
    ++g_failures;
  }
}

void Out(const std::string& key, const std::string& value) { std::printf("%s=%s\n", key.c_str(), value.c_str()); }

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(hr));
  return text;
}

// A counted reference, released at the end of its scope.
template <class I>
struct TRef {
  I* p = nullptr;
  TRef() = default;
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;
  ~TRef() { Reset(); }
  void Reset() {
    if (p) p->Release();
    p = nullptr;
  }
  I** Out() {
    Reset();
    return &p;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  I* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

template <class I>
bool Query(IUnknown* object, REFIID iid, TRef<I>& out) {
  return object && SUCCEEDED(object->QueryInterface(iid, out.OutVoid())) && out.p;
}

const wchar_t kProgId[] = L"Addin.Tamok";

HMODULE DriverModule() { return GetModuleHandleW(L"Tamok.dll"); }

// A top-level window for the form the control is placed on.
struct TForm {
  HWND handle = CreateWindowExW(0, L"STATIC", L"Форма", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
  ~TForm() {
    if (handle) DestroyWindow(handle);
  }
};

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The control's picture, drawn through IViewObject at 6, 6 of a memory device context.
void CheckDrawnPicture(IUnknown* control, const std::string& who) {
  TRef<IViewObject> view;
  if (!Query(control, IID_IViewObject, view)) {
    Check(false, who + ": no IViewObject");
    return;
  }
  TMemoryPicture picture(60, 60, RGB(255, 0, 255));
  RECTL bounds{6, 6, 46, 46};
  const HRESULT hr = view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, picture.Dc(), &bounds, nullptr,
                                nullptr, 0);
  Check(hr == S_OK, who + ": IViewObject::Draw " + Hex(hr));
  const auto faults = tamok_test::ViewPictureFaults(picture, 6, 6, DriverModule());
  for (const std::string& f : faults) Check(false, who + ": drawn picture: " + f);
  Out(who + ".drawn", faults.empty() ? "the 40x40 picture with the bitmap" : "wrong");
}

bool CheckMiscStatus(IUnknown* control, const std::string& who) {
  TRef<IOleObject> ole;
  if (!Query(control, IID_IOleObject, ole)) {
    Check(false, who + ": no IOleObject");
    return false;
  }
  DWORD status = 0;
  const HRESULT hr = ole->GetMiscStatus(DVASPECT_CONTENT, &status);
  Check(hr == S_OK && (status & OLEMISC_INVISIBLEATRUNTIME), who + ": GetMiscStatus " + Hex(hr) + " " +
                                                                  std::to_string(status));
  char text[16];
  std::snprintf(text, sizeof text, "%lxh", static_cast<unsigned long>(status));
  Out(who + ".MiscStatus", text);
  return true;
}

// ---- late binding through the placed control's IDispatch ------------------------------------

DISPID IdOf(IDispatch* d, const wchar_t* name) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  const HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  Check(hr == S_OK, "GetIDsOfNames " + Hex(hr));
  return id;
}

void Put(IDispatch* d, const wchar_t* name, long value) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = value;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&v, &put, 1, 1};
  const HRESULT hr = d->Invoke(IdOf(d, name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params,
                               nullptr, nullptr, nullptr);
  Check(hr == S_OK, "put " + std::string(name, name + wcslen(name)) + " " + Hex(hr));
}

long Get(IDispatch* d, const wchar_t* name, WORD flags = DISPATCH_PROPERTYGET | DISPATCH_METHOD) {
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT r;
  VariantInit(&r);
  const HRESULT hr = d->Invoke(IdOf(d, name), IID_NULL, LOCALE_USER_DEFAULT, flags, &none, &r, nullptr, nullptr);
  Check(hr == S_OK, "invoke " + std::string(name, name + wcslen(name)) + " " + Hex(hr));
  VariantChangeType(&r, &r, 0, VT_I4);
  const long value = V_VT(&r) == VT_I4 ? V_I4(&r) : -99999;
  VariantClear(&r);
  return value;
}

// ---- the ATL host ---------------------------------------------------------------------------

using TAtlAxWinInit = BOOL(WINAPI*)();
using TAtlAxGetControl = HRESULT(WINAPI*)(HWND, IUnknown**);
using TAtlAxCreateControl = HRESULT(WINAPI*)(LPCOLESTR, HWND, IStream*, IUnknown**);

struct TAtl {
  HMODULE module = nullptr;
  std::wstring windowClass;
  TAtlAxWinInit init = nullptr;
  TAtlAxGetControl getControl = nullptr;
  TAtlAxCreateControl createControl = nullptr;

  // The ATL of the DLL name, whose host window class is windowClass; false when it is not there.
  bool Load(const wchar_t* dll, const wchar_t* cls) {
    module = LoadLibraryW(dll);
    if (!module) return false;
    windowClass = cls;
    init = reinterpret_cast<TAtlAxWinInit>(reinterpret_cast<void*>(GetProcAddress(module, "AtlAxWinInit")));
    getControl =
        reinterpret_cast<TAtlAxGetControl>(reinterpret_cast<void*>(GetProcAddress(module, "AtlAxGetControl")));
    createControl =
        reinterpret_cast<TAtlAxCreateControl>(reinterpret_cast<void*>(GetProcAddress(module, "AtlAxCreateControl")));
    return init && getControl && init();
  }
  // A host window in parent whose text names the control; the control it placed, or null.
  HWND Place(HWND parent, IUnknown** control, HRESULT* hr) {
    HWND host = CreateWindowExW(0, windowClass.c_str(), kProgId, WS_CHILD | WS_VISIBLE, 20, 20, 200, 120, parent,
                                nullptr, nullptr, nullptr);
    *control = nullptr;
    *hr = host ? getControl(host, control) : HRESULT_FROM_WIN32(GetLastError());
    return host;
  }
};

// A message box that a call of this thread shows while the watch lasts is answered with OK,
// and its text kept: the call goes on instead of waiting for a user.
class TBoxWatch {
 public:
  TBoxWatch() : thread_(GetCurrentThreadId()), watcher_([this] { Watch(); }) {}
  ~TBoxWatch() {
    done_ = true;
    watcher_.join();
  }
  std::wstring Text() const { return text_; }

 private:
  void Watch() {
    for (int i = 0; i < 1200 && !done_; ++i) {  // at most 60 s
      EnumThreadWindows(thread_, &TBoxWatch::Found, reinterpret_cast<LPARAM>(this));
      Sleep(50);
    }
  }
  static BOOL CALLBACK Found(HWND window, LPARAM self) {
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 16);
    if (std::wstring(cls) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    wchar_t text[512] = {};
    GetDlgItemTextW(window, 0xFFFF, text, 512);
    reinterpret_cast<TBoxWatch*>(self)->text_ += text;
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return TRUE;
  }
  const DWORD thread_;
  std::atomic<bool> done_{false};
  std::wstring text_;
  std::thread watcher_;
};

std::string Utf8(const std::wstring& text) {
  std::string out(size_t(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), int(out.size()), nullptr, nullptr);
  if (!out.empty()) out.pop_back();
  return out;
}

// The settings page of the control, over it, with its Apply; the sink on the control's
// IPropertyNotifySink point hears of it.
void CheckApplyReachesTheSink(IUnknown* control, HWND form) {
  TRef<IConnectionPointContainer> container;
  TRef<IConnectionPoint> point;
  Check(Query(control, IID_IConnectionPointContainer, container), "no IConnectionPointContainer");
  if (!container) return;
  HRESULT hr = container->FindConnectionPoint(IID_IPropertyNotifySink, point.Out());
  Check(hr == S_OK && point, "FindConnectionPoint(IPropertyNotifySink) " + Hex(hr));
  if (!point) return;
  Out("atl.IPropertyNotifySink", "found");
  TNotifySink sink;
  DWORD cookie = 0;
  hr = point->Advise(&sink, &cookie);
  Check(hr == S_OK, "Advise " + Hex(hr));

  TRef<ISpecifyPropertyPages> pages;
  Check(Query(control, IID_ISpecifyPropertyPages, pages), "no ISpecifyPropertyPages");
  CAUUID ids{};
  if (pages) Check(pages->GetPages(&ids) == S_OK && ids.cElems == 1, "GetPages");
  TRef<IPropertyPage> page;
  if (ids.cElems == 1) {
    hr = CoCreateInstance(ids.pElems[0], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.OutVoid());
    Check(hr == S_OK, "the settings page " + Hex(hr));
  }
  CoTaskMemFree(ids.pElems);
  if (page) {
    IUnknown* objects[] = {control};
    RECT r{0, 0, 430, 391};
    Check(page->SetObjects(1, objects) == S_OK, "SetObjects");
    Check(page->Activate(form, &r, TRUE) == S_OK, "Activate");
    std::wstring shown;
    {
      TBoxWatch watch;
      hr = page->Apply();
      shown = watch.Text();
    }
    Check(hr == S_OK, "Apply " + Hex(hr));
    Check(shown.empty(), "Apply showed \"" + Utf8(shown) + "\"");
    page->Deactivate();
    page->SetObjects(0, nullptr);
    page.Reset();
  }
  Check(sink.Changed == std::vector<DISPID>{DISPID_UNKNOWN},
        "the sink heard " + std::to_string(sink.Changed.size()) + " changes after Apply");
  Out("atl.OnChanged", std::to_string(sink.Changed.size()));
  Check(point->Unadvise(cookie) == S_OK, "Unadvise");
}

// The saved stream, loaded by a control that the host makes from it; the stream's position
// shows that the control read its own bytes.
void CheckSavedStreamLoads(IUnknown* control, TAtl& atl, HWND form) {
  TRef<IPersistStreamInit> persist;
  Check(Query(control, IID_IPersistStreamInit, persist), "no IPersistStreamInit");
  if (!persist) return;
  TRef<IStream> stream;
  CreateStreamOnHGlobal(nullptr, TRUE, stream.Out());
  HRESULT hr = persist->Save(stream.p, TRUE);
  Check(hr == S_OK, "Save " + Hex(hr));
  LARGE_INTEGER zero{};
  ULARGE_INTEGER size{}, at{};
  stream->Seek(zero, STREAM_SEEK_CUR, &size);
  Check(size.QuadPart > 0, "Save wrote nothing");
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);

  // A new control from the stream, as a form that is opened again.
  TRef<IUnknown> next;
  TRef<IUnknown> hosted;
  HWND host = nullptr;
  if (atl.createControl) {
    host = CreateWindowExW(0, atl.windowClass.c_str(), L"", WS_CHILD | WS_VISIBLE, 20, 150, 200, 100, form,
                           nullptr, nullptr, nullptr);
    hr = atl.createControl(kProgId, host, stream.p, hosted.Out());
    Check(hr == S_OK, "AtlAxCreateControl with the stream " + Hex(hr));
    atl.getControl(host, next.Out());
  }
  stream->Seek(zero, STREAM_SEEK_CUR, &at);
  if (at.QuadPart == 0) {
    // This host gives the new control no stream to load: it is loaded as a container that
    // keeps its own forms would.
    Out("atl.AtlAxCreateControl", "the stream was not given to the control");
    TRef<IPersistStreamInit> loaded;
    TRef<IUnknown> fresh;
    CLSID clsid{};
    CLSIDFromProgID(kProgId, &clsid);
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, fresh.OutVoid());
    Check(Query(fresh.p, IID_IPersistStreamInit, loaded), "a new control");
    if (loaded) Check(loaded->Load(stream.p) == S_OK, "Load into a new control");
    stream->Seek(zero, STREAM_SEEK_CUR, &at);
  }
  Check(at.QuadPart == size.QuadPart, "the new control read " + std::to_string(at.QuadPart) + " of " +
                                          std::to_string(size.QuadPart) + " bytes");
  Out("atl.saved", std::to_string(size.QuadPart) + " bytes, loaded by a new control");
  next.Reset();
  hosted.Reset();
  if (host) DestroyWindow(host);
}

int Atl(long com) {
  TAtl atl;
  if (!atl.Load(L"atl.dll", L"AtlAxWin")) {
    Check(false, "atl.dll with AtlAxWinInit and AtlAxGetControl");
    return 1;
  }
  {
    TForm form;
    TRef<IUnknown> control;
    HRESULT hr = S_OK;
    HWND host = atl.Place(form.handle, control.Out(), &hr);
    Check(host != nullptr, "the AtlAxWin window");
    Check(hr == S_OK && control, "AtlAxGetControl " + Hex(hr));
    if (!control) return 1;
    Out("atl.placed", "yes");
    CheckMiscStatus(control.p, "atl");
    CheckDrawnPicture(control.p, "atl");

    TRef<IDispatch> d;
    Check(Query(control.p, IID_IDispatch, d), "no IDispatch");
    if (d) {
      Put(d.p, L"ComNumber", com);
      Put(d.p, L"BaudRate", 6);
      Put(d.p, L"Timeout", 100);
      Put(d.p, L"Password", 30);
      const long status = Get(d.p, L"GetShortECRStatus", DISPATCH_METHOD);
      Out("atl.GetShortECRStatus", std::to_string(status));
      Check(status == 0, "GetShortECRStatus through the placed control: " + std::to_string(status));
      Out("atl.ECRMode", std::to_string(Get(d.p, L"ECRMode")));
      Out("atl.Disconnect", std::to_string(Get(d.p, L"Disconnect", DISPATCH_METHOD)));
    }
    d.Reset();
    CheckSavedStreamLoads(control.p, atl, form.handle);
    CheckApplyReachesTheSink(control.p, form.handle);
    control.Reset();
    DestroyWindow(host);
    Pump();
  }
  // The host let go of every control it placed.
  using TCanUnload = HRESULT(STDAPICALLTYPE*)();
  auto canUnload = reinterpret_cast<TCanUnload>(
      reinterpret_cast<void*>(GetProcAddress(DriverModule(), "DllCanUnloadNow")));
  Check(canUnload && canUnload() == S_OK, "objects of the driver outlived their host windows");
  return 0;
}

// ---- a design-time site of this program's own ------------------------------------------------

int Design() {
  TForm form;
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(kProgId, &clsid);
  Check(hr == S_OK, "CLSIDFromProgID " + Hex(hr));
  TRef<IOleObject> ole;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, ole.OutVoid());
  Check(hr == S_OK && ole, "CoCreateInstance(IOleObject) " + Hex(hr));
  if (!ole) return 1;
  TControlSite site(form.handle, false);
  Check(ole->SetClientSite(&site) == S_OK, "SetClientSite");
  hr = ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, form.handle, &site.Position);
  Check(hr == S_OK, "DoVerb(OLEIVERB_INPLACEACTIVATE) " + Hex(hr));
  TRef<IOleInPlaceObject> inPlace;
  HWND view = nullptr;
  if (Query(ole.p, IID_IOleInPlaceObject, inPlace)) inPlace->GetWindow(&view);
  Check(view != nullptr, "no design-time window");
  if (view) {
    RECT r{};
    GetClientRect(view, &r);
    Out("design.window", std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) +
                             (IsWindowVisible(view) ? " visible" : " hidden"));
    Check(r.right - r.left == 40 && r.bottom - r.top == 40, "the design-time window is not 40 x 40");
    Check(IsWindowVisible(view) != FALSE, "the design-time window is hidden");
    Check(GetParent(view) == form.handle, "the design-time window is not in the form");
    TMemoryPicture picture(48, 48, RGB(255, 0, 255));
    SetViewportOrgEx(picture.Dc(), 4, 4, nullptr);
    SendMessageW(view, WM_PRINTCLIENT, WPARAM(picture.Dc()), PRF_CLIENT);
    SetViewportOrgEx(picture.Dc(), 0, 0, nullptr);
    const auto faults = tamok_test::ViewPictureFaults(picture, 4, 4, DriverModule());
    for (const std::string& f : faults) Check(false, "design-time window: " + f);
    Out("design.picture", faults.empty() ? "frame, face and the bitmap TAMOK centred" : "wrong");
  }
  ole->Close(OLECLOSE_NOSAVE);
  ole->SetClientSite(nullptr);
  Check(site.Called("OnInPlaceDeactivate"), "Close did not deactivate");
  return 0;
}

// ---- the other containers of the system ------------------------------------------------------

void OtherAtl(const wchar_t* dll, const wchar_t* cls) {
  const std::string who(dll, dll + wcslen(dll));
  TAtl atl;
  if (!atl.Load(dll, cls)) {
    Out(who, "not at hand");
    return;
  }
  TForm form;
  TRef<IUnknown> control;
  HRESULT hr = S_OK;
  HWND host = atl.Place(form.handle, control.Out(), &hr);
  Check(hr == S_OK && control, who + ": AtlAxGetControl " + Hex(hr));
  if (control) {
    Out(who, "placed");
    CheckMiscStatus(control.p, who);
    CheckDrawnPicture(control.p, who);
  }
  control.Reset();
  if (host) DestroyWindow(host);
  Pump();
}

// The OLE library's own embedding: OleCreate with a site, then the show verb in place.
void OleCreateContainer() {
  TForm form;
  CLSID clsid{};
  CLSIDFromProgID(kProgId, &clsid);
  TRef<ILockBytes> bytes;
  TRef<IStorage> storage;
  CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Out());
  StgCreateDocfileOnILockBytes(bytes.p, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, storage.Out());
  TControlSite site(form.handle, true);
  TRef<IOleObject> ole;
  HRESULT hr = OleCreate(clsid, IID_IOleObject, OLERENDER_NONE, nullptr, &site, storage.p, ole.OutVoid());
  Check(hr == S_OK && ole, "OleCreate " + Hex(hr));
  if (!ole) return;
  hr = OleRun(ole.p);
  Check(hr == S_OK, "OleRun " + Hex(hr));
  hr = ole->DoVerb(OLEIVERB_SHOW, nullptr, &site, 0, form.handle, &site.Position);
  Check(hr == S_OK, "OleCreate: DoVerb(OLEIVERB_SHOW) " + Hex(hr));
  Out("OleCreate", site.Called("OnInPlaceActivate") ? "placed" : "not in place");
  Check(site.Called("OnInPlaceActivate"), "OleCreate: the control was not placed in the site");
  CheckMiscStatus(ole.p, "OleCreate");
  TMemoryPicture picture(60, 60, RGB(255, 0, 255));
  RECT r{6, 6, 46, 46};
  hr = OleDraw(ole.p, DVASPECT_CONTENT, picture.Dc(), &r);
  Check(hr == S_OK, "OleDraw " + Hex(hr));
  for (const std::string& f : tamok_test::ViewPictureFaults(picture, 6, 6, DriverModule()))
    Check(false, "OleCreate: drawn picture: " + f);
  TRef<IPersistStorage> persist;
  if (Query(ole.p, IID_IPersistStorage, persist)) {
    hr = OleSave(persist.p, storage.p, TRUE);
    Check(hr == S_OK, "OleSave " + Hex(hr));
    persist->SaveCompleted(nullptr);
  }
  ole->Close(OLECLOSE_NOSAVE);
  ole->SetClientSite(nullptr);
}

int Others() {
  const struct {
    const wchar_t* dll;
    const wchar_t* cls;
  } hosts[] = {{L"atl80.dll", L"AtlAxWin80"},
               {L"atl90.dll", L"AtlAxWin90"},
               {L"atl100.dll", L"AtlAxWin100"},
               {L"atl110.dll", L"AtlAxWin110"}};
  for (const auto& h : hosts) OtherAtl(h.dll, h.cls);
  OleCreateContainer();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (FAILED(OleInitialize(nullptr))) {
    std::puts("FAIL OleInitialize");
    return 2;
  }
  const std::string phase = argc > 1 ? argv[1] : "";
  int rc = 0;
  if (phase == "atl" && argc > 2)
    rc = Atl(std::atol(argv[2]));
  else if (phase == "design")
    rc = Design();
  else if (phase == "others")
    rc = Others();
  else
    Check(false, "usage: axhost atl COM | design | others");
  Pump();
  OleUninitialize();
  std::printf("SENTINEL %s\n", phase.c_str());
  return rc != 0 || g_failures != 0 ? 1 : 0;
}
#endif
