// The driver object as an ActiveX control, in process: what a container asks of it, the
// in-place activation with a site of the test's own (design time and run time), the picture
// it draws, the state a form saves with it, the property-change sinks that the settings page's
// Apply reaches, and that no C++ exception leaves one of its entries.
#include "automation/oleMain.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ComTestKit.h"
#include "automation/ComServer.h"
#include "fakes/ControlHost.h"
#include "onec/ole1C.h"
#include "platform/Platform.h"
#include "ui/fmuPropertyPage.h"

namespace {

using tamok_test::TAdviseSink;
using tamok_test::TControlSite;
using tamok_test::TMemoryPicture;
using tamok_test::TNotifySink;
using tamok_test::ViewPictureFaults;
using ui::TComPtr;

// Plays the container to the control, in process. The ActiveXControl fixture starts OLE, creates
// the object and supplies a host window and a site; Query reaches its interfaces, while Place and
// Verb drive the activation. The sites and sinks record the calls and references they receive, so
// tests can compare the order of a protocol and check that every reference came back. Stream and
// storage helpers serve the tests of saved state. The last test repeats calls while one allocation
// after another fails.
template <class I>
TComPtr<I> Query(IUnknown* object, REFIID iid) {
  TComPtr<I> p;
  // The result is not checked here: a refused interface or a null object leaves p empty, and the
  // caller's ASSERT_TRUE reports it.
  if (object) object->QueryInterface(iid, p.OutVoid());
  return p;
}

// A top-level window that stands for the container's form.
struct THostWindow {
  // WS_VISIBLE is needed: IsWindowVisible also looks at the parents, so under a hidden form the
  // view would count as invisible even at design time.
  HWND handle = CreateWindowExW(0, L"STATIC", L"Форма", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240,
                                nullptr, nullptr, nullptr, nullptr);
  ~THostWindow() {
    if (handle) DestroyWindow(handle);
  }
};

class ActiveXControl : public testing::Test {
 protected:
  // OLE has to be running before the object is created. A failed ASSERT here skips the test body
  // but not TearDown, which is why TearDown checks ole_ before using it.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    control_.Attach(comtest::CreateObject(tamok::kClsidTamok));
    ASSERT_TRUE(control_);
    ole_ = Query<IOleObject>(control_.Get(), IID_IOleObject);
    ASSERT_TRUE(ole_);
    ASSERT_TRUE(host_.handle);
  }
  // Close takes the view down while its parent window and site still exist, and
  // SetClientSite(nullptr) makes the control give the site back. The pointers are reset by hand
  // because the members' destructors run only after OleUninitialize, too late for releasing COM
  // objects.
  void TearDown() override {
    if (ole_) {
      ole_->Close(OLECLOSE_NOSAVE);
      ole_->SetClientSite(nullptr);
    }
    ole_.Reset();
    control_.Reset();
    OleUninitialize();
  }

  // Places the control with the site, as a container does: site first, then the verb.
  HRESULT Place(LONG verb = OLEIVERB_INPLACEACTIVATE) {
    EXPECT_EQ(ole_->SetClientSite(&site_), S_OK);
    return Verb(verb);
  }
  // The verb gets the fixture's site, its form as the parent window and the site's Position as the
  // place. It does not set the client site, so a test can repeat a verb without the calls that
  // setting it causes.
  HRESULT Verb(LONG verb) { return ole_->DoVerb(verb, nullptr, &site_, 0, host_.handle, &site_.Position); }
  // Null stands for "no view": a control that is not in place fails GetWindow. Tests use this both
  // to get the window and to check that none is left.
  HWND View() {
    HWND window = nullptr;
    auto in = Query<IOleInPlaceObject>(control_.Get(), IID_IOleInPlaceObject);
    return in && in->GetWindow(&window) == S_OK ? window : nullptr;
  }
  // A member of the automation interface by name, through IDispatch.
  VARIANT Call(const wchar_t* name, WORD flags = DISPATCH_METHOD, VARIANT* argument = nullptr) {
    auto d = Query<IDispatch>(control_.Get(), IID_IDispatch);
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    DISPID put = DISPID_PROPERTYPUT;
    // An argument always goes out as the new value of a property: a put needs DISPID_PROPERTYPUT
    // as its named argument and takes no result. Methods and gets therefore pass none. The caller
    // owns the returned VARIANT and must clear it if a member gives a string or an object; those
    // read here give integers.
    DISPPARAMS params{argument, argument ? &put : nullptr, argument ? 1u : 0u, argument ? 1u : 0u};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(d->Invoke(id, IID_NULL, 0, flags, &params, argument ? nullptr : &result, nullptr, nullptr), S_OK);
    return result;
  }

  // Declared before site_, whose initialiser reads the handle: members are initialised in the
  // order of their declaration.
  THostWindow host_;
  // A designer's site unless a test says otherwise; it outlives the control's use of it.
  TControlSite site_{host_.handle, false};
  TComPtr<IUnknown> control_;
  TComPtr<IOleObject> ole_;
};

