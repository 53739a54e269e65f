#include "ui/fmuDeviceSearch.h"

#include <commctrl.h>
#include <objbase.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "TamokGuids.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmDeviceSearch;

const TControlDef kControls[] = {
    {K::ListView, ListView, 8, 8, 340, 173, nullptr},
    {K::Button, btnStart, 356, 8, 83, 25, L"Начать поиск"},
    {K::Button, btnStop, 356, 40, 83, 25, L"Прервать", WS_DISABLED},
    {K::Button, btnClose, 356, 72, 83, 25, L"Закрыть"},
    {K::ProgressBar, Animate, 375, 132, 44, 40, nullptr, PBS_MARQUEE},
};

// 455 x 216 with the frame of a dialog.
const TFormDef kLayout{L"Поиск оборудования", 447, 189, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                       WS_EX_DLGMODALFRAME, TFormPosition::ScreenCenter, kControls};

// The worker's notices: changes are queued (wParam: the worker), the worker has ended.
constexpr UINT WM_TAMOK_SEARCH_CHANGES = WM_APP + 0x110;
constexpr UINT WM_TAMOK_SEARCH_DONE = WM_APP + 0x111;

enum : int { colPort, colSpeed, colName };

// The private driver as the search body sees it: the driver's automation members.
class TComSearchDriver : public TSearchDriver {
 public:
  explicit TComSearchDriver(TDriver driver) : d_(std::move(driver)) {}
  int32_t ServerConnect() override { return d_.Call(&ITamok48::ServerConnect); }
  std::wstring GetPortNames() override { return d_.Get(&ITamok48::GetPortNames); }
  void SetComNumber(int32_t value) override { d_.Set(&ITamok48::put_ComNumber, value); }
  void SetBaudRate(int32_t value) override { d_.Set(&ITamok48::put_BaudRate, value); }
  int32_t LockPort() override { return d_.Call(&ITamok48::LockPort); }
  int32_t UnlockPort() override { return d_.Call(&ITamok48::UnlockPort); }
  int32_t Disconnect() override { return d_.Call(&ITamok48::Disconnect); }
  int32_t Connect() override { return d_.Call(&ITamok48::Connect); }
  std::wstring UDescription() override { return d_.Get(&ITamok48::get_UDescription); }
  std::wstring ResultCodeDescription() override { return d_.ResultCodeDescription(); }

 private:
  TDriver d_;
};

const GUID& DriverInterfaceId() { return tamok::kInterfaceIds[std::size(tamok::kInterfaceIds) - 1]; }

// The module whose code the object runs (its method table lies there); nullptr for an
// object elsewhere (a proxy's module has no factory of our class, which is found out later).
HMODULE ModuleOfObject(ITamok48* object) {
  if (!object) return nullptr;
  HMODULE module = nullptr;
  void* table = *reinterpret_cast<void**>(object);
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(table), &module))
    return nullptr;
  return module;
}

TComPtr<ITamok48> CreateFromModule(HMODULE module) {
  TComPtr<ITamok48> driver;
  using TGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto get = module ? reinterpret_cast<TGetClassObject>(
                          reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")))
                    : nullptr;
  TComPtr<IClassFactory> factory;
  if (get && SUCCEEDED(get(tamok::kClsidTamok, IID_IClassFactory, factory.OutVoid())) && factory &&
      SUCCEEDED(factory->CreateInstance(nullptr, DriverInterfaceId(), driver.OutVoid())) && driver)
    return driver;
  OleCheck(CoCreateInstance(tamok::kClsidTamok, nullptr, CLSCTX_INPROC_SERVER, DriverInterfaceId(),
                            driver.OutVoid()));
  return driver;
}

}  // namespace

TComPtr<ITamok48> CreatePrivateDriver(ITamok48* like) { return CreateFromModule(ModuleOfObject(like)); }

// What the window's thread and the worker share. Target is cleared when the dialog gives the
// worker up; from then on the worker posts nothing.
struct TfmDeviceSearch::TWorker {
  std::atomic<bool> Stop{false};
  std::mutex Lock;
  std::vector<TSearchChange> Pending;  // guarded by Lock
  HWND Target = nullptr;               // guarded by Lock
  bool Failed = false;                 // written before Done is set
  std::string Error;
  HANDLE Done = nullptr;
  HANDLE Thread = nullptr;

