#pragma once
// The property page machinery: a form of the settings interface as an OLE property page.
//
//   TPropertyPage2         the page form base: the object being edited (OleObject), the two
//                          hooks UpdatePropertyPage / UpdateObject, Modified
//   TPropertyPageImpl2     IPropertyPage / IPropertyPage2 as the frame drives them
//   TActiveXPropertyPage2  the COM object the frame creates: owns one implementation and one
//                          page form, and serves the two interfaces through the implementation
//   TPropertyPageClass     what the class factory of one page needs (its CLSID, description,
//                          and how to make its form)
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/SizeableForm.h"
#include "ui/UiUtil.h"

namespace ui {

class TPropertyPageImpl2;

class TPropertyPage2 : public TSizeableForm {
 public:
  explicit TPropertyPage2(const TFormDef& layout) : TSizeableForm(layout) {}

  // Write the form's controls into OleObject.
  virtual void UpdateObject() {}
  // Fill the form's controls from OleObject.
  virtual void UpdatePropertyPage() {}
  // The user changed something: while the page is active it becomes dirty and the site hears
  // of it (PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE).
  void Modified();

  TPropertyPageImpl2* ActiveXPropertyPage = nullptr;
  TComPtr<IDispatch> OleObject;                 // empty when the frame gave no object
  std::vector<TComPtr<IUnknown>> OleObjects;    // at most the first object

 protected:
  // Every change of any control marks the page dirty.
  bool OnCommand(int id, int code, HWND control) override;
};

class TPropertyPageImpl2 {
 public:
  explicit TPropertyPageImpl2(std::unique_ptr<TPropertyPage2> page);
  ~TPropertyPageImpl2();
  TPropertyPageImpl2(const TPropertyPageImpl2&) = delete;
  TPropertyPageImpl2& operator=(const TPropertyPageImpl2&) = delete;

  // Ties the form to this object (its first slot in the original design).
  virtual void InitPropertyPage();

  HRESULT SetPageSite(IPropertyPageSite* site);
  HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal);
  // Hides the form and takes it out of the frame's window (its parent becomes none): the form
  // keeps its window, which owns the dialogs it keeps, for the next Activate.
  HRESULT Deactivate();
  HRESULT GetPageInfo(PROPPAGEINFO* info);
  HRESULT SetObjects(ULONG count, IUnknown** objects);
  HRESULT Show(UINT command);
  HRESULT Move(LPCRECT rect);
  HRESULT IsPageDirty();
  HRESULT Apply();
  HRESULT Help(LPCOLESTR helpDir);
  HRESULT TranslateAccelerator(MSG* message);
  HRESULT EditProperty(DISPID id);

  TPropertyPage2* PropertyPage() const { return page_.get(); }
  IPropertyPageSite* PageSite() const { return site_.Get(); }
  bool Active = false;
  bool Dirty = false;

 private:
  void NotifyPropertyChanged();
  std::unique_ptr<TPropertyPage2> page_;
  TComPtr<IPropertyPageSite> site_;
};

// The HRESULT for the exception being handled: an OLE error's own negative code, else
// E_UNEXPECTED (E_OUTOFMEMORY for an allocation failure). Call inside a catch block only.
HRESULT HandleException() noexcept;

// Memory from the COM task allocator, zero-filled; raises EOleError E_OUTOFMEMORY.
void* CoAllocMem(size_t size);
// The text copied with its terminating zero into CoAllocMem memory.
LPOLESTR CoAllocString(const std::wstring& text);

// One page class for its class factory.
struct TPropertyPageClass {
  CLSID Clsid{};
  std::wstring Description;                           // "<form class> property page"
  std::function<std::unique_ptr<TPropertyPage2>()> CreateForm;
  // Called as page objects come and go (the server's count of live objects).
  void (*ObjectCreated)() = nullptr;
  void (*ObjectDestroyed)() = nullptr;
};

class TActiveXPropertyPage2 final : public IPropertyPage2 {
 public:
  // A new page object holding one reference.
  static TActiveXPropertyPage2* Create(const TPropertyPageClass& pageClass);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
  HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT STDMETHODCALLTYPE Deactivate() override;
  HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
  HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT STDMETHODCALLTYPE Show(UINT command) override;
  HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
  HRESULT STDMETHODCALLTYPE IsPageDirty() override;
  HRESULT STDMETHODCALLTYPE Apply() override;
  HRESULT STDMETHODCALLTYPE Help(LPCOLESTR helpDir) override;
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override;
  HRESULT STDMETHODCALLTYPE EditProperty(DISPID id) override;

  TPropertyPageImpl2& PropertyPageImpl() { return *impl_; }

 private:
  explicit TActiveXPropertyPage2(const TPropertyPageClass& pageClass);
  ~TActiveXPropertyPage2();
  void Initialize();

  const TPropertyPageClass& class_;
  LONG refs_ = 1;
  std::unique_ptr<TPropertyPageImpl2> impl_;
};

}  // namespace ui
