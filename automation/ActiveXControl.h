#pragma once
// TActiveXControl: what a container needs to place the driver object on a form. The driver
// is a control that is invisible at run time: a form designer shows the 40 x 40 picture of
// TActiveXView where the control sits, a running program sees nothing of it and drives the
// object through its automation interface.
//
// The container side, as the OLE control protocol has it:
//   IOleObject                the client site, host names, verbs, extents, misc status,
//                             the container's advise sinks (OnClose)
//   IOleInPlaceObject,        in-place activation into the site's window: the view window,
//   IOleInPlaceActiveObject   visible only at design time (ambient UserMode false)
//   IOleControl               ambient properties from the site; a change of UserMode shows
//                             or hides the view
//   IViewObject2              the design-time picture into any device context
//   IPersistStreamInit,       a form saved with the control and opened again. The driver's
//   IPersistPropertyBag,      settings live in the registry, so the control's own state is only
//   IPersistStorage           a versioned header: a stream that is not the control's (another
//                             control's data, a damaged form) is refused with
//                             CTL_E_INVALIDFILEFORMAT before anything is taken from it
//   IConnectionPointContainer one connection point, IPropertyNotifySink: the settings page
//                             tells the container's sinks after its Apply
//
// The class serves these interfaces for the object that derives from it; that object answers
// IUnknown for all of them (ControlInterface gives the interface for a query). The object
// lives in a single-threaded apartment: every call, and the view window, stays on the thread
// that created it. No C++ exception leaves an entry point: each returns an error HRESULT
// instead, with the message in the thread's error information.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/UiUtil.h"

namespace ui {
class TActiveXView;
}

class TActiveXControl : public IOleObject,
                        public IOleInPlaceObject,
                        public IOleInPlaceActiveObject,
                        public IOleControl,
                        public IViewObject2,
                        public IPersistStreamInit,
                        public IPersistPropertyBag,
                        public IPersistStorage,
                        public IConnectionPointContainer {
 public:
  // What the registration writes for the control and GetMiscStatus answers.
  static constexpr DWORD kMiscStatus = OLEMISC_INVISIBLEATRUNTIME;  // 400h

  // The control's interface for a query of riid, without a new reference; nullptr when riid
  // is none of the control's.
  void* ControlInterface(REFIID riid) noexcept;

  // Ambient UserMode as last read from the client site: true (run mode) without a site or
  // when the site does not say.
  bool UserMode() const { return userMode_; }
  // The view window while the control is in-place active; nullptr otherwise.
  HWND ViewWindow() const;

  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR app, LPCOLESTR object) override;
  HRESULT STDMETHODCALLTYPE Close(DWORD saveOption) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD which, IMoniker* moniker) override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* data, BOOL creation, DWORD reserved) override;
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD reserved, IDataObject** data) override;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG index,
                                   HWND parent, LPCRECT rect) override;
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) override;
  HRESULT STDMETHODCALLTYPE Update() override;
  HRESULT STDMETHODCALLTYPE IsUpToDate() override;
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* name) override;
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advises) override;
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* palette) override;

  // IOleWindow (of IOleInPlaceObject and IOleInPlaceActiveObject)
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enter) override;
  // IOleInPlaceObject
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE UIDeactivate() override;
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT pos, LPCRECT clip) override;
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override;
  // IOleInPlaceActiveObject
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg) override;
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL activate) override;
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL activate) override;
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override;
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL enable) override;

  // IOleControl
  HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* info) override;
  HRESULT STDMETHODCALLTYPE OnMnemonic(MSG* msg) override;
  HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID id) override;
  HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL freeze) override;

  // IViewObject2
  HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target,
                                 HDC targetDc, HDC dc, LPCRECTL bounds, LPCRECTL metafileBounds,
                                 BOOL(STDMETHODCALLTYPE* cont)(ULONG_PTR), ULONG_PTR contArg) override;
  HRESULT STDMETHODCALLTYPE GetColorSet(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* target,
                                        HDC targetDc, LOGPALETTE** colors) override;
  HRESULT STDMETHODCALLTYPE Freeze(DWORD aspect, LONG index, void* aspectInfo, DWORD* key) override;
  HRESULT STDMETHODCALLTYPE Unfreeze(DWORD key) override;
  HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
  HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* target, LPSIZEL size) override;

  // IPersist (of the three below)
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  // IPersistStreamInit and IPersistStorage
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  // IPersistStreamInit and IPersistPropertyBag
  HRESULT STDMETHODCALLTYPE InitNew() override;
  // IPersistStreamInit
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) override;
  HRESULT STDMETHODCALLTYPE Save(LPSTREAM stream, BOOL clearDirty) override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;
  // IPersistPropertyBag
  HRESULT STDMETHODCALLTYPE Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT STDMETHODCALLTYPE Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;
  // IPersistStorage
  HRESULT STDMETHODCALLTYPE InitNew(IStorage* storage) override;
  HRESULT STDMETHODCALLTYPE Load(IStorage* storage) override;
  HRESULT STDMETHODCALLTYPE Save(IStorage* storage, BOOL sameAsLoad) override;
  HRESULT STDMETHODCALLTYPE SaveCompleted(IStorage* storage) override;
  HRESULT STDMETHODCALLTYPE HandsOffStorage() override;

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

 protected:
  explicit TActiveXControl(const CLSID& clsid);
  virtual ~TActiveXControl();
  TActiveXControl(const TActiveXControl&) = delete;
  TActiveXControl& operator=(const TActiveXControl&) = delete;

  // The properties verb: the settings in the OLE property frame; returns when it is closed.
  virtual void ShowPropertyFrame() = 0;

 private:
  class TNotifyPoint;
  IUnknown* Self() { return static_cast<IOleObject*>(this); }
  HRESULT ActivateInPlace(IOleClientSite* activeSite, LPCRECT rect, bool uiActivate);
  // The holder of the container's advise sinks, made when the first one comes.
  HRESULT MakeAdviseHolder();
  // Reads ambient UserMode from site (true when there is none or it does not say) and shows
  // or hides the view to match.
  void ReadAmbientUserMode(IOleClientSite* site);
  void ShowView();

  const CLSID clsid_;
  ui::TComPtr<IOleClientSite> clientSite_;
  std::wstring hostName_;  // the container's name for the object (SetHostNames)
  ui::TComPtr<IOleAdviseHolder> adviseHolder_;
  ui::TComPtr<IAdviseSink> viewSink_;
  DWORD viewAspects_ = 0;
  DWORD viewFlags_ = 0;
  bool userMode_ = true;
  bool hidden_ = false;  // the hide verb, until the next show
  // While in-place active:
  ui::TComPtr<IOleInPlaceSite> inPlaceSite_;
  ui::TComPtr<IOleInPlaceFrame> frame_;
  ui::TComPtr<IOleInPlaceUIWindow> uiWindow_;
  std::unique_ptr<ui::TActiveXView> view_;
  bool uiActive_ = false;
  // The picture for IViewObject::Draw, loaded on first use.
  HBITMAP picture_ = nullptr;
  std::unique_ptr<TNotifyPoint> notifyPoint_;
};