TComPtr<IStream> StreamOf(const std::string& bytes) {
  TComPtr<IStream> stream;
  // TRUE ties the memory to the stream, which frees it with its last reference.
  CreateStreamOnHGlobal(nullptr, TRUE, stream.Out());
  ULONG written = 0;
  if (!bytes.empty()) stream->Write(bytes.data(), ULONG(bytes.size()), &written);
  LARGE_INTEGER zero{};
  // Writing left the position at the end; without this seek a Load would find nothing to read.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

ULONGLONG Position(IStream* stream) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER at{};
  // A move by zero from the current place reports the position and leaves it unchanged, so this
  // can be called between two loads.
  stream->Seek(zero, STREAM_SEEK_CUR, &at);
  return at.QuadPart;
}

// A compound file kept in memory, so nothing is written to disk. The storage holds its own
// reference to the byte array, which may therefore go out of scope here. If either step fails the
// result is an empty pointer.
TComPtr<IStorage> NewStorage() {
  TComPtr<ILockBytes> bytes;
  TComPtr<IStorage> storage;
  if (SUCCEEDED(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Out())))
    StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                 storage.Out());
  return storage;
}

// ---- what a container asks ------------------------------------------------------------------

TEST_F(ActiveXControl, AnswersAContainersQuestionsAsRegistered) {
  // Every interface of the control belongs to one object.
  const IID iids[] = {IID_IOleObject,   IID_IOleInPlaceObject,  IID_IOleInPlaceActiveObject,
                      IID_IOleControl,  IID_IViewObject2,       IID_IPersistStreamInit,
                      IID_IPersistStream, IID_IPersistPropertyBag, IID_IPersistStorage,
                      IID_IConnectionPointContainer, IID_IProvideClassInfo2, IID_ISpecifyPropertyPages};
  // Pointers to different interfaces of one object may differ. COM promises a stable address only
  // for IUnknown, so each interface is asked for that one and the answers are compared.
  auto identity = Query<IUnknown>(control_.Get(), IID_IUnknown);
  for (const IID& iid : iids) {
    auto p = Query<IUnknown>(control_.Get(), iid);
    ASSERT_TRUE(p) << comserver::GuidText(iid).c_str();
    EXPECT_EQ(Query<IUnknown>(p.Get(), IID_IUnknown).Get(), identity.Get()) << comserver::GuidText(iid).c_str();
  }

  DWORD status = 0;
  EXPECT_EQ(ole_->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
  EXPECT_EQ(status, DWORD(OLEMISC_INVISIBLEATRUNTIME));
  CLSID clsid{};
  EXPECT_EQ(ole_->GetUserClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, tamok::kClsidTamok));

  // 40 x 40 pixels, measured in 0.01 mm; the size is the control's own.
  HDC screen = GetDC(nullptr);
  // An inch is 2540 hundredths of a millimetre. At 96 dots per inch, 40 pixels give 40 * 2540 / 96
  // = 1058 after rounding; the screen's real resolution is read so that the test holds at other
  // scalings.
  const SIZEL want{MulDiv(40, 2540, GetDeviceCaps(screen, LOGPIXELSX)),
                   MulDiv(40, 2540, GetDeviceCaps(screen, LOGPIXELSY))};
  ReleaseDC(nullptr, screen);
  SIZEL size{};
  EXPECT_EQ(ole_->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_EQ(size.cx, want.cx);
  EXPECT_EQ(size.cy, want.cy);
  SIZEL same = want, bigger{want.cx * 3, want.cy * 2};
  EXPECT_EQ(ole_->SetExtent(DVASPECT_CONTENT, &same), S_OK);
  // Only the size the control already has is accepted. The failure must also leave the extent as
  // it was, which the next lines check.
  EXPECT_EQ(ole_->SetExtent(DVASPECT_CONTENT, &bigger), E_FAIL);
  EXPECT_EQ(ole_->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_EQ(size.cx, want.cx) << "a refused size stays refused";
  EXPECT_EQ(ole_->GetExtent(DVASPECT_ICON, &size), DV_E_DVASPECT);

  // The client site is kept and handed back, until the container takes it away.
  site_.UserMode = true;
  EXPECT_EQ(ole_->SetClientSite(&site_), S_OK);
  TComPtr<IOleClientSite> got;
  EXPECT_EQ(ole_->GetClientSite(got.Out()), S_OK);
  EXPECT_EQ(got.Get(), static_cast<IOleClientSite*>(&site_));
  got.Reset();
  EXPECT_EQ(ole_->SetHostNames(L"Конструктор", L"Форма1"), S_OK);
  EXPECT_EQ(ole_->SetClientSite(nullptr), S_OK);
  EXPECT_EQ(ole_->GetClientSite(got.Out()), S_OK);
  EXPECT_FALSE(got);
  // One is the count the site starts with, its own. A higher number would mean that the control
  // still holds the site after letting it go.
  EXPECT_EQ(site_.Refs, 1) << "the site's references went back with it";

  // The one verb a container lists: the settings.
  TComPtr<IEnumOLEVERB> verbs;
  ASSERT_EQ(ole_->EnumVerbs(verbs.Out()), S_OK);
  OLEVERB verb[2]{};
  ULONG fetched = 0;
  // Asking for two and getting S_FALSE with one fetched proves that the list ends after the first
  // verb.
  EXPECT_EQ(verbs->Next(2, verb, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(verb[0].lVerb, OLEIVERB_PROPERTIES);
  ASSERT_TRUE(verb[0].lpszVerbName);
  EXPECT_EQ(std::wstring(verb[0].lpszVerbName), L"&Свойства...");
  // The enumerator allocates the name for the caller, who frees it with the COM task allocator.
  CoTaskMemFree(verb[0].lpszVerbName);

  // The coclass, with no outgoing interface.
  auto info = Query<IProvideClassInfo2>(control_.Get(), IID_IProvideClassInfo2);
  TComPtr<ITypeInfo> coclass;
  ASSERT_EQ(info->GetClassInfo(coclass.Out()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, tamok::kClsidTamok));
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  coclass->ReleaseTypeAttr(attr);
  // Starts as a real GUID, so the check for GUID_NULL shows that the failing call cleared it.
  GUID source = tamok::kClsidTamok;
  EXPECT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), E_FAIL);
  EXPECT_TRUE(IsEqualGUID(source, GUID_NULL));
  EXPECT_EQ(info->GetGUID(7, &source), E_INVALIDARG);
}

TEST_F(ActiveXControl, CloseDeactivatesAndTellsTheAdviseSinks) {
  // Before any sink: an empty list, not a missing one.
  TComPtr<IEnumSTATDATA> advises;
  ASSERT_EQ(ole_->EnumAdvise(advises.Out()), S_OK);
  ASSERT_TRUE(advises);
  STATDATA data{};
  // Starts at 7 so that the zero below must have been written by Next.
  ULONG fetched = 7;
  EXPECT_EQ(advises->Next(1, &data, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  advises.Reset();

  TAdviseSink first, second;
  DWORD a = 0, b = 0;
  ASSERT_EQ(ole_->Advise(&first, &a), S_OK);
  ASSERT_EQ(ole_->Advise(&second, &b), S_OK);
  EXPECT_NE(a, b);
  ASSERT_EQ(Place(), S_OK);
  ASSERT_TRUE(View());
  // Taken back before Close, so the second sink must hear nothing while the first hears once.
  EXPECT_EQ(ole_->Unadvise(b), S_OK);
  EXPECT_EQ(ole_->Close(OLECLOSE_SAVEIFDIRTY), S_OK);
  EXPECT_EQ(first.Closed, 1);
  EXPECT_EQ(second.Closed, 0) << "an unadvised sink heard of the close";
  EXPECT_TRUE(site_.Called("OnInPlaceDeactivate"));
  EXPECT_FALSE(View()) << "the view outlived Close";
  // The cookie of the second sink is already spent. The first one's is still good: Close tells the
  // sinks but does not end their connections.
  EXPECT_EQ(ole_->Unadvise(b), OLE_E_NOCONNECTION);
  EXPECT_EQ(ole_->Unadvise(a), S_OK);
  EXPECT_EQ(first.Refs, 1);
  EXPECT_EQ(second.Refs, 1);
}

// ---- in place: design time and run time -----------------------------------------------------

TEST_F(ActiveXControl, AtDesignTimeTheViewIsFortyByFortyWithItsBitmap) {
  ASSERT_EQ(Place(), S_OK);
  HWND view = View();
  ASSERT_TRUE(view);
  EXPECT_EQ(GetParent(view), host_.handle);
  EXPECT_TRUE(IsWindowVisible(view));
  RECT r{};
  GetClientRect(view, &r);
  EXPECT_EQ(r.right - r.left, 40);
  EXPECT_EQ(r.bottom - r.top, 40);
  GetWindowRect(view, &r);
  // GetWindowRect answers in screen coordinates. Mapping both corners, hence the 2, makes them
  // relative to the form, as the site's Position is.
  MapWindowPoints(nullptr, host_.handle, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, site_.Position.left);
  EXPECT_EQ(r.top, site_.Position.top);
  EXPECT_EQ(r.right - r.left, 40) << "the site's place is wider; the view keeps its size";

  // The window's picture, drawn into a memory device context at 5, 5.
  const COLORREF outside = RGB(255, 0, 255);
  TMemoryPicture window(50, 50, outside);
  ASSERT_TRUE(window.Ready());
  // The shifted origin puts the 40 pixels of the view at 5 to 44, so 4 and 45 are the nearest
  // pixels that must keep the background. It is set back before the pixels are read, so that their
  // coordinates count from the bitmap's corner again.
  SetViewportOrgEx(window.Dc(), 5, 5, nullptr);
  SendMessageW(view, WM_PRINTCLIENT, WPARAM(window.Dc()), PRF_CLIENT);
  SetViewportOrgEx(window.Dc(), 0, 0, nullptr);
  for (const std::string& fault : ViewPictureFaults(window, 5, 5, GetModuleHandleW(nullptr))) ADD_FAILURE() << fault;
  EXPECT_EQ(window.Pixel(4, 4), outside);
  EXPECT_EQ(window.Pixel(45, 45), outside);

  // The same picture through IViewObject, where a container asks for it.
  auto viewObject = Query<IViewObject2>(control_.Get(), IID_IViewObject2);
  TMemoryPicture drawn(60, 60, outside);
  // From 10 to 50 and from 12 to 52 is exactly 40 by 40, the right and bottom edges excluded.
  // Columns 9 and 50 therefore lie just outside the picture.
  RECTL bounds{10, 12, 50, 52};
  ASSERT_EQ(viewObject->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, drawn.Dc(), &bounds, nullptr,
                             nullptr, 0),
            S_OK);
  for (const std::string& fault : ViewPictureFaults(drawn, 10, 12, GetModuleHandleW(nullptr))) ADD_FAILURE() << fault;
  EXPECT_EQ(drawn.Pixel(9, 30), outside);
  EXPECT_EQ(drawn.Pixel(50, 30), outside);
  EXPECT_EQ(viewObject->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, drawn.Dc(), &bounds, nullptr, nullptr,
                             0),
            DV_E_DVASPECT);
  EXPECT_EQ(viewObject->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &bounds, nullptr, nullptr,
                             0),
            E_INVALIDARG);
  // A container that keeps a cached picture asks to hear when it changes; the picture never
  // does, so the sink hears once, when it asks for that.
  TAdviseSink viewSink;
  EXPECT_EQ(viewObject->SetAdvise(DVASPECT_CONTENT, ADVF_PRIMEFIRST, &viewSink), S_OK);
  EXPECT_EQ(viewSink.ViewChanged, 1);
  TComPtr<IAdviseSink> adviseSink;
  DWORD aspects = 0, flags = 0;
  EXPECT_EQ(viewObject->GetAdvise(&aspects, &flags, adviseSink.Out()), S_OK);
  EXPECT_EQ(adviseSink.Get(), static_cast<IAdviseSink*>(&viewSink));
  EXPECT_EQ(aspects, DWORD(DVASPECT_CONTENT));
  adviseSink.Reset();
  // A null sink ends the connection and releases the old one, which the count of one confirms.
  EXPECT_EQ(viewObject->SetAdvise(DVASPECT_CONTENT, 0, nullptr), S_OK);
  EXPECT_EQ(viewSink.Refs, 1);

  // The container moves it: the place changes, the size does not.
  auto inPlace = Query<IOleInPlaceObject>(control_.Get(), IID_IOleInPlaceObject);
  // The offered place is 200 by 150. Only its left and top corner may take effect.
  RECT moved{100, 50, 300, 200};
  EXPECT_EQ(inPlace->SetObjectRects(&moved, &moved), S_OK);
  GetWindowRect(view, &r);
  MapWindowPoints(nullptr, host_.handle, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right - r.left, 40);
  EXPECT_EQ(r.bottom - r.top, 40);
}

TEST_F(ActiveXControl, AtRunTimeTheControlIsInvisibleAndStillWorks) {
  site_.UserMode = true;
  ASSERT_EQ(Place(), S_OK);
  EXPECT_TRUE(site_.Called("UserMode")) << "the control did not ask the site";
  HWND view = View();
  ASSERT_TRUE(view);
  // The window exists at run time and is merely hidden, so a later change of mode can show it
  // without a new activation.
  EXPECT_FALSE(IsWindowVisible(view));
  // A member runs as it does on an object nobody placed.
  VARIANT thirty;
  VariantInit(&thirty);
  V_VT(&thirty) = VT_I4;
  V_I4(&thirty) = 30;
  Call(L"Password", DISPATCH_PROPERTYPUT, &thirty);
  VARIANT password = Call(L"Password", DISPATCH_PROPERTYGET);
  EXPECT_EQ(V_VT(&password), VT_I4);
  EXPECT_EQ(V_I4(&password), 30);
  VARIANT oil = Call(L"OilSale");
  EXPECT_EQ(V_I4(&oil), -12) << "a member not supported by the driver";

  // The container's designer switches modes: the view follows.
  auto control = Query<IOleControl>(control_.Get(), IID_IOleControl);
  ASSERT_TRUE(control);
  site_.UserMode = false;
  EXPECT_EQ(control->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE), S_OK);
  EXPECT_TRUE(IsWindowVisible(view));
  site_.UserMode = true;
  // DISPID_UNKNOWN says that several ambient properties may have changed, so the control has to
  // ask for the mode again.
  EXPECT_EQ(control->OnAmbientPropertyChange(DISPID_UNKNOWN), S_OK);
  EXPECT_FALSE(IsWindowVisible(view));
  site_.UserMode = false;
  // The site already says design time, but the control is told only of a colour. The view staying
  // hidden shows that the mode is not read again for that.
  EXPECT_EQ(control->OnAmbientPropertyChange(DISPID_AMBIENT_BACKCOLOR), S_OK);
  EXPECT_FALSE(IsWindowVisible(view)) << "another ambient property is no mode change";
}