  ~TWorker() {
    if (Thread) CloseHandle(Thread);
    if (Done) CloseHandle(Done);
  }

  // Starts the worker thread. It holds a reference on the module of this code from before it
  // starts until its very end (FreeLibraryAndExitThread), so that a worker given up by the
  // dialog cannot run on in a module that was unloaded.
  static void Start(const std::shared_ptr<TWorker>& self, HMODULE driverModule);
  // After Done: the thread itself is over (it only gives the module back after Done).
  void Join() {
    if (Thread) WaitForSingleObject(Thread, kJoinMs);
  }
  static constexpr DWORD kJoinMs = 10000;

 private:
  struct TStart {
    std::shared_ptr<TWorker> Worker;
    HMODULE DriverModule;
    HMODULE Self;
  };
  static DWORD WINAPI ThreadProc(void* param);

  void Post(const TSearchChange& change) {
    std::lock_guard<std::mutex> hold(Lock);
    if (!Target) return;
    const bool first = Pending.empty();
    Pending.push_back(change);
    if (first) PostMessageW(Target, WM_TAMOK_SEARCH_CHANGES, reinterpret_cast<WPARAM>(this), 0);
  }

  // The search body on the worker thread, in a COM apartment of its own.
  static void Run(const std::shared_ptr<TWorker>& self, HMODULE module) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    try {
      TComSearchDriver driver(TDriver(CreateFromModule(module).Get()));
      RunDeviceSearch(driver, self->Stop, [&](const TSearchChange& c) { self->Post(c); });
    } catch (const std::exception& e) {
      self->Failed = true;
      self->Error = e.what();
    } catch (...) {
      self->Failed = true;
      self->Error = Narrow(L"Неизвестная ошибка");
    }
    // The private driver is gone by now, on the thread that made it.
    if (SUCCEEDED(init)) CoUninitialize();
    SetEvent(self->Done);
    std::lock_guard<std::mutex> hold(self->Lock);
    if (self->Target) PostMessageW(self->Target, WM_TAMOK_SEARCH_DONE, reinterpret_cast<WPARAM>(self.get()), 0);
  }
};

DWORD WINAPI TfmDeviceSearch::TWorker::ThreadProc(void* param) {
  HMODULE self = nullptr;
  {
    std::unique_ptr<TStart> start(static_cast<TStart*>(param));
    self = start->Self;
    Run(start->Worker, start->DriverModule);
  }
  FreeLibraryAndExitThread(self, 0);
}

void TfmDeviceSearch::TWorker::Start(const std::shared_ptr<TWorker>& self, HMODULE driverModule) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&ThreadProc)), &module))
    throw EUiError(L"Не удалось запустить поиск");
  auto start = std::make_unique<TStart>(TStart{self, driverModule, module});
  self->Thread = CreateThread(nullptr, 0, ThreadProc, start.get(), 0, nullptr);
  if (!self->Thread) {
    FreeLibrary(module);
    throw EUiError(L"Не удалось запустить поиск");
  }
  start.release();  // the thread's now
}

TfmDeviceSearch::TfmDeviceSearch(TDriver driver) : TSizeableForm(kLayout), driver_(std::move(driver)) {}

TfmDeviceSearch::~TfmDeviceSearch() { EndWorkerQuietly(); }

void TfmDeviceSearch::EndWorkerQuietly() {
  // The worker only posts, so waiting for it without running messages cannot block it.
  if (!worker_) return;
  worker_->Stop = true;
  const bool ended = WaitForSingleObject(worker_->Done, kStopDeadlineMs) == WAIT_OBJECT_0;
  {
    std::lock_guard<std::mutex> hold(worker_->Lock);
    worker_->Target = nullptr;
  }
  if (ended) worker_->Join();
  worker_.reset();
}

bool TfmDeviceSearch::Searching() const { return static_cast<bool>(worker_); }

