#pragma once
// TfmDeviceSearch: the device search ("Поиск оборудования") over the ports and speeds, with a
// worker thread and a private driver; a pick sets the driver's ComNumber and BaudRate.
//
// The worker (the search body of DeviceSearch.h) owns a driver object of its own, a new
// instance of the caller's class made in the worker's apartment, so the caller's driver keeps
// its state; the caller's driver is touched only on the window's thread, before and after the
// modal run. The worker never touches a window: it queues the list changes and posts a notice,
// and the window's thread applies them in order.
//
// Stopping sets the stop flag (read before every port and every speed) and waits, while the
// window's messages keep running, for the worker to end after the exchange in progress. That
// wait has a deadline (kStopDeadlineMs, longer than any exchange of the register): when it
// passes, the dialog stops waiting and is idle again, and the worker, which holds only its own
// driver and the shared queue, ends by itself later without touching the dialog. The worker
// holds a reference on the module whose code it runs and gives it back as it ends, so it
// never outlives that module.
#include <windows.h>

#include <memory>

#include "link/RegistryUtils.h"
#include "ui/DeviceSearch.h"
#include "ui/SizeableForm.h"
#include "ui/TamokDriver.h"

namespace ui {

namespace fmDeviceSearch {
enum : int { ListView = 101, btnStart, btnStop, Animate, btnClose = IDCANCEL };
}

class TfmDeviceSearch : public TSizeableForm {
 public:
  explicit TfmDeviceSearch(TDriver driver);
  ~TfmDeviceSearch() override;

  // Speed index and port put into the driver when the dialog ends (when SettingsChanged).
  int32_t SavedBaudRate = 0;
  int32_t SavedComNumber = 0;
  // A search was started; only then are the two saved values put back.
  bool SettingsChanged = false;
  // A found device was picked.
  bool Picked = false;

  bool Searching() const;
  void StartSearch();
  // Ends a running search: waits for the worker (with the deadline) while messages run; true
  // when the worker ended within it.
  bool StopSearch();
  // The selected item becomes the pick when a register answered on it; then the form closes.
  void Pick();
  // The result word of a list item.
  uint32_t ItemWord(int item) const;

  static constexpr DWORD kStopDeadlineMs = 180000;

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnNotify(NMHDR* header, LRESULT* result) override;
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnDestroy() override;

 private:
  struct TWorker;
  void ApplyChanges();
  void Apply(const TSearchChange& change);
  // The worker has ended (or was given up): joins it, applies what it left, tells an error.
  void FinishSearch(bool abandoned);
  void SearchDone();
  void CloseForm(INT_PTR result);
  // Stops the worker and waits for it without running messages (destruction).
  void EndWorkerQuietly();

  TDriver driver_;
  std::shared_ptr<TWorker> worker_;
  bool stopping_ = false;
  bool closeAfterStop_ = false;
};

// Shows the search modally, owned by parent, in the given font. True when the user picked a
// device (the driver's ComNumber and BaudRate then name it); false leaves them as they were.
bool ShowDeviceSearchDlg(HWND parent, ITamok48* driver, const TFontData& font);

// A new object of the caller's own class, from the module that holds it (so it need not be
// registered), in the calling thread's apartment; CoCreateInstance of the driver's class when
// the caller is not such an object. Raises EOleError.
TComPtr<ITamok48> CreatePrivateDriver(ITamok48* like);

}  // namespace ui