TEST_F(ActiveXControl, InPlaceActivationFollowsTheSitesProtocol) {
  using Calls = std::vector<std::string>;
  site_.CanActivate = false;
  EXPECT_TRUE(FAILED(Place()));
  EXPECT_FALSE(View());
  EXPECT_FALSE(site_.Called("OnInPlaceActivate")) << "activated where the site said no";

  site_.CanActivate = true;
  site_.Calls.clear();
  ASSERT_EQ(Place(OLEIVERB_UIACTIVATE), S_OK);
  // The list covers SetClientSite and the verb together, because Place does both. The site is
  // asked for permission before it is told of the activation, the window context follows, and the
  // user interface comes last.
  EXPECT_EQ(site_.Calls, (Calls{"UserMode", "CanInPlaceActivate", "OnInPlaceActivate", "GetWindowContext",
                               "UserMode", "OnUIActivate", "SetActiveObject"}));
  EXPECT_EQ(site_.ActiveObject, Query<IOleInPlaceActiveObject>(control_.Get(), IID_IOleInPlaceActiveObject).Get());
  HWND view = View();
  ASSERT_TRUE(view);

  // A second activation is no new one.
  site_.Calls.clear();
  // Through Verb, not Place: setting the site again could add calls of its own to a list that must
  // stay empty.
  EXPECT_EQ(Verb(OLEIVERB_UIACTIVATE), S_OK);
  EXPECT_EQ(site_.Calls, Calls{});
  EXPECT_EQ(View(), view);

  // Hide and show again.
  site_.Calls.clear();
  EXPECT_EQ(Verb(OLEIVERB_HIDE), S_OK);
  // Hiding ends the active user interface but not the in-place state: OnInPlaceDeactivate is
  // absent and the window lives on, so the show that follows uses the same one.
  EXPECT_EQ(site_.Calls, (Calls{"SetActiveObject(none)", "OnUIDeactivate"}));
  EXPECT_FALSE(IsWindowVisible(view));
  EXPECT_EQ(Verb(OLEIVERB_SHOW), S_OK);
  EXPECT_TRUE(IsWindowVisible(view));
  EXPECT_TRUE(site_.Called("ShowObject"));

  // Verbs it does not know: a negative one is refused, a container's own numbering gets the
  // primary verb.
  EXPECT_EQ(Verb(OLEIVERB_OPEN), E_NOTIMPL);
  // OLEOBJ_S_INVALIDVERB is a success code: the control did act, only with another verb than the
  // one asked for.
  EXPECT_EQ(Verb(5), OLEOBJ_S_INVALIDVERB);

  site_.Calls.clear();
  auto inPlace = Query<IOleInPlaceObject>(control_.Get(), IID_IOleInPlaceObject);
  EXPECT_EQ(inPlace->InPlaceDeactivate(), S_OK);
  // OnUIDeactivate is here again although the hide had sent it, so the show made the control
  // active for the user once more. The user interface is ended before the place, the reverse of
  // activation.
  EXPECT_EQ(site_.Calls, (Calls{"SetActiveObject(none)", "OnUIDeactivate", "OnInPlaceDeactivate"}));
  EXPECT_FALSE(IsWindow(view));
  // Starts as a real window, so the null below proves that the failing call cleared it.
  HWND none = host_.handle;
  EXPECT_EQ(inPlace->GetWindow(&none), E_FAIL);
  EXPECT_EQ(none, nullptr);
  site_.Calls.clear();
  EXPECT_EQ(inPlace->InPlaceDeactivate(), S_OK);
  EXPECT_EQ(site_.Calls, Calls{}) << "deactivated twice";
}

