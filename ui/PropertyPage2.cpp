#include "ui/PropertyPage2.h"

#include <cstring>
#include <new>

namespace ui {

// ---- helpers --------------------------------------------------------------------------------

HRESULT HandleException() noexcept {
  try {
    throw;
  } catch (const EOleError& e) {
    return e.Code < 0 ? e.Code : E_UNEXPECTED;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

void* CoAllocMem(size_t size) {
  void* p = CoTaskMemAlloc(size);
  if (!p) throw EOleError(E_OUTOFMEMORY, "Недостаточно памяти");
  std::memset(p, 0, size);
  return p;
}

LPOLESTR CoAllocString(const std::wstring& text) {
  auto* p = static_cast<LPOLESTR>(CoAllocMem((text.size() + 1) * sizeof(wchar_t)));
  std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return p;
}

// ---- TPropertyPage2 -------------------------------------------------------------------------

void TPropertyPage2::Modified() {
  TPropertyPageImpl2* impl = ActiveXPropertyPage;
  if (!impl || !impl->Active) return;
  impl->Dirty = true;
  if (IPropertyPageSite* site = impl->PageSite())
    site->OnStatusChange(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE);
}

bool TPropertyPage2::OnCommand(int id, int code, HWND control) {
  // A control tells its form that its content changed.
  if (IsChangeNotification(code, control)) Modified();
  return TSizeableForm::OnCommand(id, code, control);
}

// ---- TPropertyPageImpl2 ---------------------------------------------------------------------

TPropertyPageImpl2::TPropertyPageImpl2(std::unique_ptr<TPropertyPage2> page) : page_(std::move(page)) {}

TPropertyPageImpl2::~TPropertyPageImpl2() {
  // The form first, then the site.
  page_.reset();
  site_.Reset();
}

void TPropertyPageImpl2::InitPropertyPage() {
  if (page_) page_->ActiveXPropertyPage = this;
}

HRESULT TPropertyPageImpl2::SetPageSite(IPropertyPageSite* site) {
  site_ = TComPtr<IPropertyPageSite>(site);
  return S_OK;
}

HRESULT TPropertyPageImpl2::Activate(HWND parent, LPCRECT rect, BOOL) {
  try {
    if (!page_->Handle() && !page_->CreateChild(parent)) OleCheck(HRESULT_FROM_WIN32(GetLastError()));
    HWND h = page_->Handle();
    if (GetParent(h) != parent) SetParent(h, parent);
    if (rect)
      SetWindowPos(h, nullptr, rect->left, rect->top, rect->right - rect->left,
                   rect->bottom - rect->top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (page_->OleObject) page_->UpdatePropertyPage();
    Active = true;
    Dirty = false;
    return S_OK;
  } catch (...) {
    return HandleException();
  }
}

HRESULT TPropertyPageImpl2::Deactivate() {
  try {
    Active = false;
    // The form leaves the frame's window, which may go now, and keeps its own: the dialogs it
    // keeps (the extended parameters) stay owned by a live window for the next Activate.
    if (HWND h = page_->Handle()) {
      ShowWindow(h, SW_HIDE);
      SetParent(h, nullptr);
    }
    return S_OK;
  } catch (...) {
    return HandleException();
  }
}

HRESULT TPropertyPageImpl2::GetPageInfo(PROPPAGEINFO* info) {
  try {
    if (!info) return E_POINTER;
    const ULONG cb = info->cb;
    std::memset(info, 0, sizeof *info);
    info->cb = cb;
    info->pszTitle = CoAllocString(page_->Layout().Caption ? page_->Layout().Caption : L"");
    info->size.cx = page_->Layout().ClientWidth;
    info->size.cy = page_->Layout().ClientHeight;
    return S_OK;
  } catch (...) {
    return HandleException();
  }
}

HRESULT TPropertyPageImpl2::SetObjects(ULONG count, IUnknown** objects) {
  try {
    page_->OleObject.Reset();
    page_->OleObjects.clear();
    if (!objects) return E_POINTER;
    if (count > 0 && objects[0]) {
      page_->OleObjects.emplace_back(objects[0]);
      TComPtr<IDispatch> dispatch;
      OleCheck(objects[0]->QueryInterface(IID_IDispatch, dispatch.OutVoid()));
      page_->OleObject = dispatch;
    }
    return S_OK;
  } catch (...) {
    return HandleException();
  }
}

HRESULT TPropertyPageImpl2::Show(UINT command) {
  try {
    if (HWND h = page_->Handle()) ShowWindow(h, command != SW_HIDE ? SW_SHOW : SW_HIDE);
    return S_OK;
  } catch (...) {
    return HandleException();
  }
}

HRESULT TPropertyPageImpl2::Move(LPCRECT rect) {
  try {
    if (HWND h = page_->Handle(); h && rect)
      SetWindowPos(h, nullptr, rect->left, rect->top, rect->right - rect->left,
                   rect->bottom - rect->top, SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
  } catch (...) {
    return HandleException();
  }
}

HRESULT TPropertyPageImpl2::IsPageDirty() { return Dirty ? S_OK : S_FALSE; }

HRESULT TPropertyPageImpl2::Apply() {
  try {
    page_->UpdateObject();
    Dirty = false;
    NotifyPropertyChanged();
    return S_OK;
  } catch (...) {
    return HandleException();
  }
}

HRESULT TPropertyPageImpl2::Help(LPCOLESTR) { return E_NOTIMPL; }

HRESULT TPropertyPageImpl2::TranslateAccelerator(MSG*) {
  try {
    // Lets the frame's dialog manager take Tab into the page; the message itself is not ours.
    if (HWND h = page_->Handle())
      SetWindowLongPtrW(h, GWL_EXSTYLE, GetWindowLongPtrW(h, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    return S_FALSE;
  } catch (...) {
    return HandleException();
  }
}

HRESULT TPropertyPageImpl2::EditProperty(DISPID) { return E_NOTIMPL; }

void TPropertyPageImpl2::NotifyPropertyChanged() {
  if (!page_->OleObject) return;
  TComPtr<IConnectionPointContainer> container;
  if (FAILED(page_->OleObject->QueryInterface(IID_IConnectionPointContainer, container.OutVoid())))
    return;
  TComPtr<IConnectionPoint> point;
  if (FAILED(container->FindConnectionPoint(IID_IPropertyNotifySink, point.Out()))) return;
  TComPtr<IEnumConnections> connections;
  OleCheck(point->EnumConnections(connections.Out()));
  CONNECTDATA data{};
  ULONG fetched = 0;
  while (connections->Next(1, &data, &fetched) == S_OK && fetched == 1) {
    TComPtr<IUnknown> sink;
    sink.Attach(data.pUnk);
    TComPtr<IPropertyNotifySink> notify;
    if (sink && SUCCEEDED(sink->QueryInterface(IID_IPropertyNotifySink, notify.OutVoid())))
      notify->OnChanged(DISPID_UNKNOWN);
  }
}

// ---- TActiveXPropertyPage2 ------------------------------------------------------------------

TActiveXPropertyPage2* TActiveXPropertyPage2::Create(const TPropertyPageClass& pageClass) {
  auto* object = new TActiveXPropertyPage2(pageClass);
  try {
    object->Initialize();
  } catch (...) {
    object->Release();
    throw;
  }
  return object;
}

TActiveXPropertyPage2::TActiveXPropertyPage2(const TPropertyPageClass& pageClass) : class_(pageClass) {
  if (class_.ObjectCreated) class_.ObjectCreated();
}

TActiveXPropertyPage2::~TActiveXPropertyPage2() {
  // The form, then the implementation.
  impl_.reset();
  if (class_.ObjectDestroyed) class_.ObjectDestroyed();
}

void TActiveXPropertyPage2::Initialize() {
  impl_ = std::make_unique<TPropertyPageImpl2>(class_.CreateForm());
  impl_->InitPropertyPage();
}

HRESULT STDMETHODCALLTYPE TActiveXPropertyPage2::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyPage) ||
      IsEqualIID(riid, IID_IPropertyPage2)) {
    *ppv = static_cast<IPropertyPage2*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TActiveXPropertyPage2::AddRef() { return ULONG(InterlockedIncrement(&refs_)); }

ULONG STDMETHODCALLTYPE TActiveXPropertyPage2::Release() {
  const LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return ULONG(n);
}

HRESULT STDMETHODCALLTYPE TActiveXPropertyPage2::SetPageSite(IPropertyPageSite* site) {
  return impl_->SetPageSite(site);
}
HRESULT STDMETHODCALLTYPE TActiveXPropertyPage2::Activate(HWND parent, LPCRECT rect, BOOL modal) {
  return impl_->Activate(parent, rect, modal);
}
HRESULT STDMETHODCALLTYPE TActiveXPropertyPage2::Deactivate() { return impl_->Deactivate(); }
HRESULT STDMETHODCALLTYPE TActiveXPropertyPage2::GetPageInfo(PROPPAGEINFO* info) {
  return impl_->GetPageInfo(info);
}
HRESULT STDMETHODCALLTYPE TActiveXPropertyPage2::SetObjects(ULONG count, IUnknown** objects) {
  return impl_->SetObjects(count, objects);
}
HRESULT STDMETHODCALLTYPE TActiveXPropertyPage2::Show(UINT command) { return impl_->Show(command); }
HRESULT STDMETHODCALLTYPE TActiveXPropertyPage2::Move(LPCRECT rect) { return impl_->Move(rect); }
HRESULT STDMETHODCALLTYPE TActiveXPropertyPage2::IsPageDirty() { return impl_->IsPageDirty(); }
HRESULT STDMETHODCALLTYPE TActiveXPropertyPage2::Apply() { return impl_->Apply(); }
HRESULT STDMETHODCALLTYPE TActiveXPropertyPage2::Help(LPCOLESTR helpDir) { return impl_->Help(helpDir); }
HRESULT STDMETHODCALLTYPE TActiveXPropertyPage2::TranslateAccelerator(MSG* message) {
  return impl_->TranslateAccelerator(message);
}
HRESULT STDMETHODCALLTYPE TActiveXPropertyPage2::EditProperty(DISPID id) {
  return impl_->EditProperty(id);
}

}  // namespace ui
