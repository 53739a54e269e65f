// Cost of a late-bound property write and read through IDispatch on the driver object, against
// a minimal object whose IDispatch is its own type information (CreateDispTypeInfo and
// DispInvoke), measured in one run. The target: the driver object at most 1.5 times the
// minimal one.
//
//   bench_dispatch [PATH-OF-Tamok.dll] [ITERATIONS]
//
// The DLL is loaded directly (DllGetClassObject), so it need not be registered; by default it
// is ..\automation\Tamok.dll beside this program's folder.
#ifndef _WIN32
#include <cstdio>
// On Windows, main loads the driver module, creates its object through the class factory and
// builds TMinimal as the yardstick. Put and Get make single Invoke calls, first to prove that a
// value survives a round trip, then inside Measure, which times long loops of them. The driver's
// figures are divided by those of the minimal object, and name lookups are timed separately at the
// end. Elsewhere the program only prints a notice.
int main() {
  std::puts("bench_dispatch: Windows build only");
  return 0;
}
#else
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TamokGuids.h"

namespace {

// ---- the minimal object ---------------------------------------------------------------------

class TMinimal final : public IDispatch {
 public:
  TMinimal() {
    static PARAMDATA putParam = {const_cast<OLECHAR*>(L"Value"), VT_I4};
    // Both entries share DISPID 1 and differ by their flags. The numbers 7 and 8 are method table
    // slots: IUnknown takes 0 to 2 and IDispatch 3 to 6, so GetValue and SetValue must stay the
    // first new virtual methods, in this order, or DispInvoke would call the wrong function.
    static METHODDATA methods[] = {
        {const_cast<OLECHAR*>(L"Value"), nullptr, 1, 7, CC_STDCALL, 0, DISPATCH_PROPERTYGET, VT_I4},
        {const_cast<OLECHAR*>(L"Value"), &putParam, 1, 8, CC_STDCALL, 1, DISPATCH_PROPERTYPUT, VT_EMPTY},
    };
    static INTERFACEDATA data = {methods, 2};
    ITypeInfo* coclass = nullptr;
    // Returning early leaves info_ null, which Valid() reports; the other methods rely on info_
    // being set.
    if (FAILED(CreateDispTypeInfo(&data, LOCALE_SYSTEM_DEFAULT, &coclass)) || !coclass) return;
    // CreateDispTypeInfo gives a class; its one interface describes the method table.
    HREFTYPE ref = 0;
    // The reference that GetRefTypeInfo hands out is kept in info_ until the destructor releases
    // it.
    if (SUCCEEDED(coclass->GetRefTypeOfImplType(0, &ref))) coclass->GetRefTypeInfo(ref, &info_);
    coclass->Release();
  }
  // Not virtual, so it takes no slot in the method table; the class is final, so deleting through
  // this type is still correct.
  ~TMinimal() {
    if (info_) info_->Release();
  }
  bool Valid() const { return info_ != nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first, because refs_ is gone after the delete.
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ti) override {
    // The caller receives a reference of its own and must release it.
    info_->AddRef();
    *ti = info_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return DispGetIDsOfNames(info_, names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
    // DispInvoke finds the slot for the id and flags in info_, converts the arguments and calls
    // that slot on this object.
    return DispInvoke(this, info_, id, flags, params, result, excep, argErr);
  }
  // Slots 7 and 8 of the method table, as the type information describes them.
  virtual long STDMETHODCALLTYPE GetValue() { return value_; }
  virtual void STDMETHODCALLTYPE SetValue(long v) { value_ = v; }

 private:
  // Starts at 1 for the creator, whose Release at the end of main destroys the object.
  ULONG refs_ = 1;
  long value_ = 0;
  ITypeInfo* info_ = nullptr;
};

// ---- measuring ------------------------------------------------------------------------------

double Now() {
  // The counter's frequency is fixed while the system runs, so one query serves all calls.
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

struct Cost {
  double write = 0;  // microseconds per call
  double read = 0;
};

bool Put(IDispatch* d, DISPID id, long value) {
  VARIANT arg;
  V_VT(&arg) = VT_I4;
  V_I4(&arg) = value;
  // A property write must pass its new value as an argument named DISPID_PROPERTYPUT; DispInvoke
  // refuses the call otherwise.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS p = {&arg, &named, 1, 1};
  return SUCCEEDED(d->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr));
}

// Leaves value untouched when the call fails, and sets it to -1 when the result is not a VT_I4, so
// the check for 30 in main catches both.
bool Get(IDispatch* d, DISPID id, long& value) {
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT r;
  VariantInit(&r);
  if (FAILED(d->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr))) return false;
  value = V_VT(&r) == VT_I4 ? V_I4(&r) : -1;
  // Frees whatever the result holds, should the property return a string or an object.
  VariantClear(&r);
  return true;
}

// The best of several rounds, so that a busy machine does not decide the figure.
Cost Measure(IDispatch* d, DISPID id, int iterations) {
  // Start values far above any real cost, so the first round replaces them.
  Cost best{1e9, 1e9};
  for (int round = 0; round < 5; ++round) {
    double t0 = Now();
    // Alternates 30 and 31, so that successive writes carry different values.
    for (int i = 0; i < iterations; ++i) Put(d, id, 30 + (i & 1));
    double t1 = Now();
    long v = 0, sum = 0;
    for (int i = 0; i < iterations; ++i) {
      Get(d, id, v);
      sum += v;
    }
    double t2 = Now();
    if (sum == 0) std::printf("(no value read)\n");
    // Seconds for the whole loop become microseconds per call: 0.1 s over 200000 calls is 0.5.
    best.write = std::min(best.write, (t1 - t0) * 1e6 / iterations);
    best.read = std::min(best.read, (t2 - t1) * 1e6 / iterations);
  }
  return best;
}

DISPID IdOf(IDispatch* d, const wchar_t* name) {
  // Preset because the result of the lookup is not checked: a call that fails without writing an
  // id yields DISPID_UNKNOWN.
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  d->GetIDsOfNames(IID_NULL, &n, 1, 0, &id);
  return id;
}

// A script engine that does not keep DISPIDs asks for the name before every access.
double MeasureNames(IDispatch* d, const wchar_t* name, int iterations) {
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    double t0 = Now();
    long sum = 0;
    for (int i = 0; i < iterations; ++i) sum += IdOf(d, name);
    double t1 = Now();
    if (sum == 0) std::printf("(no DISPID)\n");
    best = std::min(best, (t1 - t0) * 1e6 / iterations);
  }
  return best;
}