// The driver object with a stand-in for the OLE property frame.
class TFramelessDriver : public Tole1C {
 public:
  int frames = 0;
  bool fail = false;

 protected:
  void ShowPropertyFrame() override {
    ++frames;
    // Thrown inside DoVerb, where it has to become an error code: an exception must not cross a
    // COM entry.
    if (fail) throw std::runtime_error("the frame could not be made");
  }
};

TEST(ActiveXVerbs, ThePropertiesVerbOpensTheSettingsFrame) {
  // No smart pointer owns the driver. Its first reference is given back by the Release at the end
  // of the test, after the interface pointers have been reset.
  auto* driver = new TFramelessDriver();
  driver->Initialize();
  auto ole = Query<IOleObject>(static_cast<tlb::ITamok48*>(driver), IID_IOleObject);
  ASSERT_TRUE(ole);
  // No site, window or rectangle is passed: the settings open for a control that was never placed.
  EXPECT_EQ(ole->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(driver->frames, 1);
  // A frame that fails is a failed verb, with its message for the caller.
  driver->fail = true;
  EXPECT_EQ(ole->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, nullptr, nullptr), E_UNEXPECTED);
  EXPECT_EQ(driver->frames, 2);
  auto support = Query<ISupportErrorInfo>(static_cast<tlb::ITamok48*>(driver), IID_ISupportErrorInfo);
  ASSERT_TRUE(support);
  // A caller asks this before trusting the error object; without the S_OK it could belong to an
  // earlier failure of another interface.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IOleObject), S_OK);
  support.Reset();
  IErrorInfo* error = nullptr;
  // The call takes the thread's error object away and hands its reference to the caller, hence the
  // Release below.
  ASSERT_EQ(GetErrorInfo(0, &error), S_OK);
  BSTR text = nullptr;
  error->GetDescription(&text);
  EXPECT_EQ(std::wstring(text ? text : L""), L"the frame could not be made");
  SysFreeString(text);
  error->Release();
  ole.Reset();
  static_cast<tlb::ITamok48*>(driver)->Release();
}