void TfmDeviceSearch::OnCreate() {
  HWND list = Item(ListView);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
  struct {
    const wchar_t* caption;
    int width, format;
  } columns[] = {{L"Порт", 80, LVCFMT_LEFT}, {L"Скорость", 80, LVCFMT_CENTER}, {L"Название", 150, LVCFMT_LEFT}};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    c.fmt = columns[i].format;
    c.cx = columns[i].width;
    c.pszText = const_cast<wchar_t*>(columns[i].caption);
    c.iSubItem = i;
    SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&c));
  }
  SendMessageW(list, LVM_SETCOLUMNWIDTH, colName, LVSCW_AUTOSIZE_USEHEADER);
  ShowWindow(Item(Animate), SW_HIDE);
}

void TfmDeviceSearch::StartSearch() {
  StopSearch();
  HWND list = Item(ListView);
  const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    for (int column : {colSpeed, colName}) {
      LVITEMW item{};
      item.iSubItem = column;
      item.pszText = const_cast<wchar_t*>(L"");
      SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
    }
  auto w = std::make_shared<TWorker>();
  w->Target = Handle();
  w->Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!w->Done) throw EUiError(L"Не удалось создать событие");
  // The stop flag is fresh before the worker runs: a stop pressed at once is not lost.
  const HMODULE module = ModuleOfObject(driver_.Get());
  SettingsChanged = true;
  TWorker::Start(w, module);
  worker_ = w;
  EnableWindow(Item(btnStart), FALSE);
  EnableWindow(Item(btnStop), TRUE);
  SetFocus(Item(btnStop));
  ShowWindow(Item(Animate), SW_SHOW);
  SendDlgItemMessageW(Handle(), Animate, PBM_SETMARQUEE, TRUE, 50);
}

