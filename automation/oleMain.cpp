#include "automation/oleMain.h"

#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>

#include "automation/ComServer.h"
#include "automation/EngineParts.h"
#include "automation/FastDispatch.h"
#include "automation/TamokMembers.h"
#include "ui/fmuTables.h"

namespace {

struct TTypeInfoCache {
  std::mutex lock;
  bool tried = false;
  ITypeLib* lib = nullptr;
  ITypeInfo* dispatch = nullptr;   // ITamok48 as a dispatch interface
  ITypeInfo* iface = nullptr;      // ITamok48 as a vtable interface
  ITypeInfo* coclass = nullptr;    // Tamok
  ITypeInfo* dispatch1C = nullptr; // ITamok1C as a dispatch interface
  ITypeInfo* iface1C = nullptr;    // ITamok1C as a vtable interface
};
TTypeInfoCache& Cache() {
  static TTypeInfoCache cache;
  return cache;
}

void LoadTypeInfo(TTypeInfoCache& c) {
  if (c.tried) return;
  c.tried = true;
  std::wstring path = comserver::ModulePath();
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &c.lib)) || !c.lib) return;
  // A dual interface: the library gives its dispatch view; its implemented type -1 is the
  // vtable view, through which calls are dispatched.
  auto views = [&](const GUID& itf, ITypeInfo** dispatch, ITypeInfo** vtable) {
    if (FAILED(c.lib->GetTypeInfoOfGuid(itf, dispatch)) || !*dispatch) return;
    HREFTYPE ref = 0;
    if (SUCCEEDED((*dispatch)->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)))
      (*dispatch)->GetRefTypeInfo(ref, vtable);
  };
  views(tamok::kInterfaceIds[std::size(tamok::kInterfaceIds) - 1], &c.dispatch, &c.iface);
  views(tamok::kIID_ITamok1C, &c.dispatch1C, &c.iface1C);
  c.lib->GetTypeInfoOfGuid(tamok::kClsidTamok, &c.coclass);
}

// The DISPID of a member by its English name, any case. Wine's GetIDsOfNames on the type
// information walks ITamok48 and its seventeen bases and takes far longer than the call that
// follows it, and script engines ask for the name before many calls.
DISPID FindDispId(const OLECHAR* name) {
  static const std::unordered_map<std::string, DISPID> byName = [] {
    std::unordered_map<std::string, DISPID> m;
    for (int i = 0; i < tamok::kMemberCount; ++i) {
      std::string key = tamok::kMembers[i].Name;
      for (char& c : key)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      m.emplace(key, tamok::kMembers[i].DispID);
    }
    return m;
  }();
  std::string key;
  for (const OLECHAR* p = name; *p; ++p) {
    if (*p >= 0x80) return DISPID_UNKNOWN;  // English names only
    char c = static_cast<char>(*p);
    key += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  }
  auto it = byName.find(key);
  return it == byName.end() ? DISPID_UNKNOWN : it->second;
}

bool IsOurInterface(REFIID riid) {
  for (const GUID& g : tamok::kInterfaceIds)
    if (IsEqualGUID(riid, g)) return true;
  return false;
}