// ---- the state a form keeps -----------------------------------------------------------------

TEST_F(ActiveXControl, TheSavedStateLoadsIntoANewControl) {
  auto saved = Query<IPersistStreamInit>(control_.Get(), IID_IPersistStreamInit);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->InitNew(), S_OK);
  CLSID clsid{};
  EXPECT_EQ(saved->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, tamok::kClsidTamok));
  // A form of two controls in one stream: the second begins where the first ends.
  TComPtr<IStream> form = StreamOf("");
  ASSERT_EQ(saved->Save(form.Get(), TRUE), S_OK);
  // The length of one saved state, used as the measure for the rest. With the 8 bytes the next
  // test finds, the first control must stop reading at 8 and the second at 16.
  const ULONGLONG first = Position(form.Get());
  ULARGE_INTEGER max{};
  EXPECT_EQ(saved->GetSizeMax(&max), S_OK);
  EXPECT_EQ(max.QuadPart, first);
  EXPECT_GT(first, 0u);
  ASSERT_EQ(saved->Save(form.Get(), TRUE), S_OK);
  // The TRUE given to Save clears the mark for unsaved changes.
  EXPECT_EQ(saved->IsDirty(), S_FALSE);

  LARGE_INTEGER zero{};
  form->Seek(zero, STREAM_SEEK_SET, nullptr);
  for (int i = 1; i <= 2; ++i) {
    TComPtr<IUnknown> next;
    // A new object for each half, so a load cannot succeed on state left from the save or from the
    // previous round.
    next.Attach(comtest::CreateObject(tamok::kClsidTamok));
    auto loaded = Query<IPersistStreamInit>(next.Get(), IID_IPersistStreamInit);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Load(form.Get()), S_OK) << "control " << i;
    EXPECT_EQ(Position(form.Get()), first * i) << "control " << i << " read another's bytes";
  }

  // A container that saves into a storage.
  auto storageSaved = Query<IPersistStorage>(control_.Get(), IID_IPersistStorage);
  TComPtr<IStorage> storage = NewStorage();
  ASSERT_TRUE(storage);
  EXPECT_EQ(storageSaved->InitNew(storage.Get()), S_OK);
  ASSERT_EQ(storageSaved->Save(storage.Get(), TRUE), S_OK);
  EXPECT_EQ(storageSaved->SaveCompleted(nullptr), S_OK);
  TComPtr<IUnknown> next;
  next.Attach(comtest::CreateObject(tamok::kClsidTamok));
  auto storageLoaded = Query<IPersistStorage>(next.Get(), IID_IPersistStorage);
  ASSERT_TRUE(storageLoaded);
  EXPECT_EQ(storageLoaded->Load(storage.Get()), S_OK);
  // Tells the object to let go of its storage, as a container does before it uses or closes the
  // storage itself.
  EXPECT_EQ(storageLoaded->HandsOffStorage(), S_OK);
  // A storage that holds no control's data.
  TComPtr<IStorage> empty = NewStorage();
  EXPECT_TRUE(FAILED(storageLoaded->Load(empty.Get())));

  // A property bag: whatever a page of the container holds there is not the control's.
  auto bagged = Query<IPersistPropertyBag>(control_.Get(), IID_IPersistPropertyBag);
  ASSERT_TRUE(bagged);
  EXPECT_EQ(bagged->InitNew(), S_OK);
  EXPECT_EQ(bagged->Load(nullptr, nullptr), E_POINTER);
}

