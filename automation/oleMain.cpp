#include "automation/oleMain.h"

#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>

#include "automation/ComServer.h"
#include "automation/FastDispatch.h"
#include "automation/TamokMembers.h"
#include "cashlink/CashControl.h"
#include "ui/PluginManager.h"

namespace {

struct TTypeInfoCache {
  std::mutex lock;
  bool tried = false;
  ITypeLib* lib = nullptr;
  ITypeInfo* dispatch = nullptr;   // ITamok48 as a dispatch interface
  ITypeInfo* iface = nullptr;      // ITamok48 as a vtable interface
  ITypeInfo* coclass = nullptr;    // Tamok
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
  const GUID& itf = tamok::kInterfaceIds[std::size(tamok::kInterfaceIds) - 1];
  if (FAILED(c.lib->GetTypeInfoOfGuid(itf, &c.dispatch)) || !c.dispatch) return;
  // A dual interface: the library gives its dispatch view; its implemented type -1 is the
  // vtable view, through which calls are dispatched.
  HREFTYPE ref = 0;
  if (SUCCEEDED(c.dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)))
    c.dispatch->GetRefTypeInfo(ref, &c.iface);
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
void ReleaseTypeInfo() {
  auto& c = Cache();
  std::lock_guard<std::mutex> g(c.lock);
  for (ITypeInfo** p : {&c.coclass, &c.iface, &c.dispatch})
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

TTamok::TTamok() { comserver::ObjectCreated(); }

TTamok::~TTamok() {
  // The engine first, then the logger (the engine may still log while it goes).
  driver_.reset();
  logger_.reset();
  FreePending();
  comserver::ObjectDestroyed();
}

void TTamok::Initialize() {
  try {
    TFiscalPrinter& e = GetDriver();
    TDispItems* methods = bridge::EngineMethodItems(e);
    TDispItems* properties = bridge::EnginePropertyItems(e);
    tamok::LoadMemberLists(methods ? *methods : methods_, properties ? *properties : properties_);
  } catch (const std::exception& ex) {
    try {
      GetLogger().Error("TTamok.Initialize", &ex);
    } catch (...) {
    }
  } catch (...) {
  }
}

TFiscalPrinter& TTamok::GetDriver() {
  if (!driver_) {
    // The engine builds its cash-monitoring link on first use through this factory.
    InstallCashControlLink();
    driver_ = bridge::CreateEngine<TFiscalPrinter>(static_cast<tlb::ITamok48*>(this));
    // Sales in the payment department go to the installed payment component.
    driver_->UsePlatformPayment();
    // Loaded plug-ins hear of every command; the engine takes its use of them at the first.
    driver_->SetPluginBroadcast(ui::MakePluginBroadcast());
    try {
      bridge::LoadParams(*driver_);
    } catch (const std::exception& ex) {
      // The parameters stay at their defaults; the object is still usable.
      try {
        GetLogger().Error("LoadParams", &ex);
      } catch (...) {
      }
    }
  }
  return *driver_;
}

TLogger& TTamok::GetLogger() {
  if (!logger_) logger_ = std::make_unique<TLogger>(ClassName());
  return *logger_;
}

const TDispItems& TTamok::MethodItems() {
  TDispItems* engine = bridge::EngineMethodItems(GetDriver());
  return engine ? *engine : methods_;
}

const TDispItems& TTamok::PropertyItems() {
  TDispItems* engine = bridge::EnginePropertyItems(GetDriver());
  return engine ? *engine : properties_;
}

// The settings property page and the table editors belong to the settings interface, which
// this build does not have yet.
int32_t TTamok::ShowPropertiesDialog() {
  TFiscalPrinter& e = GetDriver();
  try {
    return bridge::NotSupported(e);
  } catch (const std::exception& ex) {
    return bridge::HandleException(e, ex);
  }
}

int32_t TTamok::ShowTablesDialog() {
  TFiscalPrinter& e = GetDriver();
  try {
    return bridge::NotSupported(e);
  } catch (const std::exception& ex) {
    return bridge::HandleException(e, ex);
  }
}

// ---- the call log ---------------------------------------------------------------------------

void TTamok::LogEnter(const char* name) noexcept {
  try {
    GetLogger().DebugIfEnabled(name);
  } catch (...) {
  }
}

void TTamok::LogResult(const char* name, const std::string& value, bool secret) noexcept {
  try {
    // Passwords never reach the log in the clear.
    GetLogger().LogValue(name, secret ? std::string("********") : value);
  } catch (...) {
  }
}

HRESULT TTamok::Fail(const char* message) noexcept {
  try {
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
      std::wstring text = cp::Cp1251ToWide(message ? message : "");
      create->SetGUID(tamok::kInterfaceIds[std::size(tamok::kInterfaceIds) - 1]);
      create->SetSource(const_cast<LPOLESTR>(L"Addin.Tamok"));
      create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
      IErrorInfo* info = nullptr;
      if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
        SetErrorInfo(0, info);
        info->Release();
      }
      create->Release();
    }
  } catch (...) {
  }
  return E_UNEXPECTED;
}

// ---- IUnknown -------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE TTamok::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsOurInterface(riid))
    *ppv = static_cast<tlb::ITamok48*>(this);
  else if (IsEqualIID(riid, IID_IProvideClassInfo))
    *ppv = static_cast<IProvideClassInfo*>(this);
  else if (IsEqualIID(riid, IID_ISupportErrorInfo))
    *ppv = static_cast<ISupportErrorInfo*>(this);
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
  if (!count) return E_POINTER;
  *count = tamok::DispatchTypeInfo() ? 1 : 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TTamok::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  ITypeInfo* ti = tamok::DispatchTypeInfo();
  if (!ti) return TYPE_E_CANTLOADLIBRARY;
  ti->AddRef();
  *info = ti;
  return S_OK;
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
  ITypeInfo* ti = tamok::InterfaceTypeInfo();
  if (!ti) return TYPE_E_CANTLOADLIBRARY;
  return DispInvoke(static_cast<tlb::ITamok48*>(this), ti, id, flags, params, result, excep, argErr);
}

// ---- IProvideClassInfo, ISupportErrorInfo ---------------------------------------------------

HRESULT STDMETHODCALLTYPE TTamok::GetClassInfo(ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = tamok::CoclassTypeInfo();
  if (!*info) return TYPE_E_CANTLOADLIBRARY;
  (*info)->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TTamok::InterfaceSupportsErrorInfo(REFIID riid) {
  return IsOurInterface(riid) ? S_OK : S_FALSE;
}