// The cached type information (nullptr when the library cannot be loaded); never throws.
template <class Pick>
ITypeInfo* Cached(Pick pick) noexcept {
  try {
    auto& c = Cache();
    std::lock_guard<std::mutex> g(c.lock);
    LoadTypeInfo(c);
    return pick(c);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

namespace tamok {

ITypeInfo* DispatchTypeInfo() { return Cached([](TTypeInfoCache& c) { return c.dispatch; }); }
ITypeInfo* InterfaceTypeInfo() { return Cached([](TTypeInfoCache& c) { return c.iface; }); }
ITypeInfo* CoclassTypeInfo() { return Cached([](TTypeInfoCache& c) { return c.coclass; }); }
ITypeInfo* DispatchTypeInfo1C() { return Cached([](TTypeInfoCache& c) { return c.dispatch1C; }); }
ITypeInfo* InterfaceTypeInfo1C() { return Cached([](TTypeInfoCache& c) { return c.iface1C; }); }
void ReleaseTypeInfo() {
  auto& c = Cache();
  std::lock_guard<std::mutex> g(c.lock);
  for (ITypeInfo** p : {&c.coclass, &c.iface, &c.dispatch, &c.iface1C, &c.dispatch1C})
    if (*p) {
      (*p)->Release();
      *p = nullptr;
    }
  if (c.lib) {
    c.lib->Release();
    c.lib = nullptr;
  }
  c.tried = false;
}

}  // namespace tamok

// ---- lifetime -------------------------------------------------------------------------------

TTamok::TTamok() : TActiveXControl(tamok::kClsidTamok) { comserver::ObjectCreated(); }

TTamok::~TTamok() {
  // The engine first, then the logger (the engine may still log while it goes).
  driver_.reset();
  logger_.reset();
  comserver::ObjectDestroyed();
}

void TTamok::Initialize() {
  try {
    TFiscalPrinter& e = GetDriver();
    tamok::LoadMemberLists(e.MethodItems, e.PropertyItems);
  } catch (const std::exception& ex) {
    GetLogger().Error("TTamok.Initialize", &ex);
  } catch (...) {
  }
}

TFiscalPrinter& TTamok::GetDriver() {
  if (!driver_) {
    driver_ = AssembleEngine(static_cast<tlb::ITamok48*>(this), tamok::EngineParts());
    try {
      driver_->LoadParams(true);
    } catch (const std::exception& ex) {
      // The parameters stay at their defaults; the object is still usable.
      GetLogger().Error("LoadParams", &ex);
    }
  }
  return *driver_;
}

TLogger& TTamok::GetLogger() noexcept {
  if (!logger_) logger_.emplace(ClassName());
  return *logger_;
}

const TDispItems& TTamok::MethodItems() { return GetDriver().MethodItems; }

const TDispItems& TTamok::PropertyItems() { return GetDriver().PropertyItems; }

int32_t TTamok::HandleWorkerException() noexcept {
  try {
    throw;
  } catch (const std::exception& ex) {
    try {
      if (driver_) return driver_->HandleException(ex);
    } catch (...) {
    }
  } catch (...) {
    try {
      if (driver_) return driver_->HandleException();
    } catch (...) {
    }
  }
  return E_UNKNOWN;
}

// The engine is made inside the guard: when it cannot be made, the member still answers with
// a result code.
int32_t TTamok::ShowPropertiesDialog() noexcept {
  try {
    TFiscalPrinter& e = GetDriver();
    ShowPropertyFrame();
    return e.ClearResult();
  } catch (...) {
    return HandleWorkerException();
  }
}

int32_t TTamok::ShowTablesDialog() noexcept {
  try {
    TFiscalPrinter& e = GetDriver();
    return ShowTableEditors(e);
  } catch (...) {
    return HandleWorkerException();
  }
}

// The port is given back first (through the member, so that the call is logged); the table
// editors then talk to the register through this object's own interface. When giving it back
// fails (queued commands that may not have reached the register), that is the result and the
// editors do not open.
int32_t TTamok::ShowTableEditors(TFiscalPrinter& engine) {
  long disconnected = 0;
  ui::OleCheck(Disconnect(&disconnected));
  if (disconnected != 0) return disconnected;
  ui::ShowTablesDlg(reinterpret_cast<HWND>(static_cast<INT_PTR>(engine.ParentWnd)),
                    static_cast<tlb::ITamok48*>(this));
  return engine.ClearResult();
}

// ---- the call log ---------------------------------------------------------------------------

void TTamok::LogEnter(const char* name) noexcept { GetLogger().DebugIfEnabled(name); }

HRESULT TTamok::Fail(const char* message) noexcept {
  return comserver::FailWithErrorInfo(tamok::kInterfaceIds[std::size(tamok::kInterfaceIds) - 1],
                                      L"Addin.Tamok", message);
}

// ---- IUnknown -------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TTamok::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsOurInterface(riid))
    *ppv = static_cast<tlb::ITamok48*>(this);
  else if (IsEqualIID(riid, IID_IProvideClassInfo) || IsEqualIID(riid, IID_IProvideClassInfo2))
    *ppv = static_cast<IProvideClassInfo2*>(this);
  else if (IsEqualIID(riid, IID_ISupportErrorInfo))
    *ppv = static_cast<ISupportErrorInfo*>(this);
  else if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
    *ppv = static_cast<ISpecifyPropertyPages*>(this);
  else if (IsEqualIID(riid, ui::IID_ICashSettings))
    *ppv = static_cast<ui::ICashSettings*>(this);
  else if (void* control = ControlInterface(riid))
    *ppv = control;
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE TTamok::AddRef() { return ++refs_; }

ULONG STDMETHODCALLTYPE TTamok::Release() {
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

// ---- IDispatch ------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TTamok::GetTypeInfoCount(UINT* count) {
  return disp::TypeInfoCount(tamok::DispatchTypeInfo(), count);
}

HRESULT STDMETHODCALLTYPE TTamok::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  return disp::HandOutTypeInfo(tamok::DispatchTypeInfo(), index, info);
}

HRESULT STDMETHODCALLTYPE TTamok::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                                DISPID* ids) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (count == 1 && names && names[0] && ids) {
    try {
      DISPID id = FindDispId(names[0]);
      if (id != DISPID_UNKNOWN) {
        ids[0] = id;
        return S_OK;
      }
    } catch (...) {
    }
  }
  ITypeInfo* ti = tamok::InterfaceTypeInfo();
  if (!ti) return TYPE_E_CANTLOADLIBRARY;
  return DispGetIDsOfNames(ti, names, count, ids);
}