TEST_F(ActiveXControl, ADamagedOrForeignStreamIsRefused) {
  const std::string good = [&] {
    auto p = Query<IPersistStreamInit>(control_.Get(), IID_IPersistStreamInit);
    TComPtr<IStream> s = StreamOf("");
    p->Save(s.Get(), TRUE);
    HGLOBAL memory = nullptr;
    GetHGlobalFromStream(s.Get(), &memory);
    const auto* bytes = static_cast<const char*>(GlobalLock(memory));
    // The stream's position gives the length, since the memory block behind it may be larger than
    // what was written.
    std::string copy(bytes, size_t(Position(s.Get())));
    GlobalUnlock(memory);
    return copy;
  }();
  // The cases below cut at 4 and 7 and change bytes 1 and 4, so they mean what they say only for a
  // state of this size.
  ASSERT_EQ(good.size(), 8u);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each altered copy differs from the good state in one byte: byte 4 for the version, byte 1 for
  // the header before it.
  std::string otherVersion = good;
  otherVersion[4] = 2;
  std::string noVersion = good;
  noVersion[4] = 0;
  std::string bitFlipped = good;
  bitFlipped[1] ^= 0x20;
  // The foreign data is given with its length because it contains zero bytes, at which a plain
  // literal would end.
  const Case cases[] = {
      {"an empty stream", ""},
      {"half a header", good.substr(0, 4)},
      {"one byte short", good.substr(0, 7)},
      {"another control's data", std::string("\x05\x00\x00\x00\x21\x43\x34\x12", 8)},
      {"a text", "Label1.Caption=Hello"},
      {"a later version", otherVersion},
      {"version 0", noVersion},
      {"a damaged header", bitFlipped},
  };
  for (const Case& c : cases) {
    TComPtr<IUnknown> object;
    object.Attach(comtest::CreateObject(tamok::kClsidTamok));
    auto p = Query<IPersistStreamInit>(object.Get(), IID_IPersistStreamInit);
    ASSERT_TRUE(p);
    TComPtr<IStream> s = StreamOf(c.bytes);
    // Short, foreign and damaged data share one code, so a container sees a single kind of
    // refusal. A stream that ends early must not count as a new control with default settings.
    EXPECT_EQ(p->Load(s.Get()), CTL_E_INVALIDFILEFORMAT) << c.what;
    // The object goes on: it saves and loads its own state.
    TComPtr<IStream> own = StreamOf("");
    EXPECT_EQ(p->Save(own.Get(), TRUE), S_OK) << c.what;
    LARGE_INTEGER zero{};
    own->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(p->Load(own.Get()), S_OK) << c.what;
  }
  auto p = Query<IPersistStreamInit>(control_.Get(), IID_IPersistStreamInit);
  EXPECT_EQ(p->Load(nullptr), E_POINTER);
}

