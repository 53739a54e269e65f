#pragma once
// TfmLogicDevice: the logical devices ("Логические устройства"): the list of the driver's
// logical devices, which one is current, renaming it, adding one with default parameters and
// deleting one.
#include <string>

#include "ui/SizeableForm.h"
#include "ui/TamokDriver.h"

namespace ui {

namespace fmLogicDevice {
enum : int { Label2 = 101, edtDeviceName, Label1, lbDevice, btnAdd, btnDelete, btnClose = IDCANCEL };
}

// The line of a device in the lists: "№ 9 Name" below 10, "№10 Name" from 10 on.
std::wstring LogicDeviceCaption(const std::wstring& name, int32_t number);

class TfmLogicDevice : public TSizeableForm {
 public:
  explicit TfmLogicDevice(TDriver driver);

  void FillDeviceList();
  void AddDevice();
  void DeleteDevice();
  // At most this many devices can be added from here.
  static constexpr int kMaxLines = 99;
  static std::span<const TControlDef> Controls();

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
  // The dialog opens with "Закрыть" focused.
  HWND InitialFocus() override { return Item(fmLogicDevice::btnClose); }

 private:
  static LRESULT CALLBACK ListKeys(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
  void SelectLine();
  void StoreName();
  void ReloadName();
  void UpdateButtons();
  // Errors of filling, selecting and storing: a message box owned by the active window.
  template <class F>
  void Guarded(F&& f);

  TDriver driver_;
  bool filling_ = false;
};

// Shows the dialog modally, owned by owner, in the given font.
void ShowLogicDeviceDlg(HWND owner, ITamok48* driver, const TFontData& font);

}  // namespace ui