// For C:\build\bench\bench_dispatch.exe the two cuts leave C:\build, and the result is
// C:\build\automation\Tamok.dll.
std::wstring DefaultDllPath() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring p(buf, n);
  p = p.substr(0, p.find_last_of(L"\\/"));  // the program's folder
  p = p.substr(0, p.find_last_of(L"\\/"));  // the build folder
  return p + L"\\automation\\Tamok.dll";
}

}  // namespace

int main(int argc, char** argv) {
  CoInitialize(nullptr);
  std::wstring dll = DefaultDllPath();
  if (argc > 1) {
    std::string a = argv[1];
    dll.assign(a.begin(), a.end());
  }
  int iterations = argc > 2 ? std::atoi(argv[2]) : 200000;

  HMODULE lib = LoadLibraryW(dll.c_str());
  if (!lib) {
    std::printf("bench_dispatch: cannot load the driver module\n");
    return 1;
  }
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto getClassObject = reinterpret_cast<GetClassObject>(
      reinterpret_cast<void*>(GetProcAddress(lib, "DllGetClassObject")));
  IClassFactory* factory = nullptr;
  IDispatch* tamok = nullptr;
  // The order matters: each test runs only when the one before it succeeded, so factory is set
  // before CreateInstance is called on it.
  if (!getClassObject ||
      FAILED(getClassObject(tamok::kClsidTamok, IID_IClassFactory, reinterpret_cast<void**>(&factory))) ||
      FAILED(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&tamok)))) {
    std::printf("bench_dispatch: cannot create the driver object\n");
    return 1;
  }
  factory->Release();

  TMinimal* minimal = new TMinimal();
  if (!minimal->Valid()) {
    std::printf("bench_dispatch: no type information for the minimal object\n");
    return 1;
  }

  long check = 0;
  // The ids are looked up once here, so the Invoke timings contain no name lookup.
  const DISPID password = IdOf(tamok, L"Password");
  const DISPID department = IdOf(tamok, L"Department");
  const DISPID buffering = IdOf(tamok, L"BufferingType");
  // Measure ignores the results of Put and Get, so a property that fails would be timed like a
  // working one; this round trip rules that out for Password.
  if (!Put(tamok, password, 30) || !Get(tamok, password, check) || check != 30) {
    std::printf("bench_dispatch: Password does not work on the driver object\n");
    return 1;
  }
  // The id 1 is the DISPID given to Value in the method table of TMinimal.
  if (!Put(minimal, 1, 30) || !Get(minimal, 1, check) || check != 30) {
    std::printf("bench_dispatch: Value does not work on the minimal object\n");
    return 1;
  }

  // Interleaved, so that both objects see the same machine.
  Cost base = Measure(minimal, 1, iterations);
  Cost pw = Measure(tamok, password, iterations);
  Cost dep = Measure(tamok, department, iterations);
  Cost buf = Measure(tamok, buffering, iterations);
  Cost base2 = Measure(minimal, 1, iterations);
  // The minimal object is measured before and after the driver's rows, and the lower figure
  // becomes the divisor.
  base.write = std::min(base.write, base2.write);
  base.read = std::min(base.read, base2.read);

  std::printf("late-bound IDispatch::Invoke, best of 5 rounds of %d calls (microseconds per call)\n", iterations);
  std::printf("  %-28s write %7.3f  read %7.3f\n", "minimal object Value", base.write, base.read);
  bool met = true;
  auto row = [&](const char* name, const Cost& c) {
    // With 0.30 for the driver and 0.25 for the minimal object the ratio is 1.20, within the
    // target; one write or read ratio above 1.5 in any row is enough to miss it.
    double rw = c.write / base.write, rr = c.read / base.read;
    std::printf("  %-28s write %7.3f  read %7.3f   (x%.2f, x%.2f)\n", name, c.write, c.read, rw, rr);
    if (rw > 1.5 || rr > 1.5) met = false;
  };
  row("Tamok Password (ITamok)", pw);
  row("Tamok Department (ITamok)", dep);
  row("Tamok BufferingType (ITamok48)", buf);
  std::printf("target (at most 1.5 times the minimal object): %s\n", met ? "met" : "missed");
  // For information: the name lookup that precedes a call when DISPIDs are not kept.
  double nameBase = MeasureNames(minimal, L"Value", iterations / 4);
  // A quarter of the iterations, 50000 a round by default.
  double namePw = MeasureNames(tamok, L"Password", iterations / 4);
  double nameBuf = MeasureNames(tamok, L"BufferingType", iterations / 4);
  std::printf("GetIDsOfNames: minimal Value %.3f, Tamok Password %.3f (x%.2f), BufferingType %.3f (x%.2f)\n",
              nameBase, namePw, namePw / nameBase, nameBuf, nameBuf / nameBase);

  // Both objects go before CoUninitialize, while COM is still initialised on this thread and the
  // driver module is loaded.
  tamok->Release();
  minimal->Release();
  CoUninitialize();
  // A missed target shows only in the printed text; exit code 1 is kept for failures in the setup.
  return 0;
}
#endif