// ---- the settings page and the container's sinks --------------------------------------------

TEST_F(ActiveXControl, TheSettingsPagesApplyReachesThePropertyNotifySinks) {
  // The page saves the settings: into memory, not into the user's registry.
  auto settings = platform::CreateMemorySettingsStore();
  platform::SetCurrentUserSettingsForTesting(settings.get());
  // Declared after the settings, so it is destroyed before them and the store is unhooked while it
  // still exists. As a destructor it also runs when an ASSERT leaves the test early.
  struct TRestore {
    ~TRestore() { platform::SetCurrentUserSettingsForTesting(nullptr); }
  } restore;

  auto container = Query<IConnectionPointContainer>(control_.Get(), IID_IConnectionPointContainer);
  ASSERT_TRUE(container);
  TComPtr<IConnectionPoint> point, other;
  ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, point.Out()), S_OK);
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, other.Out()), CONNECT_E_NOCONNECTION);
  EXPECT_FALSE(other);
  IID iid{};
  EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_TRUE(IsEqualIID(iid, IID_IPropertyNotifySink));
  TComPtr<IConnectionPointContainer> back;
  EXPECT_EQ(point->GetConnectionPointContainer(back.Out()), S_OK);
  EXPECT_EQ(back.Get(), container.Get());
  TComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(container->EnumConnectionPoints(points.Out()), S_OK);
  IConnectionPoint* listed[2] = {};
  ULONG count = 0;
  EXPECT_EQ(points->Next(2, listed, &count), S_FALSE);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(listed[0], point.Get());
  // Next adds a reference to each entry it returns.
  listed[0]->Release();

  TNotifySink first, second;
  TAdviseSink notASink;
  // The third cookie starts at 5, so the zero below shows that the refused Advise cleared it. The
  // sink given there is of another kind and has no IPropertyNotifySink.
  DWORD a = 0, b = 0, c = 5;
  EXPECT_EQ(point->Advise(&notASink, &c), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(c, 0u);
  ASSERT_EQ(point->Advise(&first, &a), S_OK);
  ASSERT_EQ(point->Advise(&second, &b), S_OK);
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);

  TComPtr<IPropertyPage2> page;
  page.Attach(static_cast<IPropertyPage2*>(comtest::CreateObject(ui::kClsidPropertyPage)));
  ASSERT_TRUE(page);
  IUnknown* objects[] = {control_.Get()};
  // The page learns its object before it is shown. Its Apply then has to reach the sinks through
  // that control, since the page was never told of them.
  ASSERT_EQ(page->SetObjects(1, objects), S_OK);
  RECT r{0, 0, 430, 391};
  ASSERT_EQ(page->Activate(host_.handle, &r, TRUE), S_OK);
  ASSERT_EQ(page->Apply(), S_OK);
  // DISPID_UNKNOWN stands for more than one changed property, so a single notice per Apply is
  // enough.
  EXPECT_EQ(first.Changed, std::vector<DISPID>{DISPID_UNKNOWN});
  EXPECT_EQ(second.Changed, std::vector<DISPID>{DISPID_UNKNOWN});

  EXPECT_EQ(point->Unadvise(a), S_OK);
  EXPECT_EQ(point->Unadvise(a), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(page->Apply(), S_OK);
  EXPECT_EQ(first.Changed.size(), 1u) << "an unadvised sink still heard";
  EXPECT_EQ(second.Changed.size(), 2u);
  page->Deactivate();
  // Setting no objects makes the page drop its references to the control. This and the release
  // come while the form, the page's parent window, still exists.
  page->SetObjects(0, nullptr);
  page.Reset();
  EXPECT_EQ(point->Unadvise(b), S_OK);
  EXPECT_EQ(first.Refs, 1);
  EXPECT_EQ(second.Refs, 1);
}