HRESULT STDMETHODCALLTYPE TTamok::Invoke(DISPID id, REFIID riid, LCID, WORD flags,
                                         DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                                         UINT* argErr) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  HRESULT hr = FastInvoke(id, flags, params, result, excep, argErr);
  if (hr != disp::kFallback) return hr;
  return disp::InvokeByTypeInfo(static_cast<tlb::ITamok48*>(this), tamok::InterfaceTypeInfo(), id, flags,
                                params, result, excep, argErr);
}

// ---- IProvideClassInfo2, ISupportErrorInfo --------------------------------------------------

HRESULT STDMETHODCALLTYPE TTamok::GetClassInfo(ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = tamok::CoclassTypeInfo();
  if (!*info) return TYPE_E_CANTLOADLIBRARY;
  (*info)->AddRef();
  return S_OK;
}

// The coclass's default outgoing interface, as the type library lists it. Tamok has none
// (the driver fires no events): E_FAIL, and the container connects no event sink.
HRESULT STDMETHODCALLTYPE TTamok::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return E_POINTER;
  *guid = GUID_NULL;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  ITypeInfo* coclass = tamok::CoclassTypeInfo();
  if (!coclass) return TYPE_E_CANTLOADLIBRARY;
  TYPEATTR* attr = nullptr;
  if (FAILED(coclass->GetTypeAttr(&attr)) || !attr) return E_FAIL;
  HRESULT hr = E_FAIL;
  for (UINT i = 0; i < attr->cImplTypes && FAILED(hr); ++i) {
    INT flags = 0;
    HREFTYPE ref = 0;
    ITypeInfo* source = nullptr;
    if (FAILED(coclass->GetImplTypeFlags(i, &flags)) ||
        (flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) != (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE) ||
        FAILED(coclass->GetRefTypeOfImplType(i, &ref)) || FAILED(coclass->GetRefTypeInfo(ref, &source)) || !source)
      continue;
    TYPEATTR* sourceAttr = nullptr;
    if (SUCCEEDED(source->GetTypeAttr(&sourceAttr)) && sourceAttr) {
      *guid = sourceAttr->guid;
      hr = S_OK;
      source->ReleaseTypeAttr(sourceAttr);
    }
    source->Release();
  }
  coclass->ReleaseTypeAttr(attr);
  return hr;
}

// The control's interfaces leave their failures' messages there too.
HRESULT STDMETHODCALLTYPE TTamok::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsOurInterface(riid) || ControlInterface(riid) ? S_OK : S_FALSE;
}