bool TfmDeviceSearch::StopSearch() {
  if (!worker_) return true;
  if (stopping_) return false;
  stopping_ = true;
  EnableWindow(Item(btnStop), FALSE);
  worker_->Stop = true;
  // The worker's notices keep being applied while it finishes the exchange in progress.
  const ULONGLONG deadline = GetTickCount64() + kStopDeadlineMs;
  bool ended = false;
  for (;;) {
    if (WaitForSingleObject(worker_->Done, 0) == WAIT_OBJECT_0) {
      ended = true;
      break;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    HANDLE done = worker_->Done;
    if (MsgWaitForMultipleObjects(1, &done, FALSE, DWORD(deadline - now), QS_ALLINPUT) == WAIT_OBJECT_0) {
      ended = true;
      break;
    }
    MSG msg;
    bool quit = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(int(msg.wParam));
        quit = true;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (quit) break;
  }
  FinishSearch(!ended);
  stopping_ = false;
  if (closeAfterStop_) {
    closeAfterStop_ = false;
    Close(IDCANCEL);
  }
  return ended;
}

void TfmDeviceSearch::FinishSearch(bool abandoned) {
  std::shared_ptr<TWorker> w = std::move(worker_);
  worker_.reset();
  if (!w) return;
  if (abandoned) {
    std::lock_guard<std::mutex> hold(w->Lock);
    w->Target = nullptr;
  } else {
    w->Join();
  }
  std::vector<TSearchChange> rest;
  {
    std::lock_guard<std::mutex> hold(w->Lock);
    rest.swap(w->Pending);
  }
  for (const TSearchChange& c : rest) Apply(c);
  SearchDone();
  if (!abandoned && w->Failed && Handle())
    MessageBoxW(Handle(), Wide(w->Error).c_str(), kAppTitle, MB_OK | MB_ICONSTOP);
}

void TfmDeviceSearch::SearchDone() {
  if (!Handle()) return;
  SendDlgItemMessageW(Handle(), Animate, PBM_SETMARQUEE, FALSE, 0);
  ShowWindow(Item(Animate), SW_HIDE);
  EnableWindow(Item(btnStop), FALSE);
  EnableWindow(Item(btnStart), TRUE);
  SetFocus(Item(btnStart));
}

void TfmDeviceSearch::ApplyChanges() {
  if (!worker_) return;
  std::vector<TSearchChange> changes;
  {
    std::lock_guard<std::mutex> hold(worker_->Lock);
    changes.swap(worker_->Pending);
  }
  for (const TSearchChange& c : changes) Apply(c);
}

void TfmDeviceSearch::Apply(const TSearchChange& c) {
  HWND list = Item(ListView);
  if (!list) return;
  switch (c.Kind) {
    case TSearchChange::Clear: SendMessageW(list, LVM_DELETEALLITEMS, 0, 0); break;
    case TSearchChange::Add: {
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = c.Item;
      item.pszText = const_cast<wchar_t*>(c.Text.c_str());
      item.lParam = LPARAM(c.Value);
      const int index = int(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
      ListView_SetCheckState(list, index, TRUE);
      break;
    }
    case TSearchChange::Speed:
    case TSearchChange::Name: {
      LVITEMW item{};
      item.iSubItem = c.Kind == TSearchChange::Speed ? colSpeed : colName;
      item.pszText = const_cast<wchar_t*>(c.Text.c_str());
      SendMessageW(list, LVM_SETITEMTEXTW, c.Item, reinterpret_cast<LPARAM>(&item));
      if (c.Kind == TSearchChange::Name) SendMessageW(list, LVM_SETCOLUMNWIDTH, colName, LVSCW_AUTOSIZE_USEHEADER);
      break;
    }
    case TSearchChange::Word: {
      LVITEMW item{};
      item.mask = LVIF_PARAM;
      item.iItem = c.Item;
      item.lParam = LPARAM(c.Value);
      SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      break;
    }
  }
}

uint32_t TfmDeviceSearch::ItemWord(int index) const {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  if (!SendMessageW(Item(ListView), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return 0;
  return uint32_t(item.lParam);
}

void TfmDeviceSearch::Pick() {
  StopSearch();
  if (!Handle()) return;
  const int selected = int(SendMessageW(Item(ListView), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  if (selected >= 0) {
    const uint32_t word = ItemWord(selected);
    if (SearchWordFound(word)) {
      SavedComNumber = SearchWordPort(word);
      SavedBaudRate = SearchWordSpeed(word);
      Picked = true;
    }
  }
  CloseForm(IDOK);
}

void TfmDeviceSearch::CloseForm(INT_PTR result) {
  if (stopping_) {
    closeAfterStop_ = true;  // the stop in progress closes the form when it is done
    return;
  }
  StopSearch();
  Close(result);
}

bool TfmDeviceSearch::OnCommand(int id, int code, HWND control) {
  switch (id) {
    case btnStart:
      if (code == BN_CLICKED) StartSearch();
      return true;
    case btnStop:
      if (code == BN_CLICKED) StopSearch();
      return true;
    case IDOK:
      // Enter: a pick when the list has the focus.
      if (GetFocus() == Item(ListView)) Pick();
      return true;
    case btnClose:
      CloseForm(IDCANCEL);
      return true;
    default: return TSizeableForm::OnCommand(id, code, control);
  }
}

bool TfmDeviceSearch::OnNotify(NMHDR* header, LRESULT* result) {
  if (header->idFrom == UINT_PTR(ListView) && (header->code == NM_DBLCLK || header->code == NM_RETURN)) {
    Pick();
    *result = 0;
    return true;
  }
  return TSizeableForm::OnNotify(header, result);
}

INT_PTR TfmDeviceSearch::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TAMOK_SEARCH_CHANGES:
      if (worker_ && wParam == reinterpret_cast<WPARAM>(worker_.get())) ApplyChanges();
      return TRUE;
    case WM_TAMOK_SEARCH_DONE:
      // A stop in progress finishes the search itself.
      if (!stopping_ && worker_ && wParam == reinterpret_cast<WPARAM>(worker_.get())) FinishSearch(false);
      return TRUE;
    case WM_CLOSE:
      CloseForm(IDCANCEL);
      return TRUE;
    default: return TSizeableForm::HandleMessage(message, wParam, lParam);
  }
}

// The window goes (a modeless form, or the owner's end): the worker must not outlive it with
// a target.
void TfmDeviceSearch::OnDestroy() { EndWorkerQuietly(); }

bool ShowDeviceSearchDlg(HWND parent, ITamok48* driver, const TFontData& font) {
  TDriver d(driver);
  TfmDeviceSearch form(d);
  form.SetFont(font);
  form.SavedBaudRate = d.Get(&ITamok48::get_BaudRate);
  form.SavedComNumber = d.Get(&ITamok48::get_ComNumber);
  form.ShowModal(parent);
  if (form.SettingsChanged) {
    d.Set(&ITamok48::put_BaudRate, form.SavedBaudRate);
    d.Set(&ITamok48::put_ComNumber, form.SavedComNumber);
  }
  return form.Picked;
}

}  // namespace ui