// ---- the COM boundary -----------------------------------------------------------------------

TEST_F(ActiveXControl, NoExceptionLeavesAnEntryOfTheControl) {
  ASSERT_EQ(ole_->SetClientSite(&site_), S_OK);
  auto container = Query<IConnectionPointContainer>(control_.Get(), IID_IConnectionPointContainer);
  TComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, point.Out()), S_OK);
  TNotifySink sink;
  // Long enough that a string copied from it cannot fit into the string object itself and has to
  // allocate; with a short name the case would find nothing to fail.
  const std::wstring longName(400, L'ф');
  // Plain pointers, because each case's undo releases what its call returned.
  IEnumOLEVERB* verbs = nullptr;
  IEnumConnectionPoints* points = nullptr;
  IEnumConnections* connections = nullptr;
  DWORD cookie = 0;
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    std::function<void()> undo;  // takes back what a call that worked left
  };
  const Case cases[] = {
      {"EnumVerbs", [&] { return ole_->EnumVerbs(&verbs); }, [&] { verbs->Release(); }},
      {"EnumConnectionPoints", [&] { return container->EnumConnectionPoints(&points); }, [&] { points->Release(); }},
      {"Advise", [&] { return point->Advise(&sink, &cookie); }, [&] { point->Unadvise(cookie); }},
      {"EnumConnections", [&] { return point->EnumConnections(&connections); }, [&] { connections->Release(); }},
      {"SetHostNames", [&] { return ole_->SetHostNames(longName.c_str(), longName.c_str()); }, [] {}},
      {"DoVerb", [&] { return Verb(OLEIVERB_UIACTIVATE); },
       [&] { Query<IOleInPlaceObject>(control_.Get(), IID_IOleInPlaceObject)->InPlaceDeactivate(); }},
  };
  // Each allocation of the call fails in turn, until the call needs no more than it got.
  for (const Case& c : cases) {
    bool failed = true;
    // A call that needs three allocations fails at n = 0, 1 and 2 and succeeds at n = 3, which
    // ends the loop. The limit of 500 stops a call that would never succeed.
    for (long n = 0; failed && n < 500; ++n) {
      site_.Calls.clear();
      // Room for the record is taken beforehand, so growth of the site's list is not among the
      // allocations that fail.
      site_.Calls.reserve(32);
      HRESULT hr = S_OK;
      comtest::FailAllocation(n);
      EXPECT_NO_THROW(hr = c.call()) << c.what << ", failed allocation " << n;
      failed = comtest::AllocationFailed();
      // Switched off before the checks, which allocate themselves; whether the failure was reached
      // is read just before.
      comtest::FailAllocation(-1);
      if (failed) {
        EXPECT_TRUE(FAILED(hr)) << c.what << ", failed allocation " << n;
        EXPECT_FALSE(View()) << c.what << ", failed allocation " << n;
        // A site told of an activation that failed is told that it ended.
        int activated = 0, deactivated = 0;
        for (const std::string& call : site_.Calls) {
          // The comparison adds 1 or 0. Both sums are zero when the failure came before the site
          // was told anything.
          activated += call == "OnInPlaceActivate";
          deactivated += call == "OnInPlaceDeactivate";
        }
        EXPECT_EQ(activated, deactivated) << c.what << ", failed allocation " << n;
      } else {
        EXPECT_EQ(hr, S_OK) << c.what;
        // Success at n = 0 would mean that the call never allocated, and the case would have
        // tested nothing.
        EXPECT_GT(n, 0) << c.what << " allocated nothing";
        // Runs only after success. A failed call has to clean up after itself, and the sink's
        // count at the end checks that for Advise.
        c.undo();
      }
    }
    EXPECT_FALSE(failed) << c.what << " never got through";
  }
  EXPECT_EQ(sink.Refs, 1);
}

}  // namespace
